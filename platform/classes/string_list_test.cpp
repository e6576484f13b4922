/*
 * Pins down the observable behaviour of the string lists: parsing and writing of delimited text,
 * names and values, sorting, duplicates, change events, files and hashed lookups. Most tests build
 * a fresh list, drive it through its public methods and compare the items or the raised exception.
 * Table-driven tests make a new list for each case, so no setting leaks from one case into the
 * next. The file tests work in a temporary directory that is created before each test and removed
 * after it.
 */
#include "platform/classes/string_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/classes/classes_errors.h"
#include "testing/list_test_util.h"

namespace {

using vx::test::items;

using Items = std::vector<std::u16string>;

TEST(StringList, CommaTextSplitsAtBlanksOutsideQuotes) {
  struct Case {
    std::u16string text;
    Items expected;
  };
  // Blanks split just as commas do, but leading ones add no item. A trailing comma does add an
  // empty item, a doubled quote inside quotes stands for one quote, and an unclosed quote runs to
  // the end of the text.
  const Case cases[] = {
      {u"a b,\"c d\"", {u"a", u"b", u"c d"}},
      {u"a,,b", {u"a", u"", u"b"}},
      {u"a,", {u"a", u""}},
      {u"  a", {u"a"}},
      {u"\"x,\"\"y\"\" z\"", {u"x,\"y\" z"}},
      {u"\"open", {u"open"}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    TStringList list;
    list.SetCommaText(c.text);
    EXPECT_EQ(items(list), c.expected) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(StringList, DelimitedTextQuotesWhatNeedsIt) {
  struct Case {
    Items list;
    std::u16string expected;
  };
  // A single empty item is written as a pair of quotes, because plain empty text already means an
  // empty list. Two empty items need no quotes, as the comma alone tells them apart.
  const Case cases[] = {
      {{u""}, u"\"\""},
      {{}, u""},
      {{u"", u""}, u","},
      {{u"a b", u"c\"d", u"e,f", u"g"}, u"\"a b\",\"c\"\"d\",\"e,f\",g"},
      {{u"tab\there"}, u"\"tab\there\""},
  };
  for (const Case& c : cases) {
    TStringList list;
    for (const auto& s : c.list) list.Add(s);
    EXPECT_EQ(list.DelimitedText(), c.expected);
    EXPECT_EQ(list.CommaText(), c.expected);
  }
}

TEST(StringList, StrictDelimiterKeepsBlanks) {
  TStringList list;
  list.SetDelimiter(u';');
  list.SetStrictDelimiter(true);
  list.SetDelimitedText(u" a b ;c");
  EXPECT_EQ(items(list), (Items{u" a b ", u"c"}));
  EXPECT_EQ(list.DelimitedText(), u" a b ;c");
  // CommaText ignores the list's own delimiter settings.
  EXPECT_EQ(list.CommaText(), u"\" a b \",c");
  // Checked after CommaText has been read, so that call must leave the list's own delimiter in
  // place.
  EXPECT_EQ(list.Delimiter(), u';');
}

TEST(StringList, TextSplitsAtCrLfCrOrLf) {
  TStringList list;
  // A CR LF pair is one break, so two pairs in a row enclose one empty item, and the break at the
  // end starts no further item. Text writes CR LF after each item, whichever break was read.
  list.SetText(u"a\r\n\r\nb\rc\nd\r\n");
  EXPECT_EQ(items(list), (Items{u"a", u"", u"b", u"c", u"d"}));
  EXPECT_EQ(list.Text(), u"a\r\n\r\nb\r\nc\r\nd\r\n");
  list.SetText(u"");
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Text(), u"");
}

TEST(StringList, NamesAndValues) {
  TStringList list;
  list.SetText(u"plain\r\nKey=1\r\nother=a=b");
  EXPECT_EQ(list.Names(0), u"");
  EXPECT_EQ(list.Names(1), u"Key");
  EXPECT_EQ(list.IndexOfName(u"KEY"), 1);
  EXPECT_EQ(list.IndexOfName(u"plain"), -1);
  EXPECT_EQ(list.Values(u"key"), u"1");
  // The first separator ends the name; later ones belong to the value.
  EXPECT_EQ(list.Values(u"other"), u"a=b");
  EXPECT_EQ(list.Values(u"missing"), u"");
  EXPECT_EQ(list.ValueFromIndex(2), u"a=b");
  EXPECT_EQ(list.ValueFromIndex(0), u"");  // no separator, no value
  EXPECT_EQ(list.ValueFromIndex(-1), u"");
  list.SetValues(u"new", u"x");
  EXPECT_EQ(list.Strings(3), u"new=x");
  // The name is found without regard to case, but the whole entry is rewritten, so "Key" takes the
  // new spelling "KEY".
  list.SetValues(u"KEY", u"2");
  EXPECT_EQ(list.Strings(1), u"KEY=2");
  // An empty value deletes the entry, which brings the list from four items back to three.
  list.SetValues(u"key", u"");
  EXPECT_EQ(list.IndexOfName(u"key"), -1);
  EXPECT_EQ(list.Count(), 3);
  // Index -1 with a value appends an entry with an empty name, here at index 3.
  list.SetValueFromIndex(-1, u"v");
  EXPECT_EQ(list.Strings(3), u"=v");
}

TEST(StringList, IndexOutOfBoundsRaisesListError) {
  TStringList list;
  list.Add(u"a");
  try {
    list.Strings(1);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (1)");
  }
  EXPECT_THROW(list.Delete(-1), EStringListError);
  EXPECT_THROW(list.Insert(2, u"x"), EStringListError);
  EXPECT_THROW(list.Exchange(0, 1), EStringListError);
  EXPECT_THROW(list.PutObject(1, nullptr), EStringListError);
  // Insert accepts an index equal to the count and then appends; with one item, 1 is valid while 2
  // raised above.
  list.Insert(1, u"b");
  EXPECT_EQ(items(list), (Items{u"a", u"b"}));
}

TEST(StringList, SortedDuplicateRules) {
  struct Case {
    TDuplicates duplicates;
    int32_t count_after;
    bool raises;
  };
  // The list holds a, b and c when "B" arrives, which equals "b" without regard to case. dupIgnore
  // returns the index of the present item, dupAccept inserts at that same index 1 and so reaches
  // four items, and dupError raises and leaves three.
  const Case cases[] = {{dupIgnore, 3, false}, {dupAccept, 4, false}, {dupError, 3, true}};
  for (const Case& c : cases) {
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(c.duplicates);
    list.Add(u"b");
    list.Add(u"c");
    list.Add(u"a");
    EXPECT_EQ(items(list), (Items{u"a", u"b", u"c"}));
    if (c.raises) {
      EXPECT_THROW(list.Add(u"B"), EStringListError);
    } else {
      int32_t index = list.Add(u"B");
      EXPECT_EQ(index, 1) << c.duplicates;
    }
    EXPECT_EQ(list.Count(), c.count_after) << c.duplicates;
  }
}

TEST(StringList, SortedListRefusesPutAndInsertButAllowsExchange) {
  TStringList list;
  list.SetSorted(true);
  list.Add(u"a");
  list.Add(u"b");
  EXPECT_THROW(list.Put(0, u"z"), EStringListError);
  EXPECT_THROW(list.Insert(0, u"z"), EStringListError);
  EXPECT_THROW(list.Move(0, 1), EStringListError);
  EXPECT_THROW(list.SetValues(u"n", u"v"), EStringListError);
  EXPECT_EQ(items(list), (Items{u"a", u"b"}));
  // Exchange is not refused, so it can leave a list marked as sorted out of order.
  list.Exchange(0, 1);
  EXPECT_EQ(items(list), (Items{u"b", u"a"}));
}

TEST(StringList, FindAndIndexOfFollowCaseSensitivity) {
  TStringList list;
  list.SetSorted(true);
  list.SetDuplicates(dupAccept);
  for (const char16_t* s : {u"b", u"B", u"a", u"C"}) list.Add(s);
  int32_t index = -1;
  EXPECT_TRUE(list.Find(u"c", index));
  // Without regard to case, a and the two forms of b come before C, which puts it at 3.
  EXPECT_EQ(index, 3);
  EXPECT_EQ(list.IndexOf(u"A"), 0);
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf(u"A"), -1);
  EXPECT_FALSE(list.Find(u"c", index));
  // Re-sorted under the case-sensitive collation: lower case first.
  EXPECT_EQ(items(list), (Items{u"a", u"b", u"B", u"C"}));
}

TEST(StringList, SortUsesLocaleCollation) {
  TStringList list;
  for (const char16_t* s : {u"\u00E4b", u"Z", u"a", u"B", u"ab"}) list.Add(s);
  list.Sort();
  EXPECT_EQ(items(list), (Items{u"a", u"ab", u"\u00E4b", u"B", u"Z"}));
  // The callback gets two indexes, not texts. Subtracting a's length from b's sorts longer texts
  // first, so a one-letter text ends up last.
  list.CustomSort([](TStringList& l, int32_t a, int32_t b) {
    return static_cast<int32_t>(l.Strings(b).size()) - static_cast<int32_t>(l.Strings(a).size());
  });
  EXPECT_EQ(list.Strings(4).size(), 1u);
}

TEST(StringList, MoveExchangeAssignAddStrings) {
  TStringList list;
  list.SetCommaText(u"a,b,c,d");
  // The target is the item's index after the move, so 3 is the last place in a list of four.
  list.Move(0, 3);
  EXPECT_EQ(list.CommaText(), u"b,c,d,a");
  EXPECT_THROW(list.Move(0, 4), EStringListError);
  EXPECT_EQ(list.CommaText(), u"b,c,d,a");  // the item survives a bad target
  TObject marker;
  list.PutObject(1, &marker);
  // The attached object travels with its text from index 1 to 0.
  list.Exchange(0, 1);
  EXPECT_EQ(list.Objects(0), &marker);
  EXPECT_EQ(list.IndexOfObject(&marker), 0);
  TStringList copy;
  copy.SetNameValueSeparator(u':');
  copy.Add(u"old");
  list.SetNameValueSeparator(u'#');
  copy.Assign(list);
  EXPECT_TRUE(copy.Equals(list));
  EXPECT_EQ(copy.NameValueSeparator(), u'#');
  EXPECT_EQ(copy.Objects(0), &marker);
  // Assigning a list to itself must not empty it before it is read.
  copy.Assign(copy);
  EXPECT_EQ(copy.Count(), 4);
  // Adding a list to itself appends the four items it had at the start; a loop that followed the
  // growing count would not end.
  copy.AddStrings(copy);
  EXPECT_EQ(copy.Count(), 8);
  EXPECT_FALSE(copy.Equals(static_cast<const TObject*>(nullptr)));
  EXPECT_FALSE(copy.Equals(&marker));
}

TEST(StringList, CapacityGrowsInSteps) {
  TStringList list;
  std::vector<int32_t> seen;
  for (int i = 0; i < 147; ++i) {
    list.Add(u"x");
    if (seen.empty() || seen.back() != list.Capacity()) seen.push_back(list.Capacity());
  }
  // The steps are 4 up to a capacity of 12, then 16 up to 76, then a quarter rounded down: 76 + 19
  // = 95, 95 + 23 = 118, 118 + 29 = 147.
  EXPECT_EQ(seen, (std::vector<int32_t>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147}));
  // A capacity below the count cannot drop items, so the request for 10 stays without effect on
  // 147 items.
  list.SetCapacity(10);
  EXPECT_EQ(list.Capacity(), 147);
  list.Clear();
  EXPECT_EQ(list.Capacity(), 0);
}

TEST(StringList, UpdateBracketFiresOncePerSide) {
  TStringList list;
  int changing = 0, changed = 0;
  list.SetOnChanging([&](TObject*) { ++changing; });
  list.SetOnChange([&](TObject*) { ++changed; });
  // Clearing a list that is already empty is no change and fires neither event.
  list.Clear();
  EXPECT_EQ(changing + changed, 0);
  list.Add(u"a");
  EXPECT_EQ(changing, 1);
  EXPECT_EQ(changed, 1);
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add(u"b");
  list.Delete(0);
  // This closes only the inner bracket, so the change event still waits for the outer one.
  list.EndUpdate();
  EXPECT_EQ(changed, 1);
  list.EndUpdate();
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 2);
  // Replacing the whole content counts as one change, although several items are removed and
  // added.
  list.SetCommaText(u"x,y");
  EXPECT_EQ(changed, 3);
  list.EndUpdate();  // unbalanced: count -1, nothing fires
  list.Add(u"z");
  EXPECT_EQ(changed, 3);
  list.BeginUpdate();
  list.Add(u"w");
  EXPECT_EQ(changed, 4);  // back at 0: the bracket's close fired
}

class StringListFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the directory, so tests of this fixture do not share files.
    dir_ = std::filesystem::temp_directory_path() /
           ("vx_string_list_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::u16string path(const std::string& name) {
    std::string p = (dir_ / name).string();
    return std::u16string(p.begin(), p.end());
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::filesystem::path dir_;
};

TEST_F(StringListFile, LoadDetectsByteOrderMarks) {
  struct Case {
    std::string bytes;
    Items expected;
  };
  // The first two cases start with the UTF-8 and the little-endian UTF-16 mark. The last has no
  // mark, and its byte E4 followed by a line feed is not valid UTF-8, so it is read as a
  // single-byte character. The second gives its length because a plain literal would end at the
  // first zero byte.
  const Case cases[] = {
      {"\xEF\xBB\xBF\xC3\xA4\r\nb", {u"\u00E4", u"b"}},
      {std::string("\xFF\xFE\xE4\x00\n\x00", 6), {u"\u00E4"}},
      {"\xE4\nx", {u"\u00E4", u"x"}},
  };
  for (const Case& c : cases) {
    write("in.txt", c.bytes);
    TStringList list;
    list.LoadFromFile(path("in.txt"));
    EXPECT_EQ(items(list), c.expected);
  }
}

TEST_F(StringListFile, SaveAndLoadRoundTripAndMissingFileRaises) {
  TStringList list;
  list.SetCommaText(u"\u00FC,\u20AC");
  list.SaveToFile(path("out \u00FC.txt"));
  TStringList back;
  back.Add(u"keep");
  // A failed open must leave the list as it was, so the item added before is still there.
  EXPECT_THROW(back.LoadFromFile(path("missing.txt")), EFOpenError);
  EXPECT_EQ(back.Count(), 1);
  back.LoadFromFile(path("out \u00FC.txt"));
  EXPECT_TRUE(back.Equals(list));
}

