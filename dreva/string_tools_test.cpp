/*
 * Checks the string tools by fixed inputs and results: the predicates and their attribute set, the
 * repair of recognition faults, the list and separator helpers and the regular-expression checks.
 * Two further tests cover the data types with their names and the conversion between font size and
 * height. Tests with many inputs run a table of cases in a loop, and each failure message shows
 * the input or type concerned. Texts are mostly compared as UTF-8 so that a failure prints
 * readably.
 */
#include <gtest/gtest.h>

#include "dreva/vx_page_compiler_classes.h"
#include "dreva/vx_page_elements_compiler_tools.h"
#include "dreva/vx_string_tools.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;
using T = TvxStringTools;

// Each row pairs a predicate with one text, mostly placed at the edge of a rule so that a small
// change of the rule turns a row.
TEST(StringTools, PredicatesFollowTheirCharacterRules) {
  using Pred = bool (*)(const std::u16string&);
  struct Case {
    const char* name;
    Pred pred;
    std::u16string text;
    bool expected;
  };
  // IsStrictFloat and IsUpperCase take more parameters than Pred allows. Lambdas without captures
  // convert to the plain function pointer and fill in the rest.
  auto strict_float = [](const std::u16string& s) { return T::IsStrictFloat(s, TvxPageArea{}, vxSG_None); };
  auto upper_points = [](const std::u16string& s) { return T::IsUpperCase(s, true); };
  const Case cases[] = {
      {"IsStrictInteger", T::IsStrictInteger, u"1.234", true},
      {"IsStrictInteger", T::IsStrictInteger, u"-5", true},
      {"IsStrictInteger", T::IsStrictInteger, u"0", false},
      {"IsStrictInteger", T::IsStrictInteger, u"05", false},
      {"IsStrictInteger", T::IsStrictInteger, u"-", false},
      {"IsStrictInteger", T::IsStrictInteger, u"1.234,5", false},
      {"IsStrictInteger", T::IsStrictInteger, u"1234567890", false},
      {"IsStrictInteger", T::IsStrictInteger, u"+5-", false},
      {"IsStrictFloat", strict_float, u"12,50", true},
      {"IsStrictFloat", strict_float, u"0,5", true},
      {"IsStrictFloat", strict_float, u"1250", false},
      {"IsStrictFloat", strict_float, u"05", false},
      {"IsStrictFloat", strict_float, u"1,2a", false},
      {"IsFloat", T::IsFloat, u"1a2", true},
      {"IsFloat", T::IsFloat, u"a12", false},
      {"IsFloat", T::IsFloat, u"-12", true},
      {"IsIdentifier", T::IsIdentifier, u"AB-12", true},
      {"IsIdentifier", T::IsIdentifier, u"007", true},
      {"IsIdentifier", T::IsIdentifier, u"ab12", false},
      {"IsIdentifier", T::IsIdentifier, u"-AB1", false},
      {"IsIdentifier", T::IsIdentifier, u"A#B", true},
      {"IsAcronym", T::IsAcronym, u"U.S.A.", true},
      {"IsAcronym", T::IsAcronym, u"U.S.A", true},
      {"IsAcronym", T::IsAcronym, u"USA", false},
      {"IsAcronym", T::IsAcronym, u"US.A", false},
      {"IsCurrencyId", T::IsCurrencyId, u"eur", true},
      {"IsCurrencyId", T::IsCurrencyId, u"\u20AC", true},
      {"IsCurrencyId", T::IsCurrencyId, u"sll", true},
      {"IsCurrencyId", T::IsCurrencyId, u"z\u0141", false},
      {"IsCurrencyId", T::IsCurrencyId, u"EURO", false},
      {"IsNumeric", T::IsNumeric, u"(12) 34-5", true},
      {"IsNumeric", T::IsNumeric, u"+-", false},
      {"IsSimpleNumeric", T::IsSimpleNumeric, u"", false},
      {"IsText", T::IsText, u"", true},
      {"IsValidNumeric", T::IsValidNumeric, u"(12)34", true},
      {"IsValidNumeric", T::IsValidNumeric, u")12(", false},
      {"IsValidNumeric", T::IsValidNumeric, u".12", false},
      {"IsValidNumeric", T::IsValidNumeric, u"1---2", false},
      {"IsAlphaNumeric", T::IsAlphaNumeric, u"AB 12", true},
      {"IsAlphaNumeric", T::IsAlphaNumeric, u"1234", false},
      {"IsAlphaNumeric", T::IsAlphaNumeric, u"12\u20AC", false},
      {"IsLowerCase", T::IsLowerCase, u"\u00DF\u0101\u03B1\u0430", true},
      {"IsLowerCase", T::IsLowerCase, u"a\u0100", false},
      {"IsUpperCase", upper_points, u"A.\u0100\u0391\u0410", true},
      {"IsStrictText", T::IsStrictText, u"Haus", true},
      {"IsStrictText", T::IsStrictText, u"HAUS", false},
      {"IsStrictText", T::IsStrictText, u"A", true},
      {"IsSeparatorGroup", T::IsSeparatorGroup, u"-\u00B7-", true},
      {"IsLine", T::IsLine, u"===========", true},
      {"IsLine", T::IsLine, u"==========", false},
      {"IsSplitter", T::IsSplitter, u"|", true},
      {"ContainsOnlyBarChars", T::ContainsOnlyBarChars, u"| l I", true},
      {"ContainsOnlyLowChars", T::ContainsOnlyLowChars, u"same", true},
      {"ContainsOnlyLowChars", T::ContainsOnlyLowChars, u"high", false},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure; the name and text in
  // the message identify the row.
  for (const Case& c : cases) EXPECT_EQ(c.pred(c.text), c.expected) << c.name << "('" << u8(c.text) << "')";
}

// Looks at the combined set, where some attributes depend on others.
TEST(StringTools, AttributesCollectThePredicates) {
  const TvxElementAttributes bracket = T::GetAttributes(u"(", TvxPageArea{}, vxSG_None);
  EXPECT_TRUE(bracket.contains(vxEA_OpeningBracket));
  EXPECT_TRUE(bracket.contains(vxEA_Bracket));
  EXPECT_TRUE(bracket.contains(vxEA_ContainsOpeningBracket));
  EXPECT_FALSE(bracket.contains(vxEA_ClosingBracket));
  const TvxElementAttributes x = T::GetAttributes(u"X", TvxPageArea{}, vxSG_None);
  // Compares the whole set, so an extra attribute fails as well. "X" is too short for an
  // identifier, which needs two characters.
  EXPECT_EQ(x, (TvxElementAttributes{vxEA_Text, vxEA_StrictText, vxEA_UpperCase, vxEA_SingleChar}));
  // A line is only a line when it is a separator group as well.
  const TvxElementAttributes line = T::GetAttributes(u"-----------", TvxPageArea{}, vxSG_None);
  // The text has 11 dashes, just enough for a line.
  EXPECT_TRUE(line.contains(vxEA_Line));
  EXPECT_TRUE(line.contains(vxEA_SeparatorGroup));
  EXPECT_TRUE(line.contains(vxEA_StartsWithDash));
  // The 29 attributes fit into 32 bits; this pins the set to that size.
  EXPECT_EQ(sizeof(TvxElementAttributes), 4u);
}

// The second value is the recognition confidence. The same text "1O.5I" is repaired at 80 and left
// alone at 90, so a high confidence protects look-alikes.
TEST(StringTools, RepairsTypicalOcrFaults) {
  struct Case {
    std::u16string text;
    double confidence;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"1O.5I", 80, u"10.51"},
      {u"1O.5I", 90, u"1O.5I"},
      {u"lBAN", 50, u"IBAN"},
      {u"12\u20133", 95, u"12-3"},            // dash forms at any confidence
      {u"1Q!f\u00D6o,1234", 85, u"101100,1234"},  // look-alikes in a number
      {u"OOI1", 85, u"OOI1"},                 // fewer digit-like characters than look-alikes
      {u"A\u00D7B", 85, u"AXB"},              // the multiplication sign in upper-case words
      {u"a\u00D7b", 85, u"a\u00D7b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(u8(T::FixTypicalOCRRecognitionFaults(c.text, c.confidence)), u8(c.expected)) << u8(c.text);
}

// Covers the helpers that change or split texts, and the bracket order that IsValidNumeric relies
// on.
TEST(StringTools, ListsSeparatorsAndCharOrder) {
  std::u16string umlauts = u"\u00C4rger \u00FCber \u00D6l";
  EXPECT_EQ(u8(T::ExpandUmlauts(umlauts)), "AErger ueber OEl");
  // The source must be unchanged: the expanded text is only returned.
  EXPECT_EQ(u8(umlauts), "Ärger über Öl");

  // Two spellings of one unit and a word with an umlaut, to show merging and expansion in one
  // call.
  const std::u16string_view items[] = {u"CU.IN.", u"\u00C4NDERUNG", u"cu.in."};
  auto list = T::CreateSortedList();
  list->Add(u"old");
  EXPECT_TRUE(T::ConstArrayToStringList(items, *list, true, true));
  // "old" is gone, so the call replaces the contents. Both spellings lose their points and end as
  // one CUIN, and the umlaut word is kept beside its expanded form.
  EXPECT_EQ(u8(list->CommaText()), "AENDERUNG,ÄNDERUNG,CUIN");
  EXPECT_TRUE(T::V4ListToStringList(u"\r\n a.b\r\nc\r\n\r\n", *list, false, false));
  // With both flags false the points stay. Blank lines are dropped and the spaces around an entry
  // are trimmed.
  EXPECT_EQ(u8(list->CommaText()), "a.b,c");
  EXPECT_EQ(T::V4ListToConstArray(u" x\ny \n"), (std::vector<std::u16string>{u"x", u"y"}));

  // Digits, the point and the colon go, the degree sign stays, and the double space shrinks to
  // one.
  EXPECT_EQ(u8(T::ExtractText(u"Nr. 12: 5\u00B0C  hei\u00DF")), "Nr °C heiß");
  // With all flags false the spaces and the outer dashes go too. With all of them true the outer
  // dashes stay and two spaces become one; with only the first true both spaces stay.
  EXPECT_EQ(u8(T::RemoveSeparators(u"-a.b c/d-", false, false, false)), "abcd");
  EXPECT_EQ(u8(T::RemoveSeparators(u"-a.b  c/d-", true, true, true)), "-ab cd-");
  EXPECT_EQ(u8(T::RemoveSeparators(u"a  b", true, false, false)), "a  b");

  // A text without either character passes. A closing character before its opening one, an
  // unclosed one and a nested pair all fail.
  EXPECT_TRUE(T::ValidateCharOrder(u'(', u')', u"abc"));
  EXPECT_TRUE(T::ValidateCharOrder(u'(', u')', u"a(b)c"));
  EXPECT_FALSE(T::ValidateCharOrder(u'(', u')', u"a)b(c"));
  EXPECT_FALSE(T::ValidateCharOrder(u'(', u')', u"a(b"));
  EXPECT_FALSE(T::ValidateCharOrder(u'(', u')', u"((a))"));
}

// Covers both checks, their error lines and the collection of matches.
TEST(StringTools, RegularExpressionChecks) {
  EXPECT_TRUE(T::ValidateStringByTRegEx(u"[0-9]+", u"123", false));
  EXPECT_FALSE(T::ValidateStringByTRegEx(u"[0-9]+", u"12a", false));
  // The pattern has capitals only, so the small letters match just when the text is upper-cased
  // first.
  EXPECT_TRUE(T::ValidateStringByTRegEx(u"[A-Z]+", u"abc", true));
  EXPECT_FALSE(T::ValidateStringByTRegEx(u"[A-Z]+", u"abc", false));
  // "." matches a line break in the system's form, not in PCRE's own.
  EXPECT_TRUE(T::ValidateStringByTRegEx(u"a.b", u"a\nb", false));
  EXPECT_FALSE(T::ValidateStringByPerlRegEx(u"a.b", u"a\nb", false));
  EXPECT_TRUE(T::ValidateStringByPerlRegEx(u"a.b", u"axb", false));

  // The error line goes to standard output, so it is captured to be examined.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(T::ValidateStringByTRegEx(u"([0-9]", u"1", false));
  std::string out = testing::internal::GetCapturedStdout();
  // rfind with position 0 can only match at the start, so this tests the prefix.
  EXPECT_EQ(out.rfind("ERegExpr - ", 0), 0u) << out;
  // The outer parentheses come from the error tail, the inner one belongs to the faulty pattern.
  EXPECT_NE(out.find(" (([0-9])\n"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;

  testing::internal::CaptureStdout();
  // The lower bound 2 exceeds the upper bound 1, so the pattern does not compile.
  EXPECT_FALSE(T::ValidateStringByPerlRegEx(u"a{2,1}", u"aa", false));
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("EPCREError - ", 0), 0u) << out;
  // This form passes an empty tail, so its line must not contain the pattern.
  EXPECT_EQ(out.find("a{2,1}"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;

  TStringList results;
  // An old entry shows that the list is cleared first.
  results.Add(u"stale");
  // "*" also matches the empty text at the letters and spaces; only "1" and "22" may be counted.
  EXPECT_EQ(T::GetAllRegExResults(u"a1 b22 c", u"[0-9]*", results), 2);
  EXPECT_EQ(u8(results.CommaText()), "1,22");
  EXPECT_EQ(T::GetAllRegExResults(u"x", u"(", results), 0);
  EXPECT_EQ(results.Count(), 0);
  // A pattern that backtracks beyond the limits is no match, not a hang.
  const std::u16string hostile(40, u'a');
  EXPECT_FALSE(T::ValidateStringByTRegEx(u"(a+)+b", hostile, false));
}

TEST(PageCompilerClasses, DataTypesAndNames) {
  using enum TvxElementSubDataType;
  using C = TvxPageCompilerClasses;
  // The member counts are pinned, so an added or removed member must be entered here too.
  EXPECT_EQ(vx::enum_member_count<TvxElementSubDataType>(), 106u);
  EXPECT_EQ(vx::enum_member_count<TvxElementAttribute>(), 29u);
  struct Case {
    TvxElementSubDataType sub;
    TvxElementMainDataType main;
  };
  // One sub type for each main type listed, including names with several parts.
  const Case cases[] = {
      {vxDT_Undefined, vxMT_Undefined},          {vxDT_Userdefined, vxMT_Userdefined},
      {vxDT_Text_DocumentType_Exposed, vxMT_Text}, {vxDT_Boolean, vxMT_Boolean},
      {vxDT_Number_Integer, vxMT_Number},        {vxDT_DateTime_Year, vxMT_DateTime},
      {vxDT_Identifier_License, vxMT_Identifier}, {vxDT_Address_FirstName, vxMT_Address},
      {vxDT_Unit_Electricity, vxMT_Unit},        {vxDT_CallNumber, vxMT_CallNumber},
      {vxDT_WWW_URL, vxMT_WWW},
  };
  for (const Case& c : cases)
    EXPECT_EQ(C::GetCommonDataTypeFromSubDataType(c.sub), c.main) << u8(C::GetElementDataTypeStr(c.sub));

  // The order of the arguments matters: time with date matches, date with time does not.
  EXPECT_TRUE(C::CheckSubDataTypeMatch(vxDT_DateTime_Time, vxDT_DateTime_Date));
  EXPECT_TRUE(C::CheckSubDataTypeMatch(vxDT_Unit_Area, vxDT_Unit_Area));
  EXPECT_FALSE(C::CheckSubDataTypeMatch(vxDT_DateTime_Date, vxDT_DateTime_Time));
  EXPECT_FALSE(C::CheckSubDataTypeMatch(vxDT_Number, vxDT_Text));
  // Two different address types do not match, so a shared group is not enough.
  EXPECT_FALSE(C::CheckSubDataTypeMatch(vxDT_Address_City, vxDT_Address_FirstName));

  EXPECT_EQ(C::GetCommonDataTypeFromVarType(3), vxMT_Number);
  // 20 still maps to a number while 21 is already undefined.
  EXPECT_EQ(C::GetCommonDataTypeFromVarType(20), vxMT_Number);
  EXPECT_EQ(C::GetCommonDataTypeFromVarType(21), vxMT_Undefined);
  EXPECT_EQ(C::GetCommonDataTypeFromVarType(7), vxMT_DateTime);
  EXPECT_EQ(C::GetCommonDataTypeFromVarType(11), vxMT_Boolean);
  EXPECT_EQ(C::GetCommonDataTypeFromVarType(258), vxMT_Undefined);

  EXPECT_EQ(u8(C::GetElementDataTypeStr(vxDT_Text)), "vxDT_Text");
  EXPECT_EQ(u8(C::GetElementDataTypeStr(vxDT_WWW_URL)), "vxDT_WWW_URL");
  // The lookup ignores case and accepts the name in square brackets.
  EXPECT_EQ(C::GetElementDataTypeFromStr(u"[VXDT_TEXT]"), vxDT_Text);
  EXPECT_EQ(C::GetElementDataTypeFromStr(u"vxDT_Identifier_IBAN"), vxDT_Identifier_IBAN);
  // An unknown name gives the value 255, so callers must expect a result outside the named types.
  EXPECT_EQ(static_cast<int>(C::GetElementDataTypeFromStr(u"vxDT_Nothing")), 255);
}

TEST(PageElementsCompilerTools, FontSizeAndHeight) {
  // The three checks fit size = 1.8 + 0.05 * height: 200 gives 11.8, and 1.8 belongs to height 0.
  // The tolerance allows for floating-point rounding.
  EXPECT_NEAR(TvxPageElementsCompilerTools::GetFontSizeFromHeight(200), 11.8, 1e-12);
  // The way back must give exactly 200 although 11.8 has no exact binary form.
  EXPECT_EQ(TvxPageElementsCompilerTools::GetHeightFromFontSize(11.8), 200);
  EXPECT_EQ(TvxPageElementsCompilerTools::GetHeightFromFontSize(1.8), 0);
}

}  // namespace
