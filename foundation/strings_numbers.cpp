// TvxStrings: numbers inside text (digit tests, leading zeros, splitting at
// numbers, the minus sign, the decimal-separator vote) and RoundToDigits.
#include <string_view>

#include "foundation/enumerations.h"
#include "platform/text/trim.h"
#include "foundation/vx_math.h"
#include "foundation/vx_strings.h"
#include "foundation/text_search.h"

namespace {

// Only the ASCII digits count; digits of other scripts in UTF-16 text do not.
template <class Char>
bool is_digit(Char c) {
  return c >= Char('0') && c <= Char('9');
}

// "007" becomes "7", but a text of zeros only has no other character to start from and comes back
// whole, so "000" stays "000". A sign in front of the zeros also keeps them.
template <class String>
String clear_leading_zeros(const String& s) {
  size_t first = s.find_first_not_of(typename String::value_type('0'));
  return first == String::npos ? s : s.substr(first);
}

// The OCR repair of one letter in a candidate number: the letter alone or
// doubled means nothing, elsewhere it stands for `digit`.
void repair_letter(std::u16string& match, char16_t letter, char16_t digit) {
  // "l" and "ll" are cleared and later cast no vote, while "1l" becomes "11" and "lll" becomes
  // "111".
  if (match.size() <= 2 && match.find_first_not_of(letter) == std::u16string::npos) {
    match.clear();
    return;
  }
  for (char16_t& c : match)
    if (c == letter) c = digit;
}

// 1-based position of the last `c`, 0 when none.
int64_t last_position(std::u16string_view s, char16_t c) {
  size_t p = s.rfind(c);
  return p == std::u16string_view::npos ? 0 : static_cast<int64_t>(p) + 1;
}


size_t count_of(std::u16string_view s, char16_t c) {
  size_t n = 0;
  for (char16_t x : s) n += x == c;
  return n;
}

}  // namespace

double RoundToDigits(double Value, int32_t Digits) {
  return TvxMath::RoundTo(Value, static_cast<TRoundToRange>(Digits));
}

// An empty text, or one of blanks only when these are allowed, counts as numeric. Signs and
// separators do not.
bool TvxStrings::IsNumeric(const std::string& Txt, bool AllowBlanks) {
  for (char c : Txt)
    if (!is_digit(c) && !(AllowBlanks && c == ' ')) return false;
  return true;
}

bool TvxStrings::IsNumeric(const std::u16string& Txt, bool AllowBlanks, bool AllowNumRelChars) {
  // AllowNumRelChars has no effect unless AllowBlanks is set as well. Characters are tested
  // singly, without regard to their order, so a true result does not mean the text parses as a
  // number.
  bool related = AllowBlanks && AllowNumRelChars;
  for (char16_t c : Txt) {
    if (is_digit(c) || (AllowBlanks && c == u' ')) continue;
    if (related && (c == u'+' || c == u',' || c == u'-' || c == u'.')) continue;
    return false;
  }
  return true;
}

bool TvxStrings::ContainsNumbers(const std::u16string& Txt) {
  for (char16_t c : Txt)
    if (is_digit(c)) return true;
  return false;
}

std::string TvxStrings::ClearLeadingZeros(const std::string& Str) { return clear_leading_zeros(Str); }

std::u16string TvxStrings::ClearLeadingZerosW(const std::u16string& Str) { return clear_leading_zeros(Str); }

// The first digit opens StringBehind: "Tel 12a3" gives "Tel " and "12a3". Without a digit the
// result is false and both output strings keep their old values.
bool TvxStrings::SplitBeforeFirstNumber(const std::u16string& Content, std::u16string& StringBefore,
                                        std::u16string& StringBehind) {
  for (size_t i = 0; i < Content.size(); ++i) {
    if (!is_digit(Content[i])) continue;
    // Both parts are taken before either is written: Content may be one of them.
    std::u16string before = Content.substr(0, i), behind = Content.substr(i);
    StringBefore = std::move(before);
    StringBehind = std::move(behind);
    return true;
  }
  return false;
}

// The last digit closes StringBefore. With separators allowed, one of them ends the number even
// with no digit after it: as currency "100,- EUR" splits into "100," and "- EUR", otherwise into
// "100" and ",- EUR". On false the outputs are untouched.
bool TvxStrings::SplitAfterLastNumber(const std::u16string& Content, std::u16string& StringBefore,
                                      std::u16string& StringBehind, bool AllowTypicleTypeSeparators,
                                      int32_t TypeId) {
  std::u16string_view separators;
  if (AllowTypicleTypeSeparators) {
    if (TypeId == static_cast<int32_t>(vxFDT_Currency)) separators = u".,";
    if (TypeId == static_cast<int32_t>(vxFDT_Date)) separators = u".-/";
  }
  // The index is unsigned, so it is tested before it is decremented; this ends the loop after
  // position 0 and skips it for an empty text.
  for (size_t i = Content.size(); i-- > 0;) {
    char16_t c = Content[i];
    // With no separators chosen the view is empty and finds nothing, which leaves digits as the
    // only stop.
    if (!is_digit(c) && separators.find(c) == std::u16string_view::npos) continue;
    std::u16string before = Content.substr(0, i + 1), behind = Content.substr(i + 1);
    StringBefore = std::move(before);
    StringBehind = std::move(behind);
    return true;
  }
  return false;
}

