/*
 * Runs the TvxStringLists functions on small literal lists and compares the resulting list, index
 * or text with a written-out expectation. Most list-changing tests go the same way: refill sets
 * the entries, one call changes them, and joined turns the result into a single string to compare.
 * Tables of cases cover the flag combinations, and their failure messages print the inputs because
 * the cases share one assertion. Lists with a repeated name appear where access by position and
 * access through the name must give different results.
 */
#include "foundation/vx_string_lists.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// Clearing first lets one list serve several scenarios within a test without leftovers from the
// one before.
void refill(TStringList& list, std::initializer_list<std::u16string> entries) {
  list.Clear();
  for (const auto& e : entries) list.Add(e);
}

// The entries joined by "|", for whole-list comparisons.
std::string joined(const TStringList& list) {
  // An empty list and a list holding one empty entry both come out as "", so an expected "" cannot
  // tell them apart.
  std::string out;
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (i > 0) out += '|';
    out += u8(list[i]);
  }
  return out;
}

TEST(GetObjectByNameFromStringList, FindsTheWholeEntryUnderTheListComparison) {
  // Both objects live on the stack, so the test depends on a list that does not free the objects
  // added to it.
  TObject first, second;
  TStringList list;
  list.AddObject(u"Alpha", &first);
  list.AddObject(u"beta=1", &second);
  EXPECT_EQ(TvxStringLists::GetObjectByNameFromStringList(u"ALPHA", list), &first);
  EXPECT_EQ(TvxStringLists::GetObjectByNameFromStringList(u"beta=1", list), &second);
  EXPECT_EQ(TvxStringLists::GetObjectByNameFromStringList(u"beta", list), nullptr);  // not a name lookup
  // The same key that matched above now fails, which shows that the case rule comes from the list
  // and not from the function.
  list.SetCaseSensitive(true);
  EXPECT_EQ(TvxStringLists::GetObjectByNameFromStringList(u"ALPHA", list), nullptr);
}

TEST(FindValueInStringList, FirstOrLastEntryWithTheValue) {
  TStringList list;
  // The value "1" occurs at 0 and 2 to separate the two directions, and " X " needs both trimming
  // and ignored case before "x" finds it at 3.
  refill(list, {u"a=1", u"b=2", u"c=1", u"d= X ", u"plain"});
  struct Case {
    std::u16string search;
    bool trim, ignore_case, inverse;
    int32_t expected;
  };
  const Case cases[] = {
      {u"1", false, false, false, 0}, {u"1", false, false, true, 2}, {u"3", false, false, false, -1},
      {u"x", false, false, false, -1}, {u"x", true, false, false, -1}, {u"x", true, true, false, 3},
      {u" X ", false, false, false, 3}, {u"", false, false, false, 4},  // an entry without "=" has no value
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxStringLists::FindValueInStringList(c.search, list, c.trim, c.ignore_case, c.inverse), c.expected)
        << u8(c.search) << " trim " << c.trim << " ignore case " << c.ignore_case << " inverse " << c.inverse;
  }
}

