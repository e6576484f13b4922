// The common script library's text and coding routines: searching, cutting,
// casing and replacing text in 8-bit and UTF-16 form, regular expressions,
// ids, code pages and UTF-8, Base64, MD5, the string ciphers, the SQL guard
// and the edit-distance scores.
#include <algorithm>
#include <string>

#include "foundation/vx_base64.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_math.h"
#include "foundation/vx_md5.h"
#include "foundation/vx_strings.h"
#include "platform/regex/regex.h"
#include "platform/rtl/exception.h"
#include "platform/script/engine.h"
#include "platform/text/case_fold.h"
#include "platform/text/code_unit_utf8.h"
#include "platform/text/collate.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_cipher.h"
#include "runtime/vx_sql.h"
#include "scripting/common_script_args.h"
#include "scripting/common_script_handlers.h"

namespace vx::common_script {

namespace {

std::string ansi(Ctx& c, int i) { return c.GetInputArgAsAnsiString(i); }
void ret_text(Ctx& c, std::u16string value) { c.ReturnOutputArg(Variant(std::move(value))); }

// One pass: every occurrence of `old` (not overlapping) becomes `fresh`;
// false when there was none.
template <class S>
bool replace_pass(S& s, const S& old, const S& fresh) {
  size_t at = s.find(old);
  if (at == S::npos) return false;
  S out;
  size_t from = 0;
  // The search goes on in the source behind the last hit, so text just inserted is not searched
  // again within this pass: "aaa" with old "aa" and fresh "b" gives "ba". An empty `old` must not
  // get here, since `from` would stop advancing and the loop would not end.
  for (; at != S::npos; at = s.find(old, from)) {
    out.append(s, from, at - from);
    out += fresh;
    from = at + old.size();
  }
  out.append(s, from, S::npos);
  s = std::move(out);
  return true;
}

// Replaces until `old` no longer occurs, unless `fresh` contains it, when
// one pass is all.
template <class S>
S replace_all(S s, const S& old, const S& fresh) {
  // With "a" to "aa" every pass would bring new occurrences, so repeating would not end.
  if (fresh.find(old) != S::npos) {
    replace_pass(s, old, fresh);
    return s;
  }
  // With old "aa" and fresh "a", "aaaa" becomes "aa", then "a"; the third pass finds nothing and
  // ends the loop.
  while (replace_pass(s, old, fresh)) {
  }
  return s;
}

// The 1-based position of `sub` in `s` at or after `start`; 0 for none, for
// an empty `sub` and for a start outside the text.
int32_t position(const std::u16string& sub, const std::u16string& s, int64_t start) {
  // The start is checked as a 64-bit number before the cast to size_t, so a negative or huge value
  // cannot turn into another offset. A start equal to the length is accepted and looks at the last
  // unit.
  if (sub.empty() || start < 1 || start > static_cast<int64_t>(s.size())) return 0;
  // For sub "b", text "abcb" and start 3 the search begins at offset 2, hits at offset 3 and gives
  // 4.
  size_t at = s.find(sub, static_cast<size_t>(start - 1));
  return at == std::u16string::npos ? 0 : static_cast<int32_t>(at + 1);
}

// A compiled pattern, or the pattern's error raised.
vx::Regex compiled(const std::u16string& pattern) {
  vx::Regex regex(pattern);
  if (!regex.ok()) throw Exception(regex.error());
  return regex;
}

// A limit hit ends the call with its message instead of passing as no match.
void raise_match_error(const vx::RegexMatcher& matcher) {
  if (!matcher.error().empty()) throw Exception(matcher.error());
}

}  // namespace

void Replace(Ctx& c) {
  std::string s = ansi(c, 0), old = ansi(c, 1), fresh = ansi(c, 2);
  // The empty check keeps replace_pass from looping. A replacement that differs from `old` in
  // ASCII case alone counts as no change, so "abc" to "ABC" gives the text back as it was.
  if (old.empty() || vx::ascii_upper_copy(old) == vx::ascii_upper_copy(fresh)) return ret_ansi(c, std::move(s));
  ret_ansi(c, replace_all(std::move(s), old, fresh));
}

void WideReplace(Ctx& c) {
  std::u16string s = text(c, 0), old = text(c, 1), fresh = text(c, 2);
  // The same two early exits as in Replace, but here collate decides whether the two texts are
  // equal.
  if (old.empty() || vx::collate(old, fresh, true) == 0) return ret_text(c, std::move(s));
  ret_text(c, replace_all(std::move(s), old, fresh));
}

void CreateGuidStr(Ctx& c) { ret_ansi(c, TvxStrings::CreateGuidStr()); }
void CreateId(Ctx& c) { ret_ansi(c, TvxStrings::CreateId().str()); }
void AsciiToAnsi(Ctx& c) { ret_ansi(c, TvxConversion::AsciiToAnsi(ansi(c, 0))); }
void AnsiToAscii(Ctx& c) { ret_ansi(c, TvxConversion::AnsiToAscii(ansi(c, 0))); }
void EncodeBase64(Ctx& c) { ret_ansi(c, TvxBase64::StrToBase64(ansi(c, 0), false)); }
void DecodeBase64(Ctx& c) { ret_ansi(c, TvxBase64::Base64ToStr(ansi(c, 0))); }
void GetMD5FromString(Ctx& c) { ret_ansi(c, TvxMD5::GetMD5FromString(ansi(c, 0))); }

void UTF8ToAnsiString(Ctx& c) {
  std::string bytes = ansi(c, 0);
  // Pure ASCII has the same bytes in both codings, so it goes back without being decoded.
  if (std::all_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; }))
    return ret_ansi(c, std::move(bytes));
  std::string out;
  for (char16_t unit : vx::utf8_to_utf16(bytes)) {
    // The bytes C3 A9 decode to U+00E9 and give the one byte E9. The euro sign, U+20AC, does not
    // fit one byte, so the call ends and what was built so far is dropped.
    if (unit > 0xFF) throw Exception("Long string conversion error");
    out += static_cast<char>(unit);
  }
  ret_ansi(c, std::move(out));
}

