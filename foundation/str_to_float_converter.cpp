/*
 * Reads numbers whose decimal and thousand separators are not known beforehand, deciding the role
 * of each non-digit from its position. StrToFloat, StrToCurrency and CheckFloatString share
 * analyse, which gives either a normalised text with its decimal separator or an error. The two
 * converting methods then hand that text to the number reader. A failure at either stage becomes
 * an EConvertError or the caller's default.
 */
#include "foundation/vx_str_to_float_converter.h"

#include <string_view>

#include "platform/text/trim.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/number_convert.h"

namespace {

constexpr char16_t kNone = 0;

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool is_thousand_separator(char16_t c) {
  return c == u',' || c == u'.' || c == u' ' || c == u'\'' || c == u'\u2019';
}

// The outcome of the analysis: the normalised text and its decimal
// separator, or the reason the text is no number.
struct Analysis {
  std::u16string text;
  char16_t decimal = kNone;
  const char16_t* error = nullptr;
  std::u16string error_text;  // for the messages that quote a character

  bool failed() const { return error != nullptr || !error_text.empty(); }
  std::u16string message() const { return error ? std::u16string(error) : error_text; }
};

// Swaps characters that look like digits anywhere in the text, so 1O,5 becomes 10,5.
void replace_imprecisions(std::u16string& t) {
  for (char16_t& c : t) {
    switch (c) {
      case u'|': case u'!': case u'i': case u'I': c = u'1'; break;
      case u'O': case u'o': c = u'0'; break;
      case u's': case u'S': c = u'5'; break;
      default: break;
    }
  }
}

Analysis analyse(const std::u16string& input, bool replace_imprecise) {
  Analysis a;
  std::u16string& t = a.text;
  t = vx::trim_view(input);
  if (t.empty()) {
    a.error = u"FloatStr is empty";
    return a;
  }
  bool negative = false;
  if (t.front() == u'-') {
    t.erase(0, 1);
    negative = true;
  } else if (t.back() == u'-') {
    t.pop_back();
    negative = true;
  } else if (t.front() == u'+') {
    t.erase(0, 1);
  } else if (t.back() == u'+') {
    t.pop_back();
  }
  // Blanks may stand between sign and digits, as in - 12. A lone minus leaves an empty text here,
  // which later becomes -,0.
  t = vx::trim_view(t);
  if (replace_imprecise) replace_imprecisions(t);

  const int32_t len = static_cast<int32_t>(t.size());
  TvxSeparationArray separators;
  // Runs from right to left, so entry 0 is the rightmost separator and Distance counts the
  // characters to its right. In 1.234,56 the comma has 2 and the dot 6.
  for (int32_t k = len - 1; k >= 0; --k)
    if (!is_digit(t[k])) separators.push_back({t[k], len - 1 - k});

  char16_t decimal = kNone, thousand = kNone;
  bool same = false, keep_last = false, zero_fraction = false;
  int three_state = 0;
  if (separators.empty()) {
    decimal = u',';
    zero_fraction = true;
  }
  int32_t first = 0;
  const size_t last = separators.size() - 1;
  for (size_t idx = 0; idx < separators.size(); ++idx) {
    const char16_t ch = separators[idx].Char;
    const int32_t distance = separators[idx].Distance;
    if (idx == 0) {
      if (distance == 0) {
        a.error = u"Separation char is on the far right";
        return a;
      }
      first = distance;
      decimal = ch;
      // three_state climbs from 1 to 3 while one character separates groups of three from the
      // right end on. At 3 there is no decimal part, as in 1.234.567.
      if (distance == 3) three_state = 1;
      // The comma of ,5 gets a zero in front. Distances count from the right, so they stay valid.
      if (distance == len - 1) t.insert(t.begin(), u'0');
    }
    if (idx == 1) {
      thousand = ch;
      if (ch == decimal) {
        same = true;
        if (three_state == 1) three_state = 2;
      }
    }
    if (idx >= 2 && idx != last && ch != thousand) {
      a.error = u"Thousand separator differs from previous thousand separator";
      return a;
    }
    if (idx == last && idx >= 1) {
      if (ch != thousand) {
        if (!same) {
          a.error = u"Thousand separator differs from previous thousand separator";
          return a;
        }
        // In 1,234.567.89 the dot repeats, so the lone comma at the left is the decimal separator.
        decimal = ch;
      } else if (same) {
        // In 1.234.5 one character serves both roles, and its rightmost occurrence is kept as
        // decimal, giving 1234.5.
        if (three_state >= 2) three_state = 3;
        else keep_last = true;
      }
      if (distance == len - 1) {
        if (!same) {
          a.error = u"Separation char is on the far left";
          return a;
        }
        t.insert(t.begin(), u'0');
      }
    }
    // A group is three digits plus a separator, so distances grow by 4: in 1.234.567,89 they are
    // 2, 6 and 10.
    if (distance >= len || (distance - first) % 4 != 0) {
      a.error = u"Distance between separators invalid";
      return a;
    }
  }

  if (three_state == 3) {
    decimal = u',';
    zero_fraction = true;
  }
  if (thousand != kNone) {
    if (!is_thousand_separator(thousand)) {
      a.error_text = u"Invalid thousand separator: " + std::u16string(1, thousand) + u" in FloatStr";
      return a;
    }
    size_t keep = keep_last ? t.rfind(thousand) : std::u16string::npos;
    std::u16string kept;
    kept.reserve(t.size() + 2);
    for (size_t i = 0; i < t.size(); ++i)
      if (t[i] != thousand || i == keep) kept += t[i];
    t.swap(kept);
  }
  // Appended only after the thousand separators are gone, or 1,234,567 would lose this comma as
  // well.
  if (zero_fraction) t += u",0";
  // A single separator counts as decimal, so 1.234 is read as a fraction and 1 000 fails here.
  if (decimal != u',' && decimal != u'.') {
    a.error_text = u"Invalid decimal separator: " + std::u16string(1, decimal) + u" in FloatStr";
    return a;
  }
  a.decimal = decimal;
  if (negative) t.insert(t.begin(), u'-');
  return a;
}

}  // namespace

double TvxStrToFloatConverter::StrToFloat(const std::u16string& FloatStr, double Default, bool RaiseException,
                                          bool ReplaceImprecisions) {
  Analysis a = analyse(FloatStr, ReplaceImprecisions);
  if (a.failed()) {
    if (RaiseException) throw EConvertError(a.message());
    return Default;
  }
  double value = 0;
  if (vx::try_text_to_float(a.text, a.decimal, value)) return value;
  if (RaiseException) throw EConvertError("Failed to convert String To Extended");
  return Default;
}

Currency TvxStrToFloatConverter::StrToCurrency(const std::u16string& CurrencyStr, Currency Default,
                                               bool RaiseException, bool ReplaceImprecisions) {
  Analysis a = analyse(CurrencyStr, ReplaceImprecisions);
  if (a.failed()) {
    if (RaiseException) throw EConvertError(a.message());
    return Default;
  }
  Currency value;
  if (vx::try_text_to_currency(a.text, a.decimal, value)) return value;
  if (RaiseException) throw EConvertError("Failed to convert String To Currency");
  return Default;
}

// Tests the layout alone, without a conversion, so a number too large for a double passes.
bool TvxStrToFloatConverter::CheckFloatString(const std::u16string& FloatStr, bool ReplaceImprecisions) {
  return !analyse(FloatStr, ReplaceImprecisions).failed();
}
