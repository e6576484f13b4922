/*
 * Checks how the tools object turns enumeration members into texts and texts back into members.
 * One template walks whole enumerations through a writer and reader pair, and the other tests pin
 * what such a round trip can't show: exact spellings, upper and lower case, blanks, prefixes and
 * what an unknown text gives. The reading methods mostly take a default, so the tests pass one
 * that differs from the expected member wherever a fallback could be mistaken for a match.
 */
#include <gtest/gtest.h>

#include <string>

#include "dreva/dreva_tools_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

using DrevaEnumTexts = DrevaToolsTest;

// Every member of E written and read back (with another member as the
// default) gives itself.
template <class E, class Write, class Read>
void expect_members_read_back(Write write, Read read) {
  // The loop casts 0 to count - 1 to E, so E has to number its members from 0 without gaps.
  constexpr size_t count = vx::enum_member_count<E>();
  for (size_t i = 0; i < count; ++i) {
    const auto member = static_cast<E>(i);
    // The default is the next member, and the last one wraps to the first: with three members, i =
    // 2 gives (2 + 1) % 3 = 0. A reader that merely hands back its default therefore fails for
    // every member of an enumeration with at least two.
    const auto other = static_cast<E>((i + 1) % count);
    // The written text is added to a failure, since the member itself would show only as a number.
    EXPECT_EQ(read(write(member), other), member) << u8(write(member));
  }
}

TEST_F(DrevaEnumTexts, WrittenTextsReadBackAsTheirMembers) {
  TvxDrevaTools& t = tools();
  expect_members_read_back<TvxDrevaZoneType>([&](auto m) { return t.GetDrevaZoneTypeStr(m); },
                                             [&](auto s, auto d) { return t.GetDrevaZoneTypeFromStr(s, d); });
  expect_members_read_back<TvxDrevaFieldType>([&](auto m) { return t.GetDrevaFieldTypeStr(m); },
                                              [&](auto s, auto d) { return t.GetDrevaFieldTypeFromStr(s, d); });
  expect_members_read_back<TvxDrevaZoneAccuracy>([&](auto m) { return t.GetDrevaZoneAccuracyStr(m); },
                                                 [&](auto s, auto d) { return t.GetDrevaZoneAccuracyFromStr(s, d); });
  expect_members_read_back<TvxDrevaCoordinatesMode>(
      [&](auto m) { return t.GetDrevaCoordinatesModeStr(m); },
      [&](auto s, auto d) { return t.GetDrevaCoordinatesModeFromStr(s, d); });
  expect_members_read_back<TvxDrevaDrevaType>([&](auto m) { return t.GetDrevaDrevaTypeStr(m); },
                                              [&](auto s, auto d) { return t.GetDrevaDrevaTypeFromStr(s, d); });
  expect_members_read_back<TvxDrevaSearchAlgorithm>(
      [&](auto m) { return t.GetDrevaSearchAlgorithmTypeStr(m); },
      [&](auto s, auto d) { return t.GetDrevaSearchAlgorithmFromStr(s, d); });
  expect_members_read_back<TvxDrevaClassifyMethod>(
      [&](auto m) { return t.GetDrevaClassifyMethodTypeStr(m); },
      [&](auto s, auto d) { return t.GetDrevaClassifyMethodFromStr(s, d); });
  // The alignment reader takes no default, so the lambda drops the second argument; an unreadable
  // text would show up as vxAL_Unknown.
  expect_members_read_back<TvxAlignment>([&](auto m) { return t.GetDrevaAlignmentStr(m); },
                                         [&](auto s, auto) { return t.GetDrevaAlignmentFromStr(s); });
  expect_members_read_back<TvxDrevaBusinessFieldType>(
      [&](auto m) { return t.GetDrevaBusinessFieldTypeStr(m); },
      [&](auto s, auto d) { return t.GetDrevaBusinessFieldTypeFromStr(s, d); });
  expect_members_read_back<TvxElementSubDataType>([&](auto m) { return t.GetDrevaDataFieldTypeStr(m); },
                                                  [&](auto s, auto d) { return t.GetDrevaDataFieldTypeFromStr(s, d); });
  // "None" is written as the empty text, which reads as the default.
  for (TvxDrevaSplitEvent m : {vxRSE_OnChange, vxRSE_OnFind})
    EXPECT_EQ(t.GetDrevaSplitEventFromStr(t.GetDrevaSplitEventStr(m), vxRSE_None), m);
  // The default is None, the one scope left out of the loop, so a text that isn't recognised can't
  // pass for either member.
  for (TvxDrevaFieldScope m : {vxRFS_Header, vxRFS_Position})
    EXPECT_EQ(t.GetDrevaFieldScopeFromStr(t.GetDrevaFieldScopeStr(m), vxRFS_None), m);
}

