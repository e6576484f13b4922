// TvxStrings: text basics (emptiness, equality, positions, begins/ends,
// cutting out, counting).
#include <algorithm>
#include <string_view>

#include "foundation/case_copy.h"
#include "foundation/text_search.h"
#include "platform/text/trim.h"
#include "foundation/vx_strings.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"

namespace {

using vx::trim_copy;

std::u16string trim_if(const std::u16string& s, bool yes) { return yes ? trim_copy(s) : s; }
std::string trim_if(const std::string& s, bool yes) { return yes ? trim_copy(s) : s; }

// 8-bit text folded through the standard folding and the ANSI code page.

// The clipped copy: Count characters from the 1-based Start; a Start below
// 1 starts at the first character without changing Count.
template <class String>
String clipped_copy(const String& s, int64_t start, int64_t count) {
  if (start < 1) start = 1;
  // Both tests have to come before the casts: a negative count would turn into a huge size_t and
  // copy the whole rest, and a start far past the end would make substr throw.
  if (count <= 0 || start > static_cast<int64_t>(s.size())) return String();
  return s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
}

// 0-based index of the first occurrence at `from` or later, npos when none.
size_t find_exact(std::u16string_view hay, std::u16string_view needle, size_t from) {
  return hay.find(needle, from);
}

int32_t position(size_t index) { return index == std::u16string::npos ? 0 : static_cast<int32_t>(index + 1); }

// 1-based position of needle in hay (exact), 0 when none or needle empty.
int32_t pos_exact(std::u16string_view needle, std::u16string_view hay) {
  // find reports an empty needle at index 0, which would read as a hit at position 1, so that case
  // is answered first.
  return needle.empty() ? 0 : position(hay.find(needle));
}
int32_t pos_bytes(std::string_view needle, std::string_view hay) {
  if (needle.empty()) return 0;
  size_t p = hay.find(needle);
  return p == std::string_view::npos ? 0 : static_cast<int32_t>(p + 1);
}

// Start of the last occurrence (overlaps count), 0 when none.
template <class View>
int32_t last_pos(View hay, View needle) {
  // rfind places an empty needle behind the last character, which would read as a hit past the
  // end.
  if (needle.empty() || hay.empty()) return 0;
  size_t p = hay.rfind(needle);
  return p == View::npos ? 0 : static_cast<int32_t>(p + 1);
}

template <class View>
int32_t count_overlapping(View text, View find) {
  if (find.empty()) return 0;
  int32_t count = 0;
  // Moves on by one character, not by the length of find, so "aaa" holds "aa" twice.
  for (size_t p = text.find(find); p != View::npos; p = text.find(find, p + 1)) ++count;
  return count;
}

// Position from the left of the last character of Text equal to the
// one-character Z; -1 when none or when Z is not one character.
template <class View>
int32_t right_pos_left(View z, View text) {
  if (z.size() != 1) return -1;
  size_t p = text.rfind(z[0]);
  return p == View::npos ? -1 : static_cast<int32_t>(p + 1);
}

template <class View>
int32_t right_pos_right(View z, View text) {
  // Counted from the right with 1 for the last character: in "abcd" the b is at 2 from the left
  // and 4 - 2 + 1 = 3 from the right. The -1 of a miss must not enter this sum, or it would come
  // out as a position.
  int32_t p = right_pos_left(z, text);
  return p < 0 ? -1 : static_cast<int32_t>(text.size()) - p + 1;
}

// Step 3 of the between searches: F or L was not found.
template <class String>
String between_not_found(const String& str, const String& f, const String& l, bool f_found, int32_t p) {
  // The order of the tests decides. With an l given, one of the two texts was missing and the
  // result is empty; with both empty the whole text comes back; with only l empty it is all that
  // follows f.
  if (!l.empty()) return String();
  if (f.empty()) return trim_copy(str);
  if (!f_found) return String();  // the start text does not occur: nothing follows it
  return trim_copy(str.substr(static_cast<size_t>(p - 1) + f.size()));
}

// The 1-based position of `what` at `start` or later; a start below 1 or
// an empty `what` finds nothing.
int32_t pos_from(std::u16string_view what, std::u16string_view text, int32_t start) {
  // The check on start keeps start - 1 from wrapping round to a huge index.
  if (start < 1 || what.empty()) return 0;
  return position(text.find(what, static_cast<size_t>(start - 1)));
}

}  // namespace

