// Totals completion and plausibility, tax sums and clean-up, the document
// type text, the payment due date and the order-reference test.
#include <memory>

#include "einvoice/model_document.h"
#include "einvoice/model_lists.h"
#include "foundation/case_copy.h"
#include "platform/text/trim.h"

// Both results are reset first, so old values in the caller's variables do not count. The return
// value says whether tax entries exist, not whether the sums differ from zero.
bool TvxEINVOICEDocument::getTaxSummaries(double& aSumTaxBaseAmounts, double& aSumTaxAmounts) {
  aSumTaxBaseAmounts = 0;
  aSumTaxAmounts = 0;
  for (int32_t i = 0; i < tax.Count(); ++i) {
    auto* entry = vx::entry_at<TvxEINVOICETax>(tax, i);
    aSumTaxBaseAmounts += entry->basisAmount;
    aSumTaxAmounts += entry->calculatedAmount;
  }
  return tax.Count() > 0;
}

// Fills missing totals in place, treating 0 as missing, and then reports whether the totals agree.
// A call can therefore change monetarySum even when it returns false.
bool TvxEINVOICEDocument::testMonetaryPlausibility() {
  double tax_bases = 0, tax_amounts = 0;
  TvxEINVOICEMonetarySummation& sums = *monetarySum;
  if (getTaxSummaries(tax_bases, tax_amounts)) {
    if (tax_bases != 0 && sums.taxBasisTotalAmount == 0) sums.taxBasisTotalAmount = tax_bases;
    if (tax_amounts != 0 && sums.taxTotalAmount == 0) sums.taxTotalAmount = tax_amounts;
  }
  if (sums.lineTotalAmount != 0 && sums.taxBasisTotalAmount == 0 && sums.chargeTotalAmount != 0)
    sums.taxBasisTotalAmount = sums.lineTotalAmount + sums.chargeTotalAmount;
  if (sums.taxBasisTotalAmount != 0 && sums.taxTotalAmount == 0 && sums.grandTotalAmount != 0)
    sums.taxTotalAmount = sums.grandTotalAmount - sums.taxBasisTotalAmount;
  if (sums.grandTotalAmount != 0 && sums.taxBasisTotalAmount == 0 && sums.taxTotalAmount != 0)
    sums.taxBasisTotalAmount = sums.grandTotalAmount - sums.taxTotalAmount;
  if (sums.grandTotalAmount == 0 && sums.taxBasisTotalAmount != 0 && sums.taxTotalAmount != 0)
    sums.grandTotalAmount = sums.taxBasisTotalAmount + sums.taxTotalAmount;
  // The totals must also equal the sums of the tax entries. Without entries those sums are 0, so a
  // basis completed to 100 gives false even if the other equations hold.
  return sums.taxBasisTotalAmount == sums.lineTotalAmount + sums.chargeTotalAmount &&
         sums.grandTotalAmount == sums.taxBasisTotalAmount + sums.taxTotalAmount &&
         sums.taxBasisTotalAmount == tax_bases && sums.taxTotalAmount == tax_amounts;
}

bool TvxEINVOICEDocument::makeSelfTest() {
  // Runs backwards because Delete moves the later entries down, which would make a forward loop
  // skip one.
  for (int32_t i = tax.Count() - 1; i >= 0; --i) {
    auto* entry = vx::entry_at<TvxEINVOICETax>(tax, i);
    // Both amounts must be zero. An exempt entry with basis 40 and tax 0 stays, and the remaining
    // entries keep their keys.
    if (entry->basisAmount == 0 && entry->calculatedAmount == 0) {
      std::unique_ptr<TvxEINVOICETax> owned(entry);  // Items().Delete does not free
      tax.Items().Delete(i);
    }
  }
  return true;
}

std::u16string TvxEINVOICEDocument::getDocumentTypeFromAllPossibleFields() {
  struct TypeText {
    std::u16string_view codes[4];
    const char16_t* text;
  };
  static constexpr TypeText kTexts[] = {
      {{u"380", u"361", u"386", u"326"}, u"Invoice/Rechnung"},
      {{u"381", u"384"}, u"Credit note/Gutschrift"},
      {{u"RO"}, u"Rechnung ohne Bestellbezug / Invoice without order reference"},
      {{u"RM"}, u"Rechnung mit Bestellbezug / Invoice with order reference"},
      {{u"GO"}, u"Gutschrift ohne Bestellbezug / Credit note without order reference"},
      {{u"GM"}, u"Gutschrift mit Bestellbezug / Credit note with order reference"},
  };
  // Blanks and letter case are levelled before the comparison, so " rm " finds RM.
  std::u16string code = UpperCaseCopy(vx::trim_copy(typeCode));
  if (!code.empty()) {
    for (const TypeText& entry : kTexts) {
      for (std::u16string_view candidate : entry.codes) {
        // Rows with fewer than four codes leave empty slots, which are passed over.
        if (!candidate.empty() && candidate == code) return entry.text;
      }
    }
  }
  return u"RECHNUNG / INVOICE";
}

TDateTime TvxEINVOICEDocument::getPaymentDueDate() {
  for (int32_t i = 0; i < termsOfPaym.Count(); ++i) {
    auto* term = vx::entry_at<TvxEINVOICETermsOfPayment>(termsOfPaym, i);
    // The first term without a discount decides: 0 percent, or the -1 of a term whose percentage
    // was not set. Its date is returned even if it is 0, and later terms are not considered.
    if (term->calcPercent == 0 || term->calcPercent == -1) return term->issueDate;
  }
  return 0;
}

bool TvxEINVOICEDocument::isOrderBased() {
  if (orders.Count() > 0) return true;
  for (int32_t i = 0; i < lineItems.Count(); ++i) {
    // An order number made up of blanks does not count as a reference.
    if (!vx::trim_view(vx::entry_at<TvxEINVOICELineItem>(lineItems, i)->orderId).empty()) return true;
  }
  return false;
}
