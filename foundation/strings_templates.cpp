// TvxStrings: templates and rule-based replacement (occurrences inside or
// outside "%SEARCH_STRING%" templates, replacing after markers or by rules,
// element lists).
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ansi_string_list.h"
#include "foundation/vx_strings.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

// Templates carry this where the search text belongs; it is looked up with case.
constexpr std::u16string_view kPlaceholder = u"%SEARCH_STRING%";

// 1-based position of the placeholder in `tmpl`, 0 when absent.
int32_t placeholder_pos(const std::u16string& tmpl) {
  size_t p = tmpl.find(kPlaceholder);
  return p == std::u16string::npos ? 0 : static_cast<int32_t>(p) + 1;
}

std::u16string expand(const std::u16string& tmpl, const std::u16string& text) {
  return TvxStrings::ReplaceW(tmpl, std::u16string(kPlaceholder), text);
}

std::u16string count_message_tail(int32_t a, int32_t b) {
  return u" (" + vx::utf8_to_utf16(std::to_string(a)) + u"/" + vx::utf8_to_utf16(std::to_string(b)) + u")";
}

// Called before the first replacement, so unequal lists never give a half-replaced text. Counts 2
// and 3 end the message with " (2/3)".
[[noreturn]] void raise_count_error(int32_t a, int32_t b) {
  throw Exception(u"the two given listStrings has diverent counts..." + count_message_tail(a, b));
}

}  // namespace

// Each quotation mark flips the state, so in `a,"b,c"` only the second comma changes. A doubled
// mark flips twice and has no effect, an unclosed one leaves the rest inside, and the mark itself
// is never replaced.
std::u16string TvxStrings::ReplaceElementWhenInQuotationMarks(const std::u16string& Content,
                                                              char16_t SearchForReplace, char16_t ReplaceIn) {
  std::u16string result = Content;
  bool inside = false;
  for (char16_t& c : result) {
    if (c == u'"') {
      inside = !inside;
    } else if (inside && c == SearchForReplace) {
      c = ReplaceIn;
    }
  }
  return result;
}

// An occurrence at index p is embedded when Pre + SearchText + Post stands in
// Content at p - length(Pre).
bool TvxStrings::CheckStringTemplate(const std::u16string& Content, const std::u16string& Pre,
                                     const std::u16string& SearchText, const std::u16string& Post,
                                     TSEARCH_TYPE SearchType) {
  if (SearchText.empty()) return true;
  const std::u16string whole = Pre + SearchText + Post;
  std::u16string_view content(Content);
  auto embedded = [&](size_t p) {
    // The first test keeps the subtraction from wrapping below zero. With Pre "[" and "x" at index
    // 2 of "a[x]", the comparison starts at index 1.
    return p >= Pre.size() && content.substr(p - Pre.size()).starts_with(whole);
  };
  size_t first = Content.find(SearchText);
  if (first == std::u16string::npos) return true;
  switch (SearchType) {
    case FIRST_POS:
      return embedded(first);
    case LAST_POS:
      return embedded(Content.rfind(SearchText));
    case EACH_POS:
      // Steps by one so that overlapping occurrences are tested too: "aa" stands in "aaa" at 0 and
      // 1.
      for (size_t p = first; p != std::u16string::npos; p = Content.find(SearchText, p + 1))
        if (!embedded(p)) return false;
      return true;
  }
  return true;
}

// Returns the number of the first occurrence that no template covers, counted from 1 and not a
// position, or 0 when there is none. Take "[x] x", "x" and the template "[%SEARCH_STRING%]" with
// offset 2: the occurrence at index 1 needs the template at 1 - 2 + 1 = 0 and has it; the one at 4
// needs it at 3 and has not, so the result is 2.
int32_t TvxStrings::CheckSearchStringWithStringTemplates(const std::u16string& Content,
                                                         const std::u16string& SearchText,
                                                         const TStringList& TemplateList) {
  if (SearchText.empty()) return 0;
  std::vector<std::u16string> expanded;
  std::vector<int32_t> offsets;
  for (int32_t i = 0; i < TemplateList.Count(); ++i) {
    const std::u16string& t = TemplateList[i];
    offsets.push_back(placeholder_pos(t));
    expanded.push_back(expand(t, SearchText));
  }
  std::u16string_view content(Content);
  int32_t k = 0;
  // Occurrences may overlap: each is searched from one after the last start.
  for (size_t p = Content.find(SearchText); p != std::u16string::npos; p = Content.find(SearchText, p + 1)) {
    ++k;
    bool covered = false;
    for (size_t t = 0; t < expanded.size() && !covered; ++t) {
      // 0-based start the template must have: P - p (1-based P = p + 1).
      int64_t start = static_cast<int64_t>(p) - offsets[t] + 1;
      // A start below 0 would become a huge index in the cast, and an empty template would cover
      // every occurrence, since each text starts with the empty one.
      covered = start >= 0 && !expanded[t].empty() &&
                content.substr(static_cast<size_t>(start)).starts_with(expanded[t]);
    }
    if (!covered) return k;
  }
  return 0;
}

