// TvxStrings: regular-expression extraction (match walks, group cut-outs,
// ids, numbers, word fragments).
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "foundation/case_copy.h"
#include "foundation/strings_internal.h"
#include "foundation/vx_string_lists.h"
#include "foundation/vx_strings.h"
#include "platform/regex/regex.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

// The compiled expression; one that does not compile (the empty one too)
// fails the call with the engine's message.
vx::Regex compile(std::u16string_view pattern) {
  vx::Regex regex = vx::Regex::cached(pattern);
  if (!regex.ok()) throw Exception(regex.error());
  return regex;
}

using vx::is_found;

// Calls visit(match) for every match of `regex` in `content`, in text order,
// until visit returns false. A match that hits the engine's limits ends the
// walk as "no match".
template <class Visit>
void walk(const vx::Regex& regex, std::u16string_view content, Visit&& visit) {
  vx::RegexMatcher matcher(regex, content);
  for (bool more = matcher.exec(1); more; more = matcher.exec_next())
    if (!visit(matcher.match_view(0))) return;
}

// The first found match; the empty text (and false) when there is none.
bool first_found_match(std::u16string_view pattern, std::u16string_view content, std::u16string& match) {
  bool hit = false;
  walk(compile(pattern), content, [&](std::u16string_view m) {
    if (!is_found(m)) return true;
    match.assign(m);
    hit = true;
    return false;
  });
  return hit;
}

// A 0-based index clamped to the int32_t range; indexes outside the list
// are not met by AddValues anyway.
int32_t clamped_index(int64_t index) {
  return static_cast<int32_t>(std::clamp<int64_t>(index, INT32_MIN, INT32_MAX));
}

// The first found match of `pattern` in `entry`, read the way the list
// lookup reads item 0: with the list's index error when there is none.
std::u16string first_match_or_index_error(std::u16string_view pattern, const std::u16string& entry) {
  TStringList matches;
  std::u16string match;
  if (first_found_match(pattern, entry, match)) matches.Add(match);
  return matches.Strings(0);
}

TStringList& cut_to_element(const std::u16string& SearchFragment, const std::u16string& Content, int32_t ElementNo,
                            TStringList& Results) {
  // The groups of the expression as they are counted here: "(", 1 to 50
  // characters other than "(", ")"; only the innermost of nested groups
  // is seen.
  TStringList groups;
  TvxStrings::GetAllRegExResults(SearchFragment, u"[(]{1,1}[^(]{1,50}[)]{1,1}", groups);
  if (ElementNo > groups.Count()) throw Exception(u"elementNo not found...");
  int64_t element = static_cast<int64_t>(ElementNo) - 1;  // 0-based
  std::u16string before = TvxStringLists::AddValues(groups, 0, clamped_index(element - 1), false);
  std::u16string after = TvxStringLists::AddValues(groups, clamped_index(element + 1), groups.Count() - 1, false);

  TvxStrings::GetAllRegExResults(Content, SearchFragment, Results);
  for (int32_t i = 0; i < Results.Count(); ++i) {
    std::u16string entry = Results[i];
    std::u16string head = first_match_or_index_error(before, entry);
    entry = TvxStrings::DeleteFlagWhenBeginOrEnd(entry, head, FIRST_POS);
    std::u16string tail = first_match_or_index_error(after, entry);
    entry = TvxStrings::DeleteFlagWhenBeginOrEnd(entry, tail, LAST_POS);
    Results.Put(i, entry);
  }
  return Results;
}

}  // namespace

bool TvxStrings::CheckRegularExpressionOnStr(const std::u16string& Pattern, const std::u16string& Content) {
  std::u16string match;
  return first_found_match(Pattern, Content, match);
}

TStringList& TvxStrings::GetAllRegExResults(const std::u16string& Content, const std::u16string& RegEx,
                                            TStringList& Results) {
  walk(compile(RegEx), Content, [&](std::u16string_view m) {
    if (is_found(m)) Results.Add(std::u16string(m));
    return true;
  });
  return Results;
}

TAnsiStringList& TvxStrings::GetAllRegExResults(const std::string& Content, const std::string& RegEx,
                                                TAnsiStringList& Results) {
  // The code page maps every byte to one code unit, so a match converts
  // back to exactly the bytes it came from.
  std::u16string content = vx::ansi_to_utf16(Content);
  walk(compile(vx::ansi_to_utf16(RegEx)), content, [&](std::u16string_view m) {
    std::string bytes = vx::utf16_to_ansi(m);
    if (IsNotEmptyA(bytes, true)) Results.Add(bytes);
    return true;
  });
  return Results;
}

