// The BSON/JSON document model used by the document exchange JSON, the
// registry's JSON form, variant conversion and the JSON grid fields: values of
// the BSON kinds, ordered documents and arrays, compact JSON text and binary
// BSON. Values are cheap to copy: texts, binaries, documents and arrays share
// their content, and a document or array copies it before its first change
// (copy-on-write), so every copy behaves as an independent value. Reading one
// value from several threads is safe; a value being changed must not be
// touched by another thread meanwhile.
#pragma once

#include <array>
#include <initializer_list>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/datetime/date_time.h"
#include "platform/rtl/exception.h"

// The kinds of value; the numbers are the BSON type codes.
enum class TgoBsonType : uint8_t {
  Double = 0x01,
  String = 0x02,
  Document = 0x03,
  Array = 0x04,
  Binary = 0x05,
  ObjectId = 0x07,
  Boolean = 0x08,
  DateTime = 0x09,
  Null = 0x0A,
  Int32 = 0x10,
  Timestamp = 0x11,
  Int64 = 0x12,
};

// A JSON text that does not parse, or binary BSON that does not load. The
// line and column are 1-based, the position a 0-based offset in code units
// (bytes for UTF-8 input) of the input; all three are 0 for binary BSON.
class EgoJsonParserError : public Exception {
 public:
  EgoJsonParserError(const std::string& message, int32_t line, int32_t column, int32_t position);
  int32_t LineNumber = 0;
  int32_t ColumnNumber = 0;
  int32_t Position = 0;
};

// 12 bytes; the text form is 24 lower-case hexadecimal digits.
class TgoObjectId {
 public:
  TgoObjectId() = default;  // all zeros
  explicit TgoObjectId(const std::array<uint8_t, 12>& bytes) : bytes_(bytes) {}
  // Raises EConvertError unless the text is 24 hexadecimal digits (any case).
  static TgoObjectId Parse(std::u16string_view text);
  static bool TryParse(std::u16string_view text, TgoObjectId& value);
  const std::array<uint8_t, 12>& ToByteArray() const { return bytes_; }
  std::u16string ToString() const;
  friend bool operator==(const TgoObjectId&, const TgoObjectId&) = default;

 private:
  std::array<uint8_t, 12> bytes_{};
};

// A subtype byte and the bytes; the bytes are shared between copies.
class TgoBsonBinaryData {
 public:
  TgoBsonBinaryData() = default;
  explicit TgoBsonBinaryData(std::string bytes, uint8_t sub_type = 0);
  uint8_t SubType() const { return sub_type_; }
  const std::string& AsBytes() const;
  friend bool operator==(const TgoBsonBinaryData& a, const TgoBsonBinaryData& b) {
    return a.sub_type_ == b.sub_type_ && a.AsBytes() == b.AsBytes();
  }

 private:
  friend class TgoBsonValue;
  std::shared_ptr<const std::string> bytes_;
  uint8_t sub_type_ = 0;
};

// An instant: milliseconds since 1970-01-01 00:00 UTC.
class TgoBsonDateTime {
 public:
  TgoBsonDateTime() = default;
  explicit TgoBsonDateTime(int64_t milliseconds_since_epoch) : msecs_(milliseconds_since_epoch) {}
  // A date-time value that is UTC, or local time of the process's time zone
  // (converted to UTC here). Rounds to the millisecond.
  TgoBsonDateTime(TDateTime ADateTime, bool ADateTimeIsUTC);
  int64_t MillisecondsSinceEpoch() const { return msecs_; }
  TDateTime ToUniversalTime() const;
  TDateTime ToLocalTime() const;
  friend bool operator==(const TgoBsonDateTime&, const TgoBsonDateTime&) = default;

 private:
  int64_t msecs_ = 0;
};

// The BSON timestamp: seconds in the upper 32 bits, an increment below.
class TgoBsonTimestamp {
 public:
  TgoBsonTimestamp() = default;
  explicit TgoBsonTimestamp(uint64_t value) : value_(value) {}
  TgoBsonTimestamp(int32_t timestamp, int32_t increment)
      : value_((uint64_t{static_cast<uint32_t>(timestamp)} << 32) | static_cast<uint32_t>(increment)) {}
  uint64_t Value() const { return value_; }
  int32_t Timestamp() const { return static_cast<int32_t>(value_ >> 32); }
  int32_t Increment() const { return static_cast<int32_t>(value_ & 0xFFFFFFFFu); }
  friend bool operator==(const TgoBsonTimestamp&, const TgoBsonTimestamp&) = default;

