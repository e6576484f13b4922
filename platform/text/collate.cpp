/*
 * Orders texts by an ICU collator and settles its ties by code units. collate() and
 * collation_key() take the same per-thread collator and break ties on the same text, upper-cased
 * when case is ignored; a change to one rule must be made in both, or equal texts would get
 * different keys. The 8-bit form converts to UTF-16 first.
 */
#include "platform/text/collate.h"

#include <algorithm>
#include <cstdint>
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
  // A locale ICU cannot serve falls back to the root collation; if that fails too, the callers
  // work without a collator.
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    c.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  }
  if (c) c->setStrength(ignore_case ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
  return c;
}

// This thread's collator for the strength; null when none could be made.
icu::Collator* thread_collator(bool ignore_case) {
  // Both collators are built on a thread's first call, so a later change of the default locale
  // does not reach that thread.
  thread_local std::unique_ptr<icu::Collator> exact = make_collator(false);
  thread_local std::unique_ptr<icu::Collator> folded = make_collator(true);
  return ignore_case ? folded.get() : exact.get();
}

int ordinal(std::u16string_view a, std::u16string_view b) {
  int r = a.compare(b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

}  // namespace

int collate(std::u16string_view a, std::u16string_view b, bool ignore_case) {
  if (icu::Collator* c = thread_collator(ignore_case)) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = c->compare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                    static_cast<int32_t>(b.size()), status);
    if (U_SUCCESS(status) && r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
  }
  // Reached on a tie, on an ICU error or without a collator.
  return ignore_case ? ordinal(upper_copy(a), upper_copy(b)) : ordinal(a, b);
}

std::string collation_key(std::u16string_view text, bool ignore_case) {
  // An ICU sort key ends in its only zero byte, so the tie text after it
  // cannot run into it.
  std::string key;
  if (icu::Collator* c = thread_collator(ignore_case)) {
    // Refers to the caller's characters without copying them.
    const icu::UnicodeString unicode(false, text.data(), static_cast<int32_t>(text.size()));
    uint8_t small[256];
    int32_t length = c->getSortKey(unicode, small, static_cast<int32_t>(sizeof small));
    // getSortKey() returns the length it needs even when the buffer is too small, so a second call
    // with that size fetches the whole key.
    if (length > static_cast<int32_t>(sizeof small)) {
      key.resize(static_cast<size_t>(length));
      length = c->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()), length);
      key.resize(static_cast<size_t>(std::max(length, 0)));
    } else if (length > 0) {
      key.assign(reinterpret_cast<const char*>(small), static_cast<size_t>(length));
    }
  }
  // Without a collator the key is still empty here and gets its separator all the same.
  if (key.empty() || key.back() != '\0') key.push_back('\0');
  const std::u16string tie = ignore_case ? upper_copy(text) : std::u16string(text);
  key.append(reinterpret_cast<const char*>(tie.data()), tie.size() * sizeof(char16_t));
  return key;
}

int collate_ansi(std::string_view a, std::string_view b, bool ignore_case) {
  return collate(ansi_to_utf16(a), ansi_to_utf16(b), ignore_case);
}

}  // namespace vx
