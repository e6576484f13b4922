/*
 * Checks the word lists in three stages: the raw constant tables, the lists a new object builds
 * from them, and the lists after Assign or LoadFromV4. Many expectations are exact counts, so
 * changing a built-in table means updating both its raw size and the count after duplicates
 * collapse. The PageCompilerListsStore tests use the CompilerDefinitionTest fixture to write
 * stored values before loading them.
 */
#include "dreva/page_compiler_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dreva/compiler_definition_test_util.h"
#include "dreva/page_compiler_merge_definition.h"
#include "dreva/vx_dreva_page_compiler_defaults.h"
#include "platform/rtl/exception.h"
#include "testing/list_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::items;
using vx::test::u8;
using Items = std::vector<std::u16string>;
namespace defaults = vxDrevaPageCompilerDefaults;

// Uses the list's own search, so it follows the list's rule for case, unlike a comparison of the
// strings themselves.
bool holds(const TStringList& list, const std::u16string& text) { return list.IndexOf(text) >= 0; }

// Counts the raw array entries, repeats included. The figures can exceed the list counts in the
// next test: UNITS_AREA has 19 entries here and 18 in its list, DOCUMENTTYPES 245 here and 236
// before expansion.
TEST(PageCompilerLists, TablesHoldTheirStoredCounts) {
  struct Case {
    const char* name;
    size_t size;
    size_t expected;
  };
  const Case cases[] = {
      {"CURRENCY_CODES", std::size(defaults::CURRENCY_CODES), 100},
      {"CURRENCY_SYMBOLS", std::size(defaults::CURRENCY_SYMBOLS), 82},
      {"KEYWORDS_COMMON", std::size(defaults::KEYWORDS_COMMON), 33},
      {"DOCUMENTTYPES", std::size(defaults::DOCUMENTTYPES), 245},
      {"SPLITWORDS_IDENTIFIER", std::size(defaults::SPLITWORDS_IDENTIFIER), 8},
      {"SPLITWORDS_NUMERIC", std::size(defaults::SPLITWORDS_NUMERIC), 8},
      {"STOPWORDS_WWW", std::size(defaults::STOPWORDS_WWW), 5},
      {"UNITS_AREA", std::size(defaults::UNITS_AREA), 19},
      {"UNITS_LENGTH", std::size(defaults::UNITS_LENGTH), 35},
      {"UNITS_PIECE", std::size(defaults::UNITS_PIECE), 59},
      {"UNITS_RATIO", std::size(defaults::UNITS_RATIO), 5},
      {"UNITS_VOLUME", std::size(defaults::UNITS_VOLUME), 44},
      {"UNITS_WEIGHT", std::size(defaults::UNITS_WEIGHT), 18},
      {"UNITS_ELECTRICITY", std::size(defaults::UNITS_ELECTRICITY), 11},
      {"ABBREVIATIONS", std::size(defaults::ABBREVIATIONS), 63},
      {"SUFFIXES_KEYWORDS_NUMBERS", std::size(defaults::SUFFIXES_KEYWORDS_NUMBERS), 11},
      {"SUFFIXES_KEYWORDS_DATES", std::size(defaults::SUFFIXES_KEYWORDS_DATES), 3},
      {"PREFIXES_KEYWORDS_NUMBERS", std::size(defaults::PREFIXES_KEYWORDS_NUMBERS), 7},
      {"PREFIXES_KEYWORDS_DATES", std::size(defaults::PREFIXES_KEYWORDS_DATES), 3},
  };
  for (const Case& c : cases) EXPECT_EQ(c.size, c.expected) << c.name;
  // Every entry is stored text: none is empty (a lost entry in a table would show as one).
  for (std::u16string_view unit : defaults::UNITS_LENGTH) EXPECT_FALSE(unit.empty());
  // Also pins the position: an entry inserted before index 11 makes this fail even if the double
  // quote is still in the table.
  EXPECT_EQ(u8(defaults::UNITS_LENGTH[11]), "\"");  // the double quote is one entry of one character
}