 private:
  uint64_t value_ = 0;
};

class TgoBsonDocument;
class TgoBsonArray;
namespace vx {
struct bson_document_data;
struct bson_array_data;
struct bson_name_index;
struct bson_access;
}  // namespace vx

// One value of any kind; a default-made value is null.
class TgoBsonValue {
 public:
  TgoBsonValue() = default;
  TgoBsonValue(bool value) : type_(TgoBsonType::Boolean) { s_.boolean = value; }
  TgoBsonValue(int32_t value) : type_(TgoBsonType::Int32) { s_.int32 = value; }
  TgoBsonValue(int64_t value) : type_(TgoBsonType::Int64) { s_.int64 = value; }
  TgoBsonValue(double value) : type_(TgoBsonType::Double) { s_.dbl = value; }
  TgoBsonValue(const std::u16string& value);
  TgoBsonValue(std::u16string&& value);
  TgoBsonValue(std::u16string_view value);
  TgoBsonValue(const char16_t* value) : TgoBsonValue(std::u16string_view(value)) {}
  TgoBsonValue(const TgoBsonDocument& value);
  TgoBsonValue(const TgoBsonArray& value);
  TgoBsonValue(const TgoBsonBinaryData& value);
  TgoBsonValue(const TgoObjectId& value);
  TgoBsonValue(const TgoBsonDateTime& value);
  TgoBsonValue(const TgoBsonTimestamp& value);
  // No 8-bit text and no pointer turned into a Boolean by accident.
  TgoBsonValue(const char*) = delete;
  TgoBsonValue(const void*) = delete;

  TgoBsonType BsonType() const { return type_; }
  bool IsNull() const { return type_ == TgoBsonType::Null; }
  bool IsDouble() const { return type_ == TgoBsonType::Double; }
  bool IsString() const { return type_ == TgoBsonType::String; }
  bool IsBsonDocument() const { return type_ == TgoBsonType::Document; }
  bool IsBsonArray() const { return type_ == TgoBsonType::Array; }
  bool IsBsonBinaryData() const { return type_ == TgoBsonType::Binary; }
  bool IsObjectId() const { return type_ == TgoBsonType::ObjectId; }
  bool IsBoolean() const { return type_ == TgoBsonType::Boolean; }
  bool IsBsonDateTime() const { return type_ == TgoBsonType::DateTime; }
  bool IsInt32() const { return type_ == TgoBsonType::Int32; }
  bool IsBsonTimestamp() const { return type_ == TgoBsonType::Timestamp; }
  bool IsInt64() const { return type_ == TgoBsonType::Int64; }
  // Double, Int32 or Int64.
  bool IsNumeric() const { return IsDouble() || IsInt32() || IsInt64(); }

  // The value as the kind it holds; any other kind raises EInvalidCast
  // "Invalid cast (TgoBsonValue.AsXxx)". No conversion between kinds.
  bool AsBoolean() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  const std::u16string& AsString() const;
  TgoBsonDocument AsBsonDocument() const;
  TgoBsonArray AsBsonArray() const;
  TgoBsonBinaryData AsBsonBinaryData() const;
  TgoObjectId AsObjectId() const;
  TgoBsonDateTime AsBsonDateTime() const;
  TgoBsonTimestamp AsBsonTimestamp() const;

  // Lenient reading with a default. A number wanted: numbers are taken (a
  // fraction is cut off for the integer forms; a number outside the range
  // gives the default), a text is read as a decimal number ("." as the
  // separator, blanks around it allowed) or gives the default, true and false
  // give 1 and 0, every other kind gives the default.
  int32_t ToInteger(int32_t ADefault = 0) const;
  int64_t ToInt64(int64_t ADefault = 0) const;
  double ToDouble(double ADefault = 0) const;
  // A Boolean is taken, a number is true unless 0, the texts "true" and
  // "false" (any case) or a number text count; every other value gives the
  // default.
  bool ToBoolean(bool ADefault = false) const;
  // A text is taken unchanged, a number gives its decimal text (doubles as
  // in JSON), true, false and null give "true", "false" and "null", an
  // ObjectId its 24 hexadecimal digits; every other kind gives the default.
  std::u16string ToString(const std::u16string& ADefault = std::u16string()) const;
  // A date-time as a UTC or local date-time value; any other kind raises
  // EInvalidCast.
  TDateTime ToUniversalTime() const;
  TDateTime ToLocalTime() const;