void UTF8StringToWideString(Ctx& c) {
  std::u16string units = vx::utf8_to_utf16(ansi(c, 0));
  std::u16string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    // A character above U+FFFF arrives as two surrogates and leaves as a single zero unit: "a",
    // U+1F600, "b" is four units on entry and three in the result. A surrogate without its partner
    // passes through unchanged.
    bool pair = units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                units[i + 1] <= 0xDFFF;
    out += pair ? u'\0' : units[i];
    if (pair) ++i;
  }
  ret_text(c, std::move(out));
}

void AnsiStringToUTF8(Ctx& c) {
  std::string bytes = ansi(c, 0);
  std::u16string latin(bytes.begin(), bytes.end());
  // Where char is signed, the construction above widens byte E9 to FFE9. Writing each unit again
  // through unsigned char gives 00E9, so the bytes map one to one to U+0000 to U+00FF.
  for (size_t i = 0; i < bytes.size(); ++i) latin[i] = static_cast<unsigned char>(bytes[i]);
  ret_ansi(c, vx::utf16_to_utf8(latin));
}

void WideStringToUTF8(Ctx& c) { ret_ansi(c, vx::utf16_units_to_utf8(text(c, 0))); }

void ClearLeadingZeros(Ctx& c) { ret_ansi(c, TvxStrings::ClearLeadingZeros(ansi(c, 0))); }
// The first argument is read as a 64-bit number here, while FillStrNull takes it as text.
void FillIntNull(Ctx& c) { ret_ansi(c, TvxStrings::FillIntNull(c.GetInputArgAsInt64(0), c.GetInputArgAsInteger(1))); }
void FillStrNull(Ctx& c) { ret_ansi(c, TvxStrings::FillStrNull(ansi(c, 0), c.GetInputArgAsInteger(1))); }
void IsNumeric(Ctx& c) { c.ReturnOutputArg(Variant(TvxStrings::IsNumeric(text(c, 0), false, false))); }

