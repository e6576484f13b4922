// JSON text to values, from UTF-16 text or UTF-8 bytes. Standard JSON (RFC
// 8259) plus the words NaN, Infinity and -Infinity that the writer gives for
// the special doubles. An integer without fraction or exponent becomes an
// Int32 when it fits, else an Int64 when it fits, else a double; every other
// number a double, correctly rounded. A name that occurs twice in one object,
// nesting deeper than vx::bson_max_depth and anything after the value are
// errors. Invalid UTF-8 inside strings becomes U+FFFD.
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

#include "platform/bson/bson_value.h"
#include "platform/text/text_convert.h"

namespace vx {

namespace {

// strtod in the C locale, for numbers from_chars reports out of range.
double strtod_c(const std::string& text) {
  // The static is made on the first call and kept for the life of the process, so later calls pay
  // nothing for it. With it strtod_l takes '.' as the decimal point even when the process locale
  // uses a comma.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(text.c_str(), nullptr, c_locale);
}

// A cursor over text it does not copy, so the buffer must outlive the reader. Each read function
// starts with p_ on the first character of its construct and leaves it just behind the last one.
// Errors leave as exceptions through fail, so a caller goes on only after success.
template <typename Char>
class json_reader {
 public:
  json_reader(const Char* data, size_t size) : begin_(data), p_(data), end_(data + size) {}

  // The top level has depth 0 and each container passes on one more, so an outermost array is read
  // at depth 1.
  TgoBsonValue read_whole() {
    skip_space();
    TgoBsonValue v = read_value(0);
    skip_space();
    if (p_ != end_) fail("unexpected text after the JSON value");
    return v;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const { fail_at(p_, what); }

  [[noreturn]] void fail_at(const Char* at, const std::string& what) const {
    int32_t line = 1, column = 1;
    for (const Char* q = begin_; q < at; ++q) {
      if (*q == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    const auto position = static_cast<int32_t>(at - begin_);
    throw EgoJsonParserError("JSON parse error at line " + std::to_string(line) + ", column " +
                                 std::to_string(column) + " (position " + std::to_string(position) +
                                 "): " + what,
                             line, column, position);
  }

  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  // p_ moves only after the whole word has matched, so "tru" is reported at its t. What follows
  // the word is left to the caller: in "nullx" the null is taken and the x then fails as text
  // after the value.
  bool take_word(const char* word) {
    const Char* q = p_;
    for (; *word; ++word, ++q)
      if (q == end_ || *q != static_cast<unsigned char>(*word)) return false;
    p_ = q;
    return true;
  }

  // Chooses by the first character alone and skips no white space, which the callers have done
  // before. A word that does not match breaks out of the switch to the common error at the end.
  TgoBsonValue read_value(int depth) {
    if (p_ == end_) fail("a value is missing");
    switch (*p_) {
      case '{': return read_object(depth + 1);
      case '[': return read_array(depth + 1);
      case '"': {
        std::u16string s;
        read_string(s);
        return TgoBsonValue(std::move(s));
      }
      case 't':
        if (take_word("true")) return TgoBsonValue(true);
        break;
      case 'f':
        if (take_word("false")) return TgoBsonValue(false);
        break;
      case 'n':
        if (take_word("null")) return TgoBsonValue();
        break;
      case 'N':
        if (take_word("NaN")) return TgoBsonValue(std::numeric_limits<double>::quiet_NaN());
        break;
      case 'I':
        if (take_word("Infinity")) return TgoBsonValue(std::numeric_limits<double>::infinity());
        break;
      case '-':
        // When this word does not match, p_ is still on the '-', which read_number expects to see.
        if (take_word("-Infinity")) return TgoBsonValue(-std::numeric_limits<double>::infinity());
        return read_number();
      default:
        if (*p_ >= '0' && *p_ <= '9') return read_number();
    }
    fail("unexpected character");
  }

  TgoBsonValue read_object(int depth) {
    // Checked before any member is read, which bounds the recursion between read_value and the two
    // container functions.
    if (depth > bson_max_depth) fail("nesting too deep");
    ++p_;  // {
    auto data = std::make_shared<bson_document_data>();
    skip_space();
    // The empty object is handled apart because the loop below demands a name on each round. That
    // is also why "{\"a\":1,}" fails at the brace, in column 8.
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return TgoBsonValue(TgoBsonDocument::from_data(std::move(data)));
    }
    for (;;) {
      skip_space();
      if (p_ == end_ || *p_ != '"') fail("a member name in double quotes is expected");
      // read_string moves p_ past the name, so its start is kept to let a duplicate be reported at
      // its opening quote.
      const Char* name_at = p_;
      std::u16string name;
      read_string(name);
      if (data->find(name) >= 0) fail_at(name_at, "duplicate member name");
      skip_space();
      if (p_ == end_ || *p_ != ':') fail("':' is expected");
      ++p_;
      skip_space();
      TgoBsonValue v = read_value(depth);
      data->append(std::move(name), std::move(v));
      skip_space();
      if (p_ == end_) fail("'}' is missing");
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == '}') {
        ++p_;
        return TgoBsonValue(TgoBsonDocument::from_data(std::move(data)));
      }
      fail("',' or '}' is expected");
    }
  }

  TgoBsonValue read_array(int depth) {
    if (depth > bson_max_depth) fail("nesting too deep");
    ++p_;  // [
    auto data = std::make_shared<bson_array_data>();
    skip_space();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return TgoBsonValue(TgoBsonArray::from_data(std::move(data)));
    }
    // A comma must be followed by a value: in "[1,]" read_value meets the ']' and fails in column
    // 4. A lone "[" also ends up there and fails with a missing value.
    for (;;) {
      skip_space();
      data->values.push_back(read_value(depth));
      skip_space();
      if (p_ == end_) fail("']' is missing");
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == ']') {
        ++p_;
        return TgoBsonValue(TgoBsonArray::from_data(std::move(data)));
      }
      fail("',' or ']' is expected");
    }
  }

