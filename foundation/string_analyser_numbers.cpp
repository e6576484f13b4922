// TvxStringAnalyser: the number-like tests, amount, discount, id, integer
// with ignored characters and price scale, each scored or rule-based.
#include <algorithm>
#include <string_view>

#include "foundation/vx_string_analyser.h"
#include "foundation/string_analyser_internal.h"
#include "foundation/vx_strings.h"
#include "platform/sysutils/number_convert.h"

namespace {

using vx::analyser::first_found;
using vx::analyser::kLookAlikeDigits;
using vx::analyser::kLookAlikeLetters;
using vx::analyser::padded;

std::u16string replace(const std::u16string& text, std::u16string_view what, std::u16string_view by) {
  return TvxStrings::ReplaceW(text, std::u16string(what), std::u16string(by));
}

bool contains(std::u16string_view text, std::u16string_view what) {
  return text.find(what) != std::u16string_view::npos;
}

// 0-based index of the last `c`, or npos.
size_t last_of(const std::u16string& text, char16_t c) { return text.rfind(c); }

// True when the last `c` is the n-th character counted from the right end.
bool last_is_nth_from_right(const std::u16string& text, char16_t c, size_t n) {
  // n counts `c` itself: in "12.50" the point has index 2 of 5 characters, which gives 3, so two
  // characters follow it. For a padded text the closing blank counts too.
  size_t at = last_of(text, c);
  return at != std::u16string::npos && text.size() - at == n;
}

constexpr std::u16string_view kScaleWords[] = {u"/", u"pro", u"für", u"je", u"X"};
constexpr std::u16string_view kScaleNumbers[] = {
    u"1000000", u"500000", u"100000", u"50000", u"10000", u"5000", u"2500", u"2000", u"1500", u"1000", u"500",
    u"100",     u"50",     u"30",     u"20",    u"15",    u"12",   u"10",   u"5",    u"4",    u"3",    u"2"};

template <size_t N>
std::u16string alternation(const std::u16string_view (&items)[N]) {
  // The items enter the pattern unescaped, so an entry with a regex sign such as a point would
  // change what the pattern matches.
  std::u16string out;
  for (size_t i = 0; i < N; ++i) {
    if (i) out += u'|';
    out += items[i];
  }
  return out;
}

}  // namespace

// Starts at 100 points and takes some off for each repair the text needs. Content is written only
// on success, so a refused text comes back as it was.
bool TvxStringAnalyser::IsAmount(std::u16string& Content, const std::u16string& KnownAdditions, int32_t MinAccuracy,
                                 bool IsPointDecimalSeparator, bool WrongDecimalSeparatorIgnore, bool LeadingNilAllowed,
                                 bool ReplaceTypicleErrorchars) {
  int32_t points = 100;
  std::u16string text = vx::trim_copy(Content);
  if (!KnownAdditions.empty()) {
    // One empty quoted element per comma element of the additions: an
    // addition with a blank reads as two words and fails the count check.
    text = TvxStrings::ReplaceEachElementW(
        text, KnownAdditions, TvxStrings::GetReplacerStringForReplaceEachElement(KnownAdditions, u"\"\""), false);
  }
  if (text.empty()) return false;
  const int32_t n = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));

  if (ReplaceTypicleErrorchars) {
    int32_t k = 0;
    for (char16_t c : text)
      if (std::u16string_view(u"OoÓÒLlI").find(c) != std::u16string_view::npos) ++k;
    // n is not zero here, as an empty text has already left. A text of look-alikes alone loses 50
    // points; one look-alike in 60 characters loses none, because the division rounds down.
    points -= k * 50 / n;
    text = TvxStrings::ReplaceEachElementW(text, kLookAlikeLetters, kLookAlikeDigits, false);
  }
  if (!TvxStrings::VerifyCharset(u"0123456789.-,", text) || text == u".") return false;
  if (!TvxStrings::StandardizeMinusInNumeric(text, FIRST_POS)) return false;

  const char16_t decimal = IsPointDecimalSeparator ? u'.' : u',';
  const char16_t thousands = IsPointDecimalSeparator ? u',' : u'.';
  // Has to run before the thousands signs go: in comma mode "12.50" would otherwise shrink to
  // "1250" and fail for lack of a fraction. The point of "1.234" is fourth from the right and
  // stays a thousands sign.
  if (WrongDecimalSeparatorIgnore && !IsPointDecimalSeparator && !contains(text, u",") &&
      last_is_nth_from_right(text, u'.', 3)) {
    text[last_of(text, u'.')] = u',';
    points -= 10;
  }
  // Erasing comes before the comma turns into a point; the other way round "1.234,50" would become
  // "1.234.50" and lose both points.
  std::erase(text, thousands);
  if (decimal == u',') std::replace(text.begin(), text.end(), u',', u'.');
  if (std::count(text.begin(), text.end(), u'.') != 1) return false;

  if (!text.empty() && text.front() == u'0' && !text.starts_with(u"0.")) {
    if (!LeadingNilAllowed) return false;
    text = TvxStrings::ClearLeadingZerosW(text);
    points -= 5;
  }
  if (points < MinAccuracy) return false;
  Content = text;
  return true;
}

