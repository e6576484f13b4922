#include "platform/text/collate.h"

#include <memory>
#include <string>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"

namespace vx {
namespace {

std::unique_ptr<icu::Collator> make_collator(bool ignore_case) {
  // The C and POSIX locales would sort "B" before "a"; like Windows, they get
  // the root collation.
  icu::Locale locale = icu::Locale::getDefault();
  std::string variant = locale.getVariant();
  std::string language = locale.getLanguage();
  if (variant == "POSIX" || language.empty() || language == "c") locale = icu::Locale::getRoot();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    c.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  }
  if (c) c->setStrength(ignore_case ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
  return c;
}

int ordinal(std::u16string_view a, std::u16string_view b) {
  int r = a.compare(b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

}  // namespace

int collate(std::u16string_view a, std::u16string_view b, bool ignore_case) {
  thread_local std::unique_ptr<icu::Collator> exact = make_collator(false);
  thread_local std::unique_ptr<icu::Collator> folded = make_collator(true);
  icu::Collator* c = ignore_case ? folded.get() : exact.get();
  if (c) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = c->compare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                    static_cast<int32_t>(b.size()), status);
    if (U_SUCCESS(status) && r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
  }
  return ignore_case ? ordinal(upper_copy(a), upper_copy(b)) : ordinal(a, b);
}

int collate_ansi(std::string_view a, std::string_view b, bool ignore_case) {
  return collate(ansi_to_utf16(a), ansi_to_utf16(b), ignore_case);
}

}  // namespace vx
