/*
 * Checks the shared formatting rules of the look-alike texts, mostly through tables of inputs and
 * exact expected strings. The rules are reached through OpenLookALikeBuilder, and most are called
 * as static functions that need no document; only the title test builds one. Number and date
 * results depend on the process-wide regional settings, so tests switch them with use_locale and
 * the order of those calls within a test matters. Expected strings spell out every blank, tab and
 * CR LF, because alignment is part of what is tested.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "einvoice/lookalike_test_util.h"
#include "platform/text/text_convert.h"

namespace {

using vx::test::OpenLookALikeBuilder;

class LookALikeFormat : public vx::test::LookALikeTest {};

// Turns UTF-16 into UTF-8 so that failure messages can show the text.
std::string lookalike_shown(const std::u16string& text) { return vx::utf16_to_utf8(text); }

TEST_F(LookALikeFormat, AppendFieldSanitisesPadsAndSkipsEmptyValues) {
  struct Case {
    const char* what;
    std::u16string value;
    std::u16string default_value;
    int32_t width;
    std::u16string appended;
  };
  // The expected texts contain the ": " separator, so its blank adds to the padding: width 5 with
  // nothing left to print shows six blanks after the colon. In the code page case "Ł" and "ź" each
  // become "?", while "ó" and "Ÿ" exist in the code page and stay.
  const Case cases[] = {
      {"empty value, no default: nothing at all", u"", u"", 0, u""},
      {"empty value, blank default: nothing at all", u"", u"  ", 10, u""},
      {"the default unsanitised and padded", u"", u"<none>", 8, u"\tNo.:   <none>\r\n"},
      {"blanks only sanitise to nothing and pad", u"   ", u"-", 5, u"\tNo.:      \r\n"},
      {"characters outside the set only", u"()\"'=<>|^\u00B0", u"-", 3, u"\tNo.:    \r\n"},
      {"punctuation becomes blanks, runs fold", u" a (b)  \"c\" = <d>'e' ", u"", 0, u"\tNo.: a b c d e\r\n"},
      {"times and divide go, euro, sharp s, section stay", u"1\u00D72\u00F73 \u20AC\u00DF\u00A7", u"", 0,
       u"\tNo.: 1 2 3 \u20AC\u00DF\u00A7\r\n"},
      {"control characters are blanks", u"a\tb\r\nc", u"", 0, u"\tNo.: a b c\r\n"},
      {"outside the code page: a kept ?, no best fit", u"\u0141\u00F3d\u017A \u6F22 \u0178", u"", 0,
       u"\tNo.: ?\u00F3d? ? \u0178\r\n"},
      {"right-aligned to the width", u"PO-1", u"", 8, u"\tNo.:     PO-1\r\n"},
      {"longer than the width: not cut", u"ABCDEFGHIJ", u"", 3, u"\tNo.: ABCDEFGHIJ\r\n"},
  };
  for (const Case& c : cases) {
    std::u16string text;
    OpenLookALikeBuilder::AppendField(text, 1, u"No.", u": ", c.value, c.default_value, c.width, 1);
    EXPECT_EQ(text, c.appended) << c.what;
  }
  // Starts from text that is not empty to show that the field is appended, here without label or
  // separator but with two tabs and three line breaks.
  std::u16string text = u"x";
  OpenLookALikeBuilder::AppendField(text, 2, u"", u"", u"v", u"", 0, 3);
  EXPECT_EQ(text, u"x\t\tv\r\n\r\n\r\n");
}

TEST_F(LookALikeFormat, NumbersRoundHalfAwayFromZeroWithRegionalSeparators) {
  struct Case {
    double number;
    int32_t decimals;
    const char16_t* de;
    const char16_t* us;
  };
  // The rounding runs in two steps. 1.00449 becomes 1.0045, or 10045 ten-thousandths; the rest of
  // 45 is below half of 100, so 1.00 is printed. 18.95 with one decimal is 189500 with a divisor
  // of 1000; the rest of 500 is exactly half, so 189 goes up to 190 and prints as 19.0.
  const Case cases[] = {
      {1234.5, 2, u"1.234,50", u"1,234.50"}, {-1234567.891, 2, u"-1.234.567,89", u"-1,234,567.89"},
      {2.675, 2, u"2,68", u"2.68"},  // the double lies below the half
      {-2.675, 2, u"-2,68", u"-2.68"},       {0.125, 2, u"0,13", u"0.13"},
      {1.00449, 2, u"1,00", u"1.00"},  // 1.0045 at four decimals, then 1.00
      {0.99995, 2, u"1,00", u"1.00"},  // four decimals first: 1.0000
      {-0.004, 2, u"0,00", u"0.00"},   // no negative zero
      {0.125, 3, u"0,125", u"0.125"},        {18.95, 1, u"19,0", u"19.0"},
  };
  // The flag beside each locale name picks the column of expected texts, so the same numbers run
  // under both sets of separators.
  for (const auto& [locale, de] : {std::pair{u"de-DE", true}, std::pair{u"en-US", false}}) {
    use_locale(locale);
    for (const Case& c : cases)
      EXPECT_EQ(OpenLookALikeBuilder::FormatAmount(c.number, c.decimals, u" EUR"),
                std::u16string(de ? c.de : c.us) + u" EUR")
          << c.number << " " << lookalike_shown(locale);
  }
  // The loop ends in en-US, so the German settings must be restored for the decimal commas
  // expected below.
  use_locale(u"de-DE");
  // 1234.5 prints without a thousands separator here, unlike the same number through FormatAmount
  // above.
  EXPECT_EQ(OpenLookALikeBuilder::FormatFixedValue(1234.5, 0, false, false, false, false, 2, u"%"), u"1234,50%");
  EXPECT_EQ(OpenLookALikeBuilder::FormatFixedValue(0, 1, true, false, false, false, 2, u""), u"1,00");
  // With all switches off the Replacement of 1 is ignored and the zero itself is printed.
  EXPECT_EQ(OpenLookALikeBuilder::FormatFixedValue(0, 1, false, false, false, false, 2, u""), u"0,00");
  // The empty result drops the suffix too, so no lone " EUR" is left.
  EXPECT_EQ(OpenLookALikeBuilder::FormatFixedValue(0, 1, false, false, true, false, 2, u" EUR"), u"");
  EXPECT_EQ(OpenLookALikeBuilder::FormatFixedValue(-1, 0, false, false, false, true, 2, u" EUR"), u"");
  EXPECT_EQ(OpenLookALikeBuilder::FormatFixedValue(-1, 5, false, true, false, false, 1, u""), u"5,0");
  // A zero replaced by -1 then meets the minus-one switches.
  EXPECT_EQ(OpenLookALikeBuilder::FormatFixedValue(0, -1, true, false, false, true, 2, u""), u"");
}

TEST_F(LookALikeFormat, DatesAndLabelledValues) {
  EXPECT_EQ(OpenLookALikeBuilder::DateOrEmpty(0), u"");
  EXPECT_EQ(OpenLookALikeBuilder::DateOrDefault(0, u"no value"), u"no value");
  // The fraction .75 is the time of day and does not show. Day 45000, counted from 30 December
  // 1899, is 15 March 2023. No locale is chosen before this line, so the test needs German
  // settings to be in force when it starts.
  EXPECT_EQ(OpenLookALikeBuilder::DateOrEmpty(45000.75), u"15.03.2023");
  // The label has 20 characters, which leaves 15 of the 35 for the value; the ten-character date
  // further down gets five blanks by the same sum.
  EXPECT_EQ(OpenLookALikeBuilder::LabelledValue(u"Order no.:          ", u"PO-1", 35),
            u"Order no.:                     PO-1");
  EXPECT_EQ(OpenLookALikeBuilder::LabelledValue(u"Order no.:          ", u"  ", 35), u"");
  EXPECT_EQ(OpenLookALikeBuilder::LabelledDate(u"Order date:         ", 45000, 35),
            u"Order date:              15.03.2023");
  EXPECT_EQ(OpenLookALikeBuilder::LabelledDate(u"Order date:         ", 0, 35), u"");
  EXPECT_EQ(OpenLookALikeBuilder::PadFrontOrDefault(u" ", u"no id", 8), u"   no id");
  EXPECT_EQ(OpenLookALikeBuilder::PadFrontOrDefault(u"DE1", u"no id", 5), u"  DE1");
  // The settings are read at each call, so the switch takes effect at once.
  use_locale(u"en-US");
  EXPECT_EQ(OpenLookALikeBuilder::DateOrEmpty(45000), u"3/15/2023");
}

// Three items of 35 characters fill one line; the buffer is written once
// it holds more than 90 characters, before the next item joins it.
TEST_F(LookALikeFormat, AddDetailCollectsItemsIntoLines) {
  std::u16string text;
  std::u16string buffer;
  // The blank order number yields an empty item, which leaves the buffer as it was. The others
  // have 35 characters each, so the buffer grows from 35 to 75 and then to 115 with the five-blank
  // gaps. Only the article name, arriving after that, finds it above 90 and starts the second
  // line.
  const std::u16string items[] = {
      OpenLookALikeBuilder::LabelledValue(u"Order item:         ", u"10", 35),
      OpenLookALikeBuilder::LabelledValue(u"Order no.:          ", u"   ", 35),  // blank: skipped
      OpenLookALikeBuilder::LabelledValue(u"Order no.:          ", u"PO-1", 35),
      OpenLookALikeBuilder::LabelledValue(u"Cost center:        ", u"(KST) 4100", 35),
      OpenLookALikeBuilder::LabelledValue(u"Article name:       ", u"Pumpe", 35),
  };
  for (const std::u16string& item : items) OpenLookALikeBuilder::AddDetail(item, buffer, 90, text, false);
  // The buffer is passed as Item as well, so it is assigned to itself after the flush and keeps
  // its trimmed text; a second flush would write the line again.
  OpenLookALikeBuilder::AddDetail(buffer, buffer, 90, text, true);
  // The padding inside the items has been folded and the brackets around KST are gone, because the
  // collected line passes through the sanitising of AppendField.
  EXPECT_EQ(text, u"\t\tOrder item: 10 Order no.: PO-1 Cost center: KST 4100\r\n\t\tArticle name: Pumpe\r\n");

  // Nothing collected: the flush writes nothing.
  std::u16string empty_text, empty_buffer;
  OpenLookALikeBuilder::AddDetail(empty_buffer, empty_buffer, 90, empty_text, true);
  EXPECT_EQ(empty_text, u"");
}

TEST_F(LookALikeFormat, WrapPlainTextBreaksAtBlanksOrCutsWithAHyphen) {
  const std::u16string word120(120, u'w');
  struct Case {
    const char* what;
    std::u16string text;
    int32_t width;
    std::u16string wrapped;
  };
  // In "aa bbbbbb" at width 5 the line fills up as "aa bb"; it breaks after the blank and carries
  // "bb" over. Three more letters fill the line again, now without a blank, so "bbbb-" is written
  // and one letter moves on to join the last. The "abcde fg" case keeps the blank at the start of
  // the second line, since a break before a blank does not remove it.
  const Case cases[] = {
      {"a word longer than the width", word120, 100,
       std::u16string(99, u'w') + u"-\r\n" + std::u16string(21, u'w') + u"\r\n"},
      {"a blank exactly at the width ends the line after it", u"aaaa bbbb", 5, u"aaaa \r\nbbbb\r\n"},
      {"cut after the last blank", u"aa bbbbbb", 5, u"aa \r\nbbbb-\r\nbb\r\n"},
      {"a blank right after a full line", u"abcde fg", 5, u"abcde\r\n fg\r\n"},
      {"markup removed, references decoded", u"<b>x</b> &amp; &lt;y&gt;", 20, u"x & <y>\r\n"},
      {"a line feed ends a line", u"one\ntwo", 20, u"one\r\ntwo\r\n"},
      {"only markup", u"<br/><p></p>", 20, u""},
      {"outside the code page: ?, no best fit", u"\u6F22 \u0141\u00F3d\u017A \u0160", 20,
       u"? ?\u00F3d? \u0160\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenLookALikeBuilder::WrapPlainText(c.text, c.width), c.wrapped) << c.what;
}

TEST_F(LookALikeFormat, TitleNamesTheFormatAndLevel) {
  struct Case {
    TvxEInvoiceType type;
    std::u16string version, level;
    std::u16string title;
  };
  const std::u16string reader = u"VELMO EINVOICE READER v. 2.0 look a like document";
  // Some rows set fields that must not show: the version and level of FatturaPA, and both fields
  // of WithLookALike. The ZUGFeRD row without a version expects the blank at the end.
  const Case cases[] = {
      {ZUGFeRD, u"2.1", u"EN 16931", reader + u" for format ZUGFeRD 2.1 conformace level EN 16931"},
      {ZUGFeRD, u"", u"", reader + u" for format ZUGFeRD "},
      {FatturaPA, u"1.2", u"FPA12", reader + u" for format FaturaPA"},
      {XRechnung, u"3.0", u"", reader + u" for format XRechnung 3.0"},
      {WithLookALike, u"1", u"x", reader},
  };
  for (const Case& c : cases) {
    // A new document for each row keeps values of the previous one out; it outlives the temporary
    // builder that points to it.
    TvxEINVOICEDocument doc;
    doc.documentType = c.type;
    doc.version = c.version;
    doc.level = c.level;
    EXPECT_EQ(OpenLookALikeBuilder(&doc).LookALikeTitle(), c.title) << lookalike_shown(c.title);
  }
}

TEST_F(LookALikeFormat, ColumnsOfTheShortLookALike) {
  EXPECT_EQ(OpenLookALikeBuilder::FitColumn(u"  abc ", u"N/A", true, 5, false), u"abc  ");
  EXPECT_EQ(OpenLookALikeBuilder::FitColumn(u" ", u"N/A", true, 5, false), u"N/A  ");
  EXPECT_EQ(OpenLookALikeBuilder::FitColumn(u" ", u"N/A", false, 5, false), u"     ");
  EXPECT_EQ(OpenLookALikeBuilder::FitColumn(u"1,00", u"", false, 8, true), u"    1,00");
  // Nine characters exceed the width of 6, so three are kept and "..." fills the rest; the result
  // is exactly as wide as the column.
  EXPECT_EQ(OpenLookALikeBuilder::FitColumn(u"D-80331-X", u"00000", true, 6, false), u"D-8...");
  EXPECT_EQ(OpenLookALikeBuilder::FitColumn(std::u16string(81, u'n'), u"", false, 80, false),
            std::u16string(77, u'n') + u"...");

  struct SplitCase {
    const char* what;
    std::u16string text;
    int32_t width;
    std::vector<std::string> lines;
  };
  // "one two" has seven characters but does not fit into width 7, because the first line counts
  // one blank more. For the same reason a first word of seven letters leaves an empty first line
  // behind. "Ł" becomes "L" here, whereas SanitizeValue turns it into "?".
  const SplitCase splits[] = {
      {"the first line counts its leading blank", u"one two three", 7, {"one", "two", "three"}},
      {"a first word wider than width - 1", u"abcdefg hi", 7, {"", "abcdefg", "hi"}},
      {"double commas of a full line", u"a,,b c", 5, {"a, b", "c"}},
      {"CR LF is a blank, the ANSI code page", u"  a\r\nb \u0141 ", 20, {"a b L"}},
      {"no words", u"   ", 20, {}},
  };
  for (const SplitCase& c : splits) {
    // The entry already in the vector shows that lines are added behind existing ones and that the
    // returned number counts only the new ones. It is removed again before the comparison.
    std::vector<std::string> lines{"kept"};
    EXPECT_EQ(OpenLookALikeBuilder::SplitIntoLines(c.text, c.width, lines), static_cast<int32_t>(c.lines.size()))
        << c.what;
    lines.erase(lines.begin());
    EXPECT_EQ(lines, c.lines) << c.what;
  }

  // Each word has nine letters, so no two share a line of width 10. Seven lines against a maximum
  // of five give five lines and the "..." line, which has no CR LF behind it; two words with a
  // maximum of two, below, give no such line.
  const std::u16string seven = u"aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee fffffffff ggggggggg";
  EXPECT_EQ(OpenLookALikeBuilder::ColumnLines(seven, 5, u"N/A", true, 4, 10),
            u"aaaaaaaaa\r\n    bbbbbbbbb\r\n    ccccccccc\r\n    ddddddddd\r\n    eeeeeeeee\r\n    ...");
  EXPECT_EQ(OpenLookALikeBuilder::ColumnLines(u"aaaaaaaaa bbbbbbbbb", 2, u"N/A", true, 4, 10),
            u"aaaaaaaaa\r\n    bbbbbbbbb\r\n");
  // Without words the default appears with its line break but without the indent; with UseDefault
  // off, as in the next check, even the line break is missing.
  EXPECT_EQ(OpenLookALikeBuilder::ColumnLines(u" ", 2, u"N/A", true, 4, 10), u"N/A\r\n");
  EXPECT_EQ(OpenLookALikeBuilder::ColumnLines(u"", 2, u"N/A", false, 4, 10), u"");

  struct TypeCase {
    std::u16string code;
    std::u16string name;
  };
  // An unreadable code and an unknown one differ: "RO" and the empty text count as 380 and get its
  // name, while 999 is an integer without a name and gives the empty text.
  const TypeCase types[] = {{u"380", u"Rechnung"},
                            {u"387", u"Rechnung f\u00FCr eine Anstellung"},
                            {u"458", u"Stornierung einer Gutschrift"},
                            {u"RO", u"Rechnung"},  // no integer: 380
                            {u"", u"Rechnung"},
                            {u"999", u""}};
  for (const TypeCase& c : types)
    EXPECT_EQ(OpenLookALikeBuilder::TypeCodeName(c.code), c.name) << lookalike_shown(c.code);
}

}  // namespace