bool TvxStringAnalyser::IsDiscount(std::u16string& Content, int32_t Accuracy, bool IsPointDecimalSeparator) {
  std::erase(Content, IsPointDecimalSeparator ? u',' : u'.');
  Content = padded(Content);
  const std::u16string sep = IsPointDecimalSeparator ? u"\\." : u",";
  // Two shapes count: a minus before one or two digits, or digits with a fraction followed by two
  // or three signs out of minus, percent and blank. For "3,5" the padding supplies just one
  // closing blank, so the second shape fails.
  const std::u16string expression = u"([ ]{1}[-]{1}([ ]{0,1})([0-9]{1,2})([" + sep +
                                    u"]{0,1})([05]{0,1})([0]{0,1}))|([ ]{1}[0-9]{1,2}(" + sep +
                                    u")([05]{1})([0]{0,1})([-% ]{2,3}))";
  std::u16string match = first_found(expression, Content);
  if (match.empty()) return false;
  // A match starts at 70, so "-5" gets 80 and "3,0 %" gets 90. Both signs are then removed, and
  // the result no longer shows which of them was there.
  int32_t points = 70;
  if (contains(match, u"%")) points += 20;
  if (contains(match, u"-")) points += 10;
  if (points < Accuracy) return false;
  std::erase(match, u'%');
  std::erase(match, u'-');
  Content = vx::trim_copy(match);
  return true;
}