  // Appends the code units [from, to) that need no unescaping.
  void append_run(std::u16string& out, const Char* from, const Char* to) {
    // UTF-16 units are copied as they stand, unpaired surrogates included.
    if constexpr (sizeof(Char) == 2) {
      out.append(from, to);
    } else {
      // Plain ASCII bytes widen one to one, so the conversion runs only when some byte is 0x80 or
      // more. Runs end only at a quote or a backslash, both ASCII, so a valid multi-byte character
      // is never cut in two.
      bool ascii = true;
      for (const Char* q = from; q < to; ++q) ascii &= static_cast<unsigned char>(*q) < 0x80;
      if (ascii)
        out.append(from, to);
      else
        out += utf8_to_utf16(std::string_view(from, static_cast<size_t>(to - from)));
    }
  }

  // Reads without moving p_; the caller steps over the digits. "20ac" goes 2, 32, 522, 8364, which
  // is 0x20AC.
  int hex4(const Char* at) {
    if (end_ - at < 4) fail_at(at, "four hexadecimal digits are expected after \\u");
    int n = 0;
    for (int i = 0; i < 4; ++i) {
      const auto c = static_cast<uint32_t>(at[i]);
      int d;
      if (c >= '0' && c <= '9')
        d = static_cast<int>(c - '0');
      else if (c >= 'a' && c <= 'f')
        d = static_cast<int>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        d = static_cast<int>(c - 'A' + 10);
      else
        fail_at(at + i, "a hexadecimal digit is expected");
      n = n * 16 + d;
    }
    return n;
  }