// Letter case is ignored when reading, but a blank before or after the name makes it unknown and
// the default comes back.
TEST_F(DrevaEnumTexts, ReadsUpperCasedWithoutTrimming) {
  TvxDrevaTools& t = tools();
  EXPECT_EQ(t.GetDrevaSplitEventFromStr(u"onfind", vxRSE_None), vxRSE_OnFind);
  // The default is OnChange here, so the result shows that the leading blank prevented a match
  // with OnFind.
  EXPECT_EQ(t.GetDrevaSplitEventFromStr(u" ONFIND", vxRSE_OnChange), vxRSE_OnChange);
  EXPECT_EQ(t.GetDrevaSplitEventFromStr(u"ONFIND ", vxRSE_None), vxRSE_None);
  EXPECT_EQ(t.GetDrevaZoneTypeFromStr(u"omr_Oval", vxRZT_Object), vxRZT_OMR_Oval);
  // The word "none" is a name the reader knows, although the writer puts out an empty text for
  // that member. With Header as the default, only a real match can give None.
  EXPECT_EQ(t.GetDrevaFieldScopeFromStr(u"none", vxRFS_Header), vxRFS_None);
  EXPECT_EQ(t.GetDrevaUnitsFromStr(u"Dynamic", vxRU_Unknown), vxRU_Dynamic);
  EXPECT_EQ(t.GetDrevaUnitsFromStr(u"twips", vxRU_Unknown), vxRU_Twips);
  EXPECT_EQ(t.GetDrevaUnitsFromStr(u"Unknown", vxRU_Dynamic), vxRU_Dynamic);  // no text of its own
  EXPECT_EQ(t.GetDrevaAlignmentFromStr(u"center"), vxAL_Center);
  // Without a default parameter, a text that names no alignment ends as vxAL_Unknown, just as the
  // empty text does.
  EXPECT_EQ(t.GetDrevaAlignmentFromStr(u"middle"), vxAL_Unknown);
  EXPECT_EQ(t.GetDrevaAlignmentFromStr(u""), vxAL_Unknown);
}

TEST_F(DrevaEnumTexts, NoneIsWrittenEmptyAndReadsAsTheDefault) {
  TvxDrevaTools& t = tools();
  EXPECT_EQ(u8(t.GetDrevaFieldScopeStr(vxRFS_None)), "");
  EXPECT_EQ(u8(t.GetDrevaSplitEventStr(vxRSE_None)), "");
  // None does not survive writing and reading by itself: the empty text gives whatever default is
  // passed. A caller gets None back only by passing None.
  EXPECT_EQ(t.GetDrevaFieldScopeFromStr(t.GetDrevaFieldScopeStr(vxRFS_None), vxRFS_Position), vxRFS_Position);
  EXPECT_EQ(t.GetDrevaSplitEventFromStr(t.GetDrevaSplitEventStr(vxRSE_None), vxRSE_OnFind), vxRSE_OnFind);
  // A value outside the enumeration has no text; the coordinates mode writes "Twips" for it.
  EXPECT_EQ(u8(t.GetDrevaZoneTypeStr(static_cast<TvxDrevaZoneType>(200))), "");
  EXPECT_EQ(u8(t.GetDrevaCoordinatesModeStr(static_cast<TvxDrevaCoordinatesMode>(200))), "Twips");
}

