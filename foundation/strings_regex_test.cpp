/*
 * Checks how the regular-expression methods of TvxStrings find, cut and return matches. The
 * extraction methods append to a list the caller owns, so several tests add an entry first and
 * look at what becomes of it. A match of nothing but blanks or control characters counts as not
 * found, a rule shared by the check, the extraction and the search through a list of expressions.
 * Error tests compare the message of the exception, and the last test bounds the time a heavily
 * backtracking pattern may take.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "foundation/vx_strings.h"
#include "platform/classes/classes_errors.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/list_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

using vx::test::entries;

using Texts = std::vector<std::u16string>;

void add_all(TStringList& list, const Texts& texts) {
  for (const auto& t : texts) list.Add(t);
}

// The message of the exception that `call` raises; empty when none.
template <class Call>
std::u16string raised(Call&& call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"";
}

TEST(CheckRegularExpressionOnStr, OnlyMatchesThatAreNotBlankCount) {
  struct Case {
    std::u16string pattern, content;
    bool expected;
  };
  // The match as a whole decides: `[ ]+` finds the two blanks of "a  b" and gives false, while `[
  // ]*b` takes the same blanks plus a letter and gives true.
  const Case cases[] = {
      {u"[ ]+", u"a  b", false},      // blank-only matches never count
      {u"\\s*", u"\t\r\n ", false},   // neither do control characters
      {u"x?", u"abc", false},         // nor empty matches
      {u"[ ]*b", u"a  b", true},      // blanks around a found match are fine
      {u"a.b", u"a\nb", true},        // "." matches line breaks
      {u"^b", u"a\nb", false},        // "^" only at the start of the whole text
      {u"A", u"a", false},            // case-sensitive
      {u"(?i)A", u"a", true},         // unless the pattern switches it
      {u"[0-9]+", u"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxStrings::CheckRegularExpressionOnStr(c.pattern, c.content), c.expected) << u8(c.pattern);
}

TEST(CheckRegularExpressionOnStr, PatternThatDoesNotCompileRaisesTheEnginesError) {
  EXPECT_NE(raised([] { TvxStrings::CheckRegularExpressionOnStr(u"(ab", u"ab"); }), u"");
  EXPECT_EQ(raised([] { TvxStrings::CheckRegularExpressionOnStr(u"", u"ab"); }), u"empty expression");
}

TEST(GetAllRegExResults, AppendsFoundMatchesUntrimmedAndKeepsWhatWasThere) {
  TStringList results;
  add_all(results, {u"old"});
  TStringList& same = TvxStrings::GetAllRegExResults(u"a 12 b  7 c", u"[ ]*[0-9]+[ ]*", results);
  EXPECT_EQ(&same, &results);
  EXPECT_EQ(entries(results), (Texts{u"old", u" 12 ", u"  7 "}));

  TStringList blanks;
  TvxStrings::GetAllRegExResults(u"a  b   c", u"[ ]+", blanks);
  EXPECT_EQ(blanks.Count(), 0);
}

// On "ab1" the pattern takes "a" and "b", then matches empty in front of "1". The search has to
// step over that character itself, or it would find the same empty match forever; the empty
// matches are not added.
TEST(GetAllRegExResults, EmptyMatchesMoveOnByOneCharacter) {
  TStringList results;
  TvxStrings::GetAllRegExResults(u"ab1", u"[a-z]?", results);
  EXPECT_EQ(entries(results), (Texts{u"a", u"b"}));
}

// Pattern, content and results are all byte strings here. The first match runs over \x80 up to the
// next blank and must come back as the same three bytes, so a conversion on the way may lose
// nothing.
TEST(GetAllRegExResults, ByteStringsMatchOverTheCodePageAndComeBackAsBytes) {
  TAnsiStringList results;
  results.Add("old");
  // "\xC4" is A-umlaut and "\x80" the euro sign in the code page.
  TvxStrings::GetAllRegExResults(std::string("x \xC4\x80\xC4 y \xC4 "), std::string("\xC4[^ ]*"), results);
  EXPECT_EQ(entries(results), (std::vector<std::string>{"old", "\xC4\x80\xC4", "\xC4"}));

  TAnsiStringList blanks;
  TvxStrings::GetAllRegExResults(std::string("a \t b"), std::string("[ \t]+"), blanks);
  EXPECT_EQ(blanks.Count(), 0);
}

// The index reported belongs to the whole list and is not counted from the start: with start 1, a
// match of the second entry gives 1. Without a match the text is empty and the index -1.
TEST(GetFirstRegExResultAndIndexFromList, FirstExpressionWithAFoundMatchFromStartIndex) {
  struct Case {
    Texts phases;
    int32_t start;
    std::u16string expected;
    int32_t index;
  };
  const std::u16string content = u"Invoice 4711 of 2024-05-12";
  const Case cases[] = {
      {{u"[A-Z]{3}[0-9]", u"[0-9]{4}", u"[0-9]{4}-"}, 0, u"4711", 1},
      {{u"[0-9]{4}", u"[0-9]{4}-"}, 1, u"2024-", 1},
      {{u"   ", u"", u"[0-9]{2}$"}, 0, u"12", 2},   // blank entries are skipped
      {{u"[ ]+", u"of"}, 0, u"of", 1},             // blank-only matches do not count
      {{u"[0-9]+"}, -5, u"4711", 0},               // a negative start counts as 0
      {{u"[0-9]+"}, 1, u"", -1},                   // start beyond the last entry
      {{}, 0, u"", -1},
      {{u"xyz"}, 0, u"", -1},
  };
  for (const Case& c : cases) {
    TStringList phases;
  add_all(phases, c.phases);
    // No case expects 99, so a call that leaves the index unwritten is noticed.
    int32_t found = 99;
    EXPECT_EQ(TvxStrings::GetFirstRegExResultAndIndexFromList(content, phases, c.start, found), c.expected)
        << "start " << c.start << " first " << (c.phases.empty() ? "" : u8(c.phases[0]));
    EXPECT_EQ(found, c.index) << "start " << c.start;
  }
  TStringList phases;
  add_all(phases, {u"zzz", u"o[a-z]"});
  int32_t found = 99;
  EXPECT_EQ(TvxStrings::GetFirstRegExResultAndIndexFromList(content, phases, found), u"oi");
  EXPECT_EQ(found, 1);
}

TEST(GetFromRegularExpressionEx, CutsEachMatchToTheGroupItsElementStandsFor) {
  TStringList results;
  // Element 2 is the digit group, so "AB" in front and "X" behind are cut from "AB123X" and
  // "AB456X".
  TvxStrings::GetFromRegularExpressionEx(u"(AB)([0-9]{3})(X)", u"xx AB123X yy AB456X", 2, 7, 3, results);
  EXPECT_EQ(entries(results), (Texts{u"123", u"456"}));

  TStringList wide;
  TvxStrings::GetFromRegularExpressionEx(u"(No)(:)([0-9]+)(-)([A-Z]+)", u"No:12-AB", 3, 0, 0, wide);
  EXPECT_EQ(entries(wide), (Texts{u"12"}));

  TStringList bytes;
  // The content literal is split because a hex escape takes all hex digits that follow: "\xC442"
  // would be a single escape. Byte input still fills a UTF-16 list.
  TvxStrings::GetFromRegularExpressionEx(std::string("(\xC4)([0-9]{2})(\xD6)"), std::string("\xC4" "42\xD6"), 2, 0,
                                         0, bytes);
  EXPECT_EQ(entries(bytes), (Texts{u"42"}));
}

TEST(GetFromRegularExpressionEx, EntriesAlreadyInTheListAreCutToo) {
  TStringList results;
  add_all(results, {u"AB999X"});
  // Cutting covers the whole list and not just the new matches, so "AB999X" turns into "999"
  // although the content does not hold it.
  TvxStrings::GetFromRegularExpressionEx(u"(AB)([0-9]{3})(X)", u"AB123X", 2, 0, 0, results);
  EXPECT_EQ(entries(results), (Texts{u"999", u"123"}));
}

TEST(GetFromRegularExpressionEx, ElementBeyondTheGroupsRaisesBeforeAnythingIsAdded) {
  TStringList results;
  // The pattern has three groups, so there is no element 4; the list checked afterwards must still
  // be empty, without an uncut "AB123X".
  EXPECT_EQ(raised([&] {
              TvxStrings::GetFromRegularExpressionEx(u"(AB)([0-9]{3})(X)", u"AB123X", 4, 0, 0, results);
            }),
            u"elementNo not found...");
  EXPECT_EQ(results.Count(), 0);
  EXPECT_EQ(raised([&] {
              TvxStrings::GetFromRegularExpressionEx(std::string("AB"), std::string("AB"), 1, 0, 0, results);
            }),
            u"elementNo not found...");
}

TEST(GetFromRegularExpressionEx, FirstOrLastGroupRunsAnEmptyExpression) {
  // The neighbouring part on the open side is empty, and the engine refuses
  // an empty expression; with no match there is nothing to cut and no error.
  TStringList results;
  // Element 1 has no group to its left, so the left part is the empty expression; in the next call
  // element 2 has it on the right.
  EXPECT_EQ(raised([&] {
              TvxStrings::GetFromRegularExpressionEx(u"(AB)([0-9]{3})", u"AB123", 1, 0, 0, results);
            }),
            u"empty expression");
  TStringList last;
  EXPECT_EQ(raised([&] {
              TvxStrings::GetFromRegularExpressionEx(u"(AB)([0-9]{3})", u"AB123", 2, 0, 0, last);
            }),
            u"empty expression");
  TStringList none;
  EXPECT_EQ(raised([&] {
              TvxStrings::GetFromRegularExpressionEx(u"(AB)([0-9]{3})", u"nothing", 1, 0, 0, none);
            }),
            u"");
}

TEST(GetFromRegularExpressionEx, EntryTheNeighbourGroupsDoNotMatchRaisesTheListIndexError) {
  TStringList results;
  // "zzz" holds neither "AB" nor "X", so the neighbour parts find nothing in it and there is no
  // entry 0 to cut with.
  add_all(results, {u"zzz"});
  std::u16string message;
  try {
    TvxStrings::GetFromRegularExpressionEx(u"(AB)([0-9]{3})(X)", u"AB123X", 2, 0, 0, results);
  } catch (const EStringListError& e) {
    message = e.Message();
  }
  EXPECT_EQ(message, u"List index out of bounds (0)");
}

TEST(GetAllIDs, PrefixSuffixIgnoredCharactersAndLengthRange) {
  struct Case {
    std::u16string content, begin, end, ignore;
    int32_t min, max;
    Texts expected;
  };
  // Ignored characters go before the length is measured: "ID12-345" becomes "ID12345" with 7
  // characters and fits 7 to 7, while "ID1-2" becomes "ID12" with 4 and is dropped. "ID123456789"
  // is rejected, not shortened to 5.
  const Case cases[] = {
      {u"see ID12-345 now", u"ID", u"", u"-", 7, 7, {u"ID12345"}},  // the prefix counts towards the length
      {u"ID12-345 ID1-2", u"ID", u"", u"-", 7, 7, {u"ID12345"}},
      {u"ID1-2 ID123", u"ID", u"", u"-", 3, 5, {u"ID12", u"ID123"}},
      {u"A1/2.3B A44B", u"A", u"B", u"/,.", 4, 6, {u"A123B", u"A44B"}},
      {u"K 12 K34", u"K[ ]?", u"", u"", 3, 4, {u"K 12", u"K34"}},      // prefix is expression text
      {u"ID123456789", u"ID", u"", u"", 1, 5, {}},
  };
  for (const Case& c : cases) {
    TStringList ids;
    TvxStrings::GetAllIDs(c.content, c.begin, c.end, c.ignore, c.min, c.max, ids);
    EXPECT_EQ(entries(ids), c.expected) << u8(c.content);
  }
}

TEST(GetAllNumbers, DigitsWithAllowedSeparatorsWithoutATrailingOne) {
  struct Case {
    std::u16string content;
    bool point, comma;
    Texts expected;
  };
  // A separator that is not allowed ends the number, so "12.5" gives "12" and "5" unless points
  // are on. An allowed one at the end is left off, as in "1.234,50.".
  const Case cases[] = {
      {u"1.234,50.", true, true, {u"1.234,50"}},
      {u"12.5", false, false, {u"12", u"5"}},
      {u"12.5", true, false, {u"12.5"}},
      {u"Sum: 3, 4,5 and 6.", false, true, {u"3", u"4,5", u"6"}},
      {u"no numbers", true, true, {}},
  };
  for (const Case& c : cases) {
    TStringList numbers;
  add_all(numbers, {u"kept"});
    TvxStrings::GetAllNumbers(c.content, c.point, c.comma, numbers);
    Texts expected = c.expected;
    expected.insert(expected.begin(), u"kept");
    EXPECT_EQ(entries(numbers), expected) << u8(c.content);
  }
}

TEST(GetEachFragment, IgnoredEntriesBecomeBlanksAndBlankRunsCollapse) {
  struct Case {
    std::u16string content;
    bool lower;
    std::u16string ignore;
    Texts expected;
  };
  // The second ignore list is comma text with a quoted comma, so its entries are "," and "!"; the
  // blank left by "!" ends the text and gives an empty last entry. In the "ab" case both letters
  // form one entry and become one blank, with an empty fragment on either side.
  const Case cases[] = {
      {u" a  b", false, u"", {u"", u"a", u"b"}},
      {u"Hello, World!", true, u"\",\",!", {u"hello", u"world", u""}},
      {u"A1b2C", false, u"1,2", {u"A", u"b", u"C"}},
      // Characters at or below the blank separate comma-text entries, so
      // line breaks cannot be listed this way.
      {u"x\r\ny", false, u"\r,\n", {u"x\r\ny"}},
      {u"ab", false, u"ab", {u"", u""}},
      {u"", false, u"", {}},
  };
  for (const Case& c : cases) {
    TStringList words;
    TvxStrings::GetEachFragment(c.content, c.lower, c.ignore, words);
    EXPECT_EQ(entries(words), c.expected) << u8(c.content);
  }
}

// A pattern with catastrophic backtracking must end as "no match" within the
// engine's limits in every extraction method instead of holding the thread.
TEST(RegexExtraction, HostilePatternGivesNoMatchAndReturns) {
  // The "!" keeps "$" from matching after the letters, and 32 letters can be split between the two
  // "+" in 2^31 ways, which plain backtracking would try in turn.
  const std::u16string hostile = u"(a+)+$";
  const std::u16string content = std::u16string(32, u'a') + u"!";
  auto started = std::chrono::steady_clock::now();

  EXPECT_FALSE(TvxStrings::CheckRegularExpressionOnStr(hostile, content));
  TStringList results;
  TvxStrings::GetAllRegExResults(content, hostile, results);
  EXPECT_EQ(results.Count(), 0);
  TAnsiStringList bytes;
  TvxStrings::GetAllRegExResults(vx::utf16_to_ansi(content), vx::utf16_to_ansi(hostile), bytes);
  EXPECT_EQ(bytes.Count(), 0);
  TStringList phases;
  add_all(phases, {hostile});
  int32_t found = 0;
  EXPECT_EQ(TvxStrings::GetFirstRegExResultAndIndexFromList(content, phases, found), u"");
  EXPECT_EQ(found, -1);
  TStringList cut;
  TvxStrings::GetFromRegularExpressionEx(hostile, content, 1, 0, 0, cut);
  EXPECT_EQ(cut.Count(), 0);
  TStringList ids;
  TvxStrings::GetAllIDs(content, u"(a+)+", u"$", u"a", 0, 100, ids);
  EXPECT_EQ(ids.Count(), 0);

  // One limit covers all calls above; it is checked after they return and cannot break off a call
  // that hangs.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

}  // namespace
