// The platform's case folding: a simple one-to-one mapping of each UTF-16
// code unit (ICU's u_toupper / u_tolower), length-preserving; surrogates and
// code units without a simple mapping stay as they are.
// Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace vx {

char16_t fold_upper(char16_t c);
char16_t fold_lower(char16_t c);
std::u16string upper_copy(std::u16string_view text);
std::u16string lower_copy(std::u16string_view text);
// lower_copy(a) == lower_copy(b), without the copies.
bool lower_equal(std::u16string_view a, std::u16string_view b);

// The same for 8-bit text in the ANSI code page: each byte is taken to
// UTF-16, folded and taken back.
std::string upper_copy_ansi(std::string_view text);
std::string lower_copy_ansi(std::string_view text);

// ASCII-only folding of a-z / A-Z; every other unit stays.
std::string ascii_upper_copy(std::string_view text);
std::string ascii_lower_copy(std::string_view text);
std::u16string ascii_upper_copy(std::u16string_view text);
std::u16string ascii_lower_copy(std::u16string_view text);

}  // namespace vx