// Content changes only on success and then keeps the blank at each end of the match, so a caller
// that wants the bare id has to trim it.
bool TvxStringAnalyser::IsID(std::u16string& Content, int32_t Accuracy, bool IsPointDecimalSeparator) {
  int64_t value = 0;
  if (IsIntegerWithIgnoreChars(Content, u"", false, IsPointDecimalSeparator, value)) return false;
  std::u16string text = padded(Content);
  text = replace(text, u"l", u"1");
  // ":." goes first: replacing ":" alone would leave a point in front of the next word, where the
  // pattern below wants a letter or digit.
  text = replace(text, u":.", u" ");
  text = replace(text, u":", u" ");
  text = replace(text, u",", u".");
  const std::u16string candidate =
      first_found(uR"re(([ ]{1})(([A-Z]{1,3})|([0-9]{1}))([A-Z0-9\-./]{1,20})([ ]{1}))re", text);
  const std::u16string core = vx::trim_copy(candidate);

  int32_t points = 0;
  const auto digits =
      std::count_if(candidate.begin(), candidate.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
  // An empty candidate has no digits, so it leaves here, before core.front() and core.back() would
  // be used on an empty text. "AB-12345" gets 60 for five digits, 20 for its letters, 15 for the
  // separator and 5 at the end, 100 in all.
  if (digits >= 1 && digits <= 3)
    points += 50;
  else if (digits >= 4 && digits <= 6)
    points += 60;
  else if (digits >= 8)
    points += 70;
  else
    return false;

  auto is_letter = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
  auto first_letter = std::find_if(candidate.begin(), candidate.end(), is_letter);
  if (first_letter != candidate.end()) {
    points += 10;
    const char16_t last_letter = *std::find_if(candidate.rbegin(), candidate.rend(), is_letter);
    if (core.front() == *first_letter || core.back() == last_letter) points += 10;
  }

  auto first_separator =
      std::find_if(candidate.begin(), candidate.end(), [](char16_t c) { return c == u'-' || c == u'.' || c == u'/'; });
  if (first_separator != candidate.end()) {
    const char16_t sep = *first_separator;
    if (core.front() == sep || core.back() == sep) return false;
    if (contains(core, u"--") || contains(core, u"//") || contains(core, u"..")) return false;
    points += 15;
  }

  // Both tests can rewrite their argument, so each gets a fresh copy. The commas are points by
  // now; as IsAmount is told to accept a wrong decimal sign, "12,50" still counts as an amount in
  // comma mode, with 90 points against the 75 asked for.
  std::u16string probe = candidate;
  if (IsDate(probe)) return false;
  probe = candidate;
  if (IsAmount(probe, u"", 75, IsPointDecimalSeparator, true, true, true)) return false;

  points += 5;
  if (points < Accuracy) return false;
  Content = candidate;
  return true;
}

// Value is -1 after a failure, but -1 can also be a number that was read, so the return value has
// to be checked.
bool TvxStringAnalyser::IsIntegerWithIgnoreChars(const std::u16string& Content, const std::u16string& IgnoreChars,
                                                 bool ReplaceTypicleErrorchars, bool IsPointDecimalSeparator,
                                                 int64_t& Value) {
  Value = -1;
  std::u16string text;
  text.reserve(Content.size() + 2);
  for (char16_t c : Content)
    if (IgnoreChars.find(c) == std::u16string::npos) text += c;
  text = padded(text);
  if (ReplaceTypicleErrorchars)
    text = TvxStrings::ReplaceEachElementW(text, kLookAlikeLetters, kLookAlikeDigits, false);

  if (IsPointDecimalSeparator) {
    if (last_is_nth_from_right(text, u',', 5)) std::erase(text, u',');
    for (std::u16string_view tail : {u".000 ", u".00 ", u".0 ", u". ", u", "}) text = replace(text, tail, u" ");
  } else {
    if (!contains(text, u",") && ReplaceTypicleErrorchars && std::count(text.begin(), text.end(), u'.') == 1) {
      size_t from_right = text.size() - last_of(text, u'.');
      if (from_right >= 1 && from_right <= 3) text.erase(last_of(text, u'.'), 1);
    }
    // Fifth from the right includes the closing blank: in " 1.234 " the point is followed by three
    // digits and that blank. It is then a thousands sign, and the other points go with it.
    if (last_is_nth_from_right(text, u'.', 5)) std::erase(text, u'.');
    for (std::u16string_view tail : {u",000 ", u",00 ", u",0 ", u", ", u". "}) text = replace(text, tail, u" ");
  }

  // The padding has to go before the charset test, which does not list the blank. A blank inside
  // the number stays and makes it fail.
  text = vx::trim_copy(text);
  if (!TvxStrings::VerifyCharset(u"0123456789-", text)) return false;
  text = TvxStrings::ClearLeadingZerosW(text);
  if (!TvxStrings::StandardizeMinusInNumeric(text, FIRST_POS)) return false;
  int64_t value = 0;
  if (text.empty() || !TryStrToInt64(text, value)) return false;
  Value = value;
  return true;
}

bool TvxStringAnalyser::IsScale(std::u16string& Content, int32_t Accuracy, bool ReplaceTypicleErrorchars,
                                bool IsPointDecimalSeparator) {
  Content = padded(Content);
  for (std::u16string_view word : {u"Stück", u"Stk", u"Stk."}) Content = replace(Content, word, u" ");
  if (IsPointDecimalSeparator) {
    std::erase(Content, u',');
    for (std::u16string_view tail : {u".000 ", u".00 ", u".0 "}) Content = replace(Content, tail, u" ");
  } else {
    std::erase(Content, u'.');
    for (std::u16string_view tail : {u",000 ", u",00 ", u",0 "}) Content = replace(Content, tail, u" ");
  }
  const std::u16string words = alternation(kScaleWords);
  const std::u16string numbers = alternation(kScaleNumbers);

  int32_t points = 0;
  std::u16string candidate = first_found(u"([ ]{1})(" + words + u")([ ]{0,1})(" + numbers + u")([ ]{1})", Content);
  if (!candidate.empty()) {
    for (std::u16string_view word : kScaleWords) candidate = replace(candidate, word, u" ");
    points = 100;
  } else {
    candidate = vx::trim_copy(first_found(u"((" + words + u")([ ]{0,1}))([0-9OLlI]{1,7})([ ]{1})", Content));
    // The small o is missing from this list: turned into 0, it would make "pro" into "pr0", and
    // the word test below would no longer find it.
    if (ReplaceTypicleErrorchars) candidate = TvxStrings::ReplaceEachElementW(candidate, u"O,L,l,I", u"0,1,1,1", false);
    for (std::u16string_view word : kScaleWords) {
      if (TvxStrings::BeginWith(candidate, std::u16string(word), true, true)) {
        // 30 for the word, 50 for a number behind it and 26 more when that number is listed: "je
        // 7" gets 80 and "pro lOO" gets 106, more than the 100 of a direct match.
        points = 30;
        std::erase_if(candidate, [](char16_t c) { return c < u'0' || c > u'9'; });
        break;
      }
    }
    if (TvxStrings::IsNotEmptyW(candidate, true)) {
      points += 50;
      if (std::find(std::begin(kScaleNumbers), std::end(kScaleNumbers), candidate) != std::end(kScaleNumbers))
        points += 26;
    } else {
      points = 0;
    }
  }
  if (points < Accuracy) return false;
  Content = vx::trim_copy(candidate);
  return true;
}
