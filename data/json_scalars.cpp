/*
 * Keeps JSON strings and numbers as UTF-16 text and converts numbers only when asked. A number is
 * a string node of another kind: its constructors turn the value into text, and the reading
 * methods convert that text again on each call. A text that does not convert therefore raises when
 * it is read, not when the node is made.
 */
#include "data/json_scalars.h"

#include <cmath>
#include <limits>

#include "data/json_member_keys.h"
#include "data/json_tree_walk.h"
#include "platform/sysutils/format_settings.h"
#include "platform/sysutils/number_convert.h"

// The flag stays off until AddChar adds the first character.
TJSONString::TJSONString() : TJSONValue(vx::json::Kind::String), FHasBuffer(false) {}

TJSONString::TJSONString(const std::u16string& Value) : TJSONValue(vx::json::Kind::String), FStrBuffer(Value) {}

// The string may be a member's name: objects make their keys again.
void TJSONString::AddChar(char16_t Ch) {
  FHasBuffer = true;
  FStrBuffer.push_back(Ch);
  // The call does not say which string changed, so each added character triggers it, whether or
  // not this string is a name.
  vx::json::note_name_change();
}

std::unique_ptr<TJSONString> TJSONString::Clone() const {
  return std::unique_ptr<TJSONString>(static_cast<TJSONString*>(vx::json::clone_tree(*this)));
}

namespace {

// Decimal digits and the minus sign are ASCII, so widening each char gives valid UTF-16.
std::u16string decimal_text(int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Not finite: "null", so that written documents stay JSON.
std::u16string float_text(double value) {
  if (!std::isfinite(value)) return u"null";
  // Invariant settings keep the stored text independent of the user's locale, matching AsDouble,
  // which reads with a fixed point.
  return FloatToStr(value, TFormatSettings::Invariant());
}

[[noreturn]] void raise_not_float(const std::u16string& text) {
  throw EConvertError(u"'" + text + u"' is not a valid floating point value");
}

}  // namespace

TJSONNumber::TJSONNumber() : TJSONString(vx::json::Kind::Number, std::u16string()) {}
TJSONNumber::TJSONNumber(double Value) : TJSONString(vx::json::Kind::Number, float_text(Value)) {}
// Without this overload an int argument would be ambiguous between double and int64_t.
TJSONNumber::TJSONNumber(int32_t Value) : TJSONString(vx::json::Kind::Number, decimal_text(Value)) {}
TJSONNumber::TJSONNumber(int64_t Value) : TJSONString(vx::json::Kind::Number, decimal_text(Value)) {}

std::u16string TJSONNumber::Value() const {
  // The length includes a minus sign. "12345678901" has 11 characters and goes through a double,
  // "123456789012" has 12 and goes through a 64-bit integer.
  const std::u16string& text = FStrBuffer;
  // Long integer texts keep all their digits; a double holds only 15.
  if (text.size() >= 12 && text.find(u'.') == std::u16string::npos) return decimal_text(StrToInt64(text));
  return FloatToStr(AsDouble(), *DefaultFormatSettings());
}

double TJSONNumber::AsDouble() const {
  double value = 0;
  if (!vx::try_text_to_float(FStrBuffer, u'.', value)) raise_not_float(FStrBuffer);
  return value;
}

// Converts in 64 bits first, so 2147483648 raises instead of wrapping to a negative value.
int32_t TJSONNumber::AsInt() const {
  const int64_t value = AsInt64();
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    throw EConvertError(u"'" + FStrBuffer + u"' is not a valid integer value");
  return static_cast<int32_t>(value);
}

int64_t TJSONNumber::AsInt64() const { return StrToInt64(FStrBuffer); }

std::unique_ptr<TJSONNumber> TJSONNumber::Clone() const {
  return std::unique_ptr<TJSONNumber>(static_cast<TJSONNumber*>(vx::json::clone_tree(*this)));
}
