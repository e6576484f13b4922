/*
 * Runs the key functions over tables of inputs and expected results, with no store or database
 * behind them. One test checks the conversions between the key forms, the other the four results
 * of a comparison.
 */
#include <gtest/gtest.h>

#include "config/config_keys.h"
#include "platform/text/text_convert.h"

namespace {

TEST(ConfigKeys, ThreeFormsOfOneKey) {
  struct Case {
    std::u16string key, stored, display, relative;
  } cases[] = {
      {u"/a/b/", u"a/b/", u"/a/b", u"a/b"},     {u"a/b", u"a/b/", u"/a/b", u"a/b"},
      {u" \t/a/b\u00a0", u"a/b/", u"/a/b", u"a/b"}, {u"/", u"", u"", u""},
      {u"", u"", u"", u""},                     {u"/a//b", u"a//b/", u"/a//b", u"a//b"},
  };
  // Each spelling goes through all three conversions. The third ends in a no-break space, code
  // 160, which the trimming has to remove as well, and an empty level in "/a//b" must survive in
  // every form.
  for (const Case& c : cases) {
    EXPECT_EQ(vx::prepare_key(c.key), c.stored) << vx::utf16_to_utf8(c.key);
    EXPECT_EQ(vx::convert_to_vis_key(c.key), c.display) << vx::utf16_to_utf8(c.key);
    EXPECT_EQ(vx::convert_to_named_rel_key(c.key), c.relative) << vx::utf16_to_utf8(c.key);
  }
  EXPECT_EQ(vx::encode_key_part(u"x/y"), u"x%2Fy");
  // The lower-case "%2f" has to stay as it is, since only the upper-case form is an encoded "/".
  EXPECT_EQ(vx::decode_key_part(u"x%2Fy%2fz"), u"x/y%2fz");
  EXPECT_EQ(vx::next_lower_key(u"/a/b/c"), u"/a/b");
  EXPECT_EQ(vx::next_lower_key(u"a"), u"");
}

TEST(ConfigKeys, CompareKeysLevelByLevel) {
  struct Case {
    std::u16string key1, key2;
    TvxKeyCompareResult expected;
  } cases[] = {
      {u"/a/*", u"/a/x", vxKCR_Identical},       {u"/a", u"/a/x", vxKCR_OneLevelLower},
      {u"/a", u"/a/x/y", vxKCR_MoreThanOneLevelLower}, {u"/a/x", u"/a", vxKCR_NoMatch},
      {u"/b", u"/a/x", vxKCR_NoMatch},           {u"/A", u"/a", vxKCR_NoMatch},
      {u"/a/x", u"/a/y/z", vxKCR_NoMatch},       {u"", u"/a", vxKCR_NoMatch},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vx::compare_keys(c.key1, c.key2), c.expected)
        << vx::utf16_to_utf8(c.key1) << " / " << vx::utf16_to_utf8(c.key2);
}

}  // namespace
