// Compact JSON in strict mode, on one line:
//   { "name" : value, "other" : [1, 2] }   "{ }" and "[]" when empty
// Strings escape '"' and '\' with a backslash, backspace, tab, line feed,
// form feed and carriage return as \b \t \n \f \r, and every other code unit
// below 32 or from 128 up as \u with four lower-case hexadecimal digits; "/"
// stays. Integers are decimal; doubles have up to 15 significant digits, ".0"
// after a whole number, and NaN, Infinity, -Infinity. The kinds without a
// JSON form are written as extended JSON: { "$date" : ms }, { "$oid" : hex },
// { "$binary" : base64, "$type" : hex byte }, { "$timestamp" : { "t" : s, "i" : n } }.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/bson/bson_access.h"
#include "platform/bson/bson_value.h"
#include "platform/text/text_convert.h"

namespace vx {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The text being written: a byte buffer that one thread keeps between
// documents, so a large document is not built by growing a fresh string
// again and again. Room is taken for a whole piece before it is written.
class JsonOut {
 public:
  void clear() { size_ = 0; }
  // Room for n more bytes; write them, then commit the end.
  char* room(size_t n) {
    if (capacity_ - size_ < n) grow(n);
    return data_.get() + size_;
  }
  void commit(char* end) { size_ = static_cast<size_t>(end - data_.get()); }
  void put(char c) { *room(1) = c, ++size_; }
  void put(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    size_ += text.size();
  }
  std::string text() const { return std::string(data_.get(), size_); }
  // A very large document does not keep its room for the thread's lifetime.
  void release_if_large() {
    if (capacity_ > (size_t{16} << 20)) *this = JsonOut();
  }