std::u16string TvxStrings::GetFirstRegExResultAndIndexFromList(const std::u16string& Content,
                                                               const TStringList& RegExPhases, int32_t StartIndex,
                                                               int32_t& FoundIndex) {
  FoundIndex = -1;
  std::u16string match;
  for (int32_t i = StartIndex < 0 ? 0 : StartIndex; i < RegExPhases.Count(); ++i) {
    const std::u16string& pattern = RegExPhases[i];
    if (!IsNotEmptyW(pattern, true)) continue;
    if (first_found_match(pattern, Content, match)) {
      FoundIndex = i;
      return match;
    }
  }
  return std::u16string();
}

std::u16string TvxStrings::GetFirstRegExResultAndIndexFromList(const std::u16string& Content,
                                                               const TStringList& RegExPhases, int32_t& FoundIndex) {
  return GetFirstRegExResultAndIndexFromList(Content, RegExPhases, 0, FoundIndex);
}

TStringList& TvxStrings::GetFromRegularExpressionEx(const std::u16string& SearchFragment,
                                                    const std::u16string& Content, int32_t ElementNo,
                                                    int32_t /*FromCharNumber*/, int32_t /*ToCharNumber*/,
                                                    TStringList& Results) {
  return cut_to_element(SearchFragment, Content, ElementNo, Results);
}

TStringList& TvxStrings::GetFromRegularExpressionEx(const std::string& SearchFragment, const std::string& Content,
                                                    int32_t ElementNo, int32_t /*FromCharNumber*/,
                                                    int32_t /*ToCharNumber*/, TStringList& Results) {
  return cut_to_element(vx::ansi_to_utf16(SearchFragment), vx::ansi_to_utf16(Content), ElementNo, Results);
}

TStringList& TvxStrings::GetAllIDs(const std::u16string& Content, const std::u16string& BeginWith,
                                   const std::u16string& EndWith, const std::u16string& IgnoreCharsCommaList,
                                   int32_t MinLength, int32_t MaxLength, TStringList& AllIDs) {
  std::u16string ignore;
  for (char16_t c : IgnoreCharsCommaList)
    if (c != u',') ignore += c;
  std::string longest = std::to_string(static_cast<int64_t>(MaxLength) + 20);
  std::u16string pattern = u"(" + BeginWith + u")([0-9" + ignore + u"]{1," +
                           std::u16string(longest.begin(), longest.end()) + u"})" + EndWith;

  std::u16string id;
  walk(compile(pattern), Content, [&](std::u16string_view m) {
    id.clear();
    for (char16_t c : m)
      if (ignore.find(c) == std::u16string::npos) id += c;
    int64_t length = static_cast<int64_t>(id.size());
    if (length >= MinLength && length <= MaxLength) AllIDs.Add(id);
    return true;
  });
  return AllIDs;
}

TStringList& TvxStrings::GetAllNumbers(const std::u16string& Content, bool WithPoint, bool WithComma,
                                       TStringList& NumberList) {
  std::u16string pattern = u"[0-9]{1,1}[0-9";
  if (WithPoint) pattern += u'.';
  if (WithComma) pattern += u',';
  pattern += u"]{0,200}";
  walk(compile(pattern), Content, [&](std::u16string_view m) {
    if (!m.empty() && (m.back() == u'.' || m.back() == u',')) m.remove_suffix(1);
    NumberList.Add(std::u16string(m));
    return true;
  });
  return NumberList;
}

TStringList& TvxStrings::GetEachFragment(const std::u16string& Content, bool ToLower,
                                         const std::u16string& IgnoreLetterListCommaText, TStringList& WordList) {
  std::u16string text = Content;
  if (!IgnoreLetterListCommaText.empty()) {
    TStringList ignore;
    ignore.SetCommaText(IgnoreLetterListCommaText);
    for (int32_t i = 0; i < ignore.Count(); ++i) text = ReplaceW(text, ignore[i], u" ");
  }
  if (ToLower) text = LowerCaseCopy(text);
  text = RemoveMoreThenOneBlanks(text);
  SplitStringW(text, u" ", WordList);
  return WordList;
}