bool TvxStrings::IsEmptyW(const std::u16string& Content, bool UseTrim) {
  return UseTrim ? vx::trim_view(Content).empty() : Content.empty();
}

bool TvxStrings::IsEmptyA(const std::string& Content, bool UseTrim) {
  return UseTrim ? vx::trim_view(Content).empty() : Content.empty();
}

bool TvxStrings::IsNotEmptyW(const std::u16string& Content, bool UseTrim) { return !IsEmptyW(Content, UseTrim); }

bool TvxStrings::IsNotEmptyA(const std::string& Content, bool UseTrim) { return !IsEmptyA(Content, UseTrim); }

bool TvxStrings::IsLengthBiggerAsW(const std::u16string& Content, int32_t Count, bool TrimBefore) {
  size_t n = TrimBefore ? vx::trim_view(Content).size() : Content.size();
  // The length is widened to a signed type, so a negative Count compares as a negative number. A
  // length equal to Count is not bigger.
  return static_cast<int64_t>(n) > Count;
}

bool TvxStrings::IsLenghtSmallerAsW(const std::u16string& Content, int32_t Count, bool TrimBefore) {
  size_t n = TrimBefore ? vx::trim_view(Content).size() : Content.size();
  return static_cast<int64_t>(n) < Count;
}

bool TvxStrings::EqualsW(const std::u16string& String1, const std::u16string& String2, bool TrimBefore,
                         bool IgnoreCase) {
  // Compared in place, one code unit at a time through the standard
  // folding (what UpperCaseCopy does to each unit): no copies, and ASCII
  // without the table.
  const std::u16string_view a = TrimBefore ? vx::trim_view(String1) : std::u16string_view(String1);
  const std::u16string_view b = TrimBefore ? vx::trim_view(String2) : std::u16string_view(String2);
  // Folding works unit by unit and keeps the length, so texts of different length cannot be equal.
  // In that case a == b is false at once and the loop below may rely on equal sizes.
  if (!IgnoreCase || a.size() != b.size()) return a == b;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && vx::fold_unit(a[i]) != vx::fold_unit(b[i])) return false;
  return true;
}

bool TvxStrings::EqualsAnsi(const std::string& String1, const std::string& String2, bool TrimBefore,
                            bool IgnoreCase) {
  std::string a = trim_if(String1, TrimBefore), b = trim_if(String2, TrimBefore);
  return IgnoreCase ? vx::upper_copy_ansi(a) == vx::upper_copy_ansi(b) : a == b;
}

int32_t TvxStrings::StrCompW(const std::u16string& Value1, const std::u16string& Value2, bool UseTrim,
                             bool UseUpper, bool UseDESC) {
  std::u16string a = trim_if(Value1, UseTrim), b = trim_if(Value2, UseTrim);
  if (UseUpper) {
    a = UpperCaseCopy(a);
    b = UpperCaseCopy(b);
  }
  // Orders by UTF-16 code unit, not by the rules of a language: "Ä" comes after "Z". The result is
  // cut down to -1, 0 or 1 before UseDESC turns its sign.
  int c = a.compare(b);
  int32_t r = c < 0 ? -1 : c > 0 ? 1 : 0;
  return UseDESC ? -r : r;
}

int32_t TvxStrings::PosW(const std::u16string& Content, const std::u16string& SearchString, int32_t FromPos,
                         bool IgnoreCase) {
  if (Content.empty() || SearchString.empty()) return 0;
  // FromPos is 1-based, and values below 1 mean the start. The position returned still counts from
  // the start of Content, not from FromPos.
  size_t from = FromPos <= 1 ? 0 : static_cast<size_t>(FromPos) - 1;
  if (from >= Content.size()) return 0;
  if (!IgnoreCase) return position(find_exact(Content, SearchString, from));
  return position(vx::find_folded(Content, UpperCaseCopy(SearchString), from));
}

int32_t TvxStrings::PosA(const std::string& Content, const std::string& SearchString, int32_t FromPos,
                         bool IgnoreCase) {
  if (Content.empty() || SearchString.empty()) return 0;
  size_t from = FromPos <= 1 ? 0 : static_cast<size_t>(FromPos) - 1;
  if (from >= Content.size()) return 0;
  // Folds with ascii_upper_copy, while EqualsAnsi, BeginWithA and EndsWithA use upper_copy_ansi.
  // Do not count on both agreeing for letters outside ASCII.
  size_t p = IgnoreCase ? vx::ascii_upper_copy(Content).find(vx::ascii_upper_copy(SearchString), from)
                        : Content.find(SearchString, from);
  return p == std::string::npos ? 0 : static_cast<int32_t>(p + 1);
}

