// TvxStrings: text editing (replacing, inserting, flags at the ends, filling
// up, plural suffixes, splitting, wiping, byte arrays).
#include <string.h>  // explicit_bzero

#include <algorithm>
#include <new>
#include <string_view>

#include "foundation/case_copy.h"
#include "foundation/text_search.h"
#include "platform/text/trim.h"
#include "foundation/vx_strings.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/rtl/last_error.h"

namespace {

// Every code from 0 to 0x20 counts as blank, so tabs, line breaks and NUL do too. Going through
// the unsigned type keeps a byte such as 0xE4 at 228 where char is signed.
template <class Char>
bool is_blank(Char c) {
  return static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(c)) <= 0x20;
}

// Gives the index of the first character that is not blank, or the full length when there is none.
template <class Char>
size_t leading_blanks(std::basic_string_view<Char> s) {
  size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  return i;
}

// One left-to-right pass over `content`: every match that `find(from)`
// reports (0-based index, npos when none) is replaced by `repl`, and the
// search goes on right after the match. `n` is the length of a match.
template <class String, class Find>
String replace_pass(const String& content, size_t n, const String& repl, Find find) {
  size_t p = find(size_t{0});
  // Without a match the content comes back unchanged and no buffer is built.
  if (p == String::npos) return content;
  String result;
  // Reserves room for eight growing matches; this is only a hint, and more matches simply
  // reallocate. With n = 2 and a replacement of 5 characters, 24 extra are reserved.
  result.reserve(content.size() + (repl.size() > n ? 8 * (repl.size() - n) : 0));
  size_t done = 0;
  while (p != String::npos) {
    result.append(content, done, p - done);
    result += repl;
    // `done` marks the end of the last match in the original, so matches never overlap and
    // inserted text is not searched: "aaa" with "aa" to "b" gives "ba". `n` must be above zero, or
    // the search would find the same place forever.
    done = p + n;
    p = find(done);
  }
  result.append(content, done, String::npos);
  return result;
}

template <class String>
String replace_exact(const String& content, const String& search, const String& repl) {
  // An empty search text matches at every index with length 0, which would keep replace_pass from
  // ever advancing.
  if (search.empty() || content.empty()) return content;
  return replace_pass(content, search.size(), repl, [&](size_t from) { return content.find(search, from); });
}

// Runs of two or more `element` texts become one.
template <class String>
String collapse_runs(std::basic_string_view<typename String::value_type> content, const String& element) {
  // Copies the text up to each element, writes the element once, then steps over the copies that
  // follow it directly. For "a,,,b" and ",", the match is at 1, the index moves from 2 to 4, and
  // the result is "a,b". The element must not be empty, or the inner loop would not end; the
  // callers see to that.
  String result;
  result.reserve(content.size());
  const size_t n = element.size();
  size_t i = 0;
  while (i < content.size()) {
    size_t p = content.find(element, i);
    if (p == String::npos) {
      result.append(content.substr(i));
      break;
    }
    result.append(content.substr(i, p - i));
    result += element;
    i = p + n;
    while (content.substr(i, n) == element) i += n;
  }
  return result;
}

// `begins` is a ready answer about the original content, while `ends` is a function because it has
// to look at the text after a possible insertion in front.
template <class String>
String add_when_not_begin_or_end(const String& content, const String& flag, TSEARCH_TYPE pos_id,
                                 bool begins, bool (*ends)(const String&, const String&)) {
  if (flag.empty()) return content;
  String result = content;
  if ((pos_id == FIRST_POS || pos_id == EACH_POS) && !begins) result.insert(0, flag);
  // Testing `result` rather than `content` lets a flag just put in front count as the end as well
  // when nothing follows it.
  if ((pos_id == LAST_POS || pos_id == EACH_POS) && !ends(result, flag)) result += flag;
  return result;
}

