// TvxCEFACTMashaller: taxes, totals, lines and embedded files.
#include <sys/stat.h>

#include <memory>

#include "einvoice/cii_read_util.h"
#include "einvoice/cii_reader.h"
#include "einvoice/embedded_file.h"
#include "einvoice/model_lists.h"
#include "einvoice/xml_section_lookup.h"
#include "foundation/case_copy.h"
#include "foundation/vx_conversion.h"
#include "platform/rtl/last_error.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

using vx::XmlElement;
using namespace vx::cii;

// target := the trimmed text (blank too) when there is the element.
void assign_text(XmlElement element, std::u16string& target) {
  // A missing element keeps the old value of the target, while an element that is present but
  // blank clears it.
  if (element) target = trimmed_text(element);
}

void assign_text(std::u16string_view path, XmlElement start, std::u16string& target) {
  assign_text(first(path, start), target);
}

// stat follows symbolic links, so a link to a folder counts as a folder; a path that cannot be
// examined gives false.
bool is_folder(const std::u16string& path) {
  struct stat st {};
  return stat(vx::utf16_to_utf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool TvxCEFACTMashaller::ReadTaxInformations(XmlElement StartNode) {
  // These five values live outside the loop, so an entry that lacks one takes it over from the
  // entry before. When the first entry gives 19 percent, S and VAT and the second just the amounts
  // 7 and 100, the second is added with 19, S and VAT as well. The rate starts at -1, which marks
  // that no entry so far has given one.
  double calculated = 0, basis = 0, rate = -1;
  std::u16string type_code, category;
  bool added = false;
  for (XmlElement tax = first(std::u16string(kSettlement) + u"/ram:ApplicableTradeTax", StartNode); tax;
       tax = tax.next_sibling()) {
    // The walk over siblings also meets the other children of the settlement, which are passed
    // over by name.
    if (!is_named(tax, u"applicabletradetax")) continue;
    const auto carry = [&](const char16_t* path, double& target) {
      const XmlElement element = first(path, tax);
      // Blank text counts as missing here and leaves the carried value alone.
      if (!trimmed_text(element).empty()) target = number(element, 0);
    };
    carry(u"ram:CalculatedAmount", calculated);
    carry(u"ram:BasisAmount", basis);
    carry(u"ram:RateApplicablePercent", rate);
    if (const std::u16string text = trimmed_text(first(u"ram:TypeCode", tax)); !text.empty()) type_code = text;
    if (const std::u16string text = trimmed_text(first(u"ram:CategoryCode", tax)); !text.empty()) category = text;
    // addTax stands to the left of the || so that it still runs for later entries once added is
    // true.
    added = FDocument->addTax(calculated, category, type_code, basis, rate) || added;
  }
  return added;
}

bool TvxCEFACTMashaller::ReadMonetaryInformations(XmlElement StartNode) {
  const XmlElement sums =
      first(std::u16string(kSettlement) + u"/ram:SpecifiedTradeSettlementHeaderMonetarySummation", StartNode);
  // An invoice without this block is no failure: the model keeps the totals it had.
  if (!sums) return true;
  TvxEINVOICEMonetarySummation& target = *FDocument->monetarySum;
  // For the totals a missing element keeps the model's value but an empty one sets 0, unlike the
  // tax entries, where blank text keeps the carried value.
  assign_number(u"ram:ChargeTotalAmount", sums, target.chargeTotalAmount);
  assign_number(u"ram:GrandTotalAmount", sums, target.grandTotalAmount);
  assign_number(u"ram:LineTotalAmount", sums, target.lineTotalAmount);
  assign_number(u"ram:TaxBasisTotalAmount", sums, target.taxBasisTotalAmount);
  assign_number(u"ram:TaxTotalAmount", sums, target.taxTotalAmount);
  assign_number(u"ram:TotalPrepaidAmount", sums, target.prePaidAmount);
  assign_number(u"ram:DuePayableAmount", sums, target.duePayableAmount);
  return true;
}

// Fills Item section by section; where a section or element is missing, the field keeps the
// default of a new item. The result is true whenever the method returns, so a failure shows as an
// exception, which makes ReadLineInformations drop the line.
bool TvxCEFACTMashaller::ReadLine(XmlElement Line, TvxEINVOICELineItem& Item) {
  const vx::XmlSectionLookup product(u"SpecifiedTradeProduct", Line), document(u"AssociatedDocumentLineDocument", Line),
      agreement(u"SpecifiedLineTradeAgreement", Line), delivery(u"SpecifiedLineTradeDelivery", Line),
      settlement(u"SpecifiedLineTradeSettlement", Line);
  assign_text(product.find(u"ram:Name"), Item.name);
  assign_text(product.find(u"ram:Description"), Item.details);
  assign_text(document.find(u"ram:LineID"), Item.id);
  assign_text(product.find(u"ram:GlobalID"), Item.globalArticleId);
  assign_text(product.find(u"ram:SellerAssignedID"), Item.sellerArticleId);
  assign_text(product.find(u"ram:BuyerAssignedID"), Item.buyerArticleId);
  // The path says LineId where documents write LineID; the lookup matches regardless of that
  // difference in case.
  assign_text(agreement.find(u"ram:BuyerOrderReferencedDocument/ram:LineId"), Item.orderPos);
  assign_text(agreement.find(u"ram:BuyerOrderReferencedDocument/ram:IssuerAssignedID"), Item.orderId);
  // The order and delivery note dates sit in another namespace than the udt dates of the delivery
  // event and the billing period, hence the different prefix in the path.
  if (const XmlElement order = agreement.find(u"ram:BuyerOrderReferencedDocument"))
    ReadDate(u"ram:FormattedIssueDateTime/a:DateTimeString", order, Item.orderDate);
  if (const XmlElement note = delivery.find(u"ram:DeliveryNoteReferencedDocument"))
    ReadDate(u"ram:FormattedIssueDateTime/a:DateTimeString", note, Item.deliveryNoteDate);
  assign_text(delivery.find(u"ram:DeliveryNoteReferencedDocument/ram:LineId"), Item.deliveryNoteItem);
  assign_text(delivery.find(u"ram:DeliveryNoteReferencedDocument/ram:IssuerAssignedID"), Item.deliveryNoteNumber);
  if (const XmlElement event = delivery.find(u"ram:ActualDeliverySupplyChainEvent"))
    ReadDate(u"ram:OccurrenceDateTime/udt:DateTimeString", event, Item.deliveryDate);
  // The unit of the price basis is read first and that of the billed quantity after it, both into
  // unitId, so the quantity's unit wins: C62 on the basis and H87 on the quantity leave H87.
  // Swapping the two blocks would change the result.
  if (const XmlElement basis = agreement.find(u"ram:NetPriceProductTradePrice/ram:BasisQuantity")) {
    Item.priceBasisQuantity = number(basis, 0);
    basis.attribute(u"unitCode", Item.unitId);
  }
  assign_number(agreement.find(u"ram:NetPriceProductTradePrice/ram:ChargeAmount"), Item.singlePrice);
  if (const XmlElement quantity = delivery.find(u"ram:BilledQuantity")) {
    Item.quantity = number(quantity, 0);
    quantity.attribute(u"unitCode", Item.unitId);
  }
  assign_number(settlement.find(u"ram:SpecifiedTradeSettlementLineMonetarySummation/ram:LineTotalAmount"),
                Item.lineTotalAmount);
  assign_text(settlement.find(u"ram:ReceivableSpecifiedTradeAccountingAccount/ram:ID"), Item.costCentre);
  // An empty rate becomes -1, so it stays distinct from a real rate of 0 percent.
  assign_number(settlement.find(u"ram:ApplicableTradeTax/ram:RateApplicablePercent"), Item.tradeTax, -1);
  assign_number(settlement.find(u"ram:ApplicableTradeTax/ram:CalculatedAmount"), Item.taxAmount);
  if (const XmlElement period = settlement.find(u"ram:BillingSpecifiedPeriod")) {
    ReadDate(u"ram:StartDateTime/udt:DateTimeString", period, Item.deliveryPeriodStart);
    ReadDate(u"ram:EndDateTime/udt:DateTimeString", period, Item.deliveryPeriodEnd);
  }
  for (XmlElement charge = settlement.find(u"ram:SpecifiedTradeAllowanceCharge"); charge;
       charge = charge.next_sibling()) {
    if (!is_named(charge, u"specifiedtradeallowancecharge")) continue;
    // The try covers a single allowance or charge, so a bad one costs neither its neighbours nor
    // the line. The date errors above are outside it and give up the whole line.
    try {
      auto entry = std::make_unique<TvxEINVOICEItemTradeAllowanceCharge>();
      // The sign of the entry: 1 for a charge, -1 for an allowance. The text is trimmed and
      // lower-cased first, so " TRUE " gives 1 and "false" gives -1.
      if (const XmlElement indicator = first(u"ram:ChargeIndicator/udt:Indicator", charge))
        entry->typeId = LowerCaseCopy(trimmed_text(indicator)) == u"true" ? 1 : -1;
      assign_number(u"ram:CalculationPercent", charge, entry->calculationPercent);
      if (const XmlElement amount = first(u"ram:ActualAmount", charge)) {
        entry->amount = number(amount, 0);
        amount.attribute(u"currencyID", entry->currency);
      }
      assign_text(u"ram:Reason", charge, entry->description);
      // Handed over last, so an entry that raised while being read does not get into the list.
      vx::append_counted(Item.tradeAllowanceCharge, std::move(entry));
    } catch (...) {
      vx::record_current_exception("ReadLine");
      // an allowance or charge that does not read is left out
    }
  }
  return true;
}

bool TvxCEFACTMashaller::ReadLineInformations(XmlElement StartNode) {
  bool all_read = true;
  for (XmlElement line = first(u"rsm:SupplyChainTradeTransaction/ram:IncludedSupplyChainTradeLineItem", StartNode);
       line; line = line.next_sibling()) {
    if (!is_named(line, u"includedsupplychaintradelineitem")) continue;
    // The &= evaluates its right side even after a failure, so the lines after a bad one are still
    // read. ReadLine's own result is not used.
    all_read &= vx::append_read_entry<TvxEINVOICELineItem>(FDocument->lineItems, "ReadLineInformations",
                                                           [&](TvxEINVOICELineItem& item) { ReadLine(line, item); });
  }
  return all_read;
}

bool TvxCEFACTMashaller::ReadIncludedFiles(XmlElement StartNode) {
  if (!FSaveXMLAttachm) return false;
  std::u16string folder = vx::trim_copy(FLookALikePath);
  // A blank path turns into "/" here, which the check below refuses, so files do not land in the
  // root folder by default.
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  // Read before the folder is checked, so the contract number reaches the model even when no file
  // can be stored.
  if (const XmlElement contract = first(std::u16string(kAgreement) + u"/ram:ContractReferencedDocument", StartNode))
    FDocument->contract->id = trimmed_text(FNameSpConverter->GetChildNotes(u"ram:IssuerAssignedID", contract));
  if (folder == u"/" || !is_folder(folder)) return false;
  bool stored = false;
  for (XmlElement doc = first(std::u16string(kAgreement) + u"/ram:AdditionalReferencedDocument", StartNode); doc;
       doc = doc.next_sibling()) {
    if (!is_named(doc, u"additionalreferenceddocument")) continue;
    const std::u16string type_code = trimmed_text(FNameSpConverter->GetChildNotes(u"ram:TypeCode", doc));
    // Type code 50 marks the invoiced object. Its identifier is taken untrimmed, unlike the
    // contract's, and a later document of this type replaces an earlier one.
    if (type_code == u"50") FDocument->objectId = doc.child_named(u"ram:IssuerAssignedID").text();
    const XmlElement binary = FNameSpConverter->GetChildNotes(u"ram:AttachmentBinaryObject", doc);
    std::u16string original_name, mime_type;
    binary.attribute(u"filename", original_name);
    binary.attribute(u"mimeCode", mime_type);
    const std::u16string description = trimmed_text(FNameSpConverter->GetChildNotes(u"ram:Name", doc));
    // Buffer for the text view below; it has to outlive the call that uses the view. The decoded
    // bytes are a temporary that lasts until the end of the whole condition, long enough for the
    // file to be stored.
    std::string joined;
    // A document that yields no file, such as one with empty content or no file name, is skipped
    // without affecting the result for the others.
    if (!vx::store_embedded_file(*FDocument, folder, original_name,
                                 vx::decode_embedded_base64(binary.text_utf8_view(joined)).view(), description,
                                 mime_type, type_code))
      continue;
    stored = true;
  }
  return stored;
}