TEST(StringList, LoadFromStreamReadsFromCurrentPosition) {
  TMemoryStream stream;
  // The count of 9 leaves out the terminating zero; "skip" and its line feed take 5 bytes, so
  // position 5 is the start of "line".
  stream.WriteBuffer("skip\nline", 9);
  stream.SetPosition(5);
  TStringList list;
  list.LoadFromStream(stream);
  EXPECT_EQ(items(list), (Items{u"line"}));
}

TEST(HashedStringList, LookupsFollowChanges) {
  THashedStringList list;
  list.SetCommaText(u"a=1,B=2,a=3,c");
  EXPECT_EQ(list.IndexOf(u"C"), 3);
  // Two entries are named "a", at 0 and 2, and the lower index wins.
  EXPECT_EQ(list.IndexOfName(u"A"), 0);
  EXPECT_EQ(list.IndexOfName(u"c"), -1);
  list.Delete(0);
  // After the deletion "a=3" stands at 1; hashes kept from before would still answer 0.
  EXPECT_EQ(list.IndexOfName(u"a"), 1);
  EXPECT_EQ(list.Values(u"b"), u"2");
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOfName(u"b"), -1);
  EXPECT_EQ(list.IndexOfName(u"B"), 0);
  // With "c" as the separator, only the entry "c" contains one, and nothing stands before it, so
  // its name is empty.
  list.SetNameValueSeparator(u'c');
  EXPECT_EQ(list.IndexOfName(u""), 2);
  list.BeginUpdate();
  list.Insert(0, u"x");
  EXPECT_EQ(list.IndexOf(u"x"), 0);  // valid inside an update bracket too
  list.EndUpdate();
}

}  // namespace
