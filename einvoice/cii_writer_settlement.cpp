// TvxCEFACTMashaller: delivery and agreement references, settlement
// (payment data, payment means, tax breakdown, billing period, payment
// terms), totals and embedded files.
#include "einvoice/cii_reader.h"
#include "einvoice/cii_write_util.h"
#include "einvoice/marshaller_trace.h"
#include "einvoice/model_lists.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_files.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/sysutils/format_settings.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

using vx::XmlElement;
using namespace vx::cii;

// Joins a section path and relative steps with a slash, so the writers below name only the part
// beneath the delivery, agreement or settlement section.
std::u16string under(const char16_t* section, const char16_t* steps) { return std::u16string(section) + u"/" + steps; }

std::u16string count_text(int32_t count) { return vx::utf8_to_utf16(std::to_string(count)); }

// Yields "-1" for true and "0" for false; only the debug trace in WriteLookALikeFile uses it.
std::u16string flag(bool value) { return value ? u"-1" : u"0"; }

}  // namespace

// Writes the date of the first delivery alone. Further deliveries are reported to the log and
// dropped, and the result is true in every case, so extra or absent deliveries do not count as a
// failure.
bool TvxCEFACTMashaller::WriteDeliveryInformations(XmlElement StartNode) {
  const int32_t count = FDocument->deliveries.Count();
  if (count > 1)
    vx::einvoice_trace(FDevLog,
                       u"CEFACT standard didn't accept more then one delivery reference in header but count is : " +
                           count_text(count));
  if (count < 1) return true;
  const auto& delivery = *vx::entry_at<TvxEINVOICEDelivery>(FDocument->deliveries, 0);
  XmlElement event = create_new(under(kDeliveryPath, u"ram:ActualDeliverySupplyChainEvent"), StartNode);
  WriteLongDateTimeTags(event, u"ram:OccurrenceDateTime", delivery.issueDate, false, false);
  return true;
}

// The two references follow different level rules: a despatch advice is written at any level and
// only its date needs "extended", while a delivery note needs "extended" as a whole. Each takes
// the first list entry and requires an id; surplus entries are only logged.
bool TvxCEFACTMashaller::WriteDeliveryNoteInformations(XmlElement StartNode) {
  const bool extended = equals(FDocument->level, u"extended");
  const int32_t advices = FDocument->despatchAdvices.Count();
  if (advices > 1)
    vx::einvoice_trace(
        FDevLog, u"CEFACT standard didn't accept more then one despatch advice refernce in header but count is : " +
                     count_text(advices));
  if (advices >= 1) {
    const auto& advice = *vx::entry_at<TvxEINVOICEDespatchAdvice>(FDocument->despatchAdvices, 0);
    if (filled(advice.id)) {
      XmlElement reference = create_new(under(kDeliveryPath, u"ram:DespatchAdviceReferencedDocument"), StartNode);
      append_text(reference, u"ram:IssuerAssignedID", advice.id);
      // A date of 0 counts as unset throughout these writers, so the date element is left out
      // instead of showing a meaningless day.
      if (extended && advice.issueDate > 0)
        WriteLongDateTimeTags(reference, u"ram:FormattedIssueDateTime", advice.issueDate, false, false);
    }
  }
  const int32_t notes = FDocument->deliveryNotes.Count();
  if (notes > 1)
    vx::einvoice_trace(FDevLog,
                       u"CEFACT standard didn't accept more then one delivery note refernce in header but count is : " +
                           count_text(notes));
  if (notes >= 1 && extended) {
    const auto& note = *vx::entry_at<TvxEINVOICEDeliveryNote>(FDocument->deliveryNotes, 0);
    if (filled(note.id)) {
      XmlElement reference = reuse(under(kDeliveryPath, u"ram:DeliveryNoteReferencedDocument"), StartNode);
      append_text(reference, u"ram:IssuerAssignedID", note.id);
      if (note.issueDate > 0)
        WriteLongDateTimeTags(reference, u"ram:FormattedIssueDateTime", note.issueDate, false, false);
    }
  }
  // The returned element is dropped: the call matters only for its effect on the tree, and it runs
  // even when neither reference above was written.
  reuse(kDeliveryPath, StartNode);
  return true;
}

// Both values are optional and independent. The invoice currency code written here is also what
// the tax and total writers put into their currencyID attributes.
bool TvxCEFACTMashaller::WritePaymentInformations(XmlElement StartNode) {
  const TvxEINVOICEPayment& payment = *FDocument->payment;
  XmlElement settlement = create_new(kSettlementPath, StartNode);
  if (filled(payment.paymentReference)) append_text(settlement, u"ram:PaymentReference", payment.paymentReference);
  if (filled(payment.invoiceCurrencyCode))
    append_text(settlement, u"ram:InvoiceCurrencyCode", payment.invoiceCurrencyCode);
  return true;
}