int32_t TvxStrings::GetLastPosW(const std::u16string& Content, const std::u16string& SearchString,
                                bool IgnoreCase) {
  // Repeating the forward search one character after each hit ends at the
  // last start position that matches: the backward search finds it at once.
  if (!IgnoreCase) return last_pos<std::u16string_view>(Content, SearchString);
  return last_pos<std::u16string_view>(UpperCaseCopy(Content), UpperCaseCopy(SearchString));
}

int32_t TvxStrings::LastPos(const std::string& SubStr, const std::string& S) {
  return last_pos<std::string_view>(S, SubStr);
}

// A miss is -1 here but 0 in LastPos, so the two results need different tests.
int32_t TvxStrings::RightPosL(const std::string& Z, const std::string& Text) {
  return right_pos_left<std::string_view>(Z, Text);
}

int32_t TvxStrings::RightPosWL(const std::u16string& Z, const std::u16string& Text) {
  return right_pos_left<std::u16string_view>(Z, Text);
}

int32_t TvxStrings::RightPos(const std::string& Z, const std::string& Text) {
  return right_pos_right<std::string_view>(Z, Text);
}

int32_t TvxStrings::RightPosW(const std::u16string& Z, const std::u16string& Text) {
  return right_pos_right<std::u16string_view>(Z, Text);
}

// Returns the first element that occurs in S and does not stand behind its next neighbour. For
// {";", "-"} in "a-b;c" the ";" at 4 loses to the "-" at 2, and 2 is returned. When the last
// element is missing and none was chosen before, the result is 0; an empty list gives -1.
int32_t TvxStrings::OptPos(const std::vector<std::string>& SubStr, const std::string& S) {
  int32_t result = -1;
  for (size_t i = 0; i < SubStr.size(); ++i) {
    int32_t p = pos_bytes(SubStr[i], S);
    // The last element has no neighbour and is compared with itself, so it wins whenever it
    // occurs.
    int32_t q = i + 1 < SubStr.size() ? pos_bytes(SubStr[i + 1], S) : p;
    if (p > 0 && (q <= 0 || p <= q)) return p;
    result = p;
  }
  return result;
}

// Cuts Source at each Delimiter and looks up every piece, with its delimiter put back, in
// CheckStr. For "a;b;c" and "xb;" the piece "a;" is missing and "b;" is found at 2. The text after
// the last delimiter is not looked up.
int32_t TvxStrings::PartPos(const std::u16string& Source, const std::u16string& CheckStr,
                            const std::u16string& Delimiter) {
  // An empty delimiter would be found at index 0 without using up any text, and the loop would not
  // end.
  if (Delimiter.empty()) return -1;
  std::u16string_view rest = Source;
  for (size_t d = rest.find(Delimiter); d != std::u16string_view::npos; d = rest.find(Delimiter)) {
    std::u16string part(rest.substr(0, d));
    part += Delimiter;
    rest.remove_prefix(d + Delimiter.size());
    int32_t p = pos_exact(part, CheckStr);
    if (p > 0) return p;
  }
  return -1;
}

bool TvxStrings::BeginWith(const std::u16string& Content, const std::u16string& BeginString, bool IgnoreCase,
                           bool TrimBefore) {
  std::u16string c = trim_if(Content, TrimBefore), b = trim_if(BeginString, TrimBefore);
  // An empty beginning counts as no match, unlike in the standard starts_with. The length test
  // also keeps resize from filling c up with null characters.
  if (b.empty() || b.size() > c.size()) return false;
  c.resize(b.size());
  return IgnoreCase ? UpperCaseCopy(c) == UpperCaseCopy(b) : c == b;
}

bool TvxStrings::BeginWithA(const std::string& Content, const std::string& BeginString, bool IgnoreCase,
                            bool TrimBefore) {
  std::string c = trim_if(Content, TrimBefore), b = trim_if(BeginString, TrimBefore);
  if (b.empty() || b.size() > c.size()) return false;
  c.resize(b.size());
  return IgnoreCase ? vx::upper_copy_ansi(c) == vx::upper_copy_ansi(b) : c == b;
}