// The begin test compares the trimmed texts, so the flag is taken off
// where that test found it: after the blanks that begin the content.
template <class String>
String delete_flag(const String& content, const String& flag, TSEARCH_TYPE pos_id,
                   bool (*begins)(const String&, const String&), bool (*ends)(const String&, const String&)) {
  using View = std::basic_string_view<typename String::value_type>;
  if (flag.empty()) return content;
  // The front is handled first, so the end test below judges what is left of the text. Blanks
  // before a removed front flag stay: "  #x" with flag "#" becomes "  x".
  String result = content;
  if ((pos_id == FIRST_POS || pos_id == EACH_POS) && begins(result, flag))
    result.erase(leading_blanks(View(result)), vx::trim_view(View(flag)).size());
  // The subtraction relies on `ends` being true only for a text at least as long as the flag.
  if ((pos_id == LAST_POS || pos_id == EACH_POS) && ends(result, flag)) result.resize(result.size() - flag.size());
  return result;
}

// An empty text stays empty instead of turning into a bare suffix. The comparison is exact, so a
// suffix in other case is added again.
template <class String>
String check_suffix(const String& str, const String& suffix) {
  if (str.empty() || suffix.empty()) return str;
  // The length test must come first, since the unsigned difference would wrap for a text shorter
  // than the suffix.
  if (str.size() >= suffix.size() && str.compare(str.size() - suffix.size(), suffix.size(), suffix) == 0) return str;
  return str + suffix;
}

// `length` is the wanted total, not the number of characters to add, and a longer text is never
// cut.
template <class String>
String fill_front(const String& str, int32_t length, typename String::value_type fill, size_t most) {
  // Zero and negative lengths have to be ruled out before the cast, which would turn -1 into a
  // huge size.
  if (length <= 0 || static_cast<size_t>(length) <= str.size()) return str;
  // `most` limits the characters added, so the result can stay shorter than asked: "7" with length
  // 100 and most 61 ends up 62 long.
  size_t missing = std::min(static_cast<size_t>(length) - str.size(), most);
  String result(missing, fill);
  result += str;
  return result;
}

// Pads with blanks up to the total length, with no upper limit on how many are added.
template <class String>
String fill_back(const String& str, int32_t length) {
  if (length <= 0 || static_cast<size_t>(length) <= str.size()) return str;
  String result = str;
  result.resize(static_cast<size_t>(length), typename String::value_type(' '));
  return result;
}

// At most this many zeros are put in front by the Fill*Null methods.
constexpr size_t kMostZeros = 61;

// Only a count of exactly 1 drops the suffix; 0 and negative counts keep it.
template <class String>
String plural(int32_t count, const String& suffix) {
  return count == 1 ? String() : suffix;
}

// Cuts at the first occurrence only, so "a=b=c" at "=" gives "a" and "b=c".
template <class String>
bool split_first(const String& source, const String& split_at, String& left, String& right) {
  // An empty separator is treated as not found, because find would report it at index 0.
  size_t p = split_at.empty() ? String::npos : source.find(split_at);
  if (p == String::npos) {
    // Left must be written before Right is cleared, as the source may be the same variable as
    // Right.
    left = source;
    right.clear();
    return false;
  }
  // Source may be Left or Right itself: take the parts before writing.
  String before = source.substr(0, p), after = source.substr(p + split_at.size());
  left = std::move(before);
  right = std::move(after);
  return true;
}

// The separator is appended to the source and every text before an
// occurrence is added, so n separators give n + 1 parts. A list that
// rejects an entry ends the split with false.
template <class String, class AddPart>
bool split_into(const String& source, const String& split_at, AddPart add_part) {
  // Nothing is added for an empty source or separator, yet the answer is true. An empty source
  // therefore gives no part at all rather than one empty part.
  if (source.empty() || split_at.empty()) return true;
  // The extra separator lets the loop treat the last part like the others: "a,b" becomes "a,b,"
  // and yields "a" and "b".
  String text = source + split_at;
  // The parts are views into `text`, so `add_part` has to copy or convert what it wants to keep.
  std::basic_string_view<typename String::value_type> rest = text;
  for (size_t p = rest.find(split_at); p != String::npos; p = rest.find(split_at)) {
    try {
      add_part(rest.substr(0, p));
    } catch (const std::bad_alloc&) {
      // Running out of memory is not turned into false but goes on to the caller. In either case,
      // parts added earlier remain in the list.
      throw;
    } catch (...) {
      // The interface answers false on any error; the reason stays as this
      // thread's last error (vx::last_error_text).
      return vx::record_current_exception("split_into");
    }
    rest.remove_prefix(p + split_at.size());
  }
  return true;
}

