/*
 * Supplies the out-of-line parts of the 8-bit list's traits, passing comparison and UTF-16
 * conversion to the platform text helpers, and instantiates both list templates that the header
 * declares extern.
 */
#include "foundation/ansi_string_list.h"

#include "platform/classes/basic_string_list_impl.h"
#include "platform/text/collate.h"
#include "platform/text/text_convert.h"

namespace vx {

int ansi_list_traits::compare(std::string_view a, std::string_view b, bool ignore_case) {
  return collate_ansi(a, b, ignore_case);
}

std::u16string ansi_list_traits::file_name(const std::string& name) { return ansi_to_utf16(name); }

std::u16string ansi_list_traits::to_utf16(std::string_view text) { return ansi_to_utf16(text); }

template class basic_strings<ansi_list_traits>;
template class basic_string_list<ansi_list_traits>;

}  // namespace vx