// Writes one payment means block per bank account, so two usable accounts give two blocks. The
// account element is made first, and its parent is then completed with the type code and the BIC.
bool TvxCEFACTMashaller::WriteBankInformations(XmlElement StartNode) {
  const TvxObjectHashList& banks = FDocument->seller->bankDatas;
  for (int32_t i = 0; i < banks.Count(); ++i) {
    const auto& bank = *vx::entry_at<TvxEINVOICESellerBank>(banks, i);
    // An account needs an IBAN or a proprietary id. A bank with only a name or a BIC is skipped
    // before any element is created, which avoids an empty payment means block.
    if (!filled(bank.ibanID) && !filled(bank.proprietaryID)) continue;
    XmlElement account = create_pair(
        under(kSettlementPath, u"ram:SpecifiedTradeSettlementPaymentMeans/ram:PayeePartyCreditorFinancialAccount"),
        StartNode);
    if (!account) continue;
    if (filled(bank.ibanID)) append_text(account, u"ram:IBANID", bank.ibanID);
    if (filled(bank.name)) append_text(account, u"ram:AccountName", bank.name);
    if (filled(bank.proprietaryID)) append_text(account, u"ram:ProprietaryID", bank.proprietaryID);
    XmlElement means = account.parent();
    // The account already exists as a child at this point, so the type code is inserted at index 0
    // to stand before it. Appending would put it after the account.
    means.insert_child(0, u"ram:TypeCode").set_text(u"58");
    // The empty text makes a bare institution element, and the outer call puts the BIC inside it.
    // Being appended, the institution follows the account, which gives the order type code,
    // account, institution.
    if (filled(bank.bicID))
      append_text(append_text(means, u"ram:PayeeSpecifiedCreditorFinancialInstitution", u""), u"ram:BICID", bank.bicID);
  }
  return true;
}

// Writes one tax block per entry of the document's tax list, in list order. Amounts and rate go
// through general_number, not the two-place format used for the totals: a basis of 100.25 comes
// out as "100.25".
bool TvxCEFACTMashaller::WriteTaxInformations(XmlElement StartNode) {
  const std::u16string& currency = FDocument->payment->invoiceCurrencyCode;
  for (int32_t i = 0; i < FDocument->tax.Count(); ++i) {
    const auto& tax = *vx::entry_at<TvxEINVOICETax>(FDocument->tax, i);
    XmlElement entry = create_new(under(kSettlementPath, u"ram:ApplicableTradeTax"), StartNode);
    if (!entry) continue;
    XmlElement calculated = append_text(entry, u"ram:CalculatedAmount", general_number(tax.calculatedAmount));
    if (FUseCurrency) with_attribute(calculated, u"currencyID", currency);
    append_text(entry, u"ram:TypeCode", filled(tax.typeCode) ? tax.typeCode : u"VAT");
    XmlElement basis = append_text(entry, u"ram:BasisAmount", general_number(tax.basisAmount));
    if (FUseCurrency) with_attribute(basis, u"currencyID", currency);
    std::u16string category = tax.category;
    // Without a category, "Z" is chosen only if both rate and amount are 0. A rate of 19 with an
    // amount of 19.5 gives "S", and so does a rate of 0 with a non-zero amount. A category set in
    // the model wins over this rule.
    if (!filled(category)) category = tax.applicablePercent == 0 && tax.calculatedAmount == 0 ? u"Z" : u"S";
    append_text(entry, u"ram:CategoryCode", category);
    if (filled(tax.exemptionReason)) append_text(entry, u"ram:ExemptionReasonCode", tax.exemptionReason);
    append_text(entry, u"ram:RateApplicablePercent", general_number(tax.applicablePercent));
  }
  return true;
}

// The billing period is optional: it is written only when it is complete, and leaving it out still
// returns true.
bool TvxCEFACTMashaller::WriteBillingInformations(XmlElement StartNode) {
  const TvxEINVOICEPayment& payment = *FDocument->payment;
  if (FDebug) {
    const auto settings = DefaultFormatSettings();
    Trace(u"BillingPeriodBegin: " + DateToStr(payment.billingPeriodStart, *settings) + u" BillingPeriodEnd: " +
          DateToStr(payment.billingPeriodEnd, *settings));
  }
  // Both ends must be set. With just a start or just an end, no period element is created at all.
  if (!(payment.billingPeriodStart > 0 && payment.billingPeriodEnd > 0)) return true;
  XmlElement period = create_new(under(kSettlementPath, u"ram:BillingSpecifiedPeriod"), StartNode);
  if (!period) {
    Trace(u"Parrent for BillingPeriod is nil");
    return true;
  }
  WriteLongDateTimeTags(period, u"ram:StartDateTime", payment.billingPeriodStart, false, false);
  WriteLongDateTimeTags(period, u"ram:EndDateTime", payment.billingPeriodEnd, false, false);
  return true;
}

