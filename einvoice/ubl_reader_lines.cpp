// TvxUBLMashaller: taxes, totals, lines and embedded files.
#include <memory>

#include "einvoice/cii_read_util.h"
#include "einvoice/embedded_file.h"
#include "einvoice/model_lists.h"
#include "einvoice/ubl_reader.h"
#include "einvoice/xml_entry_walk.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_files.h"
#include "foundation/vx_math.h"
#include "platform/rtl/last_error.h"
#include "platform/text/trim.h"

namespace {

using vx::XmlElement;
using vx::cii::assign_number;
using vx::cii::first;
using vx::cii::number;
using vx::cii::trimmed_text;

// target := the number of the element when its text is not blank.
void carry_ubl_number(const char16_t* path, XmlElement start, double& target) {
  const XmlElement element = first(path, start);
  // A missing or blank element leaves target as it was, so the value from an earlier call stays in
  // force. The carry-over between subtotals in ReadTaxInformations rests on this.
  if (!trimmed_text(element).empty()) target = number(element, 0);
}

// The text counterpart of carry_ubl_number: target changes only when something is left after
// trimming.
void carry_text(const char16_t* path, XmlElement start, std::u16string& target) {
  if (std::u16string text = trimmed_text(first(path, start)); !text.empty()) target = std::move(text);
}

// An allowance or charge of a line; the percentage from cbc:BaseAmount.
void read_ubl_allowance_charge(XmlElement charge, TvxEINVOICEItemTradeAllowanceCharge& entry) {
  // Text other than "true", compared without regard to case, gives -1. Without the element typeId
  // keeps its initial value.
  if (const XmlElement indicator = first(u"cbc:ChargeIndicator", charge))
    entry.typeId = vx::cii::same_text(trimmed_text(indicator), u"true") ? 1 : -1;
  if (const XmlElement amount = first(u"cbc:Amount", charge)) {
    entry.amount = number(amount, 0);
    amount.attribute(u"currencyID", entry.currency);
  }
  if (XmlElement reason = first(u"cbc:AllowanceChargeReason", charge)) {
    // Takes the run of adjacent reasons and stops at the first sibling of another name. Each
    // reason brings its own leading space, so Discount and B become " Discount B".
    for (; reason; reason = reason.next_sibling()) {
      entry.description += u" " + trimmed_text(reason);
      if (!vx::has_full_name(reason.next_sibling(), u"cbc:AllowanceChargeReason")) break;
    }
  }
  const double base = number(first(u"cbc:BaseAmount", charge), 0);
  // Without a base amount the division is skipped and the percentage keeps its initial value. An
  // amount of 5 on a base of 50 gives 5 * 100 / 50 = 10, rounded to two decimals.
  if (entry.amount != 0 && base != 0) entry.calculationPercent = TvxMath::RoundTo(entry.amount * 100 / base, -2);
}

}  // namespace

bool TvxUBLMashaller::ReadTaxInformations(XmlElement StartNode) {
  // Declared outside both loops, so a subtotal, even one in a later tax total, inherits what it
  // lacks from the one before. The percentage starts at -1, which keeps a rate that was never
  // given apart from a rate of 0.
  double calculated = 0, basis = 0, percent = -1;
  std::u16string category, type_code;
  bool added = false;
  // Steps through all following siblings without a name test. A sibling that has neither a tax
  // amount nor a subtotal below it changes nothing.
  for (XmlElement total = first(u"cac:TaxTotal", StartNode); total; total = total.next_sibling()) {
    // A later total with an amount replaces the earlier one: 26.6 followed by 30 leaves 30.
    carry_ubl_number(u"cbc:TaxAmount", total, FDocument->monetarySum->taxTotalAmount);
    for (XmlElement sub = first(u"cac:TaxSubtotal", total); sub; sub = sub.next_sibling()) {
      carry_ubl_number(u"cbc:TaxAmount", sub, calculated);
      carry_text(u"cac:TaxCategory/cbc:ID", sub, category);
      carry_text(u"cac:TaxCategory/cac:TaxScheme/cbc:ID", sub, type_code);
      carry_ubl_number(u"cbc:TaxableAmount", sub, basis);
      carry_ubl_number(u"cac:TaxCategory/cbc:Percent", sub, percent);
      // addTax stands on the left of the || so that it runs for each subtotal. With the operands
      // swapped, the first success would short-circuit all later calls.
      added = FDocument->addTax(calculated, category, type_code, basis, percent) || added;
    }
  }
  return added;
}

