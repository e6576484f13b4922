/*
 * Checks TryStrToBool with a table of accepted and refused texts, then again under the decimal
 * separator of another locale.
 */
#include "platform/sysutils/bool_convert.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sysutils/format_settings.h"
#include "testing/process_settings_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

TEST(TryStrToBool, WordsInAnyCaseAndNumbersUnderTheDefaultSettings) {
  struct Case {
    std::u16string text;
    bool ok;
    bool value;
  };
  // Blanks around a number are accepted but not before a word: " 0.0 " reads as false, " true" is
  // refused.
  const Case cases[] = {
      {u"true", true, true},  {u"FALSE", true, false},  {u"tRuE", true, true},    {u"0", true, false},
      {u"-3", true, true},    {u" 0.0 ", true, false},  {u"0.5", true, true},     {u"", false, false},
      {u"yes", false, false}, {u" true", false, false}, {u"truee", false, false}, {u"1,5", false, false},
  };
  for (const Case& c : cases) {
    bool value = !c.value;  // a failed reading must leave it alone
    EXPECT_EQ(TryStrToBool(c.text, value), c.ok) << u8(c.text);
    EXPECT_EQ(value, c.ok ? c.value : !c.value) << u8(c.text);
  }
}

TEST(TryStrToBool, NumbersFollowTheDefaultDecimalSeparator) {
  // Declared before the default settings are replaced, since those are shared beyond this test.
  vx::test::ProcessSettingsSaver saver;
  SetDefaultFormatSettings(TFormatSettings::FromLocaleName(u"de-DE"));
  bool value = false;
  EXPECT_TRUE(TryStrToBool(u"0,5", value));
  EXPECT_TRUE(value);
  // The text that read as true in the table is refused once the comma is the separator.
  EXPECT_FALSE(TryStrToBool(u"0.5", value));
}

}  // namespace