bool TvxStrings::EndsWith(const std::u16string& Content, const std::u16string& EndString, bool IgnoreCase) {
  // Without the length test the subtraction below would wrap round for an ending longer than
  // Content. An empty ending is no match.
  if (EndString.empty() || EndString.size() > Content.size()) return false;
  std::u16string tail = Content.substr(Content.size() - EndString.size());
  return IgnoreCase ? UpperCaseCopy(tail) == UpperCaseCopy(EndString) : tail == EndString;
}

bool TvxStrings::EndsWithA(const std::string& Content, const std::string& EndString, bool IgnoreCase) {
  if (EndString.empty() || EndString.size() > Content.size()) return false;
  std::string tail = Content.substr(Content.size() - EndString.size());
  return IgnoreCase ? vx::upper_copy_ansi(tail) == vx::upper_copy_ansi(EndString) : tail == EndString;
}

bool TvxStrings::EndsWith(const std::u16string& Content, const TStringList& EndString, bool IgnoreCase) {
  for (int32_t i = 0; i < EndString.Count(); ++i)
    if (EndsWith(Content, EndString[i], IgnoreCase)) return true;
  return false;
}

bool TvxStrings::BeginWithOneOfElements(const std::u16string& Content, const TStringList& BeginStrings,
                                        bool IgnoreCase, bool TrimBefore) {
  for (int32_t i = 0; i < BeginStrings.Count(); ++i)
    if (BeginWith(Content, BeginStrings[i], IgnoreCase, TrimBefore)) return true;
  return false;
}

bool TvxStrings::EndsWithOneOfElements(const std::u16string& Content, const TStringList& EndStrings,
                                       bool IgnoreCase, bool TrimBefore) {
  // Content is trimmed once, ahead of the loop. The elements are trimmed one by one, since
  // EndsWith does no trimming of its own.
  std::u16string c = trim_if(Content, TrimBefore);
  for (int32_t i = 0; i < EndStrings.Count(); ++i)
    if (EndsWith(c, trim_if(EndStrings[i], TrimBefore), IgnoreCase)) return true;
  return false;
}

bool TvxStrings::Contains(const std::u16string& Content, const std::u16string& SearchString, bool IgnoreCase) {
  return PosW(Content, SearchString, 1, IgnoreCase) > 0;
}

bool TvxStrings::ContainsBetween(const std::u16string& Content, const std::u16string& SearchString,
                                 int32_t FromPos, int32_t ToPos, bool IgnoreCase) {
  // FromPos is included and ToPos is not: 2 and 4 search "bc" in "abcdef". A hit must lie
  // completely inside that range.
  return Contains(clipped_copy(Content, FromPos, int64_t{ToPos} - FromPos), SearchString, IgnoreCase);
}

// Counts the elements that occur, not how often they do; an element listed twice counts twice.
// Case is ignored, and Content is folded once for all elements.
int32_t TvxStrings::GetIncludedElementCountW(const std::u16string& Content, const TStringList& SearchElements) {
  std::u16string folded = UpperCaseCopy(Content);
  int32_t count = 0;
  for (int32_t i = 0; i < SearchElements.Count(); ++i) {
    const std::u16string& e = SearchElements[i];
    if (!e.empty() && folded.find(UpperCaseCopy(e)) != std::u16string::npos) ++count;
  }
  return count;
}

std::u16string TvxStrings::SubStringW(const std::u16string& Content, int32_t From, bool TrimBefore,
                                      bool TrimAfter) {
  std::u16string c = trim_if(Content, TrimBefore);
  // Positions refer to the trimmed text when TrimBefore is set: From 2 in "  abc" gives "bc". A
  // From past the end gives an empty text instead of the exception substr could throw.
  if (From > 1) c = static_cast<size_t>(From) > c.size() ? std::u16string() : c.substr(static_cast<size_t>(From) - 1);
  return trim_if(c, TrimAfter);
}

std::u16string TvxStrings::SubStringW(const std::u16string& Content, int32_t FromPos, int32_t ToPos,
                                      bool TrimBefore, bool TrimAfter) {
  // The length is ToPos - FromPos, taken in 64 bits so that extreme values do not overflow. As a
  // low start is raised without shortening the count, 0 and 3 give three characters, while 1 and 3
  // give two.
  return trim_if(clipped_copy(trim_if(Content, TrimBefore), FromPos, int64_t{ToPos} - FromPos), TrimAfter);
}

std::string TvxStrings::SubStringA(const std::string& Content, int32_t FromPos, int32_t ToPos, bool TrimBefore,
                                   bool TrimAfter) {
  return trim_if(clipped_copy(trim_if(Content, TrimBefore), FromPos, int64_t{ToPos} - FromPos), TrimAfter);
}

