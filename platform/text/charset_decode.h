// Text in a character set its sender names (the "charset" of an HTTP or
// MIME content type) as UTF-16, through ICU's converters, and that
// parameter read from a content type. Used by the script library's HTTP
// functions. Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// The bytes read in `charset` (any name or alias ICU knows, case ignored);
// bytes that are not valid in it become U+FFFD. Without a charset, or with
// one ICU does not know, the bytes are UTF-8 when they are valid UTF-8,
// else text in the ANSI code page.
std::u16string decode_charset_text(std::string_view bytes, std::string_view charset);

// The "charset" parameter of a content type ("text/plain; charset=utf-8"),
// without quotes and blanks; empty when it names none.
std::string content_type_charset(std::string_view content_type);

}  // namespace vx