TEST(PageCompilerLists, NewObjectHoldsTheBuiltInTables) {
  TvxPageCompilerLists lists;
  EXPECT_TRUE(holds(*lists.SPLITWORDS_IDENTIFIER, u"UST-IDNR."));
  EXPECT_TRUE(holds(*lists.UNITS_NORM_VOLUME, u"CUIN"));
  // The dotted form must be gone from the dotless list, not merely joined by CUIN.
  EXPECT_FALSE(holds(*lists.UNITS_NORM_VOLUME, u"CU.IN."));
  EXPECT_TRUE(holds(*lists.UNITS_VOLUME, u"CU.IN."));
  EXPECT_TRUE(holds(*lists.UNITS_NORM_LENGTH, u"TWP"));
  EXPECT_TRUE(holds(*lists.UNITS_LENGTH, u"\""));
  EXPECT_TRUE(holds(*lists.DOCUMENTTYPES, u"\u00C4NDERUNGSANFORDERUNG"));
  EXPECT_TRUE(holds(*lists.DOCUMENTTYPES, u"AENDERUNGSANFORDERUNG"));
  EXPECT_TRUE(holds(*lists.MERGEWORDS_SPACETYPED, u"\u00C4NDERUNGSANFORDERUNG"));
  // Both lists come from the same table, so this shows that expansion is an option of the row and
  // not a property of the data.
  EXPECT_FALSE(holds(*lists.MERGEWORDS_SPACETYPED, u"AENDERUNGSANFORDERUNG"));
  EXPECT_EQ(lists.MERGEWORDS_SPACETYPED->Count(), 236);
  // The sum, 253, holds only if no expanded form repeats an existing entry, as a repeat would
  // collapse.
  EXPECT_EQ(lists.DOCUMENTTYPES->Count(), 236 + 17);  // the 17 entries with umlauts also expanded

  // Repeated table entries collapse; the case of the entries is ignored in the order.
  const Items areas = items(*lists.UNITS_AREA);
  // Counts by exact comparison over the copied items, because a search in the list would not
  // reveal a second HA.
  EXPECT_EQ(std::count(areas.begin(), areas.end(), u"HA"), 1);
  EXPECT_EQ(lists.UNITS_AREA->Count(), 18);
  EXPECT_TRUE(holds(*lists.CURRENCY_CODES, u"usd"));
  // Equal to the raw table size of 100, so this table has no repeats.
  EXPECT_EQ(lists.CURRENCY_CODES->Count(), 100);

  // These three lists have no built-in source, but they must exist: a null pointer would crash
  // here.
  EXPECT_EQ(lists.MERGEWORDS_IDENTIFIER->Count(), 0);
  EXPECT_EQ(lists.UNITS->Count(), 0);
  EXPECT_EQ(lists.UNITS_NORM->Count(), 0);
  EXPECT_TRUE(lists.KEYWORDS_COMMON->Sorted());
}

TEST(PageCompilerLists, AssignGivesAnIndependentCopy) {
  TvxPageCompilerLists source, copy;
  // The two objects are made to differ in both directions: MORGEN has to arrive in the copy, and
  // the cleared currency codes have to come back.
  source.UNITS_AREA->Add(u"MORGEN");
  copy.CURRENCY_CODES->Clear();
  copy.Assign(&source);
  EXPECT_EQ(items(*copy.UNITS_AREA), items(*source.UNITS_AREA));
  EXPECT_EQ(copy.CURRENCY_CODES->Count(), 100);
  // Clearing the copy afterwards exposes shared lists, since MORGEN would then vanish from the
  // source too.
  copy.UNITS_AREA->Clear();
  EXPECT_TRUE(holds(*source.UNITS_AREA, u"MORGEN"));

  TvxPageCompilerMergeDefinition other;
  try {
    copy.Assign(&other);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    // The message names the source class first and the target second.
    EXPECT_EQ(u8(e.Message()), "Cannot assign a TvxPageCompilerMergeDefinition to a TvxPageCompilerLists");
  }
}

using PageCompilerListsStore = CompilerDefinitionTest;

TEST_F(PageCompilerListsStore, StoredListsReplaceTheBuiltInOnes) {
  set(u"Invoices", u"Lists", u"UNITS_VOLUME", Variant(u"  CU.IN.\r\nM3\r\nm3\n"));
  set(u"Invoices", u"Lists", u"DOCUMENTTYPES", Variant(u"\u00DCBERWEISUNG"));
  TvxPageCompilerLists lists;
  lists.LoadFromV4(u"Invoices");
  // Surrounding blanks are trimmed, both line endings split entries, the final line break adds no
  // empty entry, and m3 collapses into the earlier M3.
  EXPECT_EQ(items(*lists.UNITS_VOLUME), (Items{u"CU.IN.", u"M3"}));
  // The same stored value fills the dotless list, where CU.IN. becomes CUIN.
  EXPECT_EQ(items(*lists.UNITS_NORM_VOLUME), (Items{u"CUIN", u"M3"}));
  // One stored entry gives two, as the umlaut expansion applies to loaded text as well as to the
  // built-in table.
  EXPECT_EQ(items(*lists.DOCUMENTTYPES), (Items{u"\u00DCBERWEISUNG", u"UEBERWEISUNG"}));
  // A missing value empties both forms of its list.
  EXPECT_EQ(lists.UNITS_AREA->Count(), 0);
  EXPECT_EQ(lists.UNITS_NORM_AREA->Count(), 0);
  EXPECT_EQ(lists.CURRENCY_CODES->Count(), 0);
  // Empty although DOCUMENTTYPES was stored: the shared built-in table is no fallback once a Lists
  // node is loaded.
  EXPECT_EQ(lists.MERGEWORDS_SPACETYPED->Count(), 0);
}

TEST_F(PageCompilerListsStore, WithoutListsNodeOrNameNothingChanges) {
  make_node(u"Bare", u"");
  TvxPageCompilerLists lists;
  // The three calls cover a definition without a Lists node, a definition that does not exist, and
  // an empty name, which returns before the store is opened.
  lists.LoadFromV4(u"Bare");
  lists.LoadFromV4(u"Missing");
  lists.LoadFromV4(u"");
  EXPECT_EQ(lists.UNITS_AREA->Count(), 18);
  EXPECT_EQ(lists.CURRENCY_CODES->Count(), 100);
  EXPECT_FALSE(store_->NodeExists(definition_node(u"Bare") + u"/Lists", false));  // not created
}

}  // namespace