// Writes the delivery terms, then the payment terms. For XRechnung the payment terms are merged
// into a single element with the latest due date; for other document types each term gets an
// element of its own with its own date.
bool TvxCEFACTMashaller::WriteTermsInformations(XmlElement StartNode) {
  if (filled(FDocument->deliveryTerms) && equals(FDocument->level, u"extended"))
    append_text(reuse(under(kAgreementPath, u"ram:ApplicableTradeDeliveryTerms"), StartNode), u"ram:DeliveryTypeCode",
                FDocument->deliveryTerms);
  const bool xrechnung = FDocument->documentType == XRechnung;
  const std::u16string terms_path = under(kSettlementPath, u"ram:SpecifiedTradePaymentTerms");
  // Shared by both modes, so a merged entry and a single one have the same shape. The due date is
  // left out when it is 0.
  const auto write_terms = [&](const std::u16string& description, TDateTime due) {
    XmlElement terms = create_new(terms_path, StartNode);
    append_text(terms, u"ram:Description", description);
    if (due > 0) {
      WriteLongDateTimeTags(terms, u"ram:DueDateDateTime", due, false, false);
    }
  };
  std::u16string collected;
  TDateTime latest = 0;
  for (int32_t i = 0; i < FDocument->termsOfPaym.Count(); ++i) {
    const auto& term = *vx::entry_at<TvxEINVOICETermsOfPayment>(FDocument->termsOfPaym, i);
    // A term without a description is passed over completely; its date does not count towards the
    // latest due date either.
    if (term.desc().empty()) continue;
    if (!xrechnung) {
      write_terms(term.desc(), term.issueDate);
      continue;
    }
    // The first description is kept as it is and later ones are trimmed; each ends with a line
    // break. "A " and " B " become "A ", break, "B", break. After the first round the text is
    // never empty, so the test singles out exactly the first term.
    collected += (collected.empty() ? term.desc() : vx::trim_copy(term.desc())) + u"\r\n";
    if (term.issueDate > latest) latest = term.issueDate;
  }
  // Runs after the loop because the text and the latest date are known only then. If no term had a
  // description, no payment terms element is written.
  if (xrechnung && filled(collected)) write_terms(collected, latest);
  return true;
}

// Only the first order is written, and only if it has an id; a date without an id produces
// nothing. The order date additionally needs the "extended" level.
bool TvxCEFACTMashaller::WriteOrderInformations(XmlElement StartNode) {
  const int32_t count = FDocument->orders.Count();
  if (count > 1)
    vx::einvoice_trace(FDevLog, u"CEFACT standard didn't accept more then one order in header but order count is : " +
                                    count_text(count));
  if (count < 1) return true;
  const auto& order = *vx::entry_at<TvxEINVOICEOrder>(FDocument->orders, 0);
  if (!filled(order.id)) return true;
  XmlElement reference = create_new(under(kAgreementPath, u"ram:BuyerOrderReferencedDocument"), StartNode);
  append_text(reference, u"ram:IssuerAssignedID", order.id);
  if (order.issueDate > 0 && equals(FDocument->level, u"extended"))
    WriteLongDateTimeTags(reference, u"ram:FormattedIssueDateTime", order.issueDate, false, false);
  return true;
}

// The contract id and the assignment id are independent, and either may be written without the
// other. The assignment id goes into the same element type that WriteAttachmentFile uses, where
// its type code "50" tells it apart from embedded files.
bool TvxCEFACTMashaller::WriteContractInformations(XmlElement StartNode) {
  const TvxEINVOICECONTRACT& contract = *FDocument->contract;
  if (filled(contract.id)) {
    XmlElement reference = create_new(under(kAgreementPath, u"ram:ContractReferencedDocument"), StartNode);
    append_text(reference, u"ram:IssuerAssignedID", contract.id);
    if (contract.issueDate > 0 && equals(FDocument->level, u"extended"))
      WriteLongDateTimeTags(reference, u"ram:FormattedIssueDateTime", contract.issueDate, false, false);
  }
  if (filled(contract.assignmentId)) {
    XmlElement reference = create_new(under(kAgreementPath, u"ram:AdditionalReferencedDocument"), StartNode);
    append_text(reference, u"ram:IssuerAssignedID", contract.assignmentId);
    append_text(reference, u"ram:TypeCode", u"50");
  }
  return true;
}

