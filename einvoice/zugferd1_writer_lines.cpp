// TvxZUGFerdDocumentMashaller: the settlement (payment data, banks, tax
// breakdown, payment terms, totals) and the lines.
#include "einvoice/cii_write_util.h"
#include "einvoice/model_lists.h"
#include "einvoice/zugferd1_marshaller.h"
#include "einvoice/zugferd1_util.h"
#include "platform/text/text_convert.h"

namespace {

using vx::XmlElement;
using namespace vx::cii;

// The path from the root to something inside the header's settlement. Line settlements are
// addressed from their own line item instead.
std::u16string zf1_settlement(const char16_t* steps) { return std::u16string(vx::zf1::kSettlement) + u"/" + steps; }

// A new last child holding the number, with the attribute name = value.
XmlElement zf1_amount(XmlElement parent, std::u16string_view element, const std::u16string& number,
                      std::u16string_view attribute, const std::u16string& value) {
  // The number arrives as finished text, so the caller picks the decimals. The attribute is set
  // even for an empty value: an invoice without a currency gives currencyID="".
  return with_attribute(append_text(parent, element, number), attribute, value);
}

}  // namespace

// Opens the settlement and writes its first children. It has to run before the bank, tax, terms
// and totals steps, whose entries then line up behind the reference and the currency in the order
// of the steps.
bool TvxZUGFerdDocumentMashaller::WritePaymentInformations(XmlElement StartNode) {
  const TvxEINVOICEPayment& payment = *FDocument->payment;
  // A new settlement; the later writers reuse it.
  XmlElement settlement = create_new(vx::zf1::kSettlement, StartNode);
  if (filled(payment.paymentReference)) append_text(settlement, u"ram:PaymentReference", payment.paymentReference);
  // Only the element is optional; the tax and totals steps read the same code again for their
  // currencyID attributes.
  if (filled(payment.invoiceCurrencyCode))
    append_text(settlement, u"ram:InvoiceCurrencyCode", payment.invoiceCurrencyCode);
  return true;
}

// Gives one payment means entry for each bank of the seller, in list order.
bool TvxZUGFerdDocumentMashaller::WriteBankInformations(XmlElement StartNode) {
  const TvxObjectHashList& banks = FDocument->seller->bankDatas;
  for (int32_t i = 0; i < banks.Count(); ++i) {
    const auto& bank = *vx::entry_at<TvxEINVOICESellerBank>(banks, i);
    // A new entry on each pass; reuse would collect all banks in the first one.
    XmlElement means = create_new(zf1_settlement(u"ram:SpecifiedTradeSettlementPaymentMeans"), StartNode);
    if (!means) continue;
    // Account and institution are created before any field is tested, so a bank with no data still
    // yields both, empty. A bank with only a proprietary ID has that one child in its account.
    XmlElement account = means.append_child(u"ram:PayeePartyCreditorFinancialAccount");
    if (filled(bank.ibanID)) append_text(account, u"ram:IBANID", bank.ibanID);
    if (filled(bank.proprietaryID)) append_text(account, u"ram:ProprietaryID", bank.proprietaryID);
    XmlElement institution = means.append_child(u"ram:PayeeSpecifiedCreditorFinancialInstitution");
    if (filled(bank.bicID)) append_text(institution, u"ram:BICID", bank.bicID);
    if (filled(bank.germanBankleitzahlID))
      append_text(institution, u"ram:GermanBankleitzahlID", bank.germanBankleitzahlID);
    if (filled(bank.name)) append_text(institution, u"ram:Name", bank.name);
  }
  return true;
}

// Writes one tax entry for each rate of the breakdown, all with the invoice currency.
bool TvxZUGFerdDocumentMashaller::WriteTaxInformations(XmlElement StartNode) {
  const std::u16string& currency = FDocument->payment->invoiceCurrencyCode;
  for (int32_t i = 0; i < FDocument->tax.Count(); ++i) {
    const auto& tax = *vx::entry_at<TvxEINVOICETax>(FDocument->tax, i);
    XmlElement entry = create_new(zf1_settlement(u"ram:ApplicableTradeTax"), StartNode);
    if (!entry) continue;
    // general_number keeps the digits the value has and pads nothing: 19.5 stays 19.5, 100 stays
    // 100 and 0.125 stays 0.125. The totals, by contrast, have two fixed decimals.
    zf1_amount(entry, u"ram:CalculatedAmount", general_number(tax.calculatedAmount), u"currencyID", currency);
    if (filled(tax.typeCode)) append_text(entry, u"ram:TypeCode", tax.typeCode);
    zf1_amount(entry, u"ram:BasisAmount", general_number(tax.basisAmount), u"currencyID", currency);
    append_text(entry, u"ram:ApplicablePercent", general_number(tax.applicablePercent));
  }
  return true;
}