  // Appends to out. run marks the first unit not yet copied; it is flushed at each escape and at
  // the closing quote, so plain stretches are copied whole instead of unit by unit.
  void read_string(std::u16string& out) {
    const Char* start = p_;
    ++p_;  // opening quote
    const Char* run = p_;
    for (;;) {
      if (p_ == end_) fail_at(start, "unterminated string");
      // Bytes from 0x80 up become 128 to 255, so they pass the control character test and stay in
      // the run for append_run to convert.
      const auto c = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(*p_));
      if (c == '"') {
        append_run(out, run, p_);
        ++p_;
        return;
      }
      if (c < 0x20) fail("control character in a string");
      if (c != '\\') {
        ++p_;
        continue;
      }
      // p_ is still on the backslash, which therefore stays out of the copied run.
      append_run(out, run, p_);
      if (++p_ == end_) fail_at(start, "unterminated string");
      switch (*p_) {
        case '"': out += u'"'; break;
        case '\\': out += u'\\'; break;
        case '/': out += u'/'; break;
        case 'b': out += u'\b'; break;
        case 'f': out += u'\f'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case 'u':
          // A surrogate pair arrives as two escapes; both halves are kept as
          // the code units they name.
          out += static_cast<char16_t>(hex4(p_ + 1));
          // This leaves p_ on the last hexadecimal digit; the step shared by all escapes below
          // moves past it.
          p_ += 4;
          break;
        default: fail("unknown escape sequence");
      }
      ++p_;
      run = p_;
    }
  }

  // Checks the JSON grammar first and converts afterwards, because from_chars alone would accept
  // forms JSON forbids, such as "01".
  TgoBsonValue read_number() {
    const Char* start = p_;
    if (*p_ == '-') ++p_;
    auto digit = [this] { return p_ != end_ && *p_ >= '0' && *p_ <= '9'; };
    if (!digit()) fail("a digit is expected");
    // A leading 0 must stand alone before '.', an exponent or the end, so "01" fails at the 1, in
    // column 2.
    if (*p_ == '0') {
      ++p_;
      if (digit()) fail("a number may not start with 0");
    } else {
      while (digit()) ++p_;
    }
    // Decided by the spelling, not the value: "1.0" and "1e2" become doubles although they are
    // whole.
    bool integral = true;
    if (p_ != end_ && *p_ == '.') {
      integral = false;
      ++p_;
      if (!digit()) fail("a digit is expected after '.'");
      while (digit()) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digit()) fail("a digit is expected in the exponent");
      while (digit()) ++p_;
    }
    const size_t n = static_cast<size_t>(p_ - start);
    // from_chars needs char text, so UTF-16 digits are narrowed into a buffer, on the stack for up
    // to 63 characters. Nothing is lost, as only ASCII got through the checks above. The buffer
    // has no terminating zero, hence the explicit ends below.
    char small[64];
    std::string large;
    char* text = small;
    if (n >= sizeof small) {
      large.resize(n);
      text = large.data();
    }
    for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(start[i]);
    if (integral) {
      int64_t v;
      auto [end, ec] = std::from_chars(text, text + n, v);
      // 9223372036854775808 is one too large for int64_t, so from_chars reports an error and the
      // text goes on to the double conversion.
      if (ec == std::errc() && end == text + n) {
        if (v >= INT32_MIN && v <= INT32_MAX) return TgoBsonValue(static_cast<int32_t>(v));
        return TgoBsonValue(v);
      }
    }
    double d;
    auto [end, ec] = std::from_chars(text, text + n, d);
    // from_chars leaves d unset in this case, while strtod tells the two directions apart: 1e400
    // gives infinity and 1e-400 gives 0.
    if (ec == std::errc::result_out_of_range) return TgoBsonValue(strtod_c(std::string(text, n)));
    if (ec != std::errc() || end != text + n) fail_at(start, "invalid number");
    return TgoBsonValue(d);
  }

  // begin_ stays put so that fail_at can count from it; p_ moves on towards end_, which is one
  // past the last unit and must not be read.
  const Char* begin_;
  const Char* p_;
  const Char* end_;
};

