// UTF-16 text in test failure messages: u8(text) gives it as UTF-8, so
// `EXPECT_EQ(u8(actual), "Grüße")` prints both sides readably; u16(text)
// is the way back. Test-only; stateless.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/text_convert.h"

namespace vx::test {

inline std::string u8(std::u16string_view text) { return vx::utf16_to_utf8(text); }
inline std::u16string u16(const std::string& text) { return vx::utf8_to_utf16(text); }

}  // namespace vx::test