// The round trip would still pass if a writer and its reader changed together. These literals fix
// the spelling itself, including the underscores and letter case that already stored texts rely
// on.
TEST_F(DrevaEnumTexts, WritesTheStoredForms) {
  TvxDrevaTools& t = tools();
  EXPECT_EQ(u8(t.GetDrevaDataFieldTypeStr(TvxElementSubDataType::vxDT_DateTime_Date_DMY)), "DateTime_Date_DMY");
  EXPECT_EQ(u8(t.GetDrevaSearchAlgorithmTypeStr(vxRSA_DamerauLevenshteinDistance)), "Damerau_Levenshtein_Distance");
  EXPECT_EQ(u8(t.GetDrevaSearchAlgorithmTypeStr(vxRSA_velmoPatternMatching)), "velmo_Pattern_Matching");
  EXPECT_EQ(u8(t.GetDrevaZoneTypeStr(vxRZT_Blackness)), "Blackness");
  // Here None has a text of its own, unlike the None of the field scope and the split event.
  EXPECT_EQ(u8(t.GetDrevaDrevaTypeStr(vxRRT_None)), "None");
  EXPECT_EQ(u8(t.GetDrevaBusinessFieldTypeStr(vxRBT_MaterialNumber)), "MaterialNumber");
  EXPECT_EQ(u8(t.GetDrevaBusinessFieldTypeStr(vxRBT_Undefined)), "Undefined");
  EXPECT_EQ(u8(t.GetDrevaAlignmentStr(vxAL_Unknown)), "Unknown");
}

// The bare name, the name with its prefix and the name in square brackets are all read. Letter
// case is ignored in the name but not in the prefix, so "VXRBT_Quantity" falls back to the default
// while "quantity" matches.
TEST_F(DrevaEnumTexts, ReadsMemberNamesWithOrWithoutPrefix) {
  TvxDrevaTools& t = tools();
  struct Case {
    std::u16string text;
    TvxDrevaBusinessFieldType expected;
  };
  // None of the texts names TaxRate, so a row expecting it proves that the default was used.
  const Case cases[] = {
      {u"Quantity", vxRBT_Quantity},  {u"vxRBT_Quantity", vxRBT_Quantity},   {u"[Quantity]", vxRBT_Quantity},
      {u"quantity", vxRBT_Quantity},  {u"VXRBT_Quantity", vxRBT_TaxRate},    {u"", vxRBT_TaxRate},
      {u"NoSuchType", vxRBT_TaxRate}, {u"calendarweek", vxRBT_CalendarWeek},
  };
  for (const Case& c : cases) {
    // Names the text of the current row in a failure, as all rows share one expectation.
    SCOPED_TRACE(u8(c.text));
    EXPECT_EQ(t.GetDrevaBusinessFieldTypeFromStr(c.text, vxRBT_TaxRate), c.expected);
  }
  using enum TvxElementSubDataType;
  EXPECT_EQ(t.GetDrevaDataFieldTypeFromStr(u"DateTime_Date_DMY", vxDT_Text), vxDT_DateTime_Date_DMY);
  EXPECT_EQ(t.GetDrevaDataFieldTypeFromStr(u"vxDT_WWW_URL", vxDT_Text), vxDT_WWW_URL);
  EXPECT_EQ(t.GetDrevaDataFieldTypeFromStr(u"NoSuchType", vxDT_Text), vxDT_Text);
  // The default is Undefined, so getting the upper-case text type back proves that the written
  // form, which contains an underscore, was matched.
  EXPECT_EQ(t.GetDrevaDataFieldTypeFromStr(t.GetDrevaDataFieldTypeStr(vxDT_Text_UpperCase), vxDT_Undefined),
            vxDT_Text_UpperCase);
}

TEST_F(DrevaEnumTexts, VerifierStringSelectsTheDatabaseVerifier) {
  TvxDrevaTools& t = tools();
  // The entry is found behind another one, and only with its closing semicolon: the same string
  // without it, on the next line, gives the default.
  EXPECT_EQ(t.GetDrevaVerfierTypeFromStr(u"host=x;type=database;", vxRVT_None), vxRVT_Database);
  EXPECT_EQ(t.GetDrevaVerfierTypeFromStr(u"host=x;type=database", vxRVT_None), vxRVT_None);
  // An empty string selects nothing, so the default comes back, here Unknown rather than None.
  EXPECT_EQ(t.GetDrevaVerfierTypeFromStr(u"", vxRVT_Unknown), vxRVT_Unknown);
}

}  // namespace
