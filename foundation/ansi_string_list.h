// The 8-bit string list: TAnsiStrings (abstract) and TAnsiStringList, lists
// of byte strings that must not pass through a text conversion (raw HTTP
// header blocks, split byte strings, byte-string regular-expression
// results). Same template and method names as the UTF-16 TStringList (see
// platform/classes/basic_string_list.h); files and streams are read and
// written as raw bytes. One thread at a time per list; no lock.
#pragma once

#include <string>
#include <string_view>

#include "platform/classes/basic_string_list.h"

namespace vx {

// Byte strings in the ANSI code page, compared with vx::collate_ansi. Text
// stops at a 0 byte. Error messages are the list's own German texts.
struct ansi_list_traits {
  using char_type = char;
  static constexpr bool is_ansi = true;
  static constexpr bool has_strict_delimiter = false;
  static constexpr bool stops_at_nul = true;
  static constexpr const char16_t* index_error = u"Listenindex \u00FCberschreitet das Maximum (%d)";
  static constexpr const char16_t* sorted_error = u"Operation f\u00FCr sortierte Listen nicht zul\u00E4ssig";
  static constexpr const char16_t* duplicate_error = u"In der Stringliste sind Duplikate nicht erlaubt";
  static int compare(std::string_view a, std::string_view b, bool ignore_case);
  // The file name through the ANSI code page.
  static std::u16string file_name(const std::string& name);
  static std::string decode(const std::string& bytes) { return bytes; }
  static std::string encode(const std::string& text) { return text; }
  static std::u16string to_utf16(std::string_view text);
};

extern template class basic_strings<ansi_list_traits>;
extern template class basic_string_list<ansi_list_traits>;

}  // namespace vx

using TAnsiStrings = vx::basic_strings<vx::ansi_list_traits>;
using TAnsiStringList = vx::basic_string_list<vx::ansi_list_traits>;
using TAnsiStringListSortCompare = TAnsiStringList::SortCompare;
using IStringsAdapter = vx::basic_strings_adapter<vx::ansi_list_traits>;