// Overwrites the characters with zeros but leaves the length as it was, so the string afterwards
// holds NULs and is not empty. The answer is true in every case.
template <class String>
bool clear_string(String& s, int32_t len) {
  size_t n = s.size();
  // A length of zero or below, or one beyond the end, wipes the whole text. It counts characters,
  // so 3 clears 6 bytes of a UTF-16 string.
  if (len > 0 && static_cast<size_t>(len) < n) n = static_cast<size_t>(len);
  // data() is this variable's own buffer (no shared copies), and
  // explicit_bzero is not removed as a dead store.
  if (n > 0) explicit_bzero(s.data(), n * sizeof(typename String::value_type));
  return true;
}

}  // namespace

// ---- Replacing ------------------------------------------------------------

void vx::replace_all(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  if (from.empty() || text.find(from) == std::u16string::npos) return;
  // The search reads the old `text` through the whole pass, and the assignment happens only once
  // the new string is complete.
  text = replace_pass(text, from.size(), std::u16string(to), [&](size_t at) { return text.find(from, at); });
}

std::u16string TvxStrings::ReplaceW(const std::u16string& Content, const std::u16string& SearchText,
                                    const std::u16string& ReplaceText) {
  return replace_exact(Content, SearchText, ReplaceText);
}

std::u16string TvxStrings::ReplaceW(const std::u16string& Content, const std::u16string& SearchText,
                                    const std::u16string& ReplaceText, bool IgnoreCase) {
  // Both branches make a single pass, so text formed by a replacement is not searched again.
  if (!IgnoreCase) return replace_exact(Content, SearchText, ReplaceText);
  if (SearchText.empty() || Content.empty()) return Content;
  // The search goes on right after the inserted text, so it sees the rest
  // of the original content: one pass over the original is the same.
  const std::u16string folded = UpperCaseCopy(SearchText);
  // Matches are found in the original through the folded search text, and each is taken to be
  // SearchText.size() units long. That holds only while folding keeps the length.
  return replace_pass(Content, SearchText.size(), ReplaceText,
                      [&](size_t from) { return vx::find_folded(Content, folded, from); });
}

std::string TvxStrings::ReplaceA(const std::string& Content, const std::string& SearchText,
                                 const std::string& ReplaceText, bool IgnoreCase) {
  // The two modes differ in more than case: the exact one repeats until nothing is left to
  // replace, the other makes one pass. "aaaa" with "aa" to "a" ends as "a" here, but as "aa" when
  // case is ignored.
  if (!IgnoreCase) return FastReplaceA(Content, SearchText, ReplaceText);
  if (SearchText.empty() || Content.empty()) return Content;
  // ASCII folding keeps every byte in place: search a folded copy.
  const std::string folded_content = vx::ascii_upper_copy(Content), folded = vx::ascii_upper_copy(SearchText);
  return replace_pass(Content, SearchText.size(), ReplaceText,
                      [&](size_t from) { return folded_content.find(folded, from); });
}

