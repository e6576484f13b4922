/*
 * Screens texts for script fragments and fills style templates. XSSProtection searches a
 * normalised copy for attack tokens and throws on a hit; the copy is then dropped, and the caller
 * gets the original text, quoted on request. ApplyStyle works on its own: it replaces
 * [@NAME(default)] tokens by values from a dictionary until none is found or a bound is reached.
 * The functions keep no state between calls.
 */
#include <algorithm>
#include <string_view>

#include "config/vx_net.h"
#include "config/config_internal.h"
#include "foundation/case_copy.h"
#include "platform/text/trim.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_types.h"
#include "platform/classes/string_list.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"

namespace {

// The decimal digits of a number.
std::u16string decimal(size_t value) { return vx::ansi_to_utf16(TvxConversion::IntToStr(static_cast<int64_t>(value))); }

using vx::config_internal::npos;

// Comma text for TStringList; the quotes hold an entry together.
constexpr char16_t kShortAttackList[] =
    u"\"&{\",\"script:\",\"javascript\",\"<script\",\"document.cookie\",\"base64\",\".fromCharCode\","
    u"\"<applet\",\"redirect3\",\"$_get[\"";
// Used when FullTest is set. An entry must be written without blanks, as the searched copy has
// none: "<meta http-equiv" is found as "<metahttp-equiv".
constexpr char16_t kFullAttackList[] =
    u"\"document.cookie\",\"base64\",\".fromCharCode\",\"<applet\",\"<body\",\"<embed\",\"<frame\",\"<html\","
    u"\"<iframe\",\"<img\",\"<style\",\"<layer\",\"<link\",\"<ilayer\",\"<meta\",\"<object\",\"<table\",\"SRC=\","
    u"\"<svg/\",\"onload\",\"script:\",\"javascript\",\"<script\",\"redirect3\",\"<metahttp-equiv\","
    u"\"set-cookie\",\"charset\",\"href=\",\"$_get[\"";

void replace(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  text = TvxStrings::ReplaceW(text, std::u16string(from), std::u16string(to));
}

// Lower-case digits, because the text searched for them is already lower-cased: 60 gives "3c".
std::u16string lower_hex(unsigned value) {
  constexpr char16_t kHex[] = u"0123456789abcdef";
  return {kHex[(value >> 4) & 15], kHex[value & 15]};
}

// The copy of the text that the attack tokens are looked for in: zero runs
// and entity punctuation removed, lower-cased, numeric character references
// of the printable ASCII range turned into their characters.
std::u16string normalised(const std::u16string& text) {
  std::u16string copy = text;
  // Longest run first: starting with "00" would shrink three zeros to one instead of removing
  // them. "&#0060;" becomes "#60" once the punctuation is gone too. A single zero survives, hence
  // the "#0" form below.
  for (std::u16string_view zeros : {u"00000", u"0000", u"000", u"00"}) replace(copy, zeros, u"");
  replace(copy, u";", u"");
  replace(copy, u"&", u"");
  copy = LowerCaseCopy(copy);
  // Ascending order lets a reference to "#" itself take part in a later one: "&#35;60" is "#3560"
  // here, turns into "#60" at 35 and into "<" at 60.
  for (unsigned code = 35; code <= 90; ++code) {
    std::u16string character(1, static_cast<char16_t>(code));
    replace(copy, u"#" + decimal(code), character);
    replace(copy, u"#0" + decimal(code), character);
    replace(copy, u"#x" + lower_hex(code), character);
  }
  for (unsigned code = 97; code <= 122; ++code) {
    std::u16string character(1, static_cast<char16_t>(code));
    replace(copy, u"#" + decimal(code), character);
    replace(copy, u"#x" + lower_hex(code), character);
  }
  return copy;
}

// Token hits and unwanted quoting end in the same message, so a caller cannot tell them apart by
// it.
void refuse() { throw Exception("found possible XSS attack!"); }

// Entity quoting; characters in `allowed` stay.
std::u16string quoted(std::u16string text, std::u16string_view allowed) {
  auto replace_unless_allowed = [&](char16_t c, std::u16string_view to) {
    if (allowed.find(c) == npos) replace(text, std::u16string_view(&c, 1), to);
  };
  // These three characters occur in the entities themselves, so they go to markers first; replaced
  // directly, "#" would give "&#35;" and then "&amp;#35;". The markers contain "<" and ">" and
  // must be resolved before those are quoted below.
  replace_unless_allowed(u';', u"<XSS_SEMICOLON>");
  replace_unless_allowed(u'#', u"<XSS_SHAPE>");
  replace_unless_allowed(u'&', u"<XSS_AND>");
  replace(text, u"<XSS_SEMICOLON>", u"&#59;");
  replace(text, u"<XSS_SHAPE>", u"&#35;");
  replace(text, u"<XSS_AND>", u"&amp;");
  replace_unless_allowed(u'"', u"&quot;");
  replace_unless_allowed(u'\'', u"&#39;");
  replace_unless_allowed(u'(', u"&#40;");
  replace_unless_allowed(u')', u"&#41;");
  replace_unless_allowed(u'/', u"&#47;");
  replace_unless_allowed(u'<', u"&lt;");
  replace_unless_allowed(u'>', u"&gt;");
  return text;
}

}  // namespace

