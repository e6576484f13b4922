// TvxStrToIntegerConverter: validation and conversion of integer texts.
#include "dreva/vx_str_to_integer_converter.h"

#include <vector>

#include "dreva/char_classes.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/trim.h"

namespace {

using vx::dreva::is_digit;

bool is_thousand_separator(char16_t c) {
  return c == u',' || c == u'.' || c == u' ' || c == u'\'' || c == u'\u2019';
}

using vx::dreva::replace_all;

// The look-alikes of digits, in the order they are replaced.
void replace_look_alikes(std::u16string& s) {
  // Each replacement yields a digit, which no later pair matches, so one pass over the table is
  // enough.
  static constexpr std::pair<char16_t, char16_t> kLookAlikes[] = {
      {u'|', u'1'}, {u'!', u'1'}, {u'i', u'1'}, {u'I', u'1'}, {u'O', u'0'}, {u'o', u'0'}, {u's', u'5'}, {u'S', u'5'}};
  for (const auto& [from, to] : kLookAlikes) replace_all(s, from, to);
}

struct Separation {
  char16_t character;
  size_t following;  // characters after it in the text
};

}  // namespace

// Changes IntStr even when it returns false: blanks and a sign are stripped, look-alikes may be
// replaced, and a minus is put back in front. Callers that need the original text pass a copy.
bool TvxStrToIntegerConverter::ValidateIntegerString(std::u16string& IntStr, std::u16string& Message,
                                                     bool ReplaceImprecisions) {
  Message.clear();
  IntStr = vx::trim_copy(IntStr);
  if (IntStr.empty()) {
    Message = u"IntStr is empty";
    return false;
  }
  bool negative = false;
  // Only one sign is taken, from the front or else from the back. A second one stays in the text
  // and is then judged as a separator.
  if (IntStr.front() == u'-') {
    negative = true;
    IntStr.erase(0, 1);
  } else if (IntStr.back() == u'-') {
    negative = true;
    IntStr.pop_back();
  } else if (IntStr.front() == u'+') {
    IntStr.erase(0, 1);
  } else if (IntStr.back() == u'+') {
    IntStr.pop_back();
  }
  IntStr = vx::trim_copy(IntStr);
  if (ReplaceImprecisions) replace_look_alikes(IntStr);

  std::vector<Separation> separations;
  // Runs from the end, so the first entry is the separator nearest to the last digit.
  for (size_t i = IntStr.size(); i-- > 0;)
    if (!is_digit(IntStr[i])) separations.push_back({IntStr[i], IntStr.size() - 1 - i});

  char16_t separator = 0;
  for (size_t n = 0; n < separations.size() && Message.empty(); ++n) {
    const Separation& s = separations[n];
    if (n == 0) {
      if (s.following != 3) {
        Message = u"First separation char is no thousand separator";
        break;
      }
      separator = s.character;
    } else if (s.character != separator) {
      Message = u"Thousand separator differs from previous thousand separator";
      break;
    }
    // Groups of three digits plus one separator put the separators 3, 7, 11 and so on characters
    // from the end. "1.234.567" has 3 and 7 and passes; "1.23.456" has 3 and 6, and (6 - 3) % 4 is
    // 3, so it fails.
    if (s.following >= IntStr.size() || (s.following - 3) % 4 != 0) Message = u"Distance between Separators invalid";
  }
  // Tested after the spacing, so "1_234" reports the character while "12.34" reports the position.
  if (Message.empty() && separator != 0 && !is_thousand_separator(separator))
    Message = std::u16string(u"Invalid thousand separator: ") + separator + u" in IntStr";

  if (Message.empty() && separator != 0) std::erase(IntStr, separator);
  if (negative) IntStr.insert(IntStr.begin(), u'-');
  return Message.empty();
}

int64_t TvxStrToIntegerConverter::StrToInteger(const std::u16string& IntStr, int64_t Default, bool RaiseException,
                                               bool ReplaceImprecisions) {
  std::u16string text = IntStr;
  std::u16string message;
  if (!ValidateIntegerString(text, message, ReplaceImprecisions)) {
    if (RaiseException) throw EConvertError(message);
    return Default;
  }
  int64_t value = 0;
  // A valid text may still have no 64-bit value, such as a lone "-" or twenty nines; Default is
  // returned then.
  return TryStrToInt64(text, value) ? value : Default;
}

bool TvxStrToIntegerConverter::CheckIntegerString(const std::u16string& IntStr, bool ReplaceImprecisions) {
  std::u16string text = IntStr;
  std::u16string message;
  return ValidateIntegerString(text, message, ReplaceImprecisions);
}
