// The percent-encoding of URL parameter values shared by the URL encodings
// (TvxCipher) and TvxNet's EncodeUrlPartW / DecodeUrlPart. Stateless; safe
// on any thread.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// Every byte outside "*", "-", ".", "_", the digits and the ASCII letters
// becomes "%" and two upper-case hexadecimal digits.
std::string url_encode_table(std::string_view bytes);

// For every code from 255 down to 0, each "%" followed by the code's two
// upper-case hexadecimal digits becomes that byte, one code after the other
// over the whole text; lower-case digits stay. So "%2521" ends as "!" while
// "%2541" ends as "%41". Time linear in the text; besides the text, one
// byte for each byte from its first "%" on.
std::string url_decode_all(std::string text);

}  // namespace vx