TEST(ReplaceInStringList, ReplacesInTheSelectedPart) {
  struct Case {
    std::initializer_list<std::u16string> entries;
    std::u16string search, replace;
    bool ignore_case, whole_word;
    std::u16string element;
    std::string expected;
  };
  // Neighbouring rows differ in few settings, so each shows what a flag does: whole-word "O"
  // renames "O" but not "OO", and without the flag "OO" becomes "XX".
  const Case cases[] = {
      {{u"O=5", u"OO=5"}, u"O", u"X", false, true, u"NAMES", "X=5|OO=5"},
      {{u"O=5", u"OO=5"}, u"O", u"X", false, false, u"NAMES", "X=5|XX=5"},
      {{u"o=5", u"O=O"}, u"O", u"X", true, true, u"NAMES", "X=5|X=O"},
      {{u"a=1", u"a=2"}, u"2", u"9", false, false, u"VALUE", "a=1|a=9"},
      {{u"a=12", u"b=2"}, u"2", u"9", false, true, u"VALUE", "a=12|b=9"},
      {{u"Abc=aBc", u"x"}, u"b", u"_", true, false, u"NAMES_AND_VALUES", "A_c=a_c|x"},
      {{u"Abc=aBc", u"x"}, u"b", u"_", false, false, u"", "A_c=aBc|x"},
      {{u"abc", u"ABC", u"abcd"}, u"abc", u"z", true, true, u"", "z|z|abcd"},
      {{u"aaa"}, u"aa", u"b", false, false, u"", "ba"},  // one pass, left to right
      // Entries without "=" are left alone when their part does not change.
      {{u"plain", u"k=v", u"empty="}, u"k", u"K", false, false, u"NAMES", "plain|K=v|empty="},
      {{u"plain", u"k=v", u"empty="}, u"v", u"w", false, false, u"VALUE", "plain|k=w|empty="},
  };
  for (const Case& c : cases) {
    // A new list for each case keeps one replacement from feeding the next.
    TStringList list;
    refill(list, c.entries);
    TStringList& result = TvxStringLists::ReplaceInStringList(list, c.search, c.replace, c.ignore_case,
                                                              c.whole_word, c.element);
    // The returned reference must be the caller's own list, not a copy, so that calls can be
    // chained on it.
    EXPECT_EQ(&result, &list);
    EXPECT_EQ(joined(list), c.expected) << u8(c.search) << " -> " << u8(c.replace) << " in " << u8(c.element)
                                        << " whole " << c.whole_word << " ignore case " << c.ignore_case;
  }
}

TEST(ReplaceInWideStringList, ReadsAndWritesValuesThroughTheName) {
  TStringList list;
  refill(list, {u"a=1", u"a=2"});
  // Nothing matches although "a=2" is present, since both entries read "1", the value of the first
  // "a".
  TvxStringLists::ReplaceInWideStringList(list, u"2", u"9", false, false, u"VALUE");
  EXPECT_EQ(joined(list), "a=1|a=2");
  // The first step writes "a=7"; the second entry then reads "7" through the name, no longer
  // matches, and keeps its own "2".
  TvxStringLists::ReplaceInWideStringList(list, u"1", u"7", false, true, u"VALUE");
  EXPECT_EQ(joined(list), "a=7|a=2");
  // A renamed entry takes the value read through its old name, which the
  // list looks up ignoring case.
  refill(list, {u"A=1", u"a=2"});
  // The search respects case, so "A" keeps its name and only the second entry is renamed. Its
  // value lookup ignores case and picks up the "1" of "A=1".
  TvxStringLists::ReplaceInWideStringList(list, u"a", u"b", false, false, u"NAMES");
  EXPECT_EQ(joined(list), "A=1|b=1");
}

TEST(ReplaceInStringList, EmptiedValuesDeleteTheirEntryAndTheWalkGoesOn) {
  TStringList list;
  // Two neighbouring entries become empty in a row. A walk that advanced after deleting "a=x"
  // would skip "b=xx" and leave it in the list.
  refill(list, {u"a=x", u"b=xx", u"c=x1", u"d=y"});
  TvxStringLists::ReplaceInStringList(list, u"x", u"", false, false, u"VALUE");
  EXPECT_EQ(joined(list), "c=1|d=y");

  // Through the name the deleted entry is the first of that name.
  refill(list, {u"a=x", u"a=y", u"b=x", u"c=x"});
  // After "a=x" is deleted, the name "a" leads to "a=y", which has no "x" and stays; "b=x" and
  // "c=x" then vanish one after the other at index 1.
  TvxStringLists::ReplaceInWideStringList(list, u"x", u"", false, false, u"VALUE");
  EXPECT_EQ(joined(list), "a=y");
}