bool TvxStrings::StandardizeMinusInNumeric(std::u16string& Content, TSEARCH_TYPE Position) {
  Content = vx::trim_copy(Content);
  std::u16string rest = DeleteFlagWhenBeginOrEnd(Content, u"-", EACH_POS);
  // A minus still left after the ends were handled means the text is no single signed number.
  // Content has already been trimmed by then, even though the result is false.
  if (rest.find(u'-') != std::u16string::npos) return false;
  // A difference in length shows that a minus was taken off. If "5-" leaves "5", FIRST_POS gives
  // "-5" and LAST_POS gives "5-"; any other Position keeps the trimmed Content.
  if (rest.size() != Content.size()) {
    if (Position == FIRST_POS) Content = u"-" + rest;
    if (Position == LAST_POS) Content = rest + u"-";
  }
  return true;
}

// Lets the numbers found in Content vote on the decimal sign. In each candidate the separator
// standing furthest right votes, provided it occurs there just once, and the sign with the higher
// sum wins.
std::u16string TvxStrings::GetDezimalSign(const std::u16string& Content, bool ReplaceO, bool Replacel,
                                          bool /*WithoutMinusValues*/) {
  // Candidate numbers; the repairing forms also take the letters O and l
  // that character recognition delivers for 0 and 1.
  std::u16string pattern;
  if (ReplaceO && Replacel)
    pattern =
        u"(([0-9]{1,1})|([l-]{1,1}))(([0-9lO\\,\\.]{0,19})|([0-9lO\\.\\,]{0,19}))"
        u"(([ ]{0,1}[.,]{1,1}[ ]{0,1})([0-9]{0,5})|[ ]{0,1})";
  else if (ReplaceO)
    pattern =
        u"(([0-9]{1,1})|([O]{1,1}))(([0-9O\\.\\,]{0,19})|([0-9O\\,\\.]{0,19}))"
        u"(([ ]{0,1}[.,]{1,1}[ ]{0,1})([0-9O]{0,5})|[ ]{0,1})";
  else if (Replacel)
    pattern =
        u"(([0-9]{1,1})|([l-]{1,1}))(([0-9lO\\,\\.]{0,19})|([0-9l\\,\\.]{0,19}))"
        u"(([ ]{0,1}[.,]{1,1}[ ]{0,1})([0-9]{0,5})|[ ]{0,1})";
  else
    pattern = u"([0-9]{1,1})([0-9,\\.]{0,200})";

  TStringList candidates;
  GetAllRegExResults(Content, pattern, candidates);

  int32_t point = 0, comma = 0;
  for (int32_t i = 0; i < candidates.Count(); ++i) {
    std::u16string match = candidates[i];
    // The repair comes before the counting, since a candidate made of one or two such letters is
    // emptied and must not vote.
    if (ReplaceO) repair_letter(match, u'O', u'0');
    if (Replacel) repair_letter(match, u'l', u'1');
    // Blanks beside a separator have to go because the vote below counts positions from the end:
    // "12 , 5" must be measured as "12,5".
    vx::replace_all(match, u" , ", u",");
    vx::replace_all(match, u" ,", u",");
    vx::replace_all(match, u", ", u",");
    vx::replace_all(match, u" . ", u".");
    vx::replace_all(match, u" .", u".");
    vx::replace_all(match, u". ", u".");
    for (char16_t& c : match)
      if (c == u',') c = u'*';
    if (match.empty()) continue;

    int64_t length = static_cast<int64_t>(match.size());
    int64_t c = last_position(match, u'*'), d = last_position(match, u'.');
    // A repeated sign, as in "1.234.567", is taken for grouping and gets no vote.
    if (c < d && count_of(match, u'.') == 1) {
      // Exactly two characters after the sign weigh double. "12.50" has length 5 and the point at
      // 3 = 5 - 2, so it adds 2; "1.234" has it at 2 and adds 1.
      point += d == length - 2 ? 2 : 1;
    } else if (c >= d && count_of(match, u'*') == 1) {
      comma += c == length - 2 ? 2 : 1;
    }
  }
  // A tie goes to the comma, and so does a text with no usable candidate.
  return comma < point ? u"." : u",";
}