std::string TvxStrings::SubStringA(const std::string& Content, int32_t From, bool TrimBefore, bool TrimAfter) {
  std::string c = trim_if(Content, TrimBefore);
  if (From > 1) c = static_cast<size_t>(From) > c.size() ? std::string() : c.substr(static_cast<size_t>(From) - 1);
  return trim_if(c, TrimAfter);
}

// Takes the text from the first F to the next L. In "b]a[x]" with "[" and "]" the first "]" at 2
// lies before the "[" at 4; two characters are cut, "a[x]" remains, and the result is "x".
std::string TvxStrings::GetBetween(const std::string& Str, const std::string& F, const std::string& L) {
  std::string s = Str;
  int32_t p = pos_bytes(F, s), q = pos_bytes(L, s);
  if (p > 0 && q > 0) {
    // An L before the first F is cut away with everything before it.
    while (q > 0 && q < p) {
      // q is at least 1, so s gets shorter on each turn and the loop ends. F begins behind the
      // part cut away and is still found afterwards.
      s.erase(0, static_cast<size_t>(q));
      p = pos_bytes(F, s);
      q = pos_bytes(L, s);
    }
    if (q <= 0) return std::string();
    // When L begins inside F, or both begin at the same place, the count is negative and
    // clipped_copy returns an empty text.
    return trim_copy(clipped_copy(s, int64_t{p} + static_cast<int64_t>(F.size()), int64_t{q} - p - static_cast<int64_t>(F.size())));
  }
  return between_not_found(s, F, L, p > 0, p);
}

std::u16string TvxStrings::GetBetweenW(const std::u16string& Str, const std::u16string& F,
                                       const std::u16string& L) {
  // L is compared as a UTF-16 character with the characters of Str, so the
  // position is right also for text outside the ANSI code page.
  std::u16string s = Str;
  // Unlike GetBetween, this takes the last L, not the first: "[a] [b]" gives "a] [b". L has to be
  // a single character; a longer one is reported as missing, and the result is empty.
  int32_t p = pos_exact(F, s), q = right_pos_left<std::u16string_view>(L, s);
  if (p >= 1 && q >= 1) {
    // q is the last L, so once it is cut away none is left. The loop runs at most once, and the
    // result is then empty.
    while (q >= 1 && q < p) {
      s.erase(0, static_cast<size_t>(q));
      p = pos_exact(F, s);
      q = right_pos_left<std::u16string_view>(L, s);
    }
    if (q < 1) return std::u16string();
    return trim_copy(clipped_copy(s, int64_t{p} + static_cast<int64_t>(F.size()), int64_t{q} - p - static_cast<int64_t>(F.size())));
  }
  return between_not_found(s, F, L, p > 0, p);
}

TBetweenSearchResult TvxStrings::GetBetweenW(const std::u16string& Content, const std::u16string& StartLetter,
                                             const std::u16string& StopLetter, int32_t PosBeginSearchStartLetter,
                                             int32_t PosBeginSearchEndLetter) {
  TBetweenSearchResult r;
  int64_t n = static_cast<int64_t>(Content.size());
  int32_t s = PosBeginSearchStartLetter;
  int64_t e = PosBeginSearchEndLetter;
  // Both search starts must lie inside Content, and the one for the stop text may not come before
  // the one for the start text; otherwise the result stays as it was built.
  if (s > e || s > n || e > n) return r;
  r.BeginPos = pos_from(StartLetter, Content, s);
  // Keeps the stop search from hitting a place ahead of the start text. In "a(b)c" with both
  // searches from 1, "(" is found at 2, e moves to 3, ")" is found at 4, and "b" is the result.
  if (e < r.BeginPos) e = int64_t{r.BeginPos} + static_cast<int64_t>(StartLetter.size());
  // The start text closes Content. BeginPos is already set at this point, so a caller can see that
  // hit although ResultString was not filled.
  if (e > n) return r;
  r.EndPos = pos_from(StopLetter, Content, static_cast<int32_t>(e));
  int64_t after = int64_t{r.BeginPos} + static_cast<int64_t>(StartLetter.size());
  // One position can be set while the other is 0; ResultString is then not filled, except when
  // StopLetter is empty, where it takes the rest behind the start text.
  if (r.BeginPos >= 1 && r.EndPos >= 1) {
    r.ResultString = trim_copy(clipped_copy(Content, after, r.EndPos - after));
  } else if (StopLetter.empty() && r.BeginPos >= 1) {
    r.ResultString = trim_copy(Content.substr(static_cast<size_t>(after - 1)));
  }
  return r;
}