// Shared by the deleting and the keeping tests: search is one text for the former and a comma text
// for the latter, and expected is the list as joined prints it.
struct DeleteCase {
  std::u16string search;
  bool ignore_case, whole_word;
  std::u16string element;
  std::string expected;
};

TEST(DeleteWhenEqualsInStringList, DeletesEntriesWhosePartMatches) {
  // "noval" has no "=", so its name and value are both empty. That is why the empty whole-word
  // value search removes it along with "a=", and why "a" spares it under NAMES but deletes it when
  // the whole entry is searched.
  const DeleteCase cases[] = {
      {u"", false, true, u"VALUE", "b=2|c=x"},  // only the empty values
      {u"", false, false, u"VALUE", "a=|b=2|noval|c=x"},  // an empty text is contained nowhere
      {u"X", false, false, u"VALUE", "a=|b=2|noval|c=x"},
      {u"X", true, false, u"VALUE", "a=|b=2|noval"},
      {u"a", true, false, u"NAMES", "b=2|noval|c=x"},
      {u"a", false, false, u"NAMES_AND_VALUES", "b=2|c=x"},
      {u"b=", false, true, u"NAMES_AND_VALUES", "a=|b=2|noval|c=x"},
      {u"b=2", false, true, u"NAMES_AND_VALUES", "a=|noval|c=x"},
  };
  for (const DeleteCase& c : cases) {
    TStringList list;
    refill(list, {u"a=", u"b=2", u"noval", u"c=x"});
    TStringList& result =
        TvxStringLists::DeleteWhenEqualsInStringList(list, c.search, c.ignore_case, c.whole_word, c.element);
    EXPECT_EQ(&result, &list);
    EXPECT_EQ(joined(list), c.expected) << u8(c.search) << " " << u8(c.element) << " whole " << c.whole_word;
  }
}

TEST(DeleteWhenEqualsInStringList, EachHitDeletesTheFirstEqualEntry) {
  // The hit "A" (index 2) deletes the equal entry "a" at index 0 first.
  TStringList list;
  refill(list, {u"a", u"b", u"A"});
  // Matching is exact and selects index 2 alone, while the deletion goes by the list's case-blind
  // comparison. Deleting by index instead would leave "a|b" and change this result.
  TvxStringLists::DeleteWhenEqualsInStringList(list, u"A", false, true, u"");
  EXPECT_EQ(joined(list), "b|A");
}

TEST(DeleteWhenEqualsInWideStringList, ReadsValuesThroughTheName) {
  TStringList list;
  refill(list, {u"a=1", u"a=2", u"b=2"});
  // Through the name only "b=2" reads as "2"; the call by position further down removes "a=2" as
  // well.
  TvxStringLists::DeleteWhenEqualsInWideStringList(list, u"2", false, true, u"VALUE");
  EXPECT_EQ(joined(list), "a=1|a=2");  // the second a reads as 1
  refill(list, {u"a=1", u"a=2", u"b=2"});
  TvxStringLists::DeleteWhenEqualsInStringList(list, u"2", false, true, u"VALUE");
  EXPECT_EQ(joined(list), "a=1");
}

TEST(DeleteWhenNotEqualsInStringList, KeepsEntriesMatchingOneOfTheCommaTexts) {
  // With "1,x" an entry stays if either text occurs in its value: "a=1", "c=x1" and "d=10" do,
  // while "X" fails on case. In the second row the quoted "x 1" is a single search that equals no
  // value, leaving "a=1".
  const DeleteCase cases[] = {
      {u"1,x", false, false, u"VALUE", "a=1|c=x1|d=10"},
      {u"1 \"x 1\"", false, true, u"VALUE", "a=1"},
      {u"X", true, false, u"VALUE", "c=x1|e=X"},
      {u"", false, false, u"VALUE", ""},  // no search texts: every entry goes
      {u"b,d", false, true, u"NAMES", "b=2|d=10"},
      {u"=2", false, false, u"NAMES_AND_VALUES", "b=2"},
  };
  for (const DeleteCase& c : cases) {
    TStringList list;
    refill(list, {u"a=1", u"b=2", u"c=x1", u"d=10", u"e=X"});
    TvxStringLists::DeleteWhenNotEqualsInStringList(list, c.search, c.ignore_case, c.whole_word, c.element);
    EXPECT_EQ(joined(list), c.expected) << u8(c.search) << " " << u8(c.element) << " whole " << c.whole_word;
  }
}

