// Compact JSON in strict mode, on one line:
//   { "name" : value, "other" : [1, 2] }   "{ }" and "[]" when empty
// Strings escape '"' and '\' with a backslash, backspace, tab, line feed,
// form feed and carriage return as \b \t \n \f \r, and every other code unit
// below 32 or from 128 up as \u with four lower-case hexadecimal digits; "/"
// stays. Integers are decimal; doubles have up to 15 significant digits, ".0"
// after a whole number, and NaN, Infinity, -Infinity. The kinds without a
// JSON form are written as extended JSON: { "$date" : ms }, { "$oid" : hex },
// { "$binary" : base64, "$type" : hex byte }, { "$timestamp" : { "t" : s, "i" : n } }.
#include <charconv>
#include <cmath>

#include "platform/bson/bson_access.h"
#include "platform/bson/bson_value.h"

namespace vx {

std::string bson_double_to_json(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  char buf[40];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  std::string s(buf, end);
  if (s.find_first_not_of("-0123456789") == std::string::npos) s += ".0";
  return s;
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Appends code units below 0x80 as bytes.
void append_ascii(std::string& out, const char16_t* from, const char16_t* to) {
  const size_t old = out.size();
  out.resize(old + static_cast<size_t>(to - from));
  char* dst = out.data() + old;
  while (from != to) *dst++ = static_cast<char>(*from++);
}

void write_string(std::string& out, std::u16string_view text) {
  out += '"';
  size_t run = 0;  // start of the run of code units written as they are
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\') continue;
    append_ascii(out, text.data() + run, text.data() + i);
    run = i + 1;
    switch (c) {
      case u'"': out += "\\\""; break;
      case u'\\': out += "\\\\"; break;
      case u'\b': out += "\\b"; break;
      case u'\t': out += "\\t"; break;
      case u'\n': out += "\\n"; break;
      case u'\f': out += "\\f"; break;
      case u'\r': out += "\\r"; break;
      default: {
        const char esc[6] = {'\\', 'u', kHex[c >> 12], kHex[(c >> 8) & 15], kHex[(c >> 4) & 15], kHex[c & 15]};
        out.append(esc, 6);
      }
    }
  }
  append_ascii(out, text.data() + run, text.data() + text.size());
  out += '"';
}

void write_base64(std::string& out, const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t n = uint32_t{static_cast<uint8_t>(bytes[i])} << 16 |
                       uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8 | static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t n = uint32_t{static_cast<uint8_t>(bytes[i])} << 16 |
                       (two ? uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8 : 0);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += two ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
}

template <typename Int>
void write_int(std::string& out, Int value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

void write_value(std::string& out, const TgoBsonValue& value);

void write_elements(std::string& out, const std::vector<TgoBsonElement>& elements) {
  if (elements.empty()) {
    out += "{ }";
    return;
  }
  out += "{ ";
  bool first = true;
  for (const TgoBsonElement& e : elements) {
    if (!first) out += ", ";
    first = false;
    write_string(out, e.Name);
    out += " : ";
    write_value(out, e.Value);
  }
  out += " }";
}

void write_values(std::string& out, const std::vector<TgoBsonValue>& values) {
  out += '[';
  bool first = true;
  for (const TgoBsonValue& v : values) {
    if (!first) out += ", ";
    first = false;
    write_value(out, v);
  }
  out += ']';
}

void write_value(std::string& out, const TgoBsonValue& value) {
  switch (value.BsonType()) {
    case TgoBsonType::Null: out += "null"; break;
    case TgoBsonType::Boolean: out += value.AsBoolean() ? "true" : "false"; break;
    case TgoBsonType::Int32: write_int(out, value.AsInteger()); break;
    case TgoBsonType::Int64: write_int(out, value.AsInt64()); break;
    case TgoBsonType::Double: out += bson_double_to_json(value.AsDouble()); break;
    case TgoBsonType::String: write_string(out, value.AsString()); break;
    case TgoBsonType::Document: write_elements(out, bson_access::elements(value)); break;
    case TgoBsonType::Array: write_values(out, bson_access::values(value)); break;
    case TgoBsonType::DateTime:
      out += "{ \"$date\" : ";
      write_int(out, value.AsBsonDateTime().MillisecondsSinceEpoch());
      out += " }";
      break;
    case TgoBsonType::ObjectId:
      out += "{ \"$oid\" : ";
      write_string(out, value.AsObjectId().ToString());
      out += " }";
      break;
    case TgoBsonType::Binary: {
      const TgoBsonBinaryData b = value.AsBsonBinaryData();
      out += "{ \"$binary\" : \"";
      write_base64(out, b.AsBytes());
      out += "\", \"$type\" : \"";
      out += kHex[b.SubType() >> 4];
      out += kHex[b.SubType() & 15];
      out += "\" }";
      break;
    }
    case TgoBsonType::Timestamp: {
      const TgoBsonTimestamp t = value.AsBsonTimestamp();
      out += "{ \"$timestamp\" : { \"t\" : ";
      write_int(out, static_cast<uint32_t>(t.Timestamp()));
      out += ", \"i\" : ";
      write_int(out, static_cast<uint32_t>(t.Increment()));
      out += " } }";
      break;
    }
  }
}

std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

}  // namespace vx

std::string TgoBsonValue::ToJsonUtf8() const {
  std::string out;
  vx::write_value(out, *this);
  return out;
}

std::u16string TgoBsonValue::ToJson() const { return vx::widen(ToJsonUtf8()); }

std::string TgoBsonDocument::ToJsonUtf8() const {
  std::string out;
  vx::write_value(out, TgoBsonValue(*this));
  return out;
}

std::u16string TgoBsonDocument::ToJson() const { return vx::widen(ToJsonUtf8()); }

std::string TgoBsonArray::ToJsonUtf8() const {
  std::string out;
  vx::write_value(out, TgoBsonValue(*this));
  return out;
}

std::u16string TgoBsonArray::ToJson() const { return vx::widen(ToJsonUtf8()); }
