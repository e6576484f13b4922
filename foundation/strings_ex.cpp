// TvxStringsEx: the facade's own operations, then the forwards, each a
// single call of the TvxStrings method that does the work.
#include <vector>

#include "foundation/case_copy.h"
#include "platform/text/trim.h"
#include "foundation/vx_strings_ex.h"
#include "platform/text/text_convert.h"

namespace {

// Whether one list entry passes against the content in the mode of the
// three list matchers that take a TSEARCH_WITH.
bool entry_passes(const std::u16string& content, const std::u16string& entry, bool ignore_case,
                  TSEARCH_WITH compare_type) {
  // The mode decides which arguments count: ignore_case is used by the contains mode only. A value
  // other than the two named ones ends in the regular expression branch, where one entry may hold
  // several patterns, one to a line, and a single matching line is enough.
  switch (compare_type) {
    case TSEARCH_WITH_CONTAINS:
      return TvxStringsEx::Contains(content, entry, ignore_case);
    case TSEARCH_WITH_EQUALS_EX: {
      int32_t percent = 0;
      // The four true values turn on trimming, ignoring case, the star and the underline, in the
      // order that EqualsExUseAccuracyW names them. The percentage has to have a variable to go
      // to, but only the yes or no is used.
      return TvxStrings::EqualsExW(content, entry, true, true, true, true, percent);
    }
    default:
      // The arguments change places here: the entry is the pattern text and the content is what
      // gets searched.
      return TvxStringsEx::CheckRegularExpressionsOnStr(entry, content);
  }
}

// The lines of a text that are not blank, split as a string list's Text.
std::vector<std::u16string> pattern_lines(const std::u16string& text) {
  // Trimming only decides whether a line is dropped. The line itself is kept with its leading and
  // trailing blanks, since a blank is part of a regular expression. A text of "a", an empty line
  // and "b" gives the two patterns "a" and "b", and a text of blank lines gives none.
  TStringList lines;
  lines.SetText(text);
  std::vector<std::u16string> patterns;
  for (int32_t i = 0; i < lines.Count(); ++i)
    if (!vx::trim_view(lines[i]).empty()) patterns.push_back(lines[i]);
  return patterns;
}

// The digit of a counter place: 1-9, A-Z, a-z for 0 to 60, and the
// characters below "1" for negative values.
char16_t counter_digit(int64_t d) {
  // The limits follow from the size of each group: 8 gives "9", 9 gives "A", 34 gives "Z", 35
  // gives "a" and 60 gives "z". There is no upper check, so callers must stay at 60 or below. The
  // value -1 gives "0", the character just below "1".
  if (d <= 8) return static_cast<char16_t>(u'1' + d);
  if (d <= 34) return static_cast<char16_t>(u'A' + (d - 9));
  return static_cast<char16_t>(u'a' + (d - 35));
}

}  // namespace

// ---- List matchers -----------------------------------------------------------

bool TvxStringsEx::ContainsOneOfThem(const std::u16string& Content, const TStringList& SearchStrings, bool IgnoreCase,
                                     TSEARCH_WITH CompareType) {
  // The first passing entry ends the loop, so the order of the list affects only the work done,
  // not the result. An empty list gives false.
  for (int32_t i = 0; i < SearchStrings.Count(); ++i)
    if (entry_passes(Content, SearchStrings[i], IgnoreCase, CompareType)) return true;
  return false;
}

// Passing entries are appended in list order, and what DestinationList held before stays in it.
// The returned reference is that same list, so it is valid only as long as the caller's object.
TStringList& TvxStringsEx::GetIncludedElements(const std::u16string& Content, const TStringList& SearchStrings,
                                               TStringList& DestinationList, bool IgnoreCase,
                                               TSEARCH_WITH CompareType) {
  // SearchStrings and DestinationList must be two different objects. Count() is read again on each
  // turn, so a list used for both would grow while it is being walked.
  for (int32_t i = 0; i < SearchStrings.Count(); ++i)
    if (entry_passes(Content, SearchStrings[i], IgnoreCase, CompareType)) DestinationList.Add(SearchStrings[i]);
  return DestinationList;
}

// Returns the list entry, not the piece of Content it matched; in the regular expression mode that
// is the pattern text. An empty result can mean that no entry passed or that the passing entry was
// itself empty, so ContainsOneOfThem is the clearer question for a plain yes or no.
std::u16string TvxStringsEx::GetFirstIncludedElement(const std::u16string& Content, const TStringList& SearchStrings,
                                                     bool IgnoreCase, TSEARCH_WITH CompareType) {
  for (int32_t i = 0; i < SearchStrings.Count(); ++i)
    if (entry_passes(Content, SearchStrings[i], IgnoreCase, CompareType)) return SearchStrings[i];
  return std::u16string();
}

// Counts the entries that pass, not how often they occur in Content: one entry found three times
// adds 1, while the same entry listed twice adds 2.
int32_t TvxStringsEx::ContainsOneOfThemCount(const std::u16string& Content, const TStringList& SearchStrings,
                                             bool IgnoreCase, int32_t CompareType) {
  int32_t count = 0;
  for (int32_t i = 0; i < SearchStrings.Count(); ++i) {
    const std::u16string& entry = SearchStrings[i];
    bool passes;
    // The mode is a plain number here and not a TSEARCH_WITH: 2 means contains, 1 the comparison
    // with star and underline, and any other number a regular expression. IgnoreCase matters only
    // for 2. The branches are kept apart from entry_passes because the last one treats its entry
    // differently.
    if (CompareType == 2) {
      passes = Contains(Content, entry, IgnoreCase);
    } else if (CompareType == 1) {
      int32_t percent = 0;
      passes = TvxStrings::EqualsExW(Content, entry, true, true, true, true, percent);
    } else {
      // The whole entry is one pattern, line breaks included.
      passes = TvxStrings::CheckRegularExpressionOnStr(entry, Content);
    }
    if (passes) ++count;
  }
  return count;
}

// ---- Regular expressions -----------------------------------------------------

bool TvxStringsEx::CheckRegularExpressionsOnStr(const std::u16string& ExpressionsWithCRLF, const std::u16string& Text) {
  // The lines are alternatives, tried from top to bottom until one matches. An expression text
  // with nothing but blank lines leaves no pattern to try, so the result is false.
  for (const std::u16string& pattern : pattern_lines(ExpressionsWithCRLF))
    if (TvxStrings::CheckRegularExpressionOnStr(pattern, Text)) return true;
  return false;
}

// Expression is one pattern as a whole; unlike in GetFromRegularExpressions it is not cut into
// lines.
std::u16string TvxStringsEx::GetFirstFromRegularExpression(const std::u16string& Expression,
                                                           const std::u16string& Text) {
  TStringList matches;
  // The text goes first and the pattern second, the reverse of this method's own parameters. Both
  // are UTF-16 strings, so the compiler would not notice a swap. All matches are collected
  // although only the first is returned.
  TvxStrings::GetAllRegExResults(Text, Expression, matches);
  return matches.Count() > 0 ? matches[0] : std::u16string();
}

