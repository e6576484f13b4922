/*
 * Pins down the contents and above all the row order of the tables, since a lookup here takes the
 * first row that matches and a moved row can change its answer. Two small scans serve the MIME
 * tests, while lambdas in the language and weekday tests rebuild lookups over the other tables.
 * Column rules, such as upper-case identifiers or values present in pairs, are checked row by row.
 */
#include "foundation/constant_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

std::string_view mime_type_of(std::string_view extension) {
  for (const auto& row : MimeTypeTable)
    if (row.Extension == extension) return row.MimeType;
  return "";
}

std::string_view extension_of(std::string_view mime_type) {
  for (const auto& row : MimeTypeTable)
    if (row.MimeType == mime_type) return row.Extension;
  // An empty extension is a real answer, expected for application/octet-stream, so a miss needs
  // another mark.
  return "?";
}

// An extension can stand in several rows: msg gives application/vnd.ms-outlook, yet
// application/x-msg leads back to msg. Swapping such rows would change what a caller gets.
TEST(MimeTypeTable, FirstRowWinsInBothDirections) {
  EXPECT_EQ(MimeTypeTable.size(), 206u);
  struct Case {
    std::string_view extension;
    std::string_view mime_type;
  } by_extension[] = {
      {"", "application/octet-stream"},   {"msg", "application/vnd.ms-outlook"},
      {"zip", "application/zip"},         {"cdf", "application/x-cdf"},
      {"*", "application/octet-stream"},  {"pko", "application/ynd.ms-pkipko"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"odt", "application/vnd.oasis.opendocument.text"},
  };
  for (const auto& c : by_extension) EXPECT_EQ(mime_type_of(c.extension), c.mime_type) << c.extension;
  Case by_type[] = {
      {"jpg", "image/jpeg"},   {"", "application/octet-stream"}, {"msg", "application/x-msg"},
      {"cdf", "application/x-netcdf"}, {"zip", "application/x-zip-compressed"}, {"htm", "text/html"},
      {"eml", "message/rfc822"},
  };
  for (const auto& c : by_type) EXPECT_EQ(extension_of(c.mime_type), c.extension) << c.mime_type;

  // The scans compare exactly, so a capital letter in a row would keep a lower-case lookup from
  // finding it.
  for (const auto& row : MimeTypeTable)
    for (char ch : std::string(row.Extension) + std::string(row.MimeType))
      EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << row.Extension << " " << row.MimeType;
}

TEST(LanguageTable, RowsAndLookupsOfItsUsers) {
  ASSERT_EQ(LanguageTable.size(), 261u);
  int with_id = 0;
  for (const auto& row : LanguageTable) {
    // These values come in pairs: a row has both or neither.
    EXPECT_EQ(row.WindowsCode.empty(), row.LanguageId.empty()) << u8(row.Name);
    EXPECT_EQ(row.Iso639_2B.empty(), row.Iso639_2T.empty()) << u8(row.Name);
    if (row.LanguageId.empty()) continue;
    ++with_id;
    EXPECT_EQ(row.LanguageId.size(), 4u) << u8(row.Name);
    // TvxDateTime::ShortDateFormat reads the identifier as a base 16 number, so a stray character
    // would cut it short.
    for (char16_t c : row.LanguageId) EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) << u8(row.Name);
  }
  EXPECT_EQ(with_id, 129);
  EXPECT_EQ(LanguageTable[0].Iso639_1, u"AA");
  EXPECT_EQ(u8(LanguageTable[260].Name), "Vietnamese - Viet Nam");

  // A language code selects the first row that has it and an identifier.
  auto id_for_code = [](std::u16string_view code) -> std::u16string_view {
    // Rows without an identifier are passed over even when the code matches, as in
    // TvxDateTime::ShortDateFormat.
    for (const auto& row : LanguageTable)
      if ((row.Iso639_1 == code || row.Iso639_2B == code || row.Iso639_2T == code || row.WindowsCode == code) &&
          !row.LanguageId.empty())
        return row.LanguageId;
    return u"";
  };
  // EN stands in more than one row: its first with an identifier is 0809, while ENU picks out
  // 0409.
  struct Case {
    std::u16string_view code;
    std::u16string_view id;
  } cases[] = {{u"DE", u"0407"}, {u"GER", u"0407"}, {u"EN", u"0809"}, {u"ENU", u"0409"},
               {u"FRA", u"040C"}, {u"ZH", u"0C04"}, {u"XX", u""}};
  for (const auto& c : cases) EXPECT_EQ(u8(id_for_code(c.code)), u8(c.id)) << u8(c.code);

  // The system's Windows abbreviation and identifier give an ISO 639-1 code.
  auto code_for = [](std::u16string_view abbreviation, std::u16string_view id) -> std::u16string_view {
    // One matching column is enough, so the identifier can find a row whose abbreviations differ.
    for (const auto& row : LanguageTable)
      if (row.Iso639_2B == abbreviation || row.Iso639_2T == abbreviation || row.WindowsCode == abbreviation ||
          row.LanguageId == id)
        return row.Iso639_1;
    return u"";
  };
  EXPECT_EQ(code_for(u"ENU", u"0409"), u"EN");

  // Two names end in a blank; the set fixes which, so trimming either or adding a third fails.
  std::set<std::u16string_view> trailing_blank;
  for (const auto& row : LanguageTable)
    if (!row.Name.empty() && row.Name.back() == u' ') trailing_blank.insert(row.Name);
  EXPECT_EQ(trailing_blank, (std::set<std::u16string_view>{u"Haitian Haitian Creole ", u"Afrikaans - South Africa "}));
}

