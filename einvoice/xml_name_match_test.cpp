#include "einvoice/xml_name_match.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/case_copy.h"
#include "foundation/vx_strings.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

// The byte-level comparisons give what the UTF-16 comparisons they stand in
// for give, also where a non-ASCII letter folds onto an ASCII one.
TEST(XmlNameMatch, AgreesWithTheUtf16Comparisons) {
  const std::pair<const char*, const char16_t*> cases[] = {
      {"ram:ID", u"ram:ID"},
      {"ram:ID", u"RAM:id"},
      {"ram:ID", u"  ram:ID \t"},
      {"ram:ID", u"ram:IDs"},
      {"ram:ID", u"ram:I"},
      {"", u""},
      {"", u"  "},
      {"Name", u"N\u0430me"},                 // Cyrillic a
      {"\xC3\xA4nderung", u"\u00C4NDERUNG"},  // umlaut both sides
      {"\xC3\xA4nderung", u"aNDERUNG"},
      {"k", u"\u212A"},        // Kelvin sign
      {"\xE2\x84\xAA", u"K"},  // Kelvin sign as the element name
      {"s", u"\u017F"},        // long s
      {"i", u"\u0131"},        // dotless i
      {"\xC4\xB1", u"I"},
      {"a[b", u"A{B"},  // ASCII punctuation is not folded
  };
  for (const auto& [utf8, name] : cases) {
    const std::u16string a = vx::utf8_to_utf16(utf8), b(name);
    EXPECT_EQ(vx::name_equals(utf8, name), TvxStrings::EqualsW(a, b, true, true)) << utf8;
    EXPECT_EQ(vx::name_equals_lower(utf8, name), LowerCaseCopy(vx::trim_copy(a)) == LowerCaseCopy(vx::trim_copy(b)))
        << utf8;
  }
  EXPECT_TRUE(vx::name_equals("ram:ID", u" RAM:id "));
  EXPECT_FALSE(vx::name_equals("ram:ID", u"ram:IDs"));
}

// The test on a qualified name's end gives what the matcher gives on the
// part after the name's last ":", for every pair of the tables.
TEST(XmlNameMatch, LocalMatchAgreesWithTheLocalPart) {
  const char* const qualified[] = {"ram:ID",   "ID",      "id",          "p:Data",  "DataDDT", "ns:x:Data", "Data",
                                   "xData",    "a:Da:ta", "p:\xE2\x84\xAA", "k",       "p:Name ",  " Name",
                                   "p: Name",  ":Name",   "Name:",       "",        "p:N\xC3\xA4me"};
  const char16_t* const names[] = {u"ID", u"Data", u"k", u"K", u"Name", u" Name ", u"ta", u"N\u00E4me", u"a:ID", u""};
  for (const char16_t* name : names) {
    const vx::NameMatcher matcher(name);
    for (const char* utf8 : qualified) {
      const std::string_view full(utf8);
      const size_t colon = full.rfind(':');
      const std::string_view local = colon == std::string_view::npos ? full : full.substr(colon + 1);
      EXPECT_EQ(matcher.matches_local(full), matcher.matches(local))
          << utf8 << " against " << vx::utf16_to_utf8(name);
    }
  }
}

}  // namespace
