// TvxCEFACTMashaller: the invoice lines with their allowances and charges.
#include "einvoice/cii_reader.h"
#include "einvoice/cii_write_util.h"
#include "einvoice/marshaller_trace.h"
#include "einvoice/model_lists.h"
#include "platform/text/text_convert.h"

namespace {

using vx::XmlElement;
using namespace vx::cii;

// The new line item with its document, from the root. The sections of the
// line are created below that item: it is the last line item, the one the
// paths from the root would resolve through.
constexpr char16_t kLineDocument[] =
    u"rsm:SupplyChainTradeTransaction/ram:IncludedSupplyChainTradeLineItem/ram:AssociatedDocumentLineDocument";

}  // namespace

// Writes one line item per model entry, with product, agreement, delivery and settlement in that
// order. Missing ids, currencies, units and tax codes are filled in the model itself, since line
// is a reference, and stay there after the write.
bool TvxCEFACTMashaller::WriteLineInformations(XmlElement StartNode) {
  const bool extended = equals(FDocument->level, u"extended");
  const bool xrechnung = FDocument->documentType == XRechnung;
  // Declared outside the loop on purpose of its effect: once one line got a generated id, that
  // line and all later ones may reference their order position, even those with an id of their
  // own.
  bool generated_id = false;
  for (int32_t i = 0; i < FDocument->lineItems.Count(); ++i) {
    TvxEINVOICELineItem& line = *vx::entry_at<TvxEINVOICELineItem>(FDocument->lineItems, i);
    // Item and document are both new for each entry, so no line writes into the item of the one
    // before. The parent of the document is then the item all further sections hang on.
    XmlElement document = create_pair(kLineDocument, StartNode);
    if (!document) continue;
    XmlElement item = document.parent();
    if (!filled(line.id)) {
      // The generated id is the zero-based index, so the first line gets "0" and the third "2".
      line.id = vx::utf8_to_utf16(std::to_string(i));
      generated_id = true;
    }
    append_text(document, u"ram:LineID", line.id);

    XmlElement product = item.append_child(u"ram:SpecifiedTradeProduct");
    if (filled(line.globalArticleId))
      with_attribute(append_text(product, u"ram:GlobalID", line.globalArticleId), u"schemeID", u"0160");
    if (filled(line.sellerArticleId)) append_text(product, u"ram:SellerAssignedID", line.sellerArticleId);
    if (filled(line.buyerArticleId)) append_text(product, u"ram:BuyerAssignedID", line.buyerArticleId);
    append_text(product, u"ram:Name", filled(line.name) ? line.name : u"not available");
    if (filled(line.details)) append_text(product, u"ram:Description", line.details);

    const bool order_id = filled(line.orderId) && extended;
    const bool order_date = extended && line.orderDate > 1;
    const bool order_line = generated_id && filled(line.orderPos);
    // The element is created only when at least one child will follow. Order id and date need the
    // extended level; the order position depends on generated_id and not on the level.
    if (order_id || order_date || order_line) {
      XmlElement order = create_new(u"ram:SpecifiedLineTradeAgreement/ram:BuyerOrderReferencedDocument", item, true);
      if (order_id) append_text(order, u"ram:IssuerAssignedID", line.orderId);
      if (order_line) append_text(order, u"ram:LineID", line.orderPos);
      if (order_date) WriteLongDateTimeTags(order, u"ram:FormattedIssueDateTime", line.orderDate, false, false);
    }

    // The currency is settled in the model even when FUseCurrency is off and no currencyID is
    // written.
    if (!filled(line.currency))
      line.currency =
          filled(FDocument->payment->invoiceCurrencyCode) ? FDocument->payment->invoiceCurrencyCode : u"EUR";
    if (line.priceBasisQuantity == 0) line.priceBasisQuantity = 1;
    // Replaced before both the price and the quantity use it, so the two always carry the same
    // unit code.
    if (!filled(line.unitId) || equals(line.unitId, u"ST")) line.unitId = u"C62";
    // The order reference above comes first because both go into the same agreement section; the
    // missing section is created by whichever is written first.
    XmlElement price = create_new(u"ram:SpecifiedLineTradeAgreement/ram:NetPriceProductTradePrice", item, true);
    XmlElement charge = append_text(price, u"ram:ChargeAmount", fixed_number(line.singlePrice, 4));
    if (FUseCurrency) with_attribute(charge, u"currencyID", line.currency);
    with_attribute(append_text(price, u"ram:BasisQuantity", general_number(line.priceBasisQuantity)), u"unitCode",
                   line.unitId);

    XmlElement delivery = create_new(u"ram:SpecifiedLineTradeDelivery", item, true);
    with_attribute(append_text(delivery, u"ram:BilledQuantity", fixed_number(line.quantity, 4)), u"unitCode",
                   line.unitId);
    if (filled(line.shipToName) && extended) {
      XmlElement ship_to = append_text(delivery, u"ram:ShipToTradeParty", u"");
      if (filled(line.shipToId)) append_text(ship_to, u"ram:ID", line.shipToId);
      append_text(ship_to, u"ram:Name", line.shipToName);
    } else if (filled(line.shipToId)) {
      // Also reached when a name is given but the level is not extended.
      vx::einvoice_trace(FDevLog,
                         u"ShipToId is not empty. ShipToName is a mandatory field, so 'shipTo section' cannot be "
                         u"written.");
    }
    if (line.deliveryDate > 1 && extended)
      WriteLongDateTimeTags(append_text(delivery, u"ram:ActualDeliverySupplyChainEvent", u""),
                            u"ram:OccurrenceDateTime", line.deliveryDate, false, false);
    // One of the three values is enough. With a date alone the note holds just the date tag;
    // without a date WriteLongDateTimeTags adds nothing.
    if ((filled(line.deliveryNoteNumber) || filled(line.deliveryNoteItem) || line.deliveryNoteDate > 1) && extended) {
      XmlElement note = append_text(delivery, u"ram:DeliveryNoteReferencedDocument", u"");
      if (filled(line.deliveryNoteNumber)) append_text(note, u"ram:IssuerAssignedID", line.deliveryNoteNumber);
      if (filled(line.deliveryNoteItem)) append_text(note, u"ram:LineID", line.deliveryNoteItem);
      WriteLongDateTimeTags(note, u"ram:FormattedIssueDateTime", line.deliveryNoteDate, false, false);
    }

    // Starts the settlement section of the line together with its tax. The period, the allowances
    // and the sums below join that section.
    XmlElement tax = create_pair(u"ram:SpecifiedLineTradeSettlement/ram:ApplicableTradeTax", item, true);
    // A tax amount of -1 stands for none given. Zero is a real amount and is written as 0.00.
    if (line.taxAmount > -1 && extended) {
      XmlElement amount = append_text(tax, u"ram:CalculatedAmount", fixed_number(line.taxAmount, 2));
      if (FUseCurrency) with_attribute(amount, u"currencyID", line.currency);
    }
    if (!filled(line.taxTypeCode)) line.taxTypeCode = u"VAT";
    // With rate and amount both zero, a blank category or S becomes Z, while another one such as E
    // is kept. In every other case only a blank category is filled, with S.
    if (line.tradeTax == 0 && line.taxAmount == 0) {
      if (!filled(line.taxCategory) || equals(line.taxCategory, u"S")) line.taxCategory = u"Z";
    } else if (!filled(line.taxCategory)) {
      line.taxCategory = u"S";
    }
    // Derives a missing rate from the amounts: 7.13 tax on 37.5 gives 7.13 * 100 / 37.5, about
    // 19.0133. The test for a positive total also rules out a division by zero. It has to run
    // before the rate is judged below.
    if (line.taxAmount > 0 && line.tradeTax == 0 && line.lineTotalAmount > 0)
      line.tradeTax = line.taxAmount * 100 / line.lineTotalAmount;
    append_text(tax, u"ram:TypeCode", line.taxTypeCode);
    append_text(tax, u"ram:CategoryCode", line.taxCategory);
    // The rate is written when it agrees with the amount: positive with a positive or absent
    // amount, zero with a zero or absent one. A rate of 19 with amount 0 is left out, except for
    // XRechnung, which writes any rate from 0 up.
    const bool rate = (line.tradeTax > 0 && (line.taxAmount > 0 || line.taxAmount == -1)) ||
                      (line.tradeTax == 0 && (line.taxAmount == 0 || line.taxAmount == -1)) ||
                      (xrechnung && line.tradeTax >= 0);
    if (rate) append_text(tax, u"ram:RateApplicablePercent", general_number(line.tradeTax));

    if (line.writeDeliveryPeriode()) {
      XmlElement period = create_new(u"ram:SpecifiedLineTradeSettlement/ram:BillingSpecifiedPeriod", item, true);
      WriteLongDateTimeTags(period, u"ram:StartDateTime", line.deliveryPeriodStart, false, false);
      WriteLongDateTimeTags(period, u"ram:EndDateTime", line.deliveryPeriodEnd, false, false);
    }
    // The result is ignored, so an entry skipped for its zero amount does not stop the line.
    for (int32_t k = 0; k < line.tradeAllowanceCharge.Count(); ++k)
      WriteLineAllowanceCharge(*vx::entry_at<TvxEINVOICEItemTradeAllowanceCharge>(line.tradeAllowanceCharge, k), item);
    XmlElement sums =
        create_new(u"ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeSettlementLineMonetarySummation", item, true);
    XmlElement total = append_text(sums, u"ram:LineTotalAmount", fixed_number(line.lineTotalAmount, 4));
    if (FUseCurrency) with_attribute(total, u"currencyID", line.currency);
    // The account is a sibling of the summation, hence the step up to the settlement section.
    if (filled(line.costCentre))
      append_text(append_text(sums.parent(), u"ram:ReceivableSpecifiedTradeAccountingAccount", u""), u"ram:ID",
                  line.costCentre);
  }
  return true;
}