  // Compact JSON in strict mode (see json_writer.cpp); the text is ASCII, so
  // the byte form is also its UTF-8 encoding.
  std::u16string ToJson() const;
  std::string ToJsonUtf8() const;
  // Any JSON value; raises EgoJsonParserError. The 8-bit overloads read UTF-8.
  static TgoBsonValue Parse(std::u16string_view json);
  static TgoBsonValue Parse(std::string_view utf8_json);
  static bool TryParse(std::u16string_view json, TgoBsonValue& value);
  static bool TryParse(std::string_view utf8_json, TgoBsonValue& value);

  // Same kind and equal content; documents compare names and order too.
  friend bool operator==(const TgoBsonValue& a, const TgoBsonValue& b);

 private:
  friend class TgoBsonDocument;
  friend class TgoBsonArray;
  friend struct vx::bson_access;
  union Scalar {
    bool boolean;
    int32_t int32;
    int64_t int64;
    double dbl;
    uint64_t uint64;
    uint8_t bytes[12];
  };
  [[noreturn]] void invalid_cast(const char* method) const;
  bool to_int64(int64_t& out) const;
  TgoBsonType type_ = TgoBsonType::Null;
  Scalar s_{};
  // Text (std::u16string), binary bytes (std::string), document or array data.
  std::shared_ptr<void> ref_;
};

struct TgoBsonElement {
  std::u16string Name;
  TgoBsonValue Value;
  friend bool operator==(const TgoBsonElement&, const TgoBsonElement&) = default;
};

// Elements (name, value) in insertion order; names are case-sensitive and
// may repeat: Add appends, look-ups by name find the first element of the name.
class TgoBsonDocument {
 public:
  TgoBsonDocument() = default;

  int32_t Count() const;
  // Appends the element, also when the name is already there.
  TgoBsonDocument& Add(std::u16string_view name, const TgoBsonValue& value);
  // Sets the first element of the name, or appends one.
  TgoBsonDocument& Set(std::u16string_view name, const TgoBsonValue& value);
  int32_t IndexOfName(std::u16string_view name) const;  // -1 when missing
  bool Contains(std::u16string_view name) const { return IndexOfName(name) >= 0; }
  bool TryGetValue(std::u16string_view name, TgoBsonValue& value) const;
  // The value of the first element of the name, or the default.
  TgoBsonValue Get(std::u16string_view name, const TgoBsonValue& ADefault) const;
  // Index 0 .. Count - 1, else EListError.
  const TgoBsonElement& Elements(int32_t index) const;
  const TgoBsonValue& Values(int32_t index) const { return Elements(index).Value; }
  void SetValue(int32_t index, const TgoBsonValue& value);
  void Delete(int32_t index);
  void Clear();

  // doc[u"x"] is the value of the first element of the name (null when
  // missing); doc[u"x"] = v sets that element or appends one.
  class NameRef : public TgoBsonValue {
   public:
    NameRef& operator=(const TgoBsonValue& value) {
      doc_.Set(name_, value);
      TgoBsonValue::operator=(value);
      return *this;
    }
    NameRef& operator=(const NameRef& other) { return *this = static_cast<const TgoBsonValue&>(other); }

   private:
    friend class TgoBsonDocument;
    NameRef(TgoBsonDocument& doc, std::u16string_view name)
        : TgoBsonValue(std::as_const(doc)[name]), doc_(doc), name_(name) {}
    TgoBsonDocument& doc_;
    std::u16string_view name_;
  };
  NameRef operator[](std::u16string_view name) { return NameRef(*this, name); }
  const TgoBsonValue& operator[](std::u16string_view name) const;