std::u16string TvxStrings::GetCharsBeforeString(const std::u16string& Content, const std::u16string& SearchString,
                                                 int32_t FromPos, int32_t CountChars, bool IgnoreCase) {
  int32_t p = PosW(Content, SearchString, FromPos, IgnoreCase);
  if (p <= 0 || CountChars <= 0) return std::u16string();
  // Stops at the first character when fewer than CountChars stand before the hit: for "e" in
  // "abcdef" a count of 2 gives "cd" and a count of 9 gives "abcd". FromPos limits the search
  // only, so the characters may lie before it.
  int64_t start = std::max<int64_t>(1, int64_t{p} - CountChars);
  return Content.substr(static_cast<size_t>(start - 1), static_cast<size_t>(p - start));
}

std::u16string TvxStrings::GetLastWords(const std::u16string& Content, int32_t Count) {
  TStringList words;
  words.SetDelimiter(u' ');
  words.SetQuoteChar(u'"');
  words.SetDelimitedText(Content);
  std::u16string result;
  int32_t taken = 0;
  for (int32_t i = words.Count() - 1; i >= 0; --i) {
    std::u16string_view word = vx::trim_view(words[i]);
    if (word.empty()) continue;
    // Words are gathered from the end but put in front, so they keep their order, with one blank
    // between them however many Content had.
    result.insert(0, result.empty() ? std::u16string(word) : std::u16string(word) + u' ');
    // A Count of 0 or less sets no limit, and all words come back. Blank entries were skipped
    // above and do not count.
    if (Count > 0 && ++taken >= Count) break;
  }
  return trim_copy(result);
}

std::u16string TvxStrings::GetLastElement(const std::u16string& Content, const std::u16string& Separator,
                                          bool IgnoreWhenItsLastPosition) {
  std::u16string c = Content;
  int32_t a = last_pos<std::u16string_view>(c, Separator);
  // Drops one closing separator at most: "a;b;" gives "b" with the flag and an empty text without
  // it, while "a;b;;" gives an empty text either way.
  if (IgnoreWhenItsLastPosition && a > 0 && static_cast<size_t>(a - 1) + Separator.size() == c.size()) {
    c.resize(static_cast<size_t>(a - 1));
    a = last_pos<std::u16string_view>(c, Separator);
  }
  if (a > 0) return trim_copy(std::u16string_view(c).substr(static_cast<size_t>(a - 1) + Separator.size()));
  return trim_copy(c);
}

int32_t TvxStrings::GetStrCount(std::string& Text, const std::string& Find) {
  return count_overlapping<std::string_view>(Text, Find);
}

int32_t TvxStrings::GetStrCountW(std::u16string& Text, const std::u16string& Find) {
  return count_overlapping<std::u16string_view>(Text, Find);
}

int32_t TvxStrings::GetStrCountExW(std::u16string& Text, const std::u16string& Find, bool IgnoreCase) {
  if (!IgnoreCase) return count_overlapping<std::u16string_view>(Text, Find);
  // Text belongs to the caller and stays in lower case after the call, whereas the branch above
  // leaves it untouched.
  Text = LowerCaseCopy(Text);
  return count_overlapping<std::u16string_view>(Text, LowerCaseCopy(Find));
}

int32_t TvxStrings::GetWordCount(const std::u16string& Content) {
  std::u16string_view t = vx::trim_view(Content);
  if (t.empty()) return 0;
  // The trimmed text starts with a word and ends with one, so each run of blanks inside adds
  // exactly one more: "a  b c" has two runs and three words. Only the blank separates; a tab
  // inside the text does not.
  int32_t words = 1;
  for (size_t i = 1; i < t.size(); ++i)
    if (t[i] == u' ' && t[i - 1] != u' ') ++words;
  return words;
}

int32_t TvxStrings::GetWordCountAfter(const std::u16string& Content, const std::u16string& SearchElement,
                                      int32_t DefaultValue) {
  int32_t p = PosW(Content, SearchElement, 1, true);
  if (p <= 0) return DefaultValue;
  // A hit at the very end gives 0, not DefaultValue, which stands for a miss alone. A hit inside a
  // word leaves its rest as a word: after "Nr" in "Nrs 12" there are two.
  return GetWordCount(Content.substr(static_cast<size_t>(p - 1) + SearchElement.size()));
}
