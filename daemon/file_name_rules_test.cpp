/*
 * Runs IsPlainExtension over a table of accepted and refused extensions, including both sides of
 * the length limit.
 */
#include "daemon/file_name_rules.h"

#include <gtest/gtest.h>

#include <string>

TEST(IsPlainExtension, AcceptsOnlyADotAndUpToSixteenSafeCharacters) {
  struct Case {
    std::u16string extension;
    bool plain;
  };
  // The case with an embedded zero gives its length, 4; without it the string would end at ".a"
  // and be accepted.
  const Case cases[] = {
      {u".pdf", true},
      {u".TIFF", true},
      {u".tar-gz_1", true},
      {u"." + std::u16string(16, u'x'), true},
      {u"." + std::u16string(17, u'x'), false},
      {u"", false},
      {u".", false},
      {u"pdf", false},
      {u"..pdf", false},
      {u"/../x", false},
      {u"./x", false},
      {u".a/b", false},
      {u".a\\b", false},
      {u".a b", false},
      {u".p\u00e4", false},
      {std::u16string(u".a\0b", 4), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsPlainExtension(c.extension), c.plain) << std::string(c.extension.begin(), c.extension.end());
}