// Runs each pattern line over the whole text and merges the matches into one list. Without sorting
// they stay grouped by pattern line, so a match of the second line follows those of the first even
// if it stands earlier in the text.
std::u16string TvxStringsEx::GetFromRegularExpressions(const std::u16string& ExpressionsWithCRLF,
                                                       const std::u16string& Text, bool Sorted, bool DuplIgnore,
                                                       bool CommaSeparated) {
  TStringList results;
  // Sorting is switched on while the list is still empty, so each Add puts its match in the right
  // place.
  results.SetSorted(Sorted);
  for (const std::u16string& pattern : pattern_lines(ExpressionsWithCRLF)) {
    // Each pattern's matches are merged once.
    TStringList matches;
    TvxStrings::GetAllRegExResults(Text, pattern, matches);
    for (int32_t i = 0; i < matches.Count(); ++i) {
      const std::u16string& match = matches[i];
      // A pattern such as "x*" can match the empty string; such matches, and those of blanks only,
      // are left out of the result. Others are added untrimmed.
      if (vx::trim_view(match).empty()) continue;
      // The check runs against the merged list, so a match is also dropped when an earlier pattern
      // line already found it: two lines that both find "42" give it once.
      if (DuplIgnore && results.IndexOf(match) >= 0) continue;
      results.Add(match);
    }
  }
  // The same list leaves in one of two text forms: comma separated on one line, or as the list's
  // Text with one match to a line.
  return CommaSeparated ? results.CommaText() : results.Text();
}

// ---- Ids, counters, words ----------------------------------------------------

TStringList& TvxStringsEx::GetAllIDs(const std::u16string& Content, const std::u16string& BeginWith,
                                     const std::u16string& EndWith, const std::u16string& IgnoreCharsCommaList,
                                     int32_t MinLength, int32_t MaxLength, TStringList& AllIDs) {
  return TvxStrings::GetAllIDs(Content, BeginWith, EndWith, IgnoreCharsCommaList, MinLength, MaxLength, AllIDs);
}

