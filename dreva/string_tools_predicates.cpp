// TvxStringTools: the predicates of the element attributes and their set.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dreva/char_classes.h"
#include "dreva/vx_dreva_page_compiler_defaults.h"
#include "dreva/vx_str_to_integer_converter.h"
#include "dreva/vx_string_tools.h"
#include "foundation/case_copy.h"
#include "foundation/vx_str_to_float_converter.h"

using namespace vx::dreva;

namespace {

// True for an empty text, so predicates that must refuse an empty text check for it themselves;
// IsLowerCase, IsUpperCase and the ContainsOnly checks do not.
template <class Pred>
bool all_of(const std::u16string& text, Pred pred) {
  return std::all_of(text.begin(), text.end(), pred);
}

// False for an empty text, the opposite of all_of.
template <class Pred>
bool any_of(const std::u16string& text, Pred pred) {
  return std::any_of(text.begin(), text.end(), pred);
}

// The lambda copies the view, not the characters behind it, so the set must outlive the predicate.
auto in(std::u16string_view set) {
  return [set](char16_t c) { return is_one_of(c, set); };
}

// The size is compared first, so an empty text gives false before any character is looked at.
bool one_of_class(const std::u16string& text, std::u16string_view set) {
  return text.size() == 1 && is_one_of(text[0], set);
}

bool is_sign(char16_t c) { return c == u'+' || c == u'-'; }

}  // namespace

// Without the test for empty, all_of would make an empty text a number.
bool TvxStringTools::IsSimpleNumeric(const std::u16string& Text) {
  return !Text.empty() && all_of(Text, is_digit);
}

// The exact complement of IsSimpleNumeric: an empty text and "12a" both count as text.
bool TvxStringTools::IsText(const std::u16string& Text) { return !IsSimpleNumeric(Text); }

// The digit is needed because a text of signs alone, such as "+-", would pass the character check.
bool TvxStringTools::IsNumeric(const std::u16string& Text) {
  return !Text.empty() && all_of(Text, in(kNumberChars)) && any_of(Text, is_digit);
}

// Accepts digits and number signs with at least as many digits as signs, and with each bracket
// pair in order. "(12)34" has 4 digits and 2 signs and passes. For an empty text all counts stay
// 0, so the bracket checks alone decide.
bool TvxStringTools::IsValidNumeric(const std::u16string& Text) {
  size_t digits = 0;
  size_t signs = 0;
  size_t invalid = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (is_digit(c)) {
      ++digits;
    } else if (is_one_of(c, kValidNumberSigns)) {
      // These signs must stand between other characters; one at either end rejects the text at
      // once.
      if (is_one_of(c, kInnerOnlyNumberSigns) && (i == 0 || i + 1 == Text.size())) return false;
      ++signs;
    } else {
      ++invalid;
    }
  }
  return invalid == 0 && digits >= signs && ValidateCharOrder(u'(', u')', Text) &&
         ValidateCharOrder(u'<', u'>', Text) && ValidateCharOrder(u'[', u']', Text) &&
         ValidateCharOrder(u'{', u'}', Text);
}

// Needs a digit and something else. The signs of kAlphaNumericSigns count like letters, so digits
// with such a sign are enough even without a letter.
bool TvxStringTools::IsAlphaNumeric(const std::u16string& Text) {
  size_t digits = 0;
  size_t others = 0;
  for (char16_t c : Text) {
    if (is_digit(c))
      ++digits;
    else if (is_letter(c) || is_one_of(c, kAlphaNumericSigns))
      ++others;
    else
      return false;
  }
  return digits > 0 && others > 0;
}

// The loop checks the form, then the converter checks and reads the value. Groups are not measured
// here: only the position of the marks and their being all alike are checked.
bool TvxStringTools::IsStrictInteger(const std::u16string& Text) {
  if (Text.empty()) return false;
  const size_t n = Text.size();
  char16_t mark = 0;
  size_t signs = 0;
  // The decrement sits in the condition so that the unsigned index reaches 0 and stops without
  // wrapping.
  for (size_t i = n; i-- > 0;) {
    const char16_t c = Text[i];
    if (is_one_of(c, kThousandMarks)) {
      if (i == 0 || i + 1 == n) return false;
      // In "1.234,5" the comma is met first from the right, and the point then differs from it, so
      // the text fails.
      if (mark != 0 && c != mark) return false;
      mark = c;
    } else if (is_digit(c)) {
      if (i == 0 && c == u'0') return false;
    } else if (is_sign(c)) {
      // A sign may lead or trail. "+5-" passes here with both and fails below on the count of 2.
      if (i != 0 && i + 1 != n) return false;
      ++signs;
    } else {
      return false;
    }
  }
  if (signs > 1 || (signs == 1 && n < 2)) return false;
  if (!TvxStrToIntegerConverter::CheckIntegerString(Text, false)) return false;
  // The limit is exclusive: 999999998 passes, 999999999 does not.
  return std::llabs(TvxStrToIntegerConverter::StrToInteger(Text, 0, false, false)) < 999999999;
}