TEST(DeleteWhenNotEqualsInStringList, EntriesEqualToAKeptTextIgnoringCaseStay) {
  TStringList list;
  refill(list, {u"Key=v", u"key=V", u"other=w"});
  list.SetCaseSensitive(true);  // the kept texts are compared as a plain list does
  // The exact search "v" matches the first entry only. "key=V" survives through its likeness to
  // the kept text, and "other=w" has neither reason to stay.
  TvxStringLists::DeleteWhenNotEqualsInStringList(list, u"v", false, true, u"VALUE");
  EXPECT_EQ(joined(list), "Key=v|key=V");
}

TEST(AddValues, JoinsTheRangeInsideTheList) {
  struct Case {
    int32_t begin, end;
    bool crlf;
    std::u16string expected;
  };
  // Covers ranges that overlap the list, lie wholly before or after it, or run backwards;
  // INT32_MAX as the end must be cut to the last index before the loop counts up to it.
  const Case cases[] = {
      {0, 1, true, u"a\r\nb"}, {0, 1, false, u"ab"},   {-5, 99, true, u"a\r\nb\r\nc"},
      {2, 1, true, u""},       {3, 9, true, u""},      {2, 2, true, u"c"},
      {-3, -1, false, u""},    {1, INT32_MAX, false, u"bc"},
  };
  TStringList list;
  refill(list, {u"a", u"b", u"c"});
  // The static type of this reference selects the TStrings overload, so the same table checks that
  // both overloads agree.
  const TStrings& base = list;
  for (const Case& c : cases) {
    EXPECT_EQ(TvxStringLists::AddValues(list, c.begin, c.end, c.crlf), c.expected)
        << c.begin << ".." << c.end << " crlf " << c.crlf;
    EXPECT_EQ(TvxStringLists::AddValues(base, c.begin, c.end, c.crlf), c.expected)
        << "TStrings " << c.begin << ".." << c.end << " crlf " << c.crlf;
  }
}

TEST(AddValues, OnlyTheAddedSeparatorIsRemoved) {
  TStringList list;
  refill(list, {u"a\r\n", u"b\r\n"});
  // Each entry brings its own line end and one more is added between them. The text still ends in
  // CR LF because that pair belongs to the last entry; stripping all trailing line ends would lose
  // it.
  EXPECT_EQ(TvxStringLists::AddValues(list, 0, 1, true), u"a\r\n\r\nb\r\n");
  EXPECT_EQ(TvxStringLists::GetCompleteContentWithoutCRLFAtEnd(list), u"a\r\nb\r\n");
}

TEST(GetCompleteContentWithoutCRLFAtEnd, JoinsWithoutSeparator) {
  TStringList list;
  // The empty list yields the range 0..-1, which must give an empty text.
  EXPECT_EQ(TvxStringLists::GetCompleteContentWithoutCRLFAtEnd(list), u"");
  refill(list, {u"x", u"", u"y z"});
  EXPECT_EQ(TvxStringLists::GetCompleteContentWithoutCRLFAtEnd(list), u"xy z");
}

TEST(RemoveEmptyLines, DropsEntriesThatTrimToNothing) {
  TStringList list;
  // Besides blanks and line ends, the control character \x01 counts as trimmable, so its entry
  // goes too. " b " proves that the surviving entries are not themselves trimmed.
  refill(list, {u"", u"  ", u"a", u"\t\r\n", u" b ", u"\x01"});
  TvxStringLists::RemoveEmptyLines(list);
  EXPECT_EQ(joined(list), "a| b ");
}

}  // namespace