  const TgoBsonElement* begin() const;
  const TgoBsonElement* end() const;

  std::u16string ToJson() const;
  std::string ToJsonUtf8() const;
  // A JSON object, else EgoJsonParserError; a name that occurs twice in one
  // object is refused.
  static TgoBsonDocument Parse(std::u16string_view json);
  static TgoBsonDocument Parse(std::string_view utf8_json);
  static bool TryParse(std::u16string_view json, TgoBsonDocument& document);
  static bool TryParse(std::string_view utf8_json, TgoBsonDocument& document);
  // Reads a JSON file (UTF-8, or as its byte-order mark says); raises
  // Exception when the file cannot be read, EgoJsonParserError when it does
  // not parse.
  static TgoBsonDocument LoadFromJsonFile(const std::u16string& file_name);

  // Binary BSON. ToBson raises Exception for a name holding U+0000; Load
  // raises EgoJsonParserError for anything but one well-formed document.
  std::string ToBson() const;
  static TgoBsonDocument Load(std::string_view bson);
  static bool TryLoad(std::string_view bson, TgoBsonDocument& document);

  friend bool operator==(const TgoBsonDocument& a, const TgoBsonDocument& b);

  // For the JSON and BSON readers: a document over data they built.
  static TgoBsonDocument from_data(std::shared_ptr<vx::bson_document_data> data);

 private:
  friend class TgoBsonValue;
  friend struct vx::bson_document_data;
  explicit TgoBsonDocument(std::shared_ptr<vx::bson_document_data> data) : data_(std::move(data)) {}
  vx::bson_document_data& mutable_data();
  std::shared_ptr<vx::bson_document_data> data_;  // null: empty
};

// Values in order.
class TgoBsonArray {
 public:
  TgoBsonArray() = default;
  TgoBsonArray(std::initializer_list<TgoBsonValue> values);

  int32_t Count() const;
  TgoBsonArray& Add(const TgoBsonValue& value);
  // Index 0 .. Count - 1, else EListError.
  const TgoBsonValue& operator[](int32_t index) const;
  void SetItem(int32_t index, const TgoBsonValue& value);
  void Delete(int32_t index);
  void Clear();

  const TgoBsonValue* begin() const;
  const TgoBsonValue* end() const;

  std::u16string ToJson() const;
  std::string ToJsonUtf8() const;
  // A JSON array, else EgoJsonParserError.
  static TgoBsonArray Parse(std::u16string_view json);
  static TgoBsonArray Parse(std::string_view utf8_json);
  static bool TryParse(std::u16string_view json, TgoBsonArray& array);
  static bool TryParse(std::string_view utf8_json, TgoBsonArray& array);

  friend bool operator==(const TgoBsonArray& a, const TgoBsonArray& b);

  // For the JSON and BSON readers: an array over data they built.
  static TgoBsonArray from_data(std::shared_ptr<vx::bson_array_data> data);

 private:
  friend class TgoBsonValue;
  explicit TgoBsonArray(std::shared_ptr<vx::bson_array_data> data) : data_(std::move(data)) {}
  vx::bson_array_data& mutable_data();
  std::shared_ptr<vx::bson_array_data> data_;  // null: empty
};

namespace vx {

// Deepest nesting of documents and arrays that Parse and Load accept, so that
// hostile input cannot exhaust the stack.
inline constexpr int bson_max_depth = 256;

// The shared data of documents and arrays (bson_value.cpp).
struct bson_document_data {
  std::vector<TgoBsonElement> elements;
  // First index of each name, kept once the document has index_threshold
  // elements, so large documents look names up in constant time.
  static constexpr size_t index_threshold = 16;
  std::unique_ptr<bson_name_index> index;
  bson_document_data();
  bson_document_data(const bson_document_data& other);
  ~bson_document_data();
  int32_t find(std::u16string_view name) const;
  void append(std::u16string_view name, const TgoBsonValue& value);
  void append(std::u16string&& name, TgoBsonValue&& value);
  void rebuild_index();
};

struct bson_array_data {
  std::vector<TgoBsonValue> values;
};

// The JSON text of a double as the writer gives it ("1.0", "0.1", "NaN").
std::string bson_double_to_json(double value);

}  // namespace vx