bool TvxCEFACTMashaller::WriteLineAllowanceCharge(TvxEINVOICEItemTradeAllowanceCharge& Entry, XmlElement LineItem) {
  // Checked before anything is created, so a skipped entry leaves no empty element. This is the
  // only case that returns false.
  if (Entry.amount == 0) {
    vx::einvoice_trace(FDevLog, u"Surchage or discount has a amount with 0 but amounttag is mandatory > exit");
    return false;
  }
  XmlElement charge = create_new(u"ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeAllowanceCharge", LineItem);
  if (!charge) return true;
  // Only typeId 1 is marked as a charge; every other value is written as false.
  append_text(append_text(charge, u"ram:ChargeIndicator", u""), u"udt:Indicator",
              Entry.typeId == 1 ? u"true" : u"false");
  if (Entry.calculationPercent > 0)
    append_text(charge, u"ram:CalculationPercent", general_number(Entry.calculationPercent));
  // The sign is kept: an amount of -5 is written as -5, whatever the indicator says.
  XmlElement amount = append_text(charge, u"ram:ActualAmount", general_number(Entry.amount));
  // There is no fallback to the currency of the line; an entry without its own gets no attribute.
  if (filled(Entry.currency) && FUseCurrency) with_attribute(amount, u"currencyID", Entry.currency);
  // The default reason is stored in the entry as well. The lines test compares this text letter by
  // letter.
  if (!filled(Entry.description)) Entry.description = u"No reason aviable";
  append_text(charge, u"ram:Reason", Entry.description);
  return true;
}
