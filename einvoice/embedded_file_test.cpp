// The Base64 text of a file embedded in an invoice, as the element holds it
// (UTF-8): characters beyond ASCII count as "?" per UTF-16 code unit, as
// they did when the text went through UTF-16.
#include "einvoice/embedded_file.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/vx_base64.h"

namespace {

TEST(EmbeddedFileBase64, TextBeyondAsciiDecodesAsQuestionMarks) {
  struct Case {
    const char* label;
    std::string utf8;
    std::string as_ascii;  // the same text as the UTF-16 path saw it
  };
  const Case cases[] = {
      {"plain, in lines", "QUJD\r\nREVG", "QUJD\r\nREVG"},
      {"two-byte character", "QUJ\xC3\xA9" "D", "QUJ?D"},
      {"three-byte character", "QU\xE2\x82\xAC" "JD", "QU?JD"},
      {"character beyond the basic plane", "Q\xF0\x9F\x98\x80" "UJD", "Q??UJD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(vx::decode_embedded_base64(c.utf8), TvxBase64::Base64ToStr(c.as_ascii));
  }
  EXPECT_EQ(vx::decode_embedded_base64("QUJD"), "ABC");
}

}  // namespace
