/*
 * Parses a payment-term description into discount and penalty sub-terms. SetDesc stores the
 * trimmed text, splits it at '#' and walks the parts with one open sub-term, which a keyword
 * starts and TAGE and PROZENT fill. Complete sub-terms move to FMultiValues; if the last one
 * completes as the only one, its values move into the term itself.
 */
#include "einvoice/model_terms.h"

#include <limits>
#include <memory>
#include <vector>

#include "einvoice/model_lists.h"
#include "foundation/case_copy.h"
#include "platform/text/trim.h"
#include "foundation/vx_conversion.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/number_convert.h"

namespace {

// Empty parts are kept, so "A##B" gives "A", "" and "B".
std::vector<std::u16string> split_at_hash(const std::u16string& text) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    size_t hash = text.find(u'#', start);
    if (hash == std::u16string::npos) break;
    parts.push_back(text.substr(start, hash - start));
    start = hash + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Reads 64 bits first, so that 2147483648 raises an error instead of being narrowed.
int32_t read_days(const std::u16string& text) {
  int64_t value = StrToInt64(text);
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    throw EConvertError(u"'" + text + u"' is not a valid integer value");
  return static_cast<int32_t>(value);
}

bool complete(const TvxEINVOICETermsOfPayment& term) { return term.days != -1 && term.calcPercent != -1; }

}  // namespace

TvxEINVOICETermsOfPayment::TvxEINVOICETermsOfPayment(const std::u16string& aDesc, TDateTime aIssueDate, int32_t aDays,
                                                     double aCalcPercent)
    : issueDate(aIssueDate), days(aDays), calcPercent(aCalcPercent), FDesc(aDesc) {}

void TvxEINVOICETermsOfPayment::SetDesc(const std::u16string& Value) {
  FDesc = vx::trim_copy(Value);
  if (FDesc.size() < 4) return;
  std::u16string copy = FDesc;
  if (copy.front() == u'#') copy.erase(0, 1);
  if (!copy.empty() && copy.back() == u'#') copy.pop_back();
  std::vector<std::u16string> parts = split_at_hash(copy);
  if (parts.size() < 3) return;

  std::unique_ptr<TvxEINVOICETermsOfPayment> current;
  auto start_term = [&current](const char16_t* kind, int32_t type_id) {
    current = std::make_unique<TvxEINVOICETermsOfPayment>();
    // This nested call ends early: the keyword holds no '#', so it gives one part and only the
    // text is stored.
    current->SetDesc(kind);
    current->typeId = type_id;
  };
  for (const std::u16string& part : parts) {
    // Runs before the part is read, so a complete sub-term is stored when the next part arrives;
    // the last one is left to the code after the loop.
    if (current && complete(*current)) vx::append_counted(FMultiValues, std::move(current));
    std::u16string word = UpperCaseCopy(vx::trim_copy(part));
    if (word == u"SKONTO") {
      start_term(u"SKONTO", -1);
    } else if (word == u"VERZUG") {
      start_term(u"VERZUG", 1);
    } else if (size_t eq = part.find(u'='); eq != std::u16string::npos && current) {
      std::u16string trimmed = vx::trim_copy(part);
      // Searched again because trimming shifts the position: in " TAGE=14" it moves from 5 to 4.
      eq = trimmed.find(u'=');
      std::u16string key = UpperCaseCopy(vx::trim_copy(std::u16string_view(trimmed).substr(0, eq)));
      std::u16string value = vx::trim_copy(std::u16string_view(trimmed).substr(eq + 1));
      if (key == u"TAGE")
        current->days = read_days(value);
      else if (key == u"PROZENT")
        current->calcPercent = TvxConversion::StrToReal(value, false, 0);
    }
  }
  if (!current || !complete(*current)) return;
  vx::append_counted(FMultiValues, std::move(current));
  if (FMultiValues.Count() == 1) {
    // The list owns this entry, so its values are copied before Clear frees it.
    auto* only = vx::entry_at<TvxEINVOICETermsOfPayment>(FMultiValues, 0);
    days = only->days;
    calcPercent = only->calcPercent;
    typeId = only->typeId;
    FMultiValues.Clear();
  }
}
