// TvxDrevaTools: the text lists and the regular-expression collectors that
// take values out of a page text, and the rectangle helpers of the zones
// around them (see vx_dreva_tools.h).
#include <cmath>
#include <string>
#include <string_view>

#include "dreva/vx_dreva_tools.h"
#include "platform/regex/regex.h"
#include "platform/rtl/exception.h"
#include "platform/text/trim.h"

namespace {

std::u16string_view trim_right_view(std::u16string_view s) {
  size_t e = s.size();
  while (e > 0 && s[e - 1] <= u' ') --e;
  return s.substr(0, e);
}

// Calls visit(match) for every whole match of every expression of
// `expression` (one per CR LF line, trimmed; empty lines passed over) in
// `content`, expression by expression, each in text order. An expression
// that does not compile raises the engine's message.
template <class Visit>
void for_each_match(const std::u16string& content, const std::u16string& expression, Visit&& visit) {
  const std::u16string_view expressions = vx::trim_view(expression);
  size_t from = 0;
  while (from <= expressions.size()) {
    size_t to = expressions.find(u"\r\n", from);
    if (to == std::u16string_view::npos) to = expressions.size();
    const std::u16string_view line = vx::trim_view(expressions.substr(from, to - from));
    from = to + 2;
    if (line.empty()) continue;
    const vx::Regex regex = vx::Regex::cached(line);
    if (!regex.ok()) throw Exception(regex.error());
    vx::RegexMatcher matcher(regex, content);
    for (bool more = matcher.exec(); more; more = matcher.exec_next()) visit(matcher.match_view());
  }
}

}  // namespace

bool TvxDrevaTools::StringToList(const std::u16string& myString, TStrings& myStringList) {
  std::u16string text(trim_right_view(myString));
  text += u'\n';
  myStringList.Clear();
  size_t from = 0;
  while (from < text.size()) {
    const size_t line_feed = text.find(u'\n', from);
    std::u16string line(trim_right_view(std::u16string_view(text).substr(from, line_feed + 1 - from)));
    line += u' ';
    myStringList.Add(line);
    from = line_feed + 1;
  }
  return true;
}

std::u16string TvxDrevaTools::PrepareTextForRegularExpression(const std::u16string& Source) {
  TStringList lines;
  lines.SetText(Source);
  std::u16string result;
  result.reserve(Source.size() + 4 * static_cast<size_t>(lines.Count()));
  for (int32_t i = 0; i < lines.Count(); ++i) {
    result += u' ';
    result += lines.Strings(i);
    result += u" \r\n";
  }
  return result;
}

std::u16string TvxDrevaTools::GetFromRegularExpression(const std::u16string& Source, const std::u16string& Expression) {
  const std::u16string content = PrepareTextForRegularExpression(Source);
  std::u16string result;
  std::u16string line;
  for_each_match(content, Expression, [&](std::u16string_view match) {
    line.assign(match);
    line += u"\r\n";
    // The test looks for the text anywhere in the result, as the collected
    // values always did, not for a whole line.
    if (result.find(line) == std::u16string::npos) result += line;
  });
  return result;
}

bool TvxDrevaTools::GetListFromRegularExpression(const std::u16string& Source, const std::u16string& Expression,
                                                 TStrings& List, bool Extend) {
  const std::u16string content = PrepareTextForRegularExpression(Source);
  if (!Extend) List.Clear();
  std::u16string match_text;
  for_each_match(content, Expression, [&](std::u16string_view match) {
    match_text.assign(match);
    if (List.IndexOf(match_text) < 0) List.Add(match_text);
  });
  return true;
}

TRelRect TvxDrevaTools::InflateRect(TRelRect Rect, int32_t x) {
  TRelRect result;
  result.Left = Rect.Left - x;
  result.Top = Rect.Top - x;
  result.Right = Rect.Right + x;
  result.Bottom = Rect.Bottom + x;
  result.Width = result.Right - result.Left;
  result.Height = result.Bottom - result.Top;
  return result;
}

TRelRect TvxDrevaTools::DeflateRect(TRelRect Rect, int32_t x) {
  TRelRect result;
  result.Left = Rect.Left + x;
  result.Top = Rect.Top + x;
  result.Right = Rect.Right - x;
  result.Bottom = Rect.Bottom - x;
  result.Width = std::abs(result.Right - result.Left);
  result.Height = std::abs(result.Bottom - result.Top);
  return result;
}