// Writes one entry for each payment term that has a text.
bool TvxZUGFerdDocumentMashaller::WriteTermsInformations(XmlElement StartNode) {
  for (int32_t i = 0; i < FDocument->termsOfPaym.Count(); ++i) {
    const auto& term = *vx::entry_at<TvxEINVOICETermsOfPayment>(FDocument->termsOfPaym, i);
    // The text decides about the whole entry: a term with a due date but no description is
    // skipped, date included.
    if (!filled(term.desc())) continue;
    XmlElement terms = create_new(zf1_settlement(u"ram:SpecifiedTradePaymentTerms"), StartNode);
    if (!terms) continue;
    append_text(terms, u"ram:Description", term.desc());
    // Without a date the entry ends after its description, with no empty ram:DueDateDateTime.
    if (term.issueDate > 0)
      with_attribute(
          append_text(terms.append_child(u"ram:DueDateDateTime"), u"udt:DateTimeString", date_digits(term.issueDate)),
          u"format", u"102");
  }
  return true;
}

// Writes the totals as the model holds them; nothing is added up from lines or taxes here, so the
// caller must have set them.
bool TvxZUGFerdDocumentMashaller::WriteMonetaryInformations(XmlElement StartNode) {
  const TvxEINVOICEMonetarySummation& sums = *FDocument->monetarySum;
  const std::u16string& currency = FDocument->payment->invoiceCurrencyCode;
  XmlElement summation = create_new(zf1_settlement(u"ram:SpecifiedTradeSettlementMonetarySummation"), StartNode);
  if (!summation) return true;
  // The order of this table is the order of the elements. All six are written, also at zero, so an
  // empty model gives 0.00 six times.
  const std::pair<const char16_t*, double> totals[] = {
      {u"ram:LineTotalAmount", sums.lineTotalAmount},         {u"ram:ChargeTotalAmount", sums.chargeTotalAmount},
      {u"ram:AllowanceTotalAmount", sums.allowanceTotalAmount}, {u"ram:TaxBasisTotalAmount", sums.taxBasisTotalAmount},
      {u"ram:TaxTotalAmount", sums.taxTotalAmount},           {u"ram:GrandTotalAmount", sums.grandTotalAmount},
  };
  // Two decimals whatever the value, so 1234.5 becomes 1234.50.
  for (const auto& [element, value] : totals)
    zf1_amount(summation, element, fixed_number(value, 2), u"currencyID", currency);
  return true;
}