template <typename Char>
TgoBsonValue parse_any(const Char* data, size_t size) {
  return json_reader<Char>(data, size).read_whole();
}

template <typename Char>
TgoBsonValue parse_kind(const Char* data, size_t size, TgoBsonType kind) {
  TgoBsonValue v = parse_any(data, size);
  if (v.BsonType() != kind)
    throw EgoJsonParserError(kind == TgoBsonType::Document ? "JSON parse error: the text is not a JSON object"
                                                           : "JSON parse error: the text is not a JSON array",
                             1, 1, 0);
  return v;
}

}  // namespace

}  // namespace vx

// The reader fills the data first and wraps it at the closing brace, moving its pointer in.
TgoBsonDocument TgoBsonDocument::from_data(std::shared_ptr<vx::bson_document_data> data) {
  return TgoBsonDocument(std::move(data));
}

TgoBsonArray TgoBsonArray::from_data(std::shared_ptr<vx::bson_array_data> data) {
  return TgoBsonArray(std::move(data));
}

TgoBsonValue TgoBsonValue::Parse(std::u16string_view json) { return vx::parse_any(json.data(), json.size()); }

TgoBsonValue TgoBsonValue::Parse(std::string_view utf8_json) {
  return vx::parse_any(utf8_json.data(), utf8_json.size());
}

// The assignment happens only after Parse has returned, so a parse error leaves value as it was.
// Other exceptions, such as std::bad_alloc, still reach the caller.
bool TgoBsonValue::TryParse(std::u16string_view json, TgoBsonValue& value) {
  try {
    value = Parse(json);
    return true;
  } catch (const EgoJsonParserError&) {
    return false;
  }
}

bool TgoBsonValue::TryParse(std::string_view utf8_json, TgoBsonValue& value) {
  try {
    value = Parse(utf8_json);
    return true;
  } catch (const EgoJsonParserError&) {
    return false;
  }
}

// parse_kind has already thrown for any other root, so AsBsonDocument always gets a document here.
TgoBsonDocument TgoBsonDocument::Parse(std::u16string_view json) {
  return vx::parse_kind(json.data(), json.size(), TgoBsonType::Document).AsBsonDocument();
}

TgoBsonDocument TgoBsonDocument::Parse(std::string_view utf8_json) {
  return vx::parse_kind(utf8_json.data(), utf8_json.size(), TgoBsonType::Document).AsBsonDocument();
}

// Valid JSON with another root, such as "[1]", also gives false, since parse_kind throws the same
// exception type.
bool TgoBsonDocument::TryParse(std::u16string_view json, TgoBsonDocument& document) {
  try {
    document = Parse(json);
    return true;
  } catch (const EgoJsonParserError&) {
    return false;
  }
}

bool TgoBsonDocument::TryParse(std::string_view utf8_json, TgoBsonDocument& document) {
  try {
    document = Parse(utf8_json);
    return true;
  } catch (const EgoJsonParserError&) {
    return false;
  }
}

TgoBsonArray TgoBsonArray::Parse(std::u16string_view json) {
  return vx::parse_kind(json.data(), json.size(), TgoBsonType::Array).AsBsonArray();
}

TgoBsonArray TgoBsonArray::Parse(std::string_view utf8_json) {
  return vx::parse_kind(utf8_json.data(), utf8_json.size(), TgoBsonType::Array).AsBsonArray();
}

// As for documents, array changes only on success, and "{}" gives false.
bool TgoBsonArray::TryParse(std::u16string_view json, TgoBsonArray& array) {
  try {
    array = Parse(json);
    return true;
  } catch (const EgoJsonParserError&) {
    return false;
  }
}

bool TgoBsonArray::TryParse(std::string_view utf8_json, TgoBsonArray& array) {
  try {
    array = Parse(utf8_json);
    return true;
  } catch (const EgoJsonParserError&) {
    return false;
  }
}