// Gives the position, counted from 1, of the first occurrence that is not part of an exclusion
// template, or 0. For "[x] x" from 1 to 5 with "[%SEARCH_STRING%]", "x" is found at 2 and the
// template at 2 - 1 = 1, so it is skipped; the search goes on at 3 and returns 5.
int32_t TvxStrings::PosIgnoreTemplateW(const std::u16string& Content, const std::u16string& SearchString,
                                       int32_t FromPos, int32_t ToPos,
                                       const std::vector<std::string>& ExclutionTemplates, bool IgnoreCase) {
  if (SearchString.empty()) return 0;
  const int32_t len = static_cast<int32_t>(SearchString.size());
  std::vector<std::u16string> expanded;
  std::vector<int32_t> shifts;  // position of the placeholder minus 1
  for (const std::string& t : ExclutionTemplates) {
    std::u16string wide = vx::ansi_to_utf16(t);
    shifts.push_back(placeholder_pos(wide) - 1);
    expanded.push_back(expand(wide, SearchString));
  }
  int64_t start = FromPos;
  // Computed in 64 bits so that neither side can overflow; a start that passes lies below ToPos
  // and fits the cast back to 32 bits.
  while (start < static_cast<int64_t>(ToPos) - len) {
    int32_t found = PosW(Content, SearchString, static_cast<int32_t>(start), IgnoreCase);
    if (found == 0 || found > ToPos) return 0;
    bool excluded = false;
    for (size_t t = 0; t < expanded.size() && !excluded; ++t)
      excluded = PosW(Content, expanded[t], static_cast<int32_t>(start), IgnoreCase) == found - shifts[t];
    if (!excluded) return found;
    start = static_cast<int64_t>(found) + len;
  }
  return 0;
}

// Position 0 stands for no occurrence outside the templates.
bool TvxStrings::ContainsBetweenIgnoreTemplates(const std::u16string& Content, const std::u16string& SearchString,
                                                int32_t FromPos, int32_t ToPos,
                                                const std::vector<std::string>& ExclutionTemplates,
                                                bool IgnoreCase) {
  return PosIgnoreTemplateW(Content, SearchString, FromPos, ToPos, ExclutionTemplates, IgnoreCase) != 0;
}

std::u16string TvxStrings::RemoveBlankBetween(const std::u16string& Content, const std::u16string& FromString,
                                              const std::u16string& ToString) {
  // On one side "%ALL%" stands for anything: with ":" and "%ALL%" the blank after ":" goes,
  // whatever follows. When both sides are "%ALL%", neither shortcut applies and the last line
  // takes them as literal text.
  const std::u16string all = u"%ALL%";
  if (FromString != all && ToString == all) return ReplaceW(Content, FromString + u" ", FromString);
  if (FromString == all && ToString != all) return ReplaceW(Content, u" " + ToString, ToString);
  return ReplaceW(Content, FromString + u" " + ToString, FromString + ToString);
}

// Replaces the first Source behind a marker, then looks for the next marker behind that Source, so
// inserted text is not searched. With marker "k" and "1" to "2", "1 k 1 1" gives "1 k 2 1".
std::u16string TvxStrings::ReplaceAfterElement(const std::u16string& Content, const std::u16string& AfterElement,
                                               const std::u16string& Source, const std::u16string& Destination) {
  if (AfterElement.empty()) return Content;
  std::u16string result;
  std::u16string_view rest(Content);
  for (size_t marker; (marker = rest.find(AfterElement)) != std::u16string::npos;) {
    std::u16string_view right = rest.substr(marker + AfterElement.size());
    size_t source = Source.empty() ? std::u16string::npos : right.find(Source);
    if (source == std::u16string::npos) {
      result.append(rest);
      // Emptied because the remainder is appended once more after the loop.
      rest = {};
      break;
    }
    result.append(rest.substr(0, marker + AfterElement.size()));
    result.append(right.substr(0, source));
    result += Destination;
    rest = right.substr(source + Source.size());
  }
  result.append(rest);
  return result;
}