// Works in a fixed order: cut the ends, take out the inner blanks, make capitals, apply the
// charset, clear leading zeros. Blanks must go first, so that an id typed as "00 12" has its zeros
// and digits side by side before the last step looks at the front.
std::u16string TvxStringsEx::NormalizeIds(const std::u16string& Value) {
  std::u16string id = ReplaceW(std::u16string(vx::trim_view(Value)), u" ", u"");
  // The charset lists digits and capitals only, so the text is put in upper case before it is
  // applied. The charset is the first argument and the text the second, the reverse of
  // ApplyCharsetA.
  id = TvxStrings::ApplyCharset(u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", UpperCaseCopy(id));
  // The zeros are cleared on the byte form, which is why the id is converted there and back. This
  // belongs behind the charset step, which works towards plain digits and capitals that the
  // conversion does not alter.
  return vx::ansi_to_utf16(TvxStrings::ClearLeadingZeros(vx::utf16_to_ansi(id)));
}

// Builds the text from the last place forwards: the method calls itself for the part in front and
// then appends one digit. Places count from 1, so 35 is "Z" and 36 becomes "1" followed by "1".
// With 100 the front is 100 / 35 = 2 and the last digit is 99 % 35 = 29, which is "U": "2U".
std::u16string TvxStringsEx::NumToAlphaNumCounter(int32_t num, bool UseCaseAndUpperCaseSigns) {
  // The base changes the last place only. With 61 signs the number 100 has the front 100 / 61 = 1
  // and the last digit 99 % 61 = 38, which is "d", so the result is "1d". Numbers up to the base,
  // zero and negative ones included, give a single character.
  const int64_t base = UseCaseAndUpperCaseSigns ? 61 : 35;
  std::u16string text;
  // The leading places always use the 35 digits.
  if (num > base) text = NumToAlphaNumCounter(static_cast<int32_t>(num / base), false);
  // 64 bits: num - 1 must not overflow for the lowest num.
  text += counter_digit((static_cast<int64_t>(num) - 1) % base);
  return text;
}

// Joins the first non-blank items with single blanks. For "one two three" a count of 2 gives "one
// two".
std::u16string TvxStringsEx::GetFirstWords(const std::u16string& Content, int32_t count) {
  TStringList items;
  items.SetDelimiter(u' ');
  items.SetDelimitedText(Content);
  std::u16string result;
  int32_t taken = 0;
  for (int32_t i = 0; i < items.Count(); ++i) {
    // Blank items, such as runs of blanks can leave behind, are neither copied nor counted, so
    // count refers to real words.
    if (vx::trim_view(items[i]).empty()) continue;
    result += items[i];
    result += u' ';
    // The comparison is for equality after counting, so a count of 0 or less is never reached and
    // all words are returned.
    if (++taken == count) return std::u16string(vx::trim_view(result));
  }
  // Reached when there are fewer words than asked for. This path does not trim: "one two" with a
  // count of 5 comes back with a blank at the end, whereas the return inside the loop cuts it off.
  return result;
}

// Text is a copy, so the caller's string cannot change through this call. GetStrCountA differs: it
// takes a reference that is not const.
int32_t TvxStringsEx::GetStrCountExW(std::u16string Text, const std::u16string& Find, bool IgnoreCase) {
  return TvxStrings::GetStrCountExW(Text, Find, IgnoreCase);
}

int32_t TvxStringsEx::GetWordCount(const std::u16string& Content) { return TvxStrings::GetWordCount(Content); }

TStringList& TvxStringsEx::GetAllCurrencies(const std::u16string&, TStringList& AllCurrencies) { return AllCurrencies; }

// ---- Forwards with a difference --------------------------------------------

int32_t TvxStringsEx::GetStrCountW(std::u16string Text, const std::u16string& Find) {
  // Uses the method without a case argument; GetStrCountExW is the one that lets the caller
  // choose.
  return TvxStrings::GetStrCountW(Text, Find);
}

std::u16string TvxStringsEx::RemoveCharsBeforeString(const std::u16string& Content, const std::u16string& SearchString,
                                                     int32_t FromPos, int32_t CountChars, bool IgnoreCase) {
  // Removing is replacing by an empty text. With "key: value", ":", start 1 and count 2, the two
  // characters before the colon go and "k: value" is left. A count larger than what stands before
  // the hit takes just what is there.
  return TvxStrings::ReplaceCharsBeforeString(Content, SearchString, std::u16string(), FromPos, CountChars, IgnoreCase);
}

bool TvxStringsEx::SplitStringW(const std::u16string& Source, const std::u16string& SplitAt, TStringList& List) {
  // Goes through the byte overload, not through TvxStrings::SplitStringW, so source and separator
  // are both converted to the ANSI code page first. Characters which that code page lacks cannot
  // reach the list unchanged. Both must be converted the same way, or the separator would no
  // longer be found in the source.
  return TvxStrings::SplitString(vx::utf16_to_ansi(Source), vx::utf16_to_ansi(SplitAt), List);
}

// ---- Plain forwards ----------------------------------------------------------

bool TvxStringsEx::BeginWithA(const std::string& Content, const std::string& BeginString, bool IgnoreCase,
                              bool TrimBefore) {
  return TvxStrings::BeginWithA(Content, BeginString, IgnoreCase, TrimBefore);
}

bool TvxStringsEx::BeginWithOneOfElements(const std::u16string& Content, const TStringList& BeginStrings,
                                          bool IgnoreCase, bool TrimBefore) {
  return TvxStrings::BeginWithOneOfElements(Content, BeginStrings, IgnoreCase, TrimBefore);
}

// TvxStrings has no W on this method, while here the letter marks the wide form next to
// BeginWithA. The same holds for EndsWithW and EndsWithA.
bool TvxStringsEx::BeginWithW(const std::u16string& Content, const std::u16string& BeginString, bool IgnoreCase,
                              bool TrimBefore) {
  return TvxStrings::BeginWith(Content, BeginString, IgnoreCase, TrimBefore);
}

bool TvxStringsEx::Contains(const std::u16string& Content, const std::u16string& SearchString, bool IgnoreCase) {
  return TvxStrings::Contains(Content, SearchString, IgnoreCase);
}

bool TvxStringsEx::ContainsBetween(const std::u16string& Content, const std::u16string& SearchString, int32_t FromPos,
                                   int32_t ToPos, bool IgnoreCase) {
  return TvxStrings::ContainsBetween(Content, SearchString, FromPos, ToPos, IgnoreCase);
}

// Takes a list although the parameter name is singular. The list and the single string of
// EndsWithW reach overloads of the same TvxStrings::EndsWith, told apart by the argument type
// alone.
bool TvxStringsEx::EndsWith(const std::u16string& Content, const TStringList& EndString, bool IgnoreCase) {
  return TvxStrings::EndsWith(Content, EndString, IgnoreCase);
}

bool TvxStringsEx::EndsWithA(const std::string& Content, const std::string& EndString, bool IgnoreCase) {
  return TvxStrings::EndsWithA(Content, EndString, IgnoreCase);
}

bool TvxStringsEx::EndsWithOneOfElements(const std::u16string& Content, const TStringList& EndStrings, bool IgnoreCase,
                                         bool TrimBefore) {
  return TvxStrings::EndsWithOneOfElements(Content, EndStrings, IgnoreCase, TrimBefore);
}

bool TvxStringsEx::EndsWithW(const std::u16string& Content, const std::u16string& EndString, bool IgnoreCase) {
  return TvxStrings::EndsWith(Content, EndString, IgnoreCase);
}

bool TvxStringsEx::EqualsAnsi(const std::string& String1, const std::string& String2, bool TrimBefore,
                              bool IgnoreCase) {
  return TvxStrings::EqualsAnsi(String1, String2, TrimBefore, IgnoreCase);
}

bool TvxStringsEx::EqualsW(const std::u16string& String1, const std::u16string& String2, bool TrimBefore,
                           bool IgnoreCase) {
  return TvxStrings::EqualsW(String1, String2, TrimBefore, IgnoreCase);
}

std::string TvxStringsEx::GetBetween(const std::string& Str, const std::string& F, const std::string& L) {
  return TvxStrings::GetBetween(Str, F, L);
}

// Picks the overload of GetBetweenW with two start positions, whose result is a
// TBetweenSearchResult and not a plain text. GetBetweenW below reaches the three-argument one, so
// dropping the positions here would change the type that comes back.
TBetweenSearchResult TvxStringsEx::GetBetweenExW(const std::u16string& Content, const std::u16string& StartLetter,
                                                 const std::u16string& StopLetter, int32_t PosBeginSearchStartLetter,
                                                 int32_t PosBeginSearchEndLetter) {
  return TvxStrings::GetBetweenW(Content, StartLetter, StopLetter, PosBeginSearchStartLetter, PosBeginSearchEndLetter);
}

std::u16string TvxStringsEx::GetBetweenW(const std::u16string& Str, const std::u16string& F, const std::u16string& L) {
  return TvxStrings::GetBetweenW(Str, F, L);
}

std::u16string TvxStringsEx::GetCharsBeforeString(const std::u16string& Content, const std::u16string& SearchString,
                                                  int32_t FromPos, int32_t CountChars, bool IgnoreCase) {
  return TvxStrings::GetCharsBeforeString(Content, SearchString, FromPos, CountChars, IgnoreCase);
}

int32_t TvxStringsEx::GetIncludedElementCountW(const std::u16string& Content, const TStringList& SearchElements) {
  return TvxStrings::GetIncludedElementCountW(Content, SearchElements);
}

std::u16string TvxStringsEx::GetLastElement(const std::u16string& Content, const std::u16string& Separator,
                                            bool IgnoreWhenItsLastPosition) {
  return TvxStrings::GetLastElement(Content, Separator, IgnoreWhenItsLastPosition);
}

// The text to search comes first and the searched string second. LastPos has them the other way
// round, and a swap would compile, since both have the same type.
int32_t TvxStringsEx::GetLastPosW(const std::u16string& Content, const std::u16string& SearchString, bool IgnoreCase) {
  return TvxStrings::GetLastPosW(Content, SearchString, IgnoreCase);
}

std::u16string TvxStringsEx::GetLastWords(const std::u16string& Content, int32_t Count) {
  return TvxStrings::GetLastWords(Content, Count);
}

// Needs a variable for Text, because a temporary does not bind to a reference that is not const.
// The wide counterparts take a copy and accept any expression.
int32_t TvxStringsEx::GetStrCountA(std::string& Text, const std::string& Find) {
  return TvxStrings::GetStrCount(Text, Find);
}

bool TvxStringsEx::IsEmptyA(const std::string& Content, bool UseTrim) { return TvxStrings::IsEmptyA(Content, UseTrim); }

bool TvxStringsEx::IsEmptyW(const std::u16string& Content, bool UseTrim) {
  return TvxStrings::IsEmptyW(Content, UseTrim);
}

bool TvxStringsEx::IsLenghtSmallerAsW(const std::u16string& Content, int32_t Count, bool TrimBefore) {
  return TvxStrings::IsLenghtSmallerAsW(Content, Count, TrimBefore);
}

bool TvxStringsEx::IsLengthBiggerAsW(const std::u16string& Content, int32_t Count, bool TrimBefore) {
  return TvxStrings::IsLengthBiggerAsW(Content, Count, TrimBefore);
}

bool TvxStringsEx::IsNotEmptyA(const std::string& Content, bool UseTrim) {
  return TvxStrings::IsNotEmptyA(Content, UseTrim);
}

bool TvxStringsEx::IsNotEmptyW(const std::u16string& Content, bool UseTrim) {
  return TvxStrings::IsNotEmptyW(Content, UseTrim);
}

// SubStr stands first and the text second, as in OptPos; PosA and PosW start with the content.
int32_t TvxStringsEx::LastPos(const std::string& SubStr, const std::string& S) {
  return TvxStrings::LastPos(SubStr, S);
}

// Takes several search strings in one call, as byte strings in a vector and not in one of the
// string list types.
int32_t TvxStringsEx::OptPos(const std::vector<std::string>& SubStr, const std::string& S) {
  return TvxStrings::OptPos(SubStr, S);
}

int32_t TvxStringsEx::PartPos(const std::u16string& Source, const std::u16string& CheckStr,
                              const std::u16string& Delimiter) {
  return TvxStrings::PartPos(Source, CheckStr, Delimiter);
}

int32_t TvxStringsEx::PosA(const std::string& Content, const std::string& SearchString, int32_t FromPos,
                           bool IgnoreCase) {
  return TvxStrings::PosA(Content, SearchString, FromPos, IgnoreCase);
}

int32_t TvxStringsEx::PosW(const std::u16string& Content, const std::u16string& SearchString, int32_t FromPos,
                           bool IgnoreCase) {
  return TvxStrings::PosW(Content, SearchString, FromPos, IgnoreCase);
}

// The searched text is the second argument, here and in the three methods that follow, in contrast
// to PosA and GetLastPosW.
int32_t TvxStringsEx::RightPos(const std::string& Z, const std::string& Text) { return TvxStrings::RightPos(Z, Text); }

int32_t TvxStringsEx::RightPosL(const std::string& Z, const std::string& Text) {
  return TvxStrings::RightPosL(Z, Text);
}

int32_t TvxStringsEx::RightPosW(const std::u16string& Z, const std::u16string& Text) {
  return TvxStrings::RightPosW(Z, Text);
}

int32_t TvxStringsEx::RightPosWL(const std::u16string& Z, const std::u16string& Text) {
  return TvxStrings::RightPosWL(Z, Text);
}

int32_t TvxStringsEx::StrCompW(const std::u16string& Value1, const std::u16string& Value2, bool UseTrim, bool UseUpper,
                               bool UseDESC) {
  return TvxStrings::StrCompW(Value1, Value2, UseTrim, UseUpper, UseDESC);
}

// In the byte pair the plain name has the end position and the Ex name does not. In the wide pair
// it is the reverse: SubStringExW takes ToPos and SubStringW does not. Check the parameters, not
// the name, when changing a call from one kind to the other.
std::string TvxStringsEx::SubStringA(const std::string& Content, int32_t FromPos, int32_t ToPos, bool TrimBefore,
                                     bool TrimAfter) {
  return TvxStrings::SubStringA(Content, FromPos, ToPos, TrimBefore, TrimAfter);
}

// Without an end position the third argument is already TrimBefore. An int put there by mistake
// would turn into a bool without an error, and any value but 0 would mean true.
std::string TvxStringsEx::SubStringExA(const std::string& Content, int32_t From, bool TrimBefore, bool TrimAfter) {
  return TvxStrings::SubStringA(Content, From, TrimBefore, TrimAfter);
}

// Matches SubStringA in its parameters, not SubStringExA.
std::u16string TvxStringsEx::SubStringExW(const std::u16string& Content, int32_t FromPos, int32_t ToPos,
                                          bool TrimBefore, bool TrimAfter) {
  return TvxStrings::SubStringW(Content, FromPos, ToPos, TrimBefore, TrimAfter);
}

std::u16string TvxStringsEx::SubStringW(const std::u16string& Content, int32_t From, bool TrimBefore, bool TrimAfter) {
  return TvxStrings::SubStringW(Content, From, TrimBefore, TrimAfter);
}

// A position outside the text is clamped: for "abcd" and "X", 2 gives "abXcd", -3 puts it in front
// and 9 behind.
std::u16string TvxStringsEx::Add(const std::u16string& Content, const std::u16string& AddString, int32_t Pos) {
  return TvxStrings::Add(Content, AddString, Pos);
}

// The test for the flag at the beginning ignores leading blanks, so " /path" counts as starting
// with "/" and gets no second one. For an empty text and both ends, "/" comes back once, because
// the flag put in front also serves as the one at the end.
std::u16string TvxStringsEx::AddWhenNotBeginOrEnd(const std::u16string& Content, const std::u16string& Flag,
                                                  TSEARCH_TYPE Pos_id) {
  return TvxStrings::AddWhenNotBeginOrEnd(Content, Flag, Pos_id);
}

// AppendAllwaysText is added in any case, AppendOnRule only when Rule is true, and AppendType
// chooses the side. For "b" with "a" and "c", REPLACE_FIRST gives "cab" and REPLACE_LAST gives
// "bac".
std::u16string TvxStringsEx::AppendW(const std::u16string& Content, const std::u16string& AppendAllwaysText,
                                     const std::u16string& AppendOnRule, bool Rule, TAPPEND_TYPE AppendType) {
  return TvxStrings::AppendW(Content, AppendAllwaysText, AppendOnRule, Rule, AppendType);
}

std::string TvxStringsEx::ByteArrayToString(const TbyteArray& A) { return TvxStrings::ByteArrayToString(A); }

// An empty text is returned empty, so a caller that needs the suffix in any case must handle that
// itself.
std::string TvxStringsEx::CheckStringSuffix(const std::string& Str, const std::string& Suffix) {
  return TvxStrings::CheckStringSuffix(Str, Suffix);
}

std::u16string TvxStringsEx::CheckStringSuffixW(const std::u16string& Str, const std::u16string& Suffix) {
  return TvxStrings::CheckStringSuffixW(Str, Suffix);
}

// Overwrites the caller's variable in place with zeros and leaves its length as it was, so the
// string is not empty afterwards. A Len of 0, or one beyond the end, covers the whole text; 3
// covers the first three characters. Copies made earlier keep their content.
bool TvxStringsEx::ClearStringA(std::string& MyString, int32_t Len) { return TvxStrings::ClearString(MyString, Len); }

bool TvxStringsEx::ClearStringW(std::u16string& MyString, int32_t Len) {
  return TvxStrings::ClearStringW(MyString, Len);
}

std::u16string TvxStringsEx::DeleteFlagWhenBeginOrEnd(const std::u16string& Content, const std::u16string& Flag,
                                                      TSEARCH_TYPE Pos_id) {
  return TvxStrings::DeleteFlagWhenBeginOrEnd(Content, Flag, Pos_id);
}

std::string TvxStringsEx::DeleteFlagWhenBeginOrEndA(const std::string& Content, const std::string& Flag,
                                                    TSEARCH_TYPE Pos_id) {
  return TvxStrings::DeleteFlagWhenBeginOrEndA(Content, Flag, Pos_id);
}

// Repeats until nothing is left to replace or a bound is reached: "a,,,,,,,b" with ",," to ","
// ends as "a,b". When the replacement keeps forming the search text anew, the result can still
// contain it.
std::string TvxStringsEx::FastReplaceA(const std::string& SourceStr, const std::string& FromStr,
                                       const std::string& ToStr) {
  return TvxStrings::FastReplaceA(SourceStr, FromStr, ToStr);
}

// Pads up to the length L and never cuts: "7" with 3 gets two blanks, while "1234" with 3 stays as
// it is. A negative length also leaves the text alone.
std::string TvxStringsEx::FillBlankBackA(const std::string& Str, int32_t L) {
  return TvxStrings::FillBlankBack(Str, L);
}

std::u16string TvxStringsEx::FillBlankBackW(const std::u16string& Str, int32_t L) {
  return TvxStrings::FillBlankBack(Str, L);
}

std::string TvxStringsEx::FillBlankFrontA(const std::string& Str, int32_t L) {
  return TvxStrings::FillBlankFront(Str, L);
}

std::u16string TvxStringsEx::FillBlankFrontW(const std::u16string& Str, int32_t L) {
  return TvxStrings::FillBlankFront(Str, L);
}

// From behind, "1234567" with "." in threes gives "1.234.567". A length that divides evenly puts
// an element on the edge too, so "123456" becomes ".123.456". A LetterCount or Times of 0 returns
// the content unchanged.
std::u16string TvxStringsEx::FillEachPosition(const std::u16string& Content, const std::u16string& Element,
                                              int32_t LetterCount, int32_t Times, bool FromBehind) {
  return TvxStrings::FillEachPosition(Content, Element, LetterCount, Times, FromBehind);
}

std::u16string TvxStringsEx::RemoveMoreThenOn(const std::u16string& Content, const std::u16string& Element) {
  return TvxStrings::RemoveMoreThenOn(Content, Element);
}

std::u16string TvxStringsEx::RemoveMoreThenOneBlanks(const std::u16string& Content) {
  return TvxStrings::RemoveMoreThenOneBlanks(Content);
}

// The start position protects what stands before it: "//host//a" with "/" and 3 gives "//host/a",
// while RemoveMoreThenOn would also shorten the pair at the front.
std::u16string TvxStringsEx::RemoveMoreThenOnEx(const std::u16string& Content, const std::u16string& Element,
                                                int32_t StartPos) {
  return TvxStrings::RemoveMoreThenOn(Content, Element, StartPos);
}

std::u16string TvxStringsEx::ReplaceCharsBeforeString(const std::u16string& Content, const std::u16string& SearchString,
                                                      const std::u16string& ReplaceString, int32_t FromPos,
                                                      int32_t CountChars, bool IgnoreCase) {
  return TvxStrings::ReplaceCharsBeforeString(Content, SearchString, ReplaceString, FromPos, CountChars, IgnoreCase);
}

// Does not always agree with ReplaceExW: with IgnoreCase false the byte form repeats its passes
// and turns "aaaa" with "aa" to "a" into "a", while the wide form makes one pass and gives "aa".
// With IgnoreCase true the byte form folds ASCII letters only, so an umlaut must match exactly.
std::string TvxStringsEx::ReplaceExA(const std::string& Content, const std::string& SearchText,
                                     const std::string& ReplaceText, bool IgnoreCase) {
  return TvxStrings::ReplaceA(Content, SearchText, ReplaceText, IgnoreCase);
}

std::u16string TvxStringsEx::ReplaceExW(const std::u16string& Content, const std::u16string& SearchText,
                                        const std::u16string& ReplaceText, bool IgnoreCase) {
  return TvxStrings::ReplaceW(Content, SearchText, ReplaceText, IgnoreCase);
}

// The form without a case argument matches exactly. NormalizeIds uses it to take out blanks.
std::u16string TvxStringsEx::ReplaceW(const std::u16string& Content, const std::u16string& SearchText,
                                      const std::u16string& ReplaceText) {
  return TvxStrings::ReplaceW(Content, SearchText, ReplaceText);
}

std::string TvxStringsEx::ShowPluralS(int32_t Count) { return TvxStrings::ShowPluralS(Count); }

// Returns Str for any count other than exactly 1, so 0 and negative counts get the plural ending
// as well.
std::string TvxStringsEx::ShowPluralStr(int32_t Count, const std::string& Str) {
  return TvxStrings::ShowPluralStr(Count, Str);
}

std::u16string TvxStringsEx::ShowPluralStrW(int32_t Count, const std::u16string& Str) {
  return TvxStrings::ShowPluralStrW(Count, Str);
}

std::u16string TvxStringsEx::ShowPluralSW(int32_t Count) { return TvxStrings::ShowPluralSW(Count); }

// Cuts at the first occurrence only. If there is none, Left receives the whole source, Right is
// emptied and the result is false. Source may be the same variable as one of the outputs.
bool TvxStringsEx::SplitFirstStringA(const std::string& Source, const std::string& SplitAt, std::string& Left,
                                     std::string& Right) {
  return TvxStrings::SplitFirstString(Source, SplitAt, Left, Right);
}

bool TvxStringsEx::SplitFirstStringW(const std::u16string& Source, const std::u16string& SplitAt, std::u16string& Left,
                                     std::u16string& Right) {
  return TvxStrings::SplitFirstStringW(Source, SplitAt, Left, Right);
}

// Keeps the bytes as they are, where SplitStringW fills a wide list. Parts are appended to what
// List already holds, empty ones included: "a,b," gives "a", "b" and an empty part. The result is
// false when the list refuses a part, and the parts added before that stay in it.
bool TvxStringsEx::SplitStringA(const std::string& Source, const std::string& SplitAt, TAnsiStringList& List) {
  return TvxStrings::SplitString(Source, SplitAt, List);
}

std::string TvxStringsEx::SpsA(int32_t Count) { return TvxStrings::Sps(Count); }

std::u16string TvxStringsEx::SpsW(int32_t Count) { return TvxStrings::SpsW(Count); }

TbyteArray TvxStringsEx::StringToByteArray(const std::string& S) { return TvxStrings::StringToByteArray(S); }

// Max is the width to fill up to, not a limit on the number: 123456 with 3 stays complete. Zeros
// also go in front of a minus sign, so -5 with 3 gives "0-5". Nr is 32 bits wide here, although
// the method behind it also takes 64-bit values.
std::string TvxStringsEx::FillIntNullA(int32_t Nr, int32_t Max) { return TvxStrings::FillIntNull(Nr, Max); }

std::u16string TvxStringsEx::FillIntNullW(int32_t Nr, int32_t Max) { return TvxStrings::FillIntNullW(Nr, Max); }

// At most 61 zeros are added, so an empty text with 70 comes back 61 characters long and not 70.
std::string TvxStringsEx::FillStrNullA(const std::string& Str, int32_t Max) {
  return TvxStrings::FillStrNull(Str, Max);
}

std::u16string TvxStringsEx::FillStrNullW(const std::u16string& Str, int32_t Max) {
  return TvxStrings::FillStrNullW(Str, Max);
}

std::string TvxStringsEx::CompressString(const std::string& S) { return TvxStrings::CompressString(S); }

std::string TvxStringsEx::CreateGuidStr() { return TvxStrings::CreateGuidStr(); }

TIdType TvxStringsEx::CreateId() { return TvxStrings::CreateId(); }

std::string TvxStringsEx::DecompressString(const std::string& S) { return TvxStrings::DecompressString(S); }

std::u16string TvxStringsEx::CheckDefaultPlaceHolders(const std::u16string& Text, const std::u16string& UserName,
                                                      const std::u16string& HostName) {
  return TvxStrings::CheckDefaultPlaceHolders(Text, UserName, HostName);
}

std::string TvxStringsEx::ClearLeadingZeros(const std::string& Str) { return TvxStrings::ClearLeadingZeros(Str); }

std::u16string TvxStringsEx::ClearLeadingZerosW(const std::u16string& Str) {
  return TvxStrings::ClearLeadingZerosW(Str);
}

bool TvxStringsEx::ContainsNumbers(const std::u16string& Txt) { return TvxStrings::ContainsNumbers(Txt); }

std::u16string TvxStringsEx::GetDezimalSign(const std::u16string& Content, bool ReplaceO, bool Replacel,
                                            bool WithoutMinusValues) {
  return TvxStrings::GetDezimalSign(Content, ReplaceO, Replacel, WithoutMinusValues);
}

bool TvxStringsEx::IsNumeric(const std::string& Txt, bool AllowBlanks) {
  return TvxStrings::IsNumeric(Txt, AllowBlanks);
}

// The wide form with the extra switch for number-related characters. IsNumeric above takes bytes
// and has no such switch, so the two names differ in both string type and options.
bool TvxStringsEx::IsNumericEx(const std::u16string& Txt, bool AllowBlanks, bool AllowNumRelChars) {
  return TvxStrings::IsNumeric(Txt, AllowBlanks, AllowNumRelChars);
}

// The parts come back through the two reference parameters, and the return value only reports the
// outcome. Callers must therefore pass variables, as with SplitBeforeFirstNumber.
bool TvxStringsEx::SplitAfterLastNumber(const std::u16string& Content, std::u16string& StringBefore,
                                        std::u16string& StringBehind, bool AllowTypicleTypeSeparators, int32_t TypeId) {
  return TvxStrings::SplitAfterLastNumber(Content, StringBefore, StringBehind, AllowTypicleTypeSeparators, TypeId);
}

bool TvxStringsEx::SplitBeforeFirstNumber(const std::u16string& Content, std::u16string& StringBefore,
                                          std::u16string& StringBehind) {
  return TvxStrings::SplitBeforeFirstNumber(Content, StringBefore, StringBehind);
}

// Content is input and output at once: it is taken by a reference that is not const, so a caller
// that still needs the original text has to copy it first.
bool TvxStringsEx::StandardizeMinusInNumeric(std::u16string& Content, TSEARCH_TYPE Position) {
  return TvxStrings::StandardizeMinusInNumeric(Content, Position);
}

// The text comes first and the charset second. ApplyCharsetW has the opposite order, as has
// VerifyCharset. Both arguments have the same type, so a swapped call compiles and gives a wrong
// text.
std::string TvxStringsEx::ApplyCharsetA(const std::string& Str, const std::string& Charset, bool RemoveControlChars,
                                        bool RemoveBlanks) {
  return TvxStrings::ApplyCharsetA(Str, Charset, RemoveControlChars, RemoveBlanks);
}

std::u16string TvxStringsEx::ApplyCharsetW(const std::u16string& Charset, const std::u16string& Str) {
  return TvxStrings::ApplyCharset(Charset, Str);
}

std::u16string TvxStringsEx::BlanksToUnderScore(const std::u16string& Str) {
  return TvxStrings::BlanksToUnderScore(Str);
}

std::string TvxStringsEx::Breaks2BlanksA(const std::string& Text) { return TvxStrings::Breaks2Blanks(Text); }

std::u16string TvxStringsEx::Breaks2BlanksW(const std::u16string& Text) { return TvxStrings::Breaks2BlanksW(Text); }

std::u16string TvxStringsEx::ClearIfNotValid(const std::u16string& Content,
                                             const std::u16string& AllowedStringsAsCSVString,
                                             const std::u16string& Separator, bool TrimBefore, bool IgnoreCase) {
  return TvxStrings::ClearIfNotValid(Content, AllowedStringsAsCSVString, Separator, TrimBefore, IgnoreCase);
}

// The allowed values come as a list here and as one text with a separator in ClearIfNotValid. The
// separate name spares callers the choice between overloads.
std::u16string TvxStringsEx::ClearIfNotValidFromList(const std::u16string& Content, const TStringList& AllowedStrings,
                                                     bool TrimBefore, bool IgnoreCase) {
  return TvxStrings::ClearIfNotValid(Content, AllowedStrings, TrimBefore, IgnoreCase);
}

// The result is a number and not a bool, so do not reduce it to true or false when passing it on.
int32_t TvxStringsEx::ContainHighAndLowCharsA(const std::string& Content) {
  return TvxStrings::ContainHighAndLowChars(Content);
}

int32_t TvxStringsEx::ContainHighAndLowCharsW(const std::u16string& Content) {
  return TvxStrings::ContainHighAndLowChars(Content);
}

// Both this method and DeleteControlCharsW take wide text, but they call two different TvxStrings
// methods. Do not merge them without comparing those two.
std::u16string TvxStringsEx::DeleteControlChars(const std::u16string& Str) {
  return TvxStrings::DeleteControlChars(Str);
}

std::string TvxStringsEx::DeleteControlCharsA(const std::string& Str) { return TvxStrings::DeleteControlChars(Str); }

std::u16string TvxStringsEx::DeleteControlCharsW(const std::u16string& Str) {
  return TvxStrings::DeleteControlCharsW(Str);
}

std::u16string TvxStringsEx::FormatTechnicalName(const std::u16string& Name) {
  return TvxStrings::FormatTechnicalName(Name);
}

int32_t TvxStringsEx::GetLengthIgnoreLetters(const std::u16string& Content, const std::u16string& CommaSeparatedLetters,
                                             bool TrimBefore) {
  return TvxStrings::GetLengthIgnoreLetters(Content, CommaSeparatedLetters, TrimBefore);
}

bool TvxStringsEx::IsNotValid(const std::u16string& Content, const TStringList& NotAllowedStrings, bool TrimBefore,
                              bool IgnoreCase) {
  return TvxStrings::IsNotValid(Content, NotAllowedStrings, TrimBefore, IgnoreCase);
}

bool TvxStringsEx::VerifyCharset(const std::u16string& Charset, const std::u16string& Str) {
  return TvxStrings::VerifyCharset(Charset, Str);
}

bool TvxStringsEx::VerifySimpleFormatA(const std::string& Format, const std::string& Str) {
  return TvxStrings::VerifySimpleFormat(Format, Str);
}

bool TvxStringsEx::VerifySimpleFormatW(const std::u16string& Format, const std::u16string& Str) {
  return TvxStrings::VerifySimpleFormat(Format, Str);
}

// The two signs are given as strings, first the one for several characters, then the one for a
// single character. They already have string type here, which selects the right overload. A bare
// literal in a direct call to TvxStrings::EqualsExW would turn into a bool sooner than into a
// string and land in the overload with the two switches.
bool TvxStringsEx::EqualsExChangeSignsW(const std::u16string& String1, const std::u16string& StringWithReplacer,
                                        bool TrimBefore, bool IgnoreCase, const std::u16string& MoreVariableCharSign,
                                        const std::u16string& OneVariableCharSign) {
  return TvxStrings::EqualsExW(String1, StringWithReplacer, TrimBefore, IgnoreCase, MoreVariableCharSign,
                               OneVariableCharSign);
}

// The overload with the extra Percent output; it is the one the list matchers use with all four
// switches on. EqualsExW below answers the same kind of question without the percentage.
bool TvxStringsEx::EqualsExUseAccuracyW(const std::u16string& String1, const std::u16string& StringWithReplacer,
                                        bool TrimBefore, bool IgnoreCase, bool UseStar, bool UseUnderline,
                                        int32_t& Percent) {
  return TvxStrings::EqualsExW(String1, StringWithReplacer, TrimBefore, IgnoreCase, UseStar, UseUnderline, Percent);
}

bool TvxStringsEx::EqualsExW(const std::u16string& String1, const std::u16string& StringWithReplacer, bool TrimBefore,
                             bool IgnoreCase, bool UseStar, bool UseUnderline) {
  return TvxStrings::EqualsExW(String1, StringWithReplacer, TrimBefore, IgnoreCase, UseStar, UseUnderline);
}

bool TvxStringsEx::EqualsRegExW(const std::u16string& String1, const std::u16string& StringWithPattern,
                                int32_t& Percent) {
  return TvxStrings::EqualsRegExW(String1, StringWithPattern, Percent);
}

// Percent is a double here, while EqualsRegExW and EqualsExUseAccuracyW write an int32_t. A
// reference needs the exact type, so one variable cannot serve both.
bool TvxStringsEx::EqualsWithDistanceW(const std::u16string& String1, const std::u16string& String2, bool TrimBefore,
                                       bool IgnoreCase, double MaxDistance, double& Percent) {
  return TvxStrings::EqualsWithDistanceW(String1, String2, TrimBefore, IgnoreCase, MaxDistance, Percent);
}

// SearchWords is a pointer, unlike the list references elsewhere in this class, and it is handed
// on without a test for null.
TStringList& TvxStringsEx::FindSpacedWritingWords(const std::u16string& Content, const TStringList* SearchWords,
                                                  TStringList& FoundWords) {
  return TvxStrings::FindSpacedWritingWords(Content, SearchWords, FoundWords);
}

// Returns a number, while CheckStringTemplate, which takes a single template as its text before
// and after, returns a bool.
int32_t TvxStringsEx::CheckSearchStringWithStringTemplates(const std::u16string& Content,
                                                           const std::u16string& SearchText,
                                                           const TStringList& TemplateList) {
  return TvxStrings::CheckSearchStringWithStringTemplates(Content, SearchText, TemplateList);
}

bool TvxStringsEx::CheckStringTemplate(const std::u16string& Content, const std::u16string& Pre,
                                       const std::u16string& SearchText, const std::u16string& Post,
                                       TSEARCH_TYPE SearchType) {
  return TvxStrings::CheckStringTemplate(Content, Pre, SearchText, Post, SearchType);
}

// The templates are byte strings although the content and the search string are wide, so they
// cannot come straight from a TStringList. PosIgnoreTemplateW takes the same arguments and returns
// a position where this returns yes or no.
bool TvxStringsEx::ContainsBetweenIgnoreTemplates(const std::u16string& Content, const std::u16string& SearchString,
                                                  int32_t FromPos, int32_t ToPos,
                                                  const std::vector<std::string>& ExclutionTemplates, bool IgnoreCase) {
  return TvxStrings::ContainsBetweenIgnoreTemplates(Content, SearchString, FromPos, ToPos, ExclutionTemplates,
                                                    IgnoreCase);
}

std::u16string TvxStringsEx::GetReplacerStringForReplaceEachElement(const std::u16string& Content,
                                                                    const std::u16string& ReplaceSign) {
  return TvxStrings::GetReplacerStringForReplaceEachElement(Content, ReplaceSign);
}

int32_t TvxStringsEx::PosIgnoreTemplateW(const std::u16string& Content, const std::u16string& SearchString,
                                         int32_t FromPos, int32_t ToPos,
                                         const std::vector<std::string>& ExclutionTemplates, bool IgnoreCase) {
  return TvxStrings::PosIgnoreTemplateW(Content, SearchString, FromPos, ToPos, ExclutionTemplates, IgnoreCase);
}

std::u16string TvxStringsEx::RemoveBlankBetween(const std::u16string& Content, const std::u16string& FromString,
                                                const std::u16string& ToString) {
  return TvxStrings::RemoveBlankBetween(Content, FromString, ToString);
}

std::u16string TvxStringsEx::ReplaceAfterElement(const std::u16string& Content, const std::u16string& AfterElement,
                                                 const std::u16string& Source, const std::u16string& Destination) {
  return TvxStrings::ReplaceAfterElement(Content, AfterElement, Source, Destination);
}

std::string TvxStringsEx::ReplaceEachElement(const std::string& Content, const std::string& ComaSeperatedListSource,
                                             const std::string& ComaSeperatedListDestination, bool IgnoreCase) {
  return TvxStrings::ReplaceEachElement(Content, ComaSeperatedListSource, ComaSeperatedListDestination, IgnoreCase);
}

std::u16string TvxStringsEx::ReplaceEachElementW(const std::u16string& Content,
                                                 const std::u16string& ComaSeperatedListSource,
                                                 const std::u16string& ComaSeperatedListDestination, bool IgnoreCase) {
  return TvxStrings::ReplaceEachElementW(Content, ComaSeperatedListSource, ComaSeperatedListDestination, IgnoreCase);
}

// Pos_id has the same type as in AddWhenNotBeginOrEnd and names an end of the text, not a
// character position as the integer arguments of other methods do.
std::u16string TvxStringsEx::ReplaceWithoutPos(const std::u16string& Content, const std::u16string& SearchText,
                                               const std::u16string& ReplaceText, TSEARCH_TYPE Pos_id) {
  return TvxStrings::ReplaceWithoutPos(Content, SearchText, ReplaceText, Pos_id);
}

std::u16string TvxStringsEx::RuleReplace(const std::u16string& Content, const std::u16string& SearchText,
                                         const std::u16string& ReplaceText,
                                         const std::vector<std::string>& RuleTemplates, int32_t Pos1RuleId) {
  return TvxStrings::RuleReplace(Content, SearchText, ReplaceText, RuleTemplates, Pos1RuleId);
}

std::u16string TvxStringsEx::DeleteStopWords(const std::u16string& Content, const std::u16string& FilePath) {
  return TvxStrings::DeleteStopWords(Content, FilePath);
}

// Both stop word methods call TvxStrings::DeleteStopWords, and the number of arguments decides
// which overload runs: two with a file path, six with a language and the list as text. Giving the
// six-argument form default values would put that choice at risk.
std::u16string TvxStringsEx::DeleteStopWordsEx(const std::u16string& Content, const std::u16string& LanguageId,
                                               const std::u16string& ListAsStringSeparatorCRLF, bool TrimBefore,
                                               bool IgnoreCase, bool UseCache) {
  return TvxStrings::DeleteStopWords(Content, LanguageId, ListAsStringSeparatorCRLF, TrimBefore, IgnoreCase, UseCache);
}

// Calls an overload of StemStringW that takes a whole text and a StringList for the words. The
// StemStringW of this class handles one word and returns it as a string.
TStringList& TvxStringsEx::StemStringExW(const std::u16string& Content, const std::u16string& PathStemLanguageFiles,
                                         const std::u16string& LanguageID, bool ToLowerCase, bool RemoveNumerical,
                                         int32_t MinSizeWord, TStringList& StringList, bool UseStopWordList) {
  return TvxStrings::StemStringW(Content, PathStemLanguageFiles, LanguageID, ToLowerCase, RemoveNumerical, MinSizeWord,
                                 StringList, UseStopWordList);
}

// Takes no path to the language files, which is the only argument it lacks compared with
// StemStringExW.
TStringList& TvxStringsEx::StemStringUseCacheW(const std::u16string& Content, const std::u16string& LanguageID,
                                               bool ToLowerCase, bool RemoveNumerical, int32_t MinSizeWord,
                                               TStringList& StringList, bool UseStopWordList) {
  return TvxStrings::StemStringUseCacheW(Content, LanguageID, ToLowerCase, RemoveNumerical, MinSizeWord, StringList,
                                         UseStopWordList);
}

std::u16string TvxStringsEx::StemStringW(const std::u16string& SingleWord, const std::u16string& LanguageID,
                                         bool ToLowerCase, bool RemoveNumerical, int32_t MinSizeWord) {
  return TvxStrings::StemStringW(SingleWord, LanguageID, ToLowerCase, RemoveNumerical, MinSizeWord);
}

std::string TvxStringsEx::FlatStringA(const std::string& Str, char Delimiter, bool ConvertUmlauts) {
  return TvxStrings::FlatString(Str, Delimiter, ConvertUmlauts);
}

std::u16string TvxStringsEx::FlatStringW(const std::u16string& Str, char16_t Delimiter, bool ConvertUmlauts) {
  return TvxStrings::FlatStringW(Str, Delimiter, ConvertUmlauts);
}

std::u16string TvxStringsEx::HtmlToText(const std::u16string& _html) { return TvxStrings::HtmlToText(_html); }

std::string TvxStringsEx::PrepareOCRText(const std::string& Str) { return TvxStrings::PrepareOCRText(Str); }

std::string TvxStringsEx::ReplaceQuotedPrintable(const std::string& Content) {
  return TvxStrings::ReplaceQuotedPrintable(Content);
}

std::string TvxStringsEx::ReplaceQuotedPrintableSimple(const std::string& Content) {
  return TvxStrings::ReplaceQuotedPrintableSimple(Content);
}

std::u16string TvxStringsEx::StringToJScriptString(const std::u16string& AValue) {
  return TvxStrings::StringToJScriptString(AValue);
}

// The pattern comes first here, but GetAllRegExResultsA and GetAllRegExResultsW want the content
// first. A swapped pair compiles, because both arguments share one type. Pattern is used whole;
// for several patterns on separate lines there is CheckRegularExpressionsOnStr.
bool TvxStringsEx::CheckRegularExpressionOnStr(const std::u16string& Pattern, const std::u16string& Content) {
  return TvxStrings::CheckRegularExpressionOnStr(Pattern, Content);
}

TStringList& TvxStringsEx::GetAllNumbers(const std::u16string& Content, bool WithPoint, bool WithComma,
                                         TStringList& NumberList) {
  return TvxStrings::GetAllNumbers(Content, WithPoint, WithComma, NumberList);
}

TAnsiStringList& TvxStringsEx::GetAllRegExResultsA(const std::string& Content, const std::string& RegEx,
                                                   TAnsiStringList& Results) {
  return TvxStrings::GetAllRegExResults(Content, RegEx, Results);
}

TStringList& TvxStringsEx::GetAllRegExResultsW(const std::u16string& Content, const std::u16string& RegEx,
                                               TStringList& Results) {
  return TvxStrings::GetAllRegExResults(Content, RegEx, Results);
}

TStringList& TvxStringsEx::GetEachFragment(const std::u16string& Content, bool ToLower,
                                           const std::u16string& IgnoreLetterListCommaText, TStringList& WordList) {
  return TvxStrings::GetEachFragment(Content, ToLower, IgnoreLetterListCommaText, WordList);
}

// The search runs on bytes, yet Results is a wide list, the same type that the W form fills.
// GetAllRegExResultsA, in contrast, stays with a byte list.
TStringList& TvxStringsEx::GetFromRegularExpressionExA(const std::string& SearchFragment, const std::string& Content,
                                                       int32_t ElementNo, int32_t FromCharNumber, int32_t ToCharNumber,
                                                       TStringList& Results) {
  return TvxStrings::GetFromRegularExpressionEx(SearchFragment, Content, ElementNo, FromCharNumber, ToCharNumber,
                                                Results);
}

TStringList& TvxStringsEx::GetFromRegularExpressionExW(const std::u16string& SearchFragment,
                                                       const std::u16string& Content, int32_t ElementNo,
                                                       int32_t FromCharNumber, int32_t ToCharNumber,
                                                       TStringList& Results) {
  return TvxStrings::GetFromRegularExpressionEx(SearchFragment, Content, ElementNo, FromCharNumber, ToCharNumber,
                                                Results);
}

// ---- Forwards: dates found in text ------------------------------------------

TStringList& TvxStringsEx::GetAllDatesW(const std::u16string& Content, const std::u16string& CountryId,
                                        bool GetWithOutNames, TStringList& AllDatesList) {
  return TvxStrings::GetAllDatesW(Content, CountryId, GetWithOutNames, AllDatesList);
}

// Differs from GetAllDatesW only in the list type, which selects the overload. The hashed list
// that it fills is the kind GetCleanDateHashedStringList and GetNewestDateEx take as input.
THashedStringList& TvxStringsEx::GetAllDatesHL(const std::u16string& Content, const std::u16string& CountryId,
                                               bool GetWithOutNames, THashedStringList& AllDatesList) {
  return TvxStrings::GetAllDatesW(Content, CountryId, GetWithOutNames, AllDatesList);
}

// Returns the dates as a value of its own, while the two methods that follow write into a list
// supplied by the caller.
TDateTimes TvxStringsEx::GetCleanDates(TFUTURE_TYPE FutureType, const TStringList& AllDatesList) {
  return TvxStrings::GetCleanDates(FutureType, AllDatesList);
}

TStringList& TvxStringsEx::GetCleanDateWideStringList(TFUTURE_TYPE FutureType, const TStringList& AllDatesList,
                                                      TStringList& ResultWideStringList) {
  return TvxStrings::GetCleanDateWideStringList(FutureType, AllDatesList, ResultWideStringList);
}

THashedStringList& TvxStringsEx::GetCleanDateHashedStringList(TFUTURE_TYPE FutureType,
                                                              const THashedStringList& AllDatesList,
                                                              THashedStringList& ResultWideStringList) {
  return TvxStrings::GetCleanDateHashedStringList(FutureType, AllDatesList, ResultWideStringList);
}

TDateTime TvxStringsEx::GetNewestDate(TFUTURE_TYPE FutureType, const TStringList& AllDatesList) {
  return TvxStrings::GetNewestDate(FutureType, AllDatesList);
}

// Takes the hashed list and one more argument, IsCleanlist, placed before the list. GetNewestDate
// has neither, so a caller cannot move between them by changing the name alone.
TDateTime TvxStringsEx::GetNewestDateEx(TFUTURE_TYPE FutureType, bool IsCleanlist,
                                        const THashedStringList& AllDatesList) {
  return TvxStrings::GetNewestDate(FutureType, IsCleanlist, AllDatesList);
}

TDateTime TvxStringsEx::GetOldestDate(TFUTURE_TYPE FutureType, const TStringList& AllDatesList) {
  return TvxStrings::GetOldestDate(FutureType, AllDatesList);
}