// Writes the eight header totals in a fixed order, including those that are 0. Two of them can
// differ from the stored values: the tax total may be derived, and the payable amount is computed
// here.
bool TvxCEFACTMashaller::WriteMonetaryInformations(XmlElement StartNode) {
  const TvxEINVOICEMonetarySummation& sums = *FDocument->monetarySum;
  const std::u16string& currency = FDocument->payment->invoiceCurrencyCode;
  XmlElement summation =
      create_new(under(kSettlementPath, u"ram:SpecifiedTradeSettlementHeaderMonetarySummation"), StartNode);
  if (!summation) return true;
  // Formats each total with two decimals, so 1234.5 becomes "1234.50". The currency attribute
  // depends on FUseCurrency unless the caller forces it, as the tax total does.
  const auto amount = [&](const char16_t* name, double value, bool always_currency) {
    XmlElement element = append_text(summation, name, fixed_number(value, 2));
    if (FUseCurrency || always_currency) with_attribute(element, u"currencyID", currency);
  };
  double tax_total = sums.taxTotalAmount;
  // Fills in a tax total of 0 from the other sums: a grand total of 119 and a basis of 100 give
  // 19. The comparison keeps the result from going negative, and a stored non-zero tax total is
  // left untouched.
  if (tax_total == 0 && sums.grandTotalAmount > sums.taxBasisTotalAmount)
    tax_total = sums.grandTotalAmount - sums.taxBasisTotalAmount;
  amount(u"ram:LineTotalAmount", sums.lineTotalAmount, false);
  amount(u"ram:ChargeTotalAmount", sums.chargeTotalAmount, false);
  amount(u"ram:AllowanceTotalAmount", sums.allowanceTotalAmount, false);
  amount(u"ram:TaxBasisTotalAmount", sums.taxBasisTotalAmount, false);
  amount(u"ram:TaxTotalAmount", tax_total, true);
  amount(u"ram:GrandTotalAmount", sums.grandTotalAmount, false);
  amount(u"ram:TotalPrepaidAmount", sums.prePaidAmount, false);
  // The prepaid amount is subtracted from the grand total: 119 with 50 prepaid leaves 69.
  amount(u"ram:DuePayableAmount", sums.grandTotalAmount - sums.prePaidAmount, false);
  return true;
}

// Embeds one file as base64 in a reference of its own. A true result means the reference was
// added; false means the tree was left without one, so the caller can report the file.
bool TvxCEFACTMashaller::WriteAttachmentFile(XmlElement StartNode, const std::u16string& FilePath,
                                             const std::u16string& MimeType, const std::u16string& TypeCode,
                                             const std::u16string& Description) {
  std::string bytes;
  // A file that can't be read is handled like an empty one: both lead to empty base64 and the
  // return below.
  if (!TvxFiles::LoadFileToString(FilePath, bytes)) bytes.clear();
  const std::string base64 = TvxBase64::StrToBase64(bytes, false);
  // A reference without its file would not be valid: nothing is added.
  if (base64.empty()) return false;
  // Takes the part after the last "/", so "out/list.csv" gives "list.csv"; a path without a slash
  // is used whole.
  const size_t delimiter = FilePath.rfind(u'/');
  const std::u16string file_name = delimiter == std::u16string::npos ? FilePath : FilePath.substr(delimiter + 1);
  XmlElement reference = create_new(under(kAgreementPath, u"ram:AdditionalReferencedDocument"), StartNode);
  if (!reference) return false;
  append_text(reference, u"ram:IssuerAssignedID", vx::trim_copy(file_name));
  append_text(reference, u"ram:TypeCode", vx::trim_copy(TypeCode));
  append_text(reference, u"ram:Name", vx::trim_copy(Description));
  XmlElement binary = append_text(reference, u"ram:AttachmentBinaryObject", vx::utf8_to_utf16(base64));
  with_attribute(binary, u"mimeCode", MimeType);
  with_attribute(binary, u"filename", file_name);
  return true;
}

// Embeds the look-alike PDF if saving is switched on and the file exists. False covers "not
// wanted" and "not there" as well as a file that could not be embedded.
bool TvxCEFACTMashaller::WriteLookALikeFile(XmlElement StartNode) {
  const bool exists = TvxFiles::FileExists(FLookALikePath);
  // The in-use check feeds only this trace and has no influence on whether the file is embedded.
  if (FDebug) {
    Trace(u"WriteLookALikeFile starts for file " + FLookALikePath);
    Trace(u"SafeLookALike is " + flag(FSaveLookALike) + u", FileExists is " + flag(exists) + u" and File in use is " +
          flag(TvxFiles::FileIsInUse(FLookALikePath)));
  }
  if (!FSaveLookALike || !exists) return false;
  return WriteAttachmentFile(StartNode, FLookALikePath, u"application/pdf", u"916", u"Embeded Invoice pdf");
}
