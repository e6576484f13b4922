// The class library's UTF-16 string lists: the abstract TStrings, the
// array-backed TStringList (sorting, duplicate rule, change events) and
// THashedStringList, whose IndexOf / IndexOfName go through a hash table.
// Used throughout the system wherever a list of texts is passed. One thread
// at a time per list; THashedStringList builds its hash lazily, even in
// const lookups, so it must not be read by two threads at once either.
// Method names: see the mapping at the top of basic_string_list.h.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/classes/basic_string_list.h"

namespace vx {

// UTF-16 texts, compared with vx::collate. Files are read with byte-order
// mark detection (vx::decode_text_file) and written as UTF-8 without one;
// file names go to the OS as UTF-8.
struct utf16_list_traits {
  using char_type = char16_t;
  static constexpr bool is_ansi = false;
  static constexpr bool has_strict_delimiter = true;
  static constexpr bool stops_at_nul = false;
  static constexpr const char16_t* index_error = u"List index out of bounds (%d)";
  static constexpr const char16_t* sorted_error = u"Operation not allowed on sorted list";
  static constexpr const char16_t* duplicate_error = u"String list does not allow duplicates";
  static int compare(std::u16string_view a, std::u16string_view b, bool ignore_case);
  static std::u16string file_name(const std::u16string& name) { return name; }
  static std::u16string decode(const std::string& bytes);
  static std::string encode(const std::u16string& text);
};

extern template class basic_strings<utf16_list_traits>;
extern template class basic_string_list<utf16_list_traits>;

}  // namespace vx

using TStrings = vx::basic_strings<vx::utf16_list_traits>;
using TStringList = vx::basic_string_list<vx::utf16_list_traits>;
using TStringListSortCompare = TStringList::SortCompare;

// TStringList with hashed IndexOf / IndexOfName. The hashes are rebuilt on
// the first lookup after any change, after CaseSensitive or the
// name-value separator changed.
class THashedStringList : public TStringList {
 public:
  int32_t IndexOf(const std::u16string& S) const override;
  int32_t IndexOfName(const std::u16string& Name) const override;

 protected:
  void NotifyChanged() override;

 private:
  using Buckets = std::unordered_map<std::u16string, std::vector<int32_t>>;
  std::u16string key(std::u16string_view s) const;
  void rebuild() const;

  mutable bool valid_ = false;
  mutable bool built_case_sensitive_ = false;
  mutable char16_t built_separator_ = u'=';
  mutable Buckets values_;
  mutable Buckets names_;
};