// The token search runs whatever QuoteString says; the quoting settings matter only after it has
// passed.
std::u16string TvxNet::XSSProtection(const std::u16string& TestString, bool QuoteString, bool ErrorWhenQuote,
                                     const std::u16string& AllowedChars, bool FullTest,
                                     const std::u16string& AttackFlags) {
  std::u16string copy = normalised(TestString);
  if (!vx::trim_view(copy).empty()) {
    // Upper case on both sides makes the comparison ignore case, and dropping the blanks finds
    // "Java Scr ipt" as JAVASCRIPT.
    copy = UpperCaseCopy(copy);
    replace(copy, u" ", u"");
    TStringList tokens;
    // Tokens given by the caller replace the built-in lists, and FullTest then has no effect.
    tokens.SetCommaText(!AttackFlags.empty() ? AttackFlags : FullTest ? kFullAttackList : kShortAttackList);
    for (int32_t i = 0; i < tokens.Count(); ++i) {
      // Tokens are trimmed, but blanks inside them stay, so a token of two words cannot match the
      // blank-free copy.
      std::u16string token = UpperCaseCopy(vx::trim_copy(tokens[i]));
      if (!token.empty() && copy.find(token) != npos) refuse();
    }
  }
  if (!QuoteString) return TestString;
  std::u16string result =
      quoted(TestString, vx::trim_view(AllowedChars).empty() ? std::u16string_view() : AllowedChars);
  // An entity is longer than the character it replaces, so growth reveals quoting: a"b;c grows
  // from 5 to 14 characters.
  if (ErrorWhenQuote && result.size() > TestString.size()) refuse();
  return result;
}

std::string TvxNet::ApplyStyle(const TvxDictionary<std::u16string, Variant>& StyleDefinition,
                               const std::string& CSSorJavaScript) {
  std::string text = CSSorJavaScript;
  // Tokens inside an inserted value are filled too, so a value that holds
  // its own token would never end: the filling stops after a bound of
  // replacements or of growth and returns the text as it then stands.
  constexpr int kMaxStyleReplacements = 10000;
  // The floor of 4096 gives small templates room up to 65536 bytes. The size is tested before a
  // replacement, so the result may exceed the bound by what the last one added.
  const size_t max_size = 16 * std::max<size_t>(text.size(), 4096);
  int replacements = 0;
  for (size_t start = text.find("[@"); start != std::string::npos; start = text.find("[@", start + 1)) {
    if (replacements == kMaxStyleReplacements || text.size() > max_size) break;
    size_t close = text.find(']', start);
    // A token without its closing bracket stays in the text as it is.
    if (close == std::string::npos) continue;
    // A view into text, valid only until the replace below; name, fallback and replacement are
    // therefore separate strings.
    std::string_view token = std::string_view(text).substr(start, close - start + 1);
    size_t paren = token.find('(');
    // For "[@color(red)]" the parenthesis is at 7, so five characters from 2 on give COLOR; the
    // fallback "red" lies between it and the ")]" at 11. Without a parenthesis the name runs up to
    // the bracket and the fallback is empty.
    std::string name = vx::ascii_upper_copy(token.substr(2, (paren == npos ? token.size() - 1 : paren) - 2));
    std::string fallback;
    if (paren != npos) {
      size_t end = token.find(")]", paren);
      if (end != npos) fallback = token.substr(paren + 1, end - paren - 1);
    }
    Variant value;
    std::string replacement = StyleDefinition.TryGetValue(vx::ansi_to_utf16(name), value)
                                  ? vx::utf16_to_ansi(TvxTypes::VarToStr(value))
                                  : fallback;
    text.replace(start, token.size(), replacement);
    ++replacements;
  }
  return text;
}