// Applies the rules in order, each to the result of the one before; the rule whose index from 0
// equals Pos1RuleId counts only at the start of the text. With "a" to "z", the rules "
// %SEARCH_STRING%" and "%SEARCH_STRING%-" and Pos1RuleId 1, "a-b a" becomes "a-b z" and then "z-b
// z".
std::u16string TvxStrings::RuleReplace(const std::u16string& Content, const std::u16string& SearchText,
                                       const std::u16string& ReplaceText,
                                       const std::vector<std::string>& RuleTemplates, int32_t Pos1RuleId) {
  std::u16string c = Content;
  for (size_t j = 0; j < RuleTemplates.size(); ++j) {
    std::u16string rule = vx::ansi_to_utf16(RuleTemplates[j]);
    std::u16string a = expand(rule, SearchText);
    if (static_cast<int64_t>(j) != Pos1RuleId) {
      if (!a.empty() && c.find(a) != std::u16string::npos) c = ReplaceW(c, a, expand(rule, ReplaceText));
    } else if (!a.empty() && c.starts_with(a)) {
      c = ReplaceText + c.substr(SearchText.size());
    }
    // Once SearchText is gone, the later rules have nothing left to replace.
    if (SearchText.empty() || c.find(SearchText) == std::u16string::npos) break;
  }
  return c;
}

// FIRST_POS keeps the first occurrence.
std::u16string TvxStrings::ReplaceWithoutPos(const std::u16string& Content, const std::u16string& SearchText,
                                             const std::u16string& ReplaceText, TSEARCH_TYPE Pos_id) {
  if (SearchText.empty()) return Content;
  size_t first = Content.find(SearchText);
  if (first == std::u16string::npos) return Content;
  size_t last = first;
  // Takes the same non-overlapping steps as the replacing loop, so `last` is a position that loop
  // reaches: for "aa" in "aaa" it is 0, where rfind would give 1.
  for (size_t p = first; p != std::u16string::npos; p = Content.find(SearchText, p + SearchText.size())) last = p;
  // EACH_POS keeps the first and the last occurrence, not each one: "x x x x" with "y" gives "x y
  // y x".
  const bool keep_first = Pos_id == FIRST_POS || Pos_id == EACH_POS;
  const bool keep_last = Pos_id == LAST_POS || Pos_id == EACH_POS;
  std::u16string result;
  result.reserve(Content.size());
  size_t done = 0;
  for (size_t p = first; p != std::u16string::npos; p = Content.find(SearchText, p + SearchText.size())) {
    result.append(Content, done, p - done);
    bool keep = (keep_first && p == first) || (keep_last && p == last);
    result += keep ? SearchText : ReplaceText;
    done = p + SearchText.size();
  }
  result.append(Content, done);
  return result;
}

std::string TvxStrings::ReplaceEachElement(const std::string& Content, const std::string& ComaSeperatedListSource,
                                           const std::string& ComaSeperatedListDestination, bool IgnoreCase) {
  TAnsiStringList source, destination;
  source.SetCommaText(ComaSeperatedListSource);
  destination.SetCommaText(ComaSeperatedListDestination);
  if (source.Count() != destination.Count()) raise_count_error(source.Count(), destination.Count());
  std::string result = Content;
  // The pairs run one after the other, so a later pair sees the earlier results: "a,b" to "b,c"
  // turns "ab" into "bb" and then into "cc".
  for (int32_t i = 0; i < source.Count(); ++i) result = ReplaceA(result, source[i], destination[i], IgnoreCase);
  return result;
}

std::u16string TvxStrings::ReplaceEachElementW(const std::u16string& Content,
                                               const std::u16string& ComaSeperatedListSource,
                                               const std::u16string& ComaSeperatedListDestination,
                                               bool IgnoreCase) {
  TStringList source, destination;
  source.SetCommaText(ComaSeperatedListSource);
  destination.SetCommaText(ComaSeperatedListDestination);
  if (source.Count() != destination.Count()) raise_count_error(source.Count(), destination.Count());
  std::u16string result = Content;
  for (int32_t i = 0; i < source.Count(); ++i) result = ReplaceW(result, source[i], destination[i], IgnoreCase);
  return result;
}

// Source and destination come from the same entry, so no count check is needed; the order of the
// entries matters as in ReplaceEachElementW.
std::u16string TvxStrings::ReplaceEachElementWEx(const std::u16string& Content, const TStringList& AEqualsBList,
                                                 bool IgnoreCase) {
  std::u16string result = Content;
  for (int32_t i = 0; i < AEqualsBList.Count(); ++i)
    result = ReplaceW(result, AEqualsBList.GetName(i), AEqualsBList.GetValueFromIndex(i), IgnoreCase);
  return result;
}

// Builds a destination list of the length ReplaceEachElementW asks for: "a,b,c" with "#" gives
// "#,#,#". Each comma adds one sign, and a text without commas, even an empty one, gives a single
// sign.
std::u16string TvxStrings::GetReplacerStringForReplaceEachElement(const std::u16string& Content,
                                                                  const std::u16string& ReplaceSign) {
  std::u16string result = ReplaceSign;
  for (char16_t c : Content)
    if (c == u',') (result += u',') += ReplaceSign;
  return result;
}