// Takes only what IsStrictInteger refuses, so "1.234" is an integer and not a float. The page area
// and size group have no influence on the result.
bool TvxStringTools::IsStrictFloat(const std::u16string& Text, TvxPageArea, TvxSizeGroup) {
  const size_t n = Text.size();
  if (n <= 2 || IsStrictInteger(Text)) return false;
  size_t marks = 0;
  // The walk must go from right to left: the test for a leading zero needs the marks to its right
  // already counted. For "0,5" marks is 1 when index 0 is reached, so the zero is accepted.
  for (size_t i = n; i-- > 0;) {
    const char16_t c = Text[i];
    if (is_one_of(c, kThousandMarks)) {
      if (i == 0 || i + 1 == n) return false;
      ++marks;
    } else if (is_digit(c)) {
      if (i == 0 && c == u'0' && marks == 0) return false;
    } else if (is_sign(c)) {
      if (i != 0 && i + 1 != n) return false;
    } else {
      return false;
    }
  }
  // One or two marks are required, and unlike in IsStrictInteger they may differ.
  if (marks > 2 || marks == 0) return false;
  if (!TvxStrToFloatConverter::CheckFloatString(Text, false)) return false;
  return std::fabs(TvxStrToFloatConverter::StrToFloat(Text, 0, false, false)) < 999999999;
}

// Only the first and last characters are restricted, to digits, marks or signs. Inner characters
// are free, so "1a2" passes and "a12" does not.
bool TvxStringTools::IsFloat(const std::u16string& Text) {
  if (Text.empty()) return false;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (is_digit(c) || is_one_of(c, kThousandMarks)) continue;
    if ((i == 0 || i + 1 == Text.size()) && !is_sign(c)) return false;
  }
  return true;
}

// Letters here are A to Z only, so lower case and umlauts reject the text. A "#" may stand
// anywhere, "-" and "_" only inside.
bool TvxStringTools::IsIdentifier(const std::u16string& Text) {
  const size_t n = Text.size();
  if (n < 2) return false;
  size_t letters = 0;
  size_t digits = 0;
  size_t joiners = 0;
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = Text[i];
    const bool inner = i != 0 && i + 1 != n;
    if (is_digit(c))
      ++digits;
    else if (c >= u'A' && c <= u'Z')
      ++letters;
    else if (c == u'#' || (inner && (c == u'-' || c == u'_')))
      ++joiners;
    else
      return false;
  }
  // "AB-12" passes by letters with digits, "A#B" by two letters and a joiner, "12-3" by digits and
  // a joiner, "007" by its leading zero. A plain "123" meets none of these.
  return (letters > 0 && digits > 0) || (letters >= 2 && joiners > 0) || (digits >= 2 && joiners > 0) ||
         (digits >= 2 && Text[0] == u'0');
}

bool TvxStringTools::IsLowerCase(const std::u16string& Text) { return all_of(Text, is_lower_letter); }

bool TvxStringTools::IsUpperCase(const std::u16string& Text, bool AllowPoints) {
  return all_of(Text, [AllowPoints](char16_t c) { return is_upper_letter(c) || (AllowPoints && c == u'.'); });
}

// A word wholly in capitals is refused, but a single capital such as "A" is still text.
bool TvxStringTools::IsStrictText(const std::u16string& Text) {
  return all_of(Text, is_letter) && (Text.size() <= 1 || !IsUpperCase(Text, false));
}

bool TvxStringTools::IsSeparator(const std::u16string& Text) { return one_of_class(Text, kSeparatorChars); }

// Needs two or more characters, so it never overlaps with IsSeparator, which needs exactly one.
bool TvxStringTools::IsSeparatorGroup(const std::u16string& Text) {
  return Text.size() > 1 && all_of(Text, in(kSeparatorChars));
}

bool TvxStringTools::IsDash(const std::u16string& Text) { return Text == u"-"; }

// Eleven characters are the shortest line.
bool TvxStringTools::IsLine(const std::u16string& Text) { return Text.size() > 10 && all_of(Text, in(kLineChars)); }

bool TvxStringTools::IsSplitter(const std::u16string& Text) { return one_of_class(Text, kSplitterChars); }

bool TvxStringTools::IsClosingBracket(const std::u16string& Text) { return one_of_class(Text, kClosingBrackets); }

bool TvxStringTools::IsOpeningBracket(const std::u16string& Text) { return one_of_class(Text, kOpeningBrackets); }

