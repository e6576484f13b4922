/*
 * Checks the name forms, the slot handling, attributes, branch queries, element order and
 * file-based binary parameters of the list through its public interface. Each test builds its own
 * TvxConfigTools, so nothing carries over between tests. Within a test the steps do depend on each
 * other: the expected slot numbers and counts follow from the adds and deletes before them. Two
 * helpers turn slots and string lists into plain vectors, so that one comparison covers both
 * contents and order.
 */
#include "runtime/config_tools.h"

#include <gtest/gtest.h>

#include "testing/basic_test_util.h"

namespace {

using Path = std::vector<std::u16string>;

std::vector<std::u16string> names_of(const TvxConfigList& list) {
  std::vector<std::u16string> names;
  // Free slots are left out, because a list that has grown in bulk holds many of them with empty
  // names.
  for (const TvxConfigPart& p : list)
    if (p.Active) names.push_back(p.Param);
  return names;
}

std::vector<std::u16string> items_of(const TStringList& list) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

TEST(ConfigToolsNames, NormalisedElementAndKeyForms) {
  struct Case {
    std::u16string name, normalised, element, key;
  };
  // In the emoji row the valid pair stays, while the two surrogates after it stand in the wrong
  // order (low, then high) and become one "_" each. The rows "/" and blanks show that nothing
  // remains to form a key.
  const Case cases[] = {
      {u"  /Customer Name ", u"Customer Name", u"Customer_Name", u"CUSTOMER_NAME"},
      {u"7days", u"7days", u"_7days", u"_7DAYS"},
      {u"xmlData", u"xmlData", u"_xmlData", u"_XMLDATA"},
      {u"7xml", u"7xml", u"_7xml", u"_7XML"},
      {u"a:b/ /7//xmlC", u"a:b/ /7//xmlC", u"a_b/_/_7/_xmlC", u"A_B/_/_7/_XMLC"},
      {u"Total (EUR)/-x/.y/#1", u"Total (EUR)/-x/.y/#1", u"Total__EUR_/_-x/_.y/_1", u"TOTAL__EUR_/_-X/_.Y/_1"},
      {u"a&b,c=d·é\u0301", u"a&b,c=d·é\u0301", u"a_b_c_d·é\u0301", u"A_B_C_D·É\u0301"},
      {u"\U0001F600\xDC00\xD800", u"\U0001F600\xDC00\xD800", u"\U0001F600__", u"\U0001F600__"},
      {u"/", u"", u"", u""},
      {u"   ", u"", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxConfigTools::PrepareParamName(c.name), c.normalised);
    EXPECT_EQ(TvxConfigTools::GetElementName(c.name), c.element);
    EXPECT_EQ(TvxConfigTools::GetParamKey(c.name), c.key);
  }
  // Splitting does not trim the segments or replace characters, so the blank in " c" stays.
  EXPECT_EQ(TvxConfigTools::SplitParamPath(u"/a//b/ c"), (Path{u"a", u"b", u" c"}));
  TvxConfigTools tools;
  // The last element is blank but not empty: it adds a "/" and then no text, hence the "/" at the
  // end.
  EXPECT_EQ(tools.GetPathString({u"a", u"", u" b ", u"   "}, false), u"/a/b/");
  EXPECT_EQ(tools.GetPathString({u"a", u"", u" b "}, true), u"a/b");
}

TEST(ConfigToolsList, LookupsIgnoreCaseBlanksAndUnderscores) {
  TvxConfigTools tools;
  int32_t id = tools.AddConfigParam(u"Customer Name", Variant(u"ACME"), false, false);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(tools.GetConfigParam(u"customer_name"), Variant(u"ACME"));
  // Trimming, dropping the "/" and turning ":" into "_" lead to the same key, CUSTOMER_NAME, as
  // the stored name.
  EXPECT_EQ(tools.GetConfigParam(u" /CUSTOMER:NAME"), Variant(u"ACME"));
  EXPECT_EQ(tools.ConfigList[0].Param, u"Customer Name");
  EXPECT_TRUE(tools.ConfigParamExists(Path{u"customer name"}));
  EXPECT_EQ(tools.GetConfigParam(u"missing"), Variant(std::u16string()));
  // The first add grew the empty list to 100 slots; the look-ups since then added none.
  EXPECT_EQ(tools.ConfigList.size(), 100u);
  EXPECT_EQ(tools.AddConfigParam(u"/", Variant(1), false, false), -1);
  EXPECT_EQ(tools.AddConfigParam(u"  ", Variant(1), false, false), -1);
  EXPECT_EQ(tools.GetListSize(), 1);
}

TEST(ConfigToolsList, MultiParamsReplaceDeleteAndSlotReuse) {
  TvxConfigTools tools;
  EXPECT_EQ(tools.AddConfigParam(u"A", Variant(1), false, false), 0);
  EXPECT_TRUE(tools.AddAttribute(0, u"x", Variant(u"kept")));
  // "a" has the key of "A", but with AllowMultiParams on and no Replace it gets a slot of its own.
  EXPECT_EQ(tools.AddConfigParam(u"a", Variant(2), false, false), 1);
  EXPECT_EQ(tools.GetListSize(), 2);
  EXPECT_EQ(tools.GetConfigParam(u"A", Variant()), Variant(1));
  // Overwrites slot 0 only; the value 2 in slot 1 stays, so the delete below has two slots to
  // free.
  EXPECT_EQ(tools.AddConfigParam(u"A", Variant(3), false, true), 0);  // Replace
  EXPECT_EQ(tools.GetConfigParam(u"A", Variant()), Variant(3));
  EXPECT_TRUE(tools.DeleteConfigParam(u"A"));
  EXPECT_EQ(tools.GetListSize(), 0);
  EXPECT_FALSE(tools.DeleteConfigParam(u"A"));
  EXPECT_EQ(tools.GetEmptyConfigParam(), 0);
  // The freed slot is taken again, without attributes.
  EXPECT_EQ(tools.AddConfigParam(u"B", Variant(4), false, false), 0);
  EXPECT_TRUE(tools.ConfigList[0].Attributes.empty());

  tools.AllowMultiParams = false;
  EXPECT_TRUE(tools.AddAttribute(0, u"x", Variant(u"kept")));
  // With AllowMultiParams off the add finds "B" in slot 0 and overwrites it even without Replace,
  // and the attribute set just before survives.
  EXPECT_EQ(tools.AddConfigParam(u"B", Variant(5), false, false), 0);
  EXPECT_EQ(tools.GetListSize(), 1);
  EXPECT_EQ(tools.GetConfigParam(u"B", Variant()), Variant(5));
  EXPECT_EQ(tools.GetAttribute(u"B", u"x", Variant(), false), Variant(u"kept"));
  tools.AllowMultiParams = true;
  TvxConfigList other;
  EXPECT_EQ(tools.AddConfigParam(other, u"B", Variant(6), false), 0);
  EXPECT_EQ(tools.AddConfigParam(other, u"B", Variant(7), false), 1);
  EXPECT_TRUE(tools.ClearConfig());
  EXPECT_TRUE(tools.ConfigList.empty());
}

TEST(ConfigToolsList, AttributesRulesAndDefaults) {
  TvxConfigTools tools;
  int32_t id = tools.AddConfigParam(u"p", Variant(u""), false, false);
  EXPECT_FALSE(tools.AddAttribute(id, u"type", Variant(1)));
  EXPECT_FALSE(tools.AddAttribute(id, u"TYPE", Variant(1)));
  EXPECT_FALSE(tools.AddAttribute(id, u"name", Variant(1)));
  EXPECT_TRUE(tools.AddAttribute(7, u"x", Variant(1)));  // an inactive slot is not refused
  // The list has 100 slots, so 99 is the last valid index.
  EXPECT_FALSE(tools.AddAttribute(100, u"x", Variant(1)));
  EXPECT_FALSE(tools.AddAttribute(-1, u"x", Variant(1)));
  tools.AllowNameAttribute = true;
  EXPECT_TRUE(tools.AddAttribute(id, u"name", Variant(1)));
  EXPECT_TRUE(tools.AddAttribute(id, u"Unit", Variant(u"s")));
  // The result is true although nothing is stored: "Unit" keeps "s", as the look-up below shows.
  EXPECT_TRUE(tools.AddAttribute(id, u"Unit", Variant(u"ms")));
  EXPECT_TRUE(tools.AddAttribute(id, u"unit", Variant(u"")));
  EXPECT_EQ(tools.GetAttribute(id, u"Unit", Variant(u"d"), false), Variant(u"s"));
  EXPECT_EQ(tools.GetAttribute(id, u"unit", Variant(u"d"), false), Variant(u"d"));
  EXPECT_EQ(tools.GetAttribute(id, u"unit", Variant(u"d"), true), Variant(u""));
  EXPECT_EQ(tools.GetAttribute(u"missing", u"Unit", Variant(u"d"), true), Variant(u"d"));
  // A stored empty text: a number Default wins, a text Default does not.
  EXPECT_EQ(tools.GetConfigParam(u"p", Variant(int32_t{5})), Variant(int32_t{5}));
  EXPECT_EQ(tools.GetConfigParam(u"p", Variant(u"dflt")), Variant(u""));
  EXPECT_EQ(tools.GetConfigParam(u"missing", Variant(u"dflt")), Variant(u"dflt"));
}

TEST(ConfigToolsList, BranchesAndNodeElements) {
  TvxConfigTools tools;
  tools.AddConfigParam(u"A/x", Variant(1), false, false);
  int32_t yz = tools.AddConfigParam(u"A/y/z", Variant(2), false, false);
  tools.AddAttribute(yz, u"u", Variant(u"v"));
  // Shares its first letter with the branch "A" but lies outside it; a bare prefix comparison
  // would wrongly take it in.
  tools.AddConfigParam(u"AB/q", Variant(3), false, false);
  tools.AddConfigParam(u"A/y/w", Variant(4), false, false);

  TvxConfigList branch;
  EXPECT_TRUE(tools.GetConfigList(u"A", branch, false));
  EXPECT_EQ(names_of(branch), (Path{u"x", u"y/z", u"y/w"}));
  // The 100 slots the copy grew to are cut back to the three in use.
  EXPECT_EQ(branch.size(), 3u);
  EXPECT_EQ(branch[1].SORTL, u"Y/Z");
  EXPECT_EQ(branch[1].Attributes.size(), 1u);
  EXPECT_EQ(tools.GetConfigParam(branch, u"y/z", Variant()), Variant(2));
  tools.GetConfigList(Path{u"A"}, branch, true);
  EXPECT_EQ(names_of(branch), (Path{u"A/x", u"A/y/z", u"A/y/w"}));
  tools.GetConfigList(u"", branch, false);
  EXPECT_EQ(names_of(branch), (Path{u"A/x", u"A/y/z", u"AB/q", u"A/y/w"}));

  TStringList list;
  tools.GetNodeElements(u"A", list, false);
  EXPECT_EQ(items_of(list), (Path{u"x", u"y"}));
  // Needed because GetNodeElements adds to what the list already holds.
  list.Clear();
  tools.GetNodeElements(u"A", list, true);
  EXPECT_EQ(items_of(list), (Path{u"A/x", u"A/y"}));
  EXPECT_EQ(items_of(*tools.GetNodeElements(Path{u"A", u"y"})), (Path{u"w", u"z"}));
  list.Clear();
  tools.GetNodeElements(u"", list, false);
  EXPECT_EQ(items_of(list), (Path{u"A", u"AB"}));
}

TEST(ConfigToolsList, NodeElementsInDocumentOrder) {
  // Parsed: one name per element, in document order, duplicates kept.
  TvxConfigTools parsed;
  // The element "a" has both a text and a child, "b" occurs twice, and "_1st" carries its real
  // name in the Name attribute, since an element name cannot begin with a digit.
  std::string xml =
      "<r FormatVersion=\"2.0\"><b/><a>1<x/></a><b Name=\"b\"><y/></b><_1st Name=\"1st\"/></r>";
  ASSERT_TRUE(parsed.ParseConfigString(xml));
  EXPECT_EQ(parsed.node_elements_in_order(u"/"), (Path{u"b", u"a", u"b", u"1st"}));
  EXPECT_EQ(parsed.node_elements_in_order(u"a"), (Path{u"x"}));
  // The sorted form stays as it was.
  TStringList sorted;
  parsed.GetNodeElements(u"/", sorted, false);
  EXPECT_EQ(items_of(sorted), (Path{u"1st", u"a", u"b"}));

  // Built: a deeper parameter lists its first name only once, as the writer
  // puts it into the first element of that name.
  TvxConfigTools built;
  built.AddConfigParam(u"f/Alt/A0", Variant(1), false, false);
  built.AddConfigParam(u"g", Variant(2), false, false);
  built.AddConfigParam(u"F", Variant(3), false, false);
  built.AddConfigParam(u"f/Alt/A1", Variant(4), false, false);
  // "f/Alt/A0" lists "f", then "g" follows. "F" is a direct parameter and is listed although its
  // key was seen; "f/Alt/A1" is deeper and adds nothing.
  EXPECT_EQ(built.node_elements_in_order(u""), (Path{u"f", u"g", u"F"}));
  EXPECT_EQ(built.node_elements_in_order(u"f/Alt"), (Path{u"A0", u"A1"}));
}

TEST(ConfigToolsList, BlobParameters) {
  vx::test::TempDir temp("vx_cfgblob_");
  std::string file = temp / "blob.bin";
  // The length 4 is given because the data begins with a zero byte, at which a plain C string
  // would end.
  vx::test::write_file(file, std::string("\0\1\2\xFF", 4));
  TvxConfigTools tools;
  EXPECT_TRUE(tools.AddBlobConfigParam(u"data", file));
  EXPECT_TRUE(tools.ConfigList[0].Binary);
  EXPECT_EQ(tools.GetConfigParam(u"data"), Variant(std::string("\0\1\2\xFF", 4)));
  EXPECT_FALSE(tools.AddBlobConfigParam(u"data", temp / "missing"));
  // The name normalises to nothing, so the call fails before the existing file is read.
  EXPECT_FALSE(tools.AddBlobConfigParam(u" / ", file));
}

}  // namespace