void CheckRegularExpressionOnStr(Ctx& c) {
  vx::Regex regex = compiled(text(c, 0));
  std::u16string subject = text(c, 1);
  vx::RegexMatcher matcher(regex, subject);
  bool found = matcher.exec();
  // exec gives false for a limit hit as well as for no match, so the matcher's error is looked at
  // only then.
  if (!found) raise_match_error(matcher);
  c.ReturnOutputArg(Variant(found));
}

void GetFromRegularExpression(Ctx& c) {
  vx::Regex regex = compiled(text(c, 0));
  std::u16string subject = text(c, 1), separator = text(c, 2), out;
  vx::RegexMatcher matcher(regex, subject);
  for (bool found = matcher.exec(); found; found = matcher.exec_next()) {
    out += matcher.match_view();
    // The separator follows each match, the last one included: matches "1" and "2" with ";" give
    // "1;2;". Without a match the result is empty.
    out += separator;
  }
  // The loop ends in the same way when the matches run out and when a limit is hit; this check
  // keeps a partial list from passing as the full result.
  raise_match_error(matcher);
  ret_text(c, std::move(out));
}

// For these three, argument 0 is the text looked for and argument 1 the text searched; WidePos
// fixes the start at 1.
void PosEx(Ctx& c) { c.ReturnOutputArg(Variant(position(text(c, 0), text(c, 1), c.GetInputArgAsInt64(2)))); }
void WidePos(Ctx& c) { c.ReturnOutputArg(Variant(position(text(c, 0), text(c, 1), 1))); }
void WidePosEx(Ctx& c) { c.ReturnOutputArg(Variant(position(text(c, 0), text(c, 1), c.GetInputArgAsInt64(2)))); }

void WideCopy(Ctx& c) {
  std::u16string s = text(c, 0);
  int64_t from = c.GetInputArgAsInt64(1), to = c.GetInputArgAsInt64(2), length = static_cast<int64_t>(s.size());
  if (s.empty() || to < from || to < 1 || from > length) return ret_text(c, u"");
  // After the checks above, clamping leaves 1 <= from <= to <= length, so -3 and 2 on "abc" give
  // "ab".
  from = std::max<int64_t>(from, 1);
  to = std::min(to, length);
  // `to` is the position of the last unit, not a count: 2 and 4 on "abcdef" become offset 1 and
  // length 3, which is "bcd".
  ret_text(c, s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1)));
}

void WideUppercase(Ctx& c) { ret_text(c, vx::upper_copy(text(c, 0))); }
void WideLowercase(Ctx& c) { ret_text(c, vx::lower_copy(text(c, 0))); }
void WideTrim(Ctx& c) { ret_text(c, text(c, 0)); }

void QuotedStr(Ctx& c) {
  std::u16string out = u"'";
  for (char16_t ch : text(c, 0)) {
    out += ch;
    // An inner quote is doubled so that it does not end the literal: it's becomes 'it''s', and an
    // empty text becomes two quotes.
    if (ch == u'\'') out += ch;
  }
  ret_text(c, out + u"'");
}

void SecureSQL(Ctx& c) { ret_text(c, TvxSQL::SecureSQL(text(c, 0), true, vxSQT_SELECT)); }
void IntDefaultDecodeLogon(Ctx& c) { ret_ansi(c, TvxCipher::DecodeLogon(ansi(c, 0))); }
void IntDefaultEncodeLogon(Ctx& c) { ret_ansi(c, TvxCipher::EncodeLogon(ansi(c, 0))); }
void DecodeString(Ctx& c) { ret_ansi(c, TvxCipher::DecodePrivateString(ansi(c, 0), ansi(c, 1))); }
void EncodeString(Ctx& c) { ret_ansi(c, TvxCipher::EncodePrivateString(ansi(c, 0), ansi(c, 1))); }

void GetDamerauLevenshteinDistance(Ctx& c) {
  c.ReturnOutputArg(Variant(TvxMath::GetDamerauLevenshteinDistance(text(c, 0), text(c, 1))));
}
void GetDamerauLevenshteinAccuracy(Ctx& c) {
  c.ReturnOutputArg(Variant(TvxMath::GetDamerauLevenshteinAccuracy(text(c, 0), text(c, 1))));
}

}  // namespace vx::common_script