bool TvxUBLMashaller::ReadMonetaryInformations(XmlElement StartNode) {
  TvxEINVOICEMonetarySummation& sums = *FDocument->monetarySum;
  // Without a LegalMonetaryTotal these two end as 0, while the other sums keep what they held,
  // among them the tax total set by ReadTaxInformations.
  sums.grandTotalAmount = 0;
  sums.taxBasisTotalAmount = 0;
  if (const XmlElement total = first(u"cac:LegalMonetaryTotal", StartNode)) {
    assign_number(u"cbc:ChargeTotalAmount", total, sums.chargeTotalAmount);
    assign_number(u"cbc:LineExtensionAmount", total, sums.lineTotalAmount);
    assign_number(u"cbc:TaxExclusiveAmount", total, sums.taxBasisTotalAmount);
    assign_number(u"cbc:TaxInclusiveAmount", total, sums.grandTotalAmount);
    // No later step fills these three: read as the CII reader reads its
    // DuePayableAmount and TotalPrepaidAmount.
    assign_number(u"cbc:AllowanceTotalAmount", total, sums.allowanceTotalAmount);
    assign_number(u"cbc:PrepaidAmount", total, sums.prePaidAmount);
    assign_number(u"cbc:PayableAmount", total, sums.duePayableAmount);
  }
  return true;
}

void TvxUBLMashaller::ReadLine(XmlElement Line, TvxEINVOICELineItem& Item) {
  // The presence of the invoice element decides, not its text: a blank date in InvoicePeriod is
  // not replaced by the one in CreditNotePeriod. Text that gives no date sets target to 0.
  const auto dated = [&](const char16_t* invoice_path, const char16_t* credit_path, TDateTime& target) {
    target = ConvertDocumentStringToDateTime(
        trimmed_text(first(invoice_path, Line) ? first(invoice_path, Line) : first(credit_path, Line)), u"");
  };
  const auto date = [&](const char16_t* path, TDateTime& target) {
    target = ConvertDocumentStringToDateTime(trimmed_text(first(path, Line)), u"");
  };
  const XmlElement item = first(u"cac:Item", Line);
  Item.name = trimmed_text(first(u"cbc:Name", item));
  Item.id = trimmed_text(first(u"cbc:ID", Line));
  Item.buyerArticleId = trimmed_text(first(u"cac:BuyersItemIdentification/cbc:ID", item));
  Item.sellerArticleId = trimmed_text(first(u"cac:SellersItemIdentification/cbc:ID", item));
  dated(u"cac:InvoicePeriod/cbc:StartDate", u"cac:CreditNotePeriod/cbc:StartDate", Item.deliveryPeriodStart);
  dated(u"cac:InvoicePeriod/cbc:EndDate", u"cac:CreditNotePeriod/cbc:EndDate", Item.deliveryPeriodEnd);
  const XmlElement order = first(u"cac:OrderLineReference", Line);
  Item.orderPos = trimmed_text(first(u"cbc:LineID", order));
  Item.orderId = trimmed_text(first(u"cac:OrderReference/cbc:ID", order));
  Item.orderDate =
      ConvertDocumentStringToDateTime(trimmed_text(first(u"cac:OrderReference/cbc:IssueDate", order)), u"");
  date(u"cac:Delivery/cbc:ActualDeliveryDate", Item.deliveryDate);
  Item.deliveryNoteItem = trimmed_text(first(u"cac:DespatchLineReference/cbc:LineID", Line));
  Item.deliveryNoteNumber = trimmed_text(first(u"cac:DespatchLineReference/cac:DocumentReference/cbc:ID", Line));
  XmlElement quantity = first(u"cbc:InvoicedQuantity", Line);
  // Credit note lines carry their quantity under this name; the invoice name has precedence.
  if (!quantity) quantity = first(u"cbc:CreditedQuantity", Line);
  Item.quantity = number(quantity, 0);
  // The unit is asked for only when one of the two quantity elements was found.
  if (quantity) quantity.attribute(u"unitCode", Item.unitId);
  const XmlElement price = first(u"cac:Price", Line);
  Item.singlePrice = number(first(u"cbc:PriceAmount", price), 0);
  const XmlElement basis = first(u"cbc:BaseQuantity", price);
  // A price without a base quantity applies to one unit. With a price of 4 and a base quantity of
  // 10 the item keeps both figures; nothing is divided here.
  Item.priceBasisQuantity = basis ? number(basis, 0) : 1;
  Item.lineTotalAmount = number(first(u"cbc:LineExtensionAmount", Line), 0);
  Item.costCentre = trimmed_text(first(u"cbc:AccountingCostCode", Line));
  // A percent element that is present but blank gives -1, while a missing one leaves tradeTax at
  // its initial 0, so the two cases stay distinguishable.
  assign_number(u"cac:ClassifiedTaxCategory/cbc:Percent", item, Item.tradeTax, -1);
  // Elements of other names between two allowances or charges are stepped over, unlike the reasons
  // above, where the run ends.
  for (XmlElement charge = vx::this_or_next_named(first(u"cac:AllowanceCharge", Line), u"cac:AllowanceCharge"); charge;
       charge = vx::next_named(charge, u"cac:AllowanceCharge")) {
    // The try block sits inside the loop, so a failure costs one entry and not the line. The entry
    // is appended after it has been read in full; until then the unique_ptr owns it and frees it
    // on an exception.
    try {
      auto entry = std::make_unique<TvxEINVOICEItemTradeAllowanceCharge>();
      read_ubl_allowance_charge(charge, *entry);
      vx::append_counted(Item.tradeAllowanceCharge, std::move(entry));
    } catch (...) {
      vx::record_current_exception("ReadLine");
      // an allowance or charge that does not read is left out
    }
  }
}