std::string TvxStrings::FastReplaceA(const std::string& SourceStr, const std::string& FromStr,
                                     const std::string& ToStr) {
  if (FromStr == ToStr || FromStr.empty() || SourceStr.empty()) return SourceStr;
  std::string result = replace_exact(SourceStr, FromStr, ToStr);
  // If the new text contains the old one, as with "a" to "aa", each further pass would match its
  // own insertions, so one pass has to do.
  if (ToStr.find(FromStr) != std::string::npos) return result;
  // A shorter ToStr shortens the text with every pass that changes it, so
  // length + 1 passes always suffice then. A longer one can form FromStr
  // again with its neighbours without end: the growth bound stops that.
  const size_t most_passes = SourceStr.size() + 1;
  const bool grows = ToStr.size() > FromStr.size();
  // Counting starts at 1 because the first pass is already done. When the limit is reached,
  // FromStr may still occur in the result.
  for (size_t passes = 1; passes < most_passes && result.find(FromStr) != std::string::npos; ++passes) {
    // For a source of 10 characters, growing stops once the result has 640 or more.
    if (grows && result.size() / 64 >= SourceStr.size()) break;
    result = replace_exact(result, FromStr, ToStr);
  }
  return result;
}

std::u16string TvxStrings::ReplaceCharsBeforeString(const std::u16string& Content, const std::u16string& SearchString,
                                                    const std::u16string& ReplaceString, int32_t FromPos,
                                                    int32_t CountChars, bool IgnoreCase) {
  // PosW answers a 1-based position, and zero or less means no match, in which case the content is
  // returned as it is.
  int32_t p = PosW(Content, SearchString, FromPos, IgnoreCase);
  if (p <= 0) return Content;
  size_t at = static_cast<size_t>(p - 1);
  // The count is limited to 0 at the low end and to the characters before the match at the high
  // end. For "abcX", search "X", count 2 and replacement "-", `at` is 3 and `start` is 1, giving
  // "a-X". A count of 0 purely inserts before the match.
  size_t start = at - std::min<size_t>(at, static_cast<size_t>(std::max(CountChars, 0)));
  std::u16string result;
  result.reserve(Content.size() + ReplaceString.size());
  result.append(Content, 0, start).append(ReplaceString).append(Content, at, std::u16string::npos);
  return result;
}

std::u16string TvxStrings::RemoveCharsBeforeString(const std::u16string& Content, const std::u16string& SearchString,
                                                   int32_t FromPos, int32_t CountChars, bool IgnoreCase) {
  // With an empty replacement the characters before the match are dropped, and the match itself
  // stays.
  return ReplaceCharsBeforeString(Content, SearchString, std::u16string(), FromPos, CountChars, IgnoreCase);
}

// Only the space character is collapsed here; tabs and line breaks remain, unlike in is_blank.
std::u16string TvxStrings::RemoveMoreThenOneBlanks(const std::u16string& Content) {
  return collapse_runs<std::u16string>(Content, u" ");
}

std::u16string TvxStrings::RemoveMoreThenOn(const std::u16string& Content, const std::u16string& Element) {
  if (Element.empty()) return Content;
  return collapse_runs<std::u16string>(Content, Element);
}

std::u16string TvxStrings::RemoveMoreThenOn(const std::u16string& Content, const std::u16string& Element,
                                            int32_t StartPos) {
  if (Element.empty()) return Content;
  // StartPos is 1-based, and all before it is kept untouched: "a  b  c" from 4 keeps "a  " and
  // gives "a  b c". A run that crosses the border keeps its copies on the left and one more on the
  // right.
  size_t keep = StartPos <= 1 ? 0 : std::min(static_cast<size_t>(StartPos - 1), Content.size());
  std::u16string_view all = Content;
  return std::u16string(all.substr(0, keep)) + collapse_runs<std::u16string>(all.substr(keep), Element);
}

// ---- Inserting, appending, flags --------------------------------------------

std::u16string TvxStrings::Add(const std::u16string& Content, const std::u16string& AddString, int32_t Pos) {
  // Pos is the number of characters that stay in front, so 2 puts the addition between "ab" and
  // "cd" of "abcd". Values outside the text mean its start or its end.
  size_t at = Pos <= 0 ? 0 : std::min(static_cast<size_t>(Pos), Content.size());
  std::u16string result = Content;
  return result.insert(at, AddString);
}