// Writes each line as an item of its own and stores the defaults it picks for id, currency, tax
// type and tax category in the model. After a write the caller's lines are therefore changed, and
// a second write finds these values as if they had been set.
bool TvxZUGFerdDocumentMashaller::WriteLineInformations(XmlElement StartNode) {
  const std::u16string line_document = std::u16string(vx::zf1::kLineItem) + u"/ram:AssociatedDocumentLineDocument";
  for (int32_t i = 0; i < FDocument->lineItems.Count(); ++i) {
    TvxEINVOICELineItem& line = *vx::entry_at<TvxEINVOICELineItem>(FDocument->lineItems, i);
    // The new line item with its document; its sections are created below
    // it, the line item the paths from the root would resolve through.
    XmlElement document = create_pair(line_document, StartNode);
    if (!document) continue;
    // All sections below hang on this element; a path from the root could resolve to an earlier
    // line.
    XmlElement item = document.parent();
    // The default id is the index counted from 0, so the first line without an id gets "0" and the
    // second "1".
    if (!filled(line.id)) line.id = vx::utf8_to_utf16(std::to_string(i));
    append_text(document, u"ram:LineID", line.id);
    // The line's own currency wins, then the invoice currency, then EUR. With CHF on the invoice,
    // a line in USD stays in USD and one without a currency becomes CHF.
    if (!filled(line.currency))
      line.currency =
          filled(FDocument->payment->invoiceCurrencyCode) ? FDocument->payment->invoiceCurrencyCode : u"EUR";

    // One of the three is enough for a reference. The date limit is the one in
    // WriteLongDateTimeTags, so a date of 1 or less neither opens the reference nor shows up in
    // it.
    if (filled(line.orderId) || filled(line.orderPos) || line.orderDate > 1) {
      // Has to come before the price: it creates the line's agreement with the reference in it,
      // and the price then joins the same agreement as its second child.
      XmlElement order = create_pair(u"ram:SpecifiedSupplyChainTradeAgreement/ram:BuyerOrderReferencedDocument", item,
                                     true);
      WriteLongDateTimeTags(order, u"ram:IssueDateTime", line.orderDate, true, false);
      if (filled(line.orderPos)) append_text(order, u"ram:LineID", line.orderPos);
      append_text(order, u"ram:ID", line.orderId);
    }
    // Finds the agreement the order reference made, or creates it for a line without one.
    XmlElement price = create_new(u"ram:SpecifiedSupplyChainTradeAgreement/ram:NetPriceProductTradePrice", item, true);
    zf1_amount(price, u"ram:ChargeAmount", fixed_number(line.singlePrice, 4), u"currencyID", line.currency);
    // The unit is passed on as it stands, also when empty, while the billed quantity below falls
    // back to C62. That fallback is not stored, so unitId stays empty in the model.
    zf1_amount(price, u"ram:BasisQuantity", general_number(line.priceBasisQuantity), u"unitCode", line.unitId);

    XmlElement delivery = create_new(u"ram:SpecifiedSupplyChainTradeDelivery", item, true);
    zf1_amount(delivery, u"ram:BilledQuantity", fixed_number(line.quantity, 4), u"unitCode",
               filled(line.unitId) ? line.unitId : std::u16string(u"C62"));
    if (filled(line.deliveryNoteNumber) || filled(line.deliveryNoteItem) || line.deliveryDate > 1) {
      XmlElement note = delivery.append_child(u"ram:DeliveryNoteReferencedDocument");
      // The date comes from deliveryDate; the line's deliveryNoteDate is not used for this tag.
      WriteLongDateTimeTags(note, u"ram:IssueDateTime", line.deliveryDate, true, false);
      if (filled(line.deliveryNoteItem)) append_text(note, u"ram:LineID", line.deliveryNoteItem);
      if (filled(line.deliveryNoteNumber)) append_text(note, u"ram:ID", line.deliveryNoteNumber);
    }

    // Creates the line's settlement together with its tax entry; the cost centre and the line
    // total are added to it afterwards.
    XmlElement tax = create_pair(u"ram:SpecifiedSupplyChainTradeSettlement/ram:ApplicableTradeTax", item, true);
    zf1_amount(tax, u"ram:CalculatedAmount", fixed_number(line.taxAmount, 2), u"currencyID", line.currency);
    if (!filled(line.taxTypeCode)) line.taxTypeCode = u"VAT";
    append_text(tax, u"ram:TypeCode", line.taxTypeCode);
    // Derives a category only where none is set. Rate 19 with amount 0 gives S, as does rate 0
    // with amount 1.9; both at 0 give Z. Rate -1 with amount 0 fits neither test, stays empty and
    // gets no ram:CategoryCode. A preset AE is kept.
    if (!filled(line.taxCategory)) {
      if (line.tradeTax > 0 || line.taxAmount > 0)
        line.taxCategory = u"S";
      else if (line.tradeTax == 0 && line.taxAmount == 0)
        line.taxCategory = u"Z";
    }
    if (filled(line.taxCategory)) append_text(tax, u"ram:CategoryCode", line.taxCategory);
    append_text(tax, u"ram:ApplicablePercent", fixed_number(line.tradeTax, 2));
    // The account goes directly into the settlement, between the tax entry and the line total.
    XmlElement settlement = tax.parent();
    if (filled(line.costCentre))
      append_text(settlement.append_child(u"ram:SpecifiedTradeAccountingAccount"), u"ram:ID", line.costCentre);
    XmlElement sums = create_new(
        u"ram:SpecifiedSupplyChainTradeSettlement/ram:SpecifiedTradeSettlementMonetarySummation", item, true);
    // Line totals, like prices and quantities, have four decimals, while tax amount and rate have
    // two.
    zf1_amount(sums, u"ram:LineTotalAmount", fixed_number(line.lineTotalAmount, 4), u"currencyID", line.currency);

    XmlElement product = item.append_child(u"ram:SpecifiedTradeProduct");
    if (filled(line.globalArticleId))
      with_attribute(append_text(product, u"ram:GlobalID", line.globalArticleId), u"schemeID", u"0160");
    if (filled(line.sellerArticleId)) append_text(product, u"ram:SellerAssignedID", line.sellerArticleId);
    // The name is the one product field without a test, so a product always has at least ram:Name,
    // even an empty one.
    append_text(product, u"ram:Name", line.name);
    if (filled(line.details)) append_text(product, u"ram:Description", line.details);
  }
  return true;
}