bool TvxUBLMashaller::ReadLineInformations(XmlElement StartNode) {
  bool all_read = true;
  XmlElement line = first(u"cac:InvoiceLine", StartNode);
  // Credit note lines are the starting point only when there is no invoice line.
  if (!line) line = first(u"cac:CreditNoteLine", StartNode);
  const auto is_line = [](XmlElement element) {
    return vx::has_full_name(element, u"cac:InvoiceLine") || vx::has_full_name(element, u"cac:CreditNoteLine");
  };
  for (; line; line = line.next_sibling()) {
    // Both names are accepted wherever the walk began, so a CreditNoteLine after an InvoiceLine is
    // read too. The test includes the prefix: lines written without it give no entries.
    if (!is_line(line)) continue;
    // The &= does not short-circuit, so the lines after a failed one are still read and one
    // failure keeps the result false.
    all_read &= vx::append_read_entry<TvxEINVOICELineItem>(FDocument->lineItems, "ReadLineInformations",
                                                           [&](TvxEINVOICELineItem& item) { ReadLine(line, item); });
  }
  return all_read;
}

bool TvxUBLMashaller::ReadIncludedFiles(XmlElement StartNode) {
  if (!FSaveXMLAttachm) return false;
  std::u16string folder = vx::trim_copy(FLookALikePath);
  // An empty path turns into "/" here and is refused by the next test, so a missing setting cannot
  // send files to the root directory.
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  if (folder == u"/" || !TvxFiles::PathExists(folder)) return false;
  bool stored = false;
  // Name, MIME code, description and type code carry over to a later
  // reference that lacks them.
  std::u16string file_name, mime_code, description, type_code;
  for (XmlElement reference = vx::this_or_next_named(first(u"cac:AdditionalDocumentReference", StartNode),
                                                     u"cac:AdditionalDocumentReference");
       reference; reference = vx::next_named(reference, u"cac:AdditionalDocumentReference")) {
    // Set before the test for embedded content, so the last reference decides the object id even
    // when it holds no file.
    FDocument->objectId = trimmed_text(first(u"cbc:ID", reference));
    const XmlElement binary = first(u"cac:Attachment/cbc:EmbeddedDocumentBinaryObject", reference);
    if (!binary) continue;
    binary.attribute(u"filename", file_name);
    binary.attribute(u"mimeCode", mime_code);
    const XmlElement description_element = first(u"cbc:DocumentDescription", reference);
    const XmlElement type_element = first(u"cbc:DocumentTypeCode", reference);
    // Description and type stay in locals until the file is stored, so a reference that fails does
    // not hand them on. Its file name and MIME code, read straight into the shared variables, do
    // carry over.
    const std::u16string this_description = description_element ? trimmed_text(description_element) : description;
    const std::u16string this_type = type_element ? trimmed_text(type_element) : type_code;
    std::string joined;
    // The decoded bytes are a temporary that lives until this full expression ends; the view on
    // them must not be kept beyond the call.
    if (!vx::store_embedded_file(*FDocument, folder, file_name,
                                 vx::decode_embedded_base64(binary.text_utf8_view(joined)).view(), this_description,
                                 mime_code, this_type))
      continue;
    description = this_description;
    type_code = this_type;
    stored = true;
  }
  return stored;
}