// The two modes mirror each other, with the fixed text always next to the content. For "x", ","
// and "!" under a true rule, REPLACE_LAST gives "x,!" and any other type gives "!,x".
std::u16string TvxStrings::AppendW(const std::u16string& Content, const std::u16string& AppendAllwaysText,
                                   const std::u16string& AppendOnRule, bool Rule, TAPPEND_TYPE AppendType) {
  std::u16string result;
  if (AppendType == REPLACE_LAST) {
    result.append(Content).append(AppendAllwaysText);
    if (Rule) result += AppendOnRule;
  } else {
    if (Rule) result += AppendOnRule;
    result.append(AppendAllwaysText).append(Content);
  }
  return result;
}

std::u16string TvxStrings::AddWhenNotBeginOrEnd(const std::u16string& Content, const std::u16string& Flag,
                                                TSEARCH_TYPE Pos_id) {
  // The begin test can be answered here, since nothing is inserted before it is used; the end test
  // is passed on to run later.
  return add_when_not_begin_or_end<std::u16string>(
      Content, Flag, Pos_id, BeginWith(Content, Flag, false, true),
      [](const std::u16string& c, const std::u16string& f) { return EndsWith(c, f, false); });
}

std::u16string TvxStrings::DeleteFlagWhenBeginOrEnd(const std::u16string& Content, const std::u16string& Flag,
                                                    TSEARCH_TYPE Pos_id) {
  // The last argument of BeginWith asks for the trimmed comparison, and delete_flag's erase after
  // the leading blanks depends on it.
  return delete_flag<std::u16string>(
      Content, Flag, Pos_id, [](const std::u16string& c, const std::u16string& f) { return BeginWith(c, f, false, true); },
      [](const std::u16string& c, const std::u16string& f) { return EndsWith(c, f, false); });
}

std::string TvxStrings::DeleteFlagWhenBeginOrEndA(const std::string& Content, const std::string& Flag,
                                                  TSEARCH_TYPE Pos_id) {
  return delete_flag<std::string>(
      Content, Flag, Pos_id, [](const std::string& c, const std::string& f) { return BeginWithA(c, f, false, true); },
      [](const std::string& c, const std::string& f) { return EndsWithA(c, f, false); });
}

std::string TvxStrings::CheckStringSuffix(const std::string& Str, const std::string& Suffix) {
  return check_suffix(Str, Suffix);
}

std::u16string TvxStrings::CheckStringSuffixW(const std::u16string& Str, const std::u16string& Suffix) {
  return check_suffix(Str, Suffix);
}

// ---- Filling up and intervals ---------------------------------------------

std::string TvxStrings::FillBlankFront(const std::string& Str, int32_t L) {
  // No limit on the added characters applies here, unlike in the zero-filling methods.
  return fill_front(Str, L, ' ', std::string::npos);
}

std::u16string TvxStrings::FillBlankFront(const std::u16string& Str, int32_t L) {
  return fill_front(Str, L, u' ', std::u16string::npos);
}

std::string TvxStrings::FillBlankBack(const std::string& Str, int32_t L) { return fill_back(Str, L); }

std::u16string TvxStrings::FillBlankBack(const std::u16string& Str, int32_t L) { return fill_back(Str, L); }

std::string TvxStrings::FillIntNull(int64_t Nr, int32_t Max) {
  // FillIntNull(7, 3) gives "007", and a number with more digits than Max is returned whole.
  return fill_front(std::to_string(Nr), Max, '0', kMostZeros);
}

std::u16string TvxStrings::FillIntNullW(int64_t Nr, int32_t Max) {
  std::string digits = std::to_string(Nr);
  // to_string yields ASCII characters only, so widening them one by one gives correct UTF-16.
  return fill_front(std::u16string(digits.begin(), digits.end()), Max, u'0', kMostZeros);
}

std::string TvxStrings::FillStrNull(const std::string& Str, int32_t Max) {
  return fill_front(Str, Max, '0', kMostZeros);
}

std::u16string TvxStrings::FillStrNullW(const std::u16string& Str, int32_t Max) {
  return fill_front(Str, Max, u'0', kMostZeros);
}