TEST(WeekdayTables, BeginWithSundayAndMatchDayNamePrefixes) {
  auto day_for = [](std::u16string_view text) {
    // The row index counts from Sunday as 0; "Di" fits no English name and reaches row 2 through
    // the German one.
    for (size_t i = 0; i < WeekdayNameTable.size(); ++i)
      if (WeekdayNameTable[i].English.starts_with(text) || WeekdayNameTable[i].German.starts_with(text))
        return static_cast<int>(i);
    return -1;
  };
  EXPECT_EQ(day_for(u"Mo"), 1);
  EXPECT_EQ(day_for(u"Di"), 2);
  EXPECT_EQ(WeekdayNameTable[0].English, u"Sunday");
  EXPECT_EQ(WeekdayNameTable[4].Italian, u"gioved\u00EC");
  EXPECT_EQ(WeekdayNameTable[6].Polish, u"sobota");
  std::u16string codes;
  for (auto code : WeekdayCodeTable) codes += code;
  EXPECT_EQ(u8(codes), "SUMOTUWETHFRSA");
}

TEST(XMLEntityTable, AmpersandComesFirst) {
  std::u16string joined;
  // With replacement in row order, an ampersand row further down would turn &lt; into &amp;lt;.
  for (const auto& row : XMLEntityTable) joined += std::u16string(row.Character) + u"=" + std::u16string(row.Entity) + u" ";
  EXPECT_EQ(u8(joined), "&=&amp; <=&lt; >=&gt; \"=&quot; '=&apos; ");
}

TEST(HTMLEntityTable, HtmlEntitiesInReplacementOrder) {
  ASSERT_EQ(HTMLEntityTable.size(), 252u);
  std::set<std::u16string_view> names;
  for (const auto& row : HTMLEntityTable) {
    EXPECT_TRUE(names.insert(row.Named).second) << u8(row.Named);
    EXPECT_TRUE(row.Named.starts_with(u"&") && row.Named.ends_with(u";")) << u8(row.Named);
    EXPECT_TRUE(row.Decimal.starts_with(u"&#") && row.Decimal.ends_with(u";")) << u8(row.Decimal);
  }
  // The markup characters, then Latin-1 from 160 to 255 in code order.
  EXPECT_EQ(HTMLEntityTable[0].Named, u"&quot;");
  EXPECT_EQ(HTMLEntityTable[3].Decimal, u"&#62;");
  // The row is the code less 156: 160 stands in row 4 after four markup characters, 255 in row 99.
  for (int code = 160; code <= 255; ++code)
    EXPECT_EQ(u8(HTMLEntityTable[code - 156].Decimal), "&#" + std::to_string(code) + ";") << code;
  // Sigma and sigma differ only in case, so names need an exact comparison.
  struct Case {
    size_t row;
    std::u16string_view named;
    std::u16string_view decimal;
  } cases[] = {
      {4, u"&nbsp;", u"&#160;"},     {100, u"&Alpha;", u"&#913;"},  {134, u"&Sigma;", u"&#931;"},
      {135, u"&sigmaf;", u"&#962;"}, {136, u"&sigma;", u"&#963;"},  {217, u"&euro;", u"&#8364;"},
      {251, u"&tilde;", u"&#732;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(u8(HTMLEntityTable[c.row].Named), u8(c.named)) << c.row;
    EXPECT_EQ(u8(HTMLEntityTable[c.row].Decimal), u8(c.decimal)) << c.row;
  }
}

}  // namespace
