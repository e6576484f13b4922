/*
 * Checks the decoder on named, unknown and absent charsets, on invalid bytes and on a text longer
 * than its block, and checks how the charset name is picked out of content types. Expected texts
 * are written as UTF-16 escapes. The cases that fall back to ANSI expect byte 0x80 to be the euro
 * sign, so they need an ANSI code page that has it there.
 */
#include "platform/text/charset_decode.h"

#include <gtest/gtest.h>

#include "platform/text/text_convert.h"

namespace vx {
namespace {

TEST(DecodeCharsetText, NamedCharsetElseUtf8WhenValidElseAnsi) {
  struct Case {
    std::string bytes;
    const char* charset;
    std::u16string text;
  };
  // The utf-16le case gives its length explicitly, because a plain literal would end at the zero
  // byte.
  const Case cases[] = {
      {"\xC3\xA4", "utf-8", u"\u00E4"},
      {"\xC3\xA4", "UTF8", u"\u00E4"},
      {"\xE4\x80", "windows-1252", u"\u00E4\u20AC"},
      {"\xE4", "ISO-8859-1", u"\u00E4"},
      {std::string("\xE4\x00", 2), "utf-16le", u"\u00E4"},
      {"a\xFF"
       "b",
       "utf-8",
       u"a\uFFFD"
       "b"},                                       // invalid in the named set
      {"\xC3\xA4", "", u"\u00E4"},                 // valid UTF-8
      {"\xC3\xA4", "no-such-charset", u"\u00E4"},  // unknown: as without one
      {"\xE4\x80", "", u"\u00E4\u20AC"},           // not UTF-8: ANSI
      {"", "utf-8", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decode_charset_text(c.bytes, c.charset), c.text) << c.charset << " " << utf16_to_utf8(c.text);
}

// The text has 40000 units, so blocks of 8192 need at least five rounds, and a unit lost or
// doubled at a seam would show.
TEST(DecodeCharsetText, LongTextCrossesTheConverterBlocks) {
  std::string bytes;
  std::u16string text;
  for (int i = 0; i < 20000; ++i) {
    bytes += "x\xC3\xA4";
    text += u"x\u00E4";
  }
  EXPECT_EQ(decode_charset_text(bytes, "utf-8"), text);
}

TEST(ContentTypeCharset, ParameterAfterTheMediaType) {
  // The name comes back in the case it was written in, though "Charset" itself is matched in any
  // case.
  const std::pair<const char*, const char*> cases[] = {
      {"text/plain; charset=utf-8", "utf-8"},
      {"text/html;Charset=\"ISO-8859-1\"; q=1", "ISO-8859-1"},
      {"text/plain; format=flowed; charset = x", ""},  // no blank before "="
      {"text/plain; charset= UTF-16LE ", "UTF-16LE"},
      {"charset=utf-8", ""},  // no parameter
      {"text/plain", ""},
      {"", ""},
  };
  for (const auto& [type, charset] : cases) EXPECT_EQ(content_type_charset(type), charset) << type;
}

}  // namespace
}  // namespace vx