std::u16string TvxStrings::FillEachPosition(const std::u16string& Content, const std::u16string& Element,
                                            int32_t LetterCount, int32_t Times, bool FromBehind) {
  // This also keeps a LetterCount of zero away from the division below.
  if (LetterCount <= 0 || Times <= 0 || Content.empty()) return Content;
  const size_t n = Content.size(), step = static_cast<size_t>(LetterCount);
  // Only full groups count, and Times may lower their number further: 7 characters in steps of 3
  // allow two inserts.
  const size_t inserts = std::min(n / step, static_cast<size_t>(Times));
  if (inserts == 0) return Content;
  std::u16string result;
  result.reserve(n + inserts * Element.size());
  // Forward the elements go after characters step, 2 step, ...; from
  // behind before the characters n - step, n - 2 step, ... (0-based).
  size_t next = FromBehind ? n - inserts * step : step;
  // For "1234567", "." and step 3 with enough Times, working from behind starts at index 1 and
  // gives "1.234.567", while forward gives "123.456.7". If the step divides the length, an element
  // also lands on the outer edge, as in ".123.456".
  size_t done = 0;
  for (size_t i = 0; i < inserts; ++i, next += step) {
    result.append(Content, done, next - done).append(Element);
    done = next;
  }
  result.append(Content, done, std::u16string::npos);
  return result;
}

// ---- Plural suffixes ----------------------------------------------------------

std::string TvxStrings::ShowPluralS(int32_t Count) { return plural<std::string>(Count, "s"); }

std::string TvxStrings::Sps(int32_t Count) { return ShowPluralS(Count); }

std::u16string TvxStrings::ShowPluralSW(int32_t Count) { return plural<std::u16string>(Count, u"s"); }

std::u16string TvxStrings::SpsW(int32_t Count) { return ShowPluralSW(Count); }

std::string TvxStrings::ShowPluralStr(int32_t Count, const std::string& Str) { return plural(Count, Str); }

std::u16string TvxStrings::ShowPluralStrW(int32_t Count, const std::u16string& Str) { return plural(Count, Str); }

// ---- Splitting ----------------------------------------------------------------

bool TvxStrings::SplitFirstString(const std::string& Source, const std::string& SplitAt, std::string& Left,
                                  std::string& Right) {
  return split_first(Source, SplitAt, Left, Right);
}

bool TvxStrings::SplitFirstStringW(const std::u16string& Source, const std::u16string& SplitAt,
                                   std::u16string& Left, std::u16string& Right) {
  return split_first(Source, SplitAt, Left, Right);
}

bool TvxStrings::SplitString(const std::string& Source, const std::string& SplitAt, TStringList& List) {
  // The split works on the bytes of the source, and each part is converted by itself afterwards.
  // The list is not cleared first, so parts join what it already holds.
  return split_into(Source, SplitAt, [&](std::string_view part) { List.Add(vx::ansi_to_utf16(part)); });
}

bool TvxStrings::SplitString(const std::string& Source, const std::string& SplitAt, TAnsiStringList& List) {
  // The copy is needed because the view points into a buffer that ends with the split.
  return split_into(Source, SplitAt, [&](std::string_view part) { List.Add(std::string(part)); });
}

bool TvxStrings::SplitStringW(const std::u16string& Source, const std::u16string& SplitAt, TStringList& List) {
  return split_into(Source, SplitAt, [&](std::u16string_view part) { List.Add(std::u16string(part)); });
}

// ---- Wiping and byte arrays -------------------------------------------------

bool TvxStrings::ClearString(std::string& MyString, int32_t Len) { return clear_string(MyString, Len); }

bool TvxStrings::ClearStringW(std::u16string& MyString, int32_t Len) { return clear_string(MyString, Len); }

// Copying by iterator range keeps zero bytes, where a C-string constructor would stop at the first
// one.
std::string TvxStrings::ByteArrayToString(const TbyteArray& A) { return std::string(A.begin(), A.end()); }

// The exact counterpart of ByteArrayToString: one array element per character, with no terminator
// added.
TbyteArray TvxStrings::StringToByteArray(const std::string& S) { return TbyteArray(S.begin(), S.end()); }
