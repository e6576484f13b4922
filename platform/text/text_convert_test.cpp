/*
 * Checks the conversions between UTF-16, UTF-8 and the 8-bit code pages, and with them case
 * folding and collation. Expected values are mostly fixed literals; the UTF-8 encoder is also
 * compared with ICU on generated texts. The code page tests rely on the process-wide ANSI page
 * still being Windows-1252.
 */
#include "platform/text/text_convert.h"

#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <random>

#include "platform/text/case_fold.h"
#include "platform/text/collate.h"

namespace vx {
namespace {

TEST(AnsiCodePage, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::u16string wide = ansi_to_utf16(all);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(utf16_to_ansi(wide), all);
  // Bytes that Windows-1252 leaves unassigned map to the control character of the same value.
  for (unsigned b : {0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du}) EXPECT_EQ(wide[b], b);
}

// U+0080 has no byte of its own, as 0x80 stands for the euro sign, so it ends as "?" like the
// Chinese character.
TEST(AnsiCodePage, MapsEuroAndBestFits) {
  struct Case {
    std::u16string wide;
    std::string bytes;
  } cases[] = {
      {u"\u20AC", "\x80"},
      {u"\u0141", "L"},   // Ł
      {u"\u0142\u00F3d\u017A", "l\xF3" "dz"},
      {u"\u4E2D", "?"},   // 中
      {u"\U0001F600", "?"},  // one "?" per code point
      {u"\u0080", "?"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_to_ansi(c.wide), c.bytes) << utf16_to_utf8(c.wide);
  EXPECT_EQ(ansi_to_utf16("\x80"), u"\u20AC");
}

TEST(OemCodePage, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(utf16_to_oem(oem_to_utf16(all)), all);
  EXPECT_EQ(oem_to_utf16("\x81\x9A"), u"\u00FC\u00DC");
}

TEST(Utf8, RoundTripsAndReplacesBadBytes) {
  std::u16string text = u"a\u00E4\u20AC\U0001F600";
  EXPECT_EQ(utf8_to_utf16(utf16_to_utf8(text)), text);
  // A lead byte without its continuation is replaced, not dropped.
  EXPECT_EQ(utf8_to_utf16("a\xC3"), u"a\uFFFD");
  EXPECT_EQ(utf8_to_utf16("\xC0\xAF"), u"\uFFFD\uFFFD");        // overlong
  EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // surrogate
  EXPECT_EQ(utf16_to_utf8(u"\xD800x"), "\xEF\xBF\xBDx");
  EXPECT_TRUE(is_valid_utf8("\xEF\xBF\xBD"));
  // E4 announces three bytes, but the text ends after it.
  EXPECT_FALSE(is_valid_utf8("\xE4"));
}

// Random texts of ASCII runs, two- and three-byte letters, pairs and lone
// surrogates (so runs, pairs and lone halves fall on every alignment of the
// encoder's steps and slices), encoded as ICU encodes them.
TEST(Utf8, EncodesLikeIcu) {
  // The fixed seed gives the same texts on every run.
  std::mt19937 rng(7);
  const std::u16string pieces[] = {u"a",           u"abcdefg", u"\u00E4",       u"\u20AC", u"\U0001F600",
                                   u"\xD800",      u"\xDC00",  u"\xDBFF\xDBFF", u"\x7F\x80", u"\u07FF\u0800"};
  for (int n = 0; n < 200; ++n) {
    std::u16string text;
    // Lengths reach past 8192, so the longer texts span three of the encoder's 4096-unit slices.
    const size_t length = rng() % 9000;
    while (text.size() < length) text += pieces[rng() % std::size(pieces)];
    std::string expected;
    icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size())).toUTF8String(expected);
    ASSERT_EQ(utf16_to_utf8(text), expected) << "length " << text.size();
  }
}

TEST(TextFiles, DecodeByByteOrderMarkThenUtf8ThenAnsi) {
  EXPECT_EQ(decode_text_file("\xEF\xBB\xBF\xC3\xA4"), u"\u00E4");
  // The explicit length keeps the zero byte, at which a plain literal would end.
  EXPECT_EQ(decode_text_file(std::string("\xFF\xFE\xE4\x00", 4)), u"\u00E4");
  EXPECT_EQ(decode_text_file(std::string("\xFE\xFF\x00\xE4", 4)), u"\u00E4");
  EXPECT_EQ(decode_text_file("\xC3\xA4"), u"\u00E4");
  // A lone E4 is no valid UTF-8, so it is read in the ANSI code page.
  EXPECT_EQ(decode_text_file("\xE4"), u"\u00E4");
}

// The sharp s stays as it is because its upper case "SS" would need two units; surrogate halves
// pass unchanged. The ASCII variant leaves the byte E4 alone, while the ANSI one raises it to C4.
TEST(CaseFold, OneToOnePerCodeUnit) {
  EXPECT_EQ(upper_copy(u"stra\u00DFe \u00E4\u00F6\u00FC"), u"STRA\u00DFE \u00C4\u00D6\u00DC");
  EXPECT_EQ(lower_copy(u"\u0130X"), u"ix");
  EXPECT_EQ(upper_copy(u"\xD83D\xDE00"), u"\xD83D\xDE00");
  EXPECT_EQ(upper_copy_ansi("\xE4x"), "\xC4X");
  EXPECT_EQ(ascii_upper_copy("\xE4x"), "\xE4X");
}

TEST(Collate, LocaleOrderAndCaseRules) {
  EXPECT_LT(collate(u"a", u"B", false), 0);
  EXPECT_LT(collate(u"\u00E4", u"b", false), 0);
  // Equal only when case is ignored: otherwise the collator, or at last the code units, tell the
  // two apart.
  EXPECT_EQ(collate(u"abc", u"ABC", true), 0);
  EXPECT_NE(collate(u"abc", u"ABC", false), 0);
  EXPECT_LT(collate_ansi("a", "B", true), 0);
  EXPECT_EQ(collate(u"x", u"x", false), 0);
}

}  // namespace
}  // namespace vx
