#include "platform/text/case_fold.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/text_convert.h"

namespace {

// The comparison without copies gives what comparing the two lower-case
// copies gives, within the table range and beyond it.
TEST(CaseFold, LowerEqualAgreesWithTheLowerCopies) {
  const std::u16string texts[] = {u"",     u"ISO 8601:2004", u"iso 8601:2004", u"ISO 8601:2004_HH:MM:SS",
                                  u"EAN",  u"ean",           u"EAn ",          u"\u212A",  // Kelvin sign
                                  u"k",    u"K",             u"\u0130",        u"i",        u"\u00C4nderung",
                                  u"\u00E4NDERUNG", u"\u0391\u0392", u"\u03B1\u03B2", u"\U0001F600", u"a[b", u"A{B"};
  for (const std::u16string& a : texts)
    for (const std::u16string& b : texts)
      EXPECT_EQ(vx::lower_equal(a, b), vx::lower_copy(a) == vx::lower_copy(b))
          << vx::utf16_to_utf8(a) << " / " << vx::utf16_to_utf8(b);
}

}  // namespace