// Expects about one dot per letter, with a dot at each second place from the first dot on.
bool TvxStringTools::IsAcronym(const std::u16string& Text) {
  const size_t n = Text.size();
  if (n < 3 || !IsUpperCase(Text, true)) return false;
  // Signed, because the difference below goes negative when dots are few and would wrap as size_t.
  const auto dots = static_cast<long>(std::count(Text.begin(), Text.end(), u'.'));
  // "U.S.A." gives 6 - 6 = 0 and "U.S.A" gives 4 - 5 = -1, both accepted; "US.A" gives 2 - 4 = -2
  // and fails.
  if (std::labs(2 * dots - static_cast<long>(n)) > 1) return false;
  const size_t first = Text.find(u'.');
  if (first == std::u16string::npos) return false;
  for (size_t i = first; i < n; i += 2)
    if (Text[i] != u'.') return false;
  return true;
}

// Codes are compared with the upper-cased text, so "eur" matches, while symbols must match as
// written. Both need the whole text, so "EURO" is no code.
bool TvxStringTools::IsCurrencyId(const std::u16string& Text) {
  const std::u16string upper = UpperCaseCopy(Text);
  for (std::u16string_view code : vxDrevaPageCompilerDefaults::CURRENCY_CODES)
    if (upper == code) return true;
  for (std::u16string_view symbol : vxDrevaPageCompilerDefaults::CURRENCY_SYMBOLS)
    if (Text == symbol) return true;
  return false;
}

bool TvxStringTools::StartsWithDash(const std::u16string& Text) { return !Text.empty() && Text.front() == u'-'; }

bool TvxStringTools::EndsWithDash(const std::u16string& Text) { return !Text.empty() && Text.back() == u'-'; }

bool TvxStringTools::ContainsOnlyLowChars(const std::u16string& Text) { return all_of(Text, in(kLowChars)); }

bool TvxStringTools::ContainsSublineChars(const std::u16string& Text) { return any_of(Text, in(kSublineChars)); }

bool TvxStringTools::ContainsOpeningBracket(const std::u16string& Text) {
  return any_of(Text, in(kOpeningBrackets));
}

bool TvxStringTools::ContainsClosingBracket(const std::u16string& Text) {
  return any_of(Text, in(kClosingBrackets));
}

bool TvxStringTools::ContainsOnlyBarChars(const std::u16string& Text) { return all_of(Text, in(kBarChars)); }

// Runs the predicates independently, so attributes overlap: "-" is a dash and also starts and ends
// with one. An empty text still gets the text, lower-case and upper-case attributes.
TvxElementAttributes TvxStringTools::GetAttributes(const std::u16string& Value, TvxPageArea PageArea,
                                                   TvxSizeGroup SizeGroup) {
  TvxElementAttributes a;
  auto set_if = [&a](bool condition, TvxElementAttribute member) {
    if (condition) a.include(member);
  };
  set_if(IsText(Value), vxEA_Text);
  set_if(IsNumeric(Value), vxEA_Numeric);
  set_if(IsSimpleNumeric(Value), vxEA_SimpleNumeric);
  set_if(IsAlphaNumeric(Value), vxEA_AlphaNumeric);
  set_if(IsStrictInteger(Value), vxEA_StrictInteger);
  set_if(IsFloat(Value), vxEA_Float);
  set_if(IsStrictText(Value), vxEA_StrictText);
  set_if(IsValidNumeric(Value), vxEA_ValidNumeric);
  set_if(IsStrictFloat(Value, PageArea, SizeGroup), vxEA_StrictFloat);
  set_if(IsIdentifier(Value), vxEA_Identifier);
  set_if(IsLowerCase(Value), vxEA_LowerCase);
  set_if(IsUpperCase(Value, false), vxEA_UpperCase);
  set_if(ContainsSublineChars(Value), vxEA_ContainsSublineChars);
  set_if(ContainsOnlyLowChars(Value), vxEA_ContainsOnlyLowChars);
  set_if(IsSeparator(Value), vxEA_Separator);
  // Kept because the line attribute below also depends on it.
  const bool group = IsSeparatorGroup(Value);
  set_if(group, vxEA_SeparatorGroup);
  set_if(IsDash(Value), vxEA_Dash);
  set_if(StartsWithDash(Value), vxEA_StartsWithDash);
  set_if(EndsWithDash(Value), vxEA_EndsWithDash);
  set_if(group && IsLine(Value), vxEA_Line);
  set_if(IsSplitter(Value), vxEA_Splitter);
  set_if(ContainsOpeningBracket(Value), vxEA_ContainsOpeningBracket);
  set_if(ContainsClosingBracket(Value), vxEA_ContainsClosingBracket);
  const bool opening = IsOpeningBracket(Value);
  const bool closing = IsClosingBracket(Value);
  set_if(opening, vxEA_OpeningBracket);
  set_if(closing, vxEA_ClosingBracket);
  set_if(opening || closing, vxEA_Bracket);
  set_if(IsAcronym(Value), vxEA_Acronym);
  set_if(IsCurrencyId(Value), vxEA_CurrencyId);
  // Reads the set built so far, so it must follow the upper-case step. A single digit or small
  // letter does not get this attribute.
  set_if(Value.size() == 1 && a.contains(vxEA_UpperCase), vxEA_SingleChar);
  return a;
}
