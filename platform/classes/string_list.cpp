/*
 * Binds the generic string list to UTF-16 text and adds a list with hashed lookups. A change only
 * marks the hashes as stale, and the next lookup rebuilds them, so a run of changes costs one
 * rebuild. A lookup picks a bucket by the folded key and then confirms each candidate with
 * SameItems.
 */
#include "platform/classes/string_list.h"

#include "platform/classes/basic_string_list_impl.h"
#include "platform/text/case_fold.h"
#include "platform/text/collate.h"
#include "platform/text/text_convert.h"

namespace vx {

int utf16_list_traits::compare(std::u16string_view a, std::u16string_view b, bool ignore_case) {
  return collate(a, b, ignore_case);
}

std::u16string utf16_list_traits::decode(const std::string& bytes) { return decode_text_file(bytes); }

std::string utf16_list_traits::encode(const std::u16string& text) { return utf16_to_utf8(text); }

template class basic_strings<utf16_list_traits>;
template class basic_string_list<utf16_list_traits>;

}  // namespace vx

std::u16string THashedStringList::key(std::u16string_view s) const {
  return CaseSensitive() ? std::u16string(s) : vx::upper_copy(s);
}

void THashedStringList::rebuild() const {
  values_.clear();
  names_.clear();
  built_case_sensitive_ = CaseSensitive();
  built_separator_ = NameValueSeparator();
  int32_t n = Count();
  for (int32_t i = 0; i < n; ++i) {
    const std::u16string& s = Strings(i);
    // Indexes enter each bucket in ascending order, so a lookup meets the first of several equal
    // texts first.
    values_[key(s)].push_back(i);
    size_t p = s.find(built_separator_);
    // Only the first separator counts, and a text without one gets no entry in names_.
    if (p != std::u16string::npos) names_[key(std::u16string_view(s).substr(0, p))].push_back(i);
  }
  valid_ = true;
}

int32_t THashedStringList::IndexOf(const std::u16string& S) const {
  // The settings used for the last build are compared too, since keys folded or split under other
  // settings would miss.
  if (!valid_ || built_case_sensitive_ != CaseSensitive() || built_separator_ != NameValueSeparator())
    rebuild();
  auto it = values_.find(key(S));
  if (it == values_.end()) return -1;
  for (int32_t i : it->second)
    if (SameItems(Strings(i), S)) return i;
  return -1;
}

int32_t THashedStringList::IndexOfName(const std::u16string& Name) const {
  if (!valid_ || built_case_sensitive_ != CaseSensitive() || built_separator_ != NameValueSeparator())
    rebuild();
  auto it = names_.find(key(Name));
  if (it == names_.end()) return -1;
  for (int32_t i : it->second) {
    const std::u16string& s = Strings(i);
    if (SameItems(std::u16string_view(s).substr(0, s.find(built_separator_)), Name)) return i;
  }
  return -1;
}

void THashedStringList::NotifyChanged() {
  // The flag drops before the base class runs, so a lookup made during that call rebuilds.
  valid_ = false;
  TStringList::NotifyChanged();
}