 private:
  void grow(size_t n) {
    const size_t capacity = std::max({size_ + n, capacity_ * 2, size_t{4096}});
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

// True when one of the four code units in w is not written as it is: below
// 0x20, from 0x80 up, '"' or '\\' (bit tricks per 16-bit lane).
inline bool needs_escape(uint64_t w) {
  constexpr uint64_t kOnes = 0x0001000100010001ull, kHigh = 0x8000800080008000ull;
  if (w & 0xFF80FF80FF80FF80ull) return true;
  auto has_zero = [](uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
  return ((w - 0x20 * kOnes) & kHigh) != 0 || has_zero(w ^ (u'"' * kOnes)) || has_zero(w ^ (u'\\' * kOnes));
}

void write_string(JsonOut& out, std::u16string_view text) {
  // At most six bytes per code unit (\uXXXX) and the quotes.
  char* dst = out.room(text.size() * 6 + 2);
  *dst++ = '"';
  const char16_t* src = text.data();
  const char16_t* const end = src + text.size();
  while (src != end) {
    // Four code units at a time while none needs escaping.
    while (end - src >= 4) {
      uint64_t w;
      std::memcpy(&w, src, sizeof w);
      if (needs_escape(w)) break;
      const uint32_t bytes = pack_ascii4(w);
      std::memcpy(dst, &bytes, 4);
      dst += 4;
      src += 4;
    }
    if (src == end) break;
    const char16_t c = *src++;
    if (c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\') {
      *dst++ = static_cast<char>(c);
      continue;
    }
    *dst++ = '\\';
    switch (c) {
      case u'"': *dst++ = '"'; break;
      case u'\\': *dst++ = '\\'; break;
      case u'\b': *dst++ = 'b'; break;
      case u'\t': *dst++ = 't'; break;
      case u'\n': *dst++ = 'n'; break;
      case u'\f': *dst++ = 'f'; break;
      case u'\r': *dst++ = 'r'; break;
      default:
        dst[0] = 'u';
        dst[1] = kHex[c >> 12];
        dst[2] = kHex[(c >> 8) & 15];
        dst[3] = kHex[(c >> 4) & 15];
        dst[4] = kHex[c & 15];
        dst += 5;
    }
  }
  *dst++ = '"';
  out.commit(dst);
}

void write_base64(JsonOut& out, const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  char* dst = out.room((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t n = uint32_t{static_cast<uint8_t>(bytes[i])} << 16 |
                       uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8 | static_cast<uint8_t>(bytes[i + 2]);
    *dst++ = kAlphabet[n >> 18];
    *dst++ = kAlphabet[(n >> 12) & 63];
    *dst++ = kAlphabet[(n >> 6) & 63];
    *dst++ = kAlphabet[n & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t n = uint32_t{static_cast<uint8_t>(bytes[i])} << 16 |
                       (two ? uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8 : 0);
    *dst++ = kAlphabet[n >> 18];
    *dst++ = kAlphabet[(n >> 12) & 63];
    *dst++ = two ? kAlphabet[(n >> 6) & 63] : '=';
    *dst++ = '=';
  }
  out.commit(dst);
}

template <typename Int>
void write_int(JsonOut& out, Int value) {
  char* dst = out.room(24);
  out.commit(std::to_chars(dst, dst + 24, value).ptr);
}

// Writes the text of a double to dst, which has room for 40 bytes; returns
// its end.
char* format_double(double value, char* dst) {
  auto copy = [dst](std::string_view text) { return std::copy(text.begin(), text.end(), dst); };
  if (std::isnan(value)) return copy("NaN");
  if (std::isinf(value)) return copy(value < 0 ? "-Infinity" : "Infinity");
  char* end = std::to_chars(dst, dst + 38, value, std::chars_format::general, 15).ptr;
  if (std::all_of(dst, end, [](char c) { return c == '-' || (c >= '0' && c <= '9'); })) {
    *end++ = '.';
    *end++ = '0';
  }
  return end;
}

void write_double(JsonOut& out, double value) { out.commit(format_double(value, out.room(40))); }

void write_value(JsonOut& out, const TgoBsonValue& value);

void write_elements(JsonOut& out, const std::vector<TgoBsonElement>& elements) {
  if (elements.empty()) return out.put("{ }");
  out.put("{ ");
  bool first = true;
  for (const TgoBsonElement& e : elements) {
    if (!first) out.put(", ");
    first = false;
    write_string(out, e.Name);
    out.put(" : ");
    write_value(out, e.Value);
  }
  out.put(" }");
}

void write_values(JsonOut& out, const std::vector<TgoBsonValue>& values) {
  out.put('[');
  bool first = true;
  for (const TgoBsonValue& v : values) {
    if (!first) out.put(", ");
    first = false;
    write_value(out, v);
  }
  out.put(']');
}

void write_value(JsonOut& out, const TgoBsonValue& value) {
  switch (value.BsonType()) {
    case TgoBsonType::Null: out.put("null"); break;
    case TgoBsonType::Boolean: out.put(value.AsBoolean() ? "true" : "false"); break;
    case TgoBsonType::Int32: write_int(out, value.AsInteger()); break;
    case TgoBsonType::Int64: write_int(out, value.AsInt64()); break;
    case TgoBsonType::Double: write_double(out, value.AsDouble()); break;
    case TgoBsonType::String: write_string(out, value.AsString()); break;
    case TgoBsonType::Document: write_elements(out, bson_access::elements(value)); break;
    case TgoBsonType::Array: write_values(out, bson_access::values(value)); break;
    case TgoBsonType::DateTime:
      out.put("{ \"$date\" : ");
      write_int(out, value.AsBsonDateTime().MillisecondsSinceEpoch());
      out.put(" }");
      break;
    case TgoBsonType::ObjectId:
      out.put("{ \"$oid\" : ");
      write_string(out, value.AsObjectId().ToString());
      out.put(" }");
      break;
    case TgoBsonType::Binary: {
      const TgoBsonBinaryData b = value.AsBsonBinaryData();
      out.put("{ \"$binary\" : \"");
      write_base64(out, b.AsBytes());
      out.put("\", \"$type\" : \"");
      out.put(kHex[b.SubType() >> 4]);
      out.put(kHex[b.SubType() & 15]);
      out.put("\" }");
      break;
    }
    case TgoBsonType::Timestamp: {
      const TgoBsonTimestamp t = value.AsBsonTimestamp();
      out.put("{ \"$timestamp\" : { \"t\" : ");
      write_int(out, static_cast<uint32_t>(t.Timestamp()));
      out.put(", \"i\" : ");
      write_int(out, static_cast<uint32_t>(t.Increment()));
      out.put(" } }");
      break;
    }
  }
}

std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The text of `value`, written in the thread's buffer and copied out once at
// its final size.
std::string to_json(const TgoBsonValue& value) {
  thread_local JsonOut out;
  out.clear();
  write_value(out, value);
  std::string text = out.text();
  out.release_if_large();
  return text;
}

}  // namespace

std::string bson_double_to_json(double value) {
  char text[40];
  return std::string(text, format_double(value, text));
}

}  // namespace vx

std::string TgoBsonValue::ToJsonUtf8() const { return vx::to_json(*this); }

std::u16string TgoBsonValue::ToJson() const { return vx::widen(ToJsonUtf8()); }

std::string TgoBsonDocument::ToJsonUtf8() const { return vx::to_json(TgoBsonValue(*this)); }

std::u16string TgoBsonDocument::ToJson() const { return vx::widen(ToJsonUtf8()); }

std::string TgoBsonArray::ToJsonUtf8() const { return vx::to_json(TgoBsonValue(*this)); }

std::u16string TgoBsonArray::ToJson() const { return vx::widen(ToJsonUtf8()); }
