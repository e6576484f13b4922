/*
 * Implements the value, document and array types as cheap handles: small values lie inside the
 * value itself, while text, bytes, elements and items sit behind shared pointers. Copying a handle
 * shares its data, and a document or array changes its data through mutable_data(), which first
 * makes a private copy if another handle holds it. A null pointer stands for empty, so reads must
 * allow for it. Lookup by name scans short documents and uses a hash index in longer ones. The As
 * methods demand the exact type, while the To methods convert or fall back to a default.
 */
#include "platform/bson/bson_value.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "platform/datetime/time_zone.h"
#include "platform/text/text_convert.h"

namespace vx {

namespace {

// A static, so that AsString can return a reference even for a value that holds no text object.
const std::u16string& empty_text() {
  static const std::u16string empty;
  return empty;
}

// Lets the document's operator[] return a reference when the name is missing.
const TgoBsonValue& null_value() {
  static const TgoBsonValue null;
  return null;
}

[[noreturn]] void index_error(int32_t index) {
  throw EListError("list index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

// Maps each name to the position of the first element that bears it. The transparent hash,
// together with equal_to<>, lets find() look up a string view without building a string.
struct bson_name_index {
  struct name_hash {
    using is_transparent = void;
    size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>()(s); }
  };
  std::unordered_map<std::u16string, uint32_t, name_hash, std::equal_to<>> first;
};

bson_document_data::bson_document_data() = default;

bson_document_data::bson_document_data(const bson_document_data& other) : elements(other.elements) {
  // The index is owned by one object and has to be duplicated. It stores positions, not pointers,
  // so the entries hold for the copied elements too.
  if (other.index) index = std::make_unique<bson_name_index>(*other.index);
}

bson_document_data::~bson_document_data() = default;

// Returns the position of the first element with this name, or -1. The scan and the index must
// agree on "first", as names may repeat.
int32_t bson_document_data::find(std::u16string_view name) const {
  if (index) {
    auto it = index->first.find(name);
    return it == index->first.end() ? -1 : static_cast<int32_t>(it->second);
  }
  for (size_t i = 0; i < elements.size(); ++i)
    if (elements[i].Name == name) return static_cast<int32_t>(i);
  return -1;
}

void bson_document_data::append(std::u16string_view name, const TgoBsonValue& value) {
  elements.push_back(TgoBsonElement{std::u16string(name), value});
  // emplace leaves an existing entry alone, so a repeated name keeps pointing to its first
  // element. Without an index yet, reaching the threshold builds one over all elements.
  if (index)
    index->first.emplace(std::u16string(name), static_cast<uint32_t>(elements.size() - 1));
  else if (elements.size() >= index_threshold)
    rebuild_index();
}

void bson_document_data::append(std::u16string&& name, TgoBsonValue&& value) {
  elements.push_back(TgoBsonElement{std::move(name), std::move(value)});
  // `name` has been moved from by now, so the key is taken from the stored element.
  if (index)
    index->first.emplace(elements.back().Name, static_cast<uint32_t>(elements.size() - 1));
  else if (elements.size() >= index_threshold)
    rebuild_index();
}

// Needed whenever positions shift. Below the threshold it drops the index, and find() goes back to
// scanning.
void bson_document_data::rebuild_index() {
  if (elements.size() < index_threshold) {
    index.reset();
    return;
  }
  index = std::make_unique<bson_name_index>();
  index->first.reserve(elements.size());
  // Goes from front to back, so that emplace keeps the first of several equal names.
  for (size_t i = 0; i < elements.size(); ++i) index->first.emplace(elements[i].Name, static_cast<uint32_t>(i));
}

}  // namespace vx

// --- Exceptions, ObjectId, binary, date-time ---------------------------------

EgoJsonParserError::EgoJsonParserError(const std::string& message, int32_t line, int32_t column,
                                       int32_t position)
    : Exception(message), LineNumber(line), ColumnNumber(column), Position(position) {}

// Takes exactly 24 hex digits of either case. `value` is written on success and otherwise left as
// it was.
bool TgoObjectId::TryParse(std::u16string_view text, TgoObjectId& value) {
  if (text.size() != 24) return false;
  std::array<uint8_t, 12> bytes{};
  for (size_t i = 0; i < 24; ++i) {
    const char16_t c = text[i];
    int digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else
      return false;
    // Two digits share a byte, the high one first: for "5f" the byte becomes 5, then 5 << 4 | 15 =
    // 0x5f.
    bytes[i / 2] = static_cast<uint8_t>(bytes[i / 2] << 4 | digit);
  }
  value = TgoObjectId(bytes);
  return true;
}

TgoObjectId TgoObjectId::Parse(std::u16string_view text) {
  TgoObjectId id;
  if (!TryParse(text, id))
    throw EConvertError(u"'" + std::u16string(text) + u"' is not a valid ObjectId");
  return id;
}

// Writes lower-case digits, so an id parsed from upper-case text comes back in lower case.
std::u16string TgoObjectId::ToString() const {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  std::u16string s(24, u'0');
  for (size_t i = 0; i < 12; ++i) {
    s[2 * i] = kHex[bytes_[i] >> 4];
    s[2 * i + 1] = kHex[bytes_[i] & 15];
  }
  return s;
}

TgoBsonBinaryData::TgoBsonBinaryData(std::string bytes, uint8_t sub_type)
    : bytes_(std::make_shared<const std::string>(std::move(bytes))), sub_type_(sub_type) {}

const std::string& TgoBsonBinaryData::AsBytes() const {
  static const std::string empty;
  // bytes_ may be null, as when the data comes from a value without a byte string.
  return bytes_ ? *bytes_ : empty;
}

// The instant is kept as UTC milliseconds since the Unix epoch, so a local time is converted to
// UTC first.
TgoBsonDateTime::TgoBsonDateTime(TDateTime ADateTime, bool ADateTimeIsUTC)
    : msecs_(DateTimeToUnixMSecs(ADateTimeIsUTC ? ADateTime : LocalToUTC(ADateTime))) {}

TDateTime TgoBsonDateTime::ToUniversalTime() const { return UnixMSecsToDateTime(msecs_); }

TDateTime TgoBsonDateTime::ToLocalTime() const { return UTCToLocal(ToUniversalTime()); }

// --- TgoBsonValue -----------------------------------------------------------

TgoBsonValue::TgoBsonValue(const std::u16string& value) : type_(TgoBsonType::String) {
  // An empty string allocates nothing: ref_ stays null and AsString returns the shared empty text.
  if (!value.empty()) ref_ = std::make_shared<std::u16string>(value);
}

TgoBsonValue::TgoBsonValue(std::u16string&& value) : type_(TgoBsonType::String) {
  if (!value.empty()) ref_ = std::make_shared<std::u16string>(std::move(value));
}

TgoBsonValue::TgoBsonValue(std::u16string_view value) : type_(TgoBsonType::String) {
  if (!value.empty()) ref_ = std::make_shared<std::u16string>(value);
}

TgoBsonValue::TgoBsonValue(const TgoBsonDocument& value) : type_(TgoBsonType::Document) {
  // Shares the document's data without copying it. A later change to the document sees a second
  // owner and moves to its own copy, so this value keeps the old content.
  ref_ = value.data_;
}

TgoBsonValue::TgoBsonValue(const TgoBsonArray& value) : type_(TgoBsonType::Array) { ref_ = value.data_; }

TgoBsonValue::TgoBsonValue(const TgoBsonBinaryData& value) : type_(TgoBsonType::Binary) {
  // The subtype goes into the inline storage and the bytes behind ref_; AsBsonBinaryData puts the
  // two together again.
  s_.uint64 = value.sub_type_;
  // The const is cast away to fit ref_ and restored on the way out. The string may be shared with
  // other handles, so it must not be changed through ref_.
  ref_ = std::const_pointer_cast<std::string>(value.bytes_);
}

TgoBsonValue::TgoBsonValue(const TgoObjectId& value) : type_(TgoBsonType::ObjectId) {
  std::copy(value.ToByteArray().begin(), value.ToByteArray().end(), s_.bytes);
}

TgoBsonValue::TgoBsonValue(const TgoBsonDateTime& value) : type_(TgoBsonType::DateTime) {
  s_.int64 = value.MillisecondsSinceEpoch();
}

TgoBsonValue::TgoBsonValue(const TgoBsonTimestamp& value) : type_(TgoBsonType::Timestamp) {
  s_.uint64 = value.Value();
}

void TgoBsonValue::invalid_cast(const char* method) const {
  throw EInvalidCast(std::string("Invalid cast (TgoBsonValue.") + method + ")");
}

// Like the other As methods, this one never converts: AsInt64 on an Int32 value raises
// EInvalidCast. The type check also guards the union-like storage and the pointer casts, which
// rely on type_ being right.
bool TgoBsonValue::AsBoolean() const {
  if (!IsBoolean()) invalid_cast("AsBoolean");
  return s_.boolean;
}

int32_t TgoBsonValue::AsInteger() const {
  if (!IsInt32()) invalid_cast("AsInteger");
  return s_.int32;
}

int64_t TgoBsonValue::AsInt64() const {
  if (!IsInt64()) invalid_cast("AsInt64");
  return s_.int64;
}

double TgoBsonValue::AsDouble() const {
  if (!IsDouble()) invalid_cast("AsDouble");
  return s_.dbl;
}

// The reference points into the shared text, so it must not be used after the last value holding
// that text is gone.
const std::u16string& TgoBsonValue::AsString() const {
  if (!IsString()) invalid_cast("AsString");
  return ref_ ? *static_cast<const std::u16string*>(ref_.get()) : vx::empty_text();
}

// The result shares data with this value, and changing it detaches it first. To alter a nested
// document, the changed copy has to be stored back with Set or SetValue.
TgoBsonDocument TgoBsonValue::AsBsonDocument() const {
  if (!IsBsonDocument()) invalid_cast("AsBsonDocument");
  return TgoBsonDocument(std::static_pointer_cast<vx::bson_document_data>(ref_));
}

TgoBsonArray TgoBsonValue::AsBsonArray() const {
  if (!IsBsonArray()) invalid_cast("AsBsonArray");
  return TgoBsonArray(std::static_pointer_cast<vx::bson_array_data>(ref_));
}

TgoBsonBinaryData TgoBsonValue::AsBsonBinaryData() const {
  if (!IsBsonBinaryData()) invalid_cast("AsBsonBinaryData");
  TgoBsonBinaryData b;
  b.bytes_ = std::static_pointer_cast<const std::string>(ref_);
  b.sub_type_ = static_cast<uint8_t>(s_.uint64);
  return b;
}

TgoObjectId TgoBsonValue::AsObjectId() const {
  if (!IsObjectId()) invalid_cast("AsObjectId");
  std::array<uint8_t, 12> bytes;
  std::copy(std::begin(s_.bytes), std::end(s_.bytes), bytes.begin());
  return TgoObjectId(bytes);
}

TgoBsonDateTime TgoBsonValue::AsBsonDateTime() const {
  if (!IsBsonDateTime()) invalid_cast("AsBsonDateTime");
  return TgoBsonDateTime(s_.int64);
}

TgoBsonTimestamp TgoBsonValue::AsBsonTimestamp() const {
  if (!IsBsonTimestamp()) invalid_cast("AsBsonTimestamp");
  return TgoBsonTimestamp(s_.uint64);
}

namespace {

// Blanks (code 32 and below) removed at both ends, ASCII only; false for any
// other character, which no number text holds.
bool number_text(const std::u16string& text, std::string& out) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] <= u' ') ++b;
  while (e > b && text[e - 1] <= u' ') --e;
  // Text of blanks alone is no number. Callers rely on this, since they look at the first
  // character without a length check. Text over 400 characters is refused as well.
  if (b == e || e - b > 400) return false;
  out.resize(e - b);
  for (size_t i = b; i < e; ++i) {
    if (text[i] >= 0x80) return false;
    out[i - b] = static_cast<char>(text[i]);
  }
  return true;
}

bool text_to_int64(const std::u16string& text, int64_t& value) {
  std::string s;
  if (!number_text(text, s)) return false;
  const char* first = s.data();
  // from_chars does not accept a leading plus sign, so it is skipped here.
  if (*first == '+') ++first;
  auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
  // The whole text must be used up: "12x" and "1.5" stop early and fail, as does a number beyond
  // the int64 range.
  return ec == std::errc() && end == s.data() + s.size();
}

bool text_to_double(const std::u16string& text, double& value) {
  std::string s;
  if (!number_text(text, s)) return false;
  const char* first = s.data();
  if (*first == '+') ++first;
  auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
  // As with integers, leftover characters or a value out of range, such as "1e999", make this
  // fail.
  return ec == std::errc() && end == s.data() + s.size();
}

// The double, truncated, when it lies within [lo, hi].
bool truncate_double(double d, double lo, double hi, int64_t& out) {
  // The upper bound is exclusive. to_int64 passes 2^63, which is one more than the largest int64,
  // and casting it would be undefined.
  if (!(d >= lo && d < hi)) return false;  // also false for NaN
  out = static_cast<int64_t>(d);
  return true;
}

}  // namespace

namespace {

// 2^63, which a double holds exactly; the largest int64, 2^63 - 1, would be rounded up to it.
constexpr double kTwo63 = 9223372036854775808.0;

}  // namespace

bool TgoBsonValue::to_int64(int64_t& out) const {
  double d;
  switch (type_) {
    case TgoBsonType::Int32: out = s_.int32; return true;
    case TgoBsonType::Int64: out = s_.int64; return true;
    case TgoBsonType::Boolean: out = s_.boolean ? 1 : 0; return true;
    case TgoBsonType::Double: return truncate_double(std::trunc(s_.dbl), -kTwo63, kTwo63, out);
    case TgoBsonType::String:
      // Tried as an integer first to keep all digits: "9007199254740993" would lose its last digit
      // as a double. Text such as "12.9" fails here and gives 12 below, while
      // "9223372036854775808" fails both ways.
      if (text_to_int64(AsString(), out)) return true;
      return text_to_double(AsString(), d) && truncate_double(std::trunc(d), -kTwo63, kTwo63, out);
    default: return false;
  }
}

int64_t TgoBsonValue::ToInt64(int64_t ADefault) const {
  int64_t v;
  return to_int64(v) ? v : ADefault;
}

int32_t TgoBsonValue::ToInteger(int32_t ADefault) const {
  int64_t v;
  // A number outside the int32 range gives the default instead of wrapping, so 3000000000 does not
  // turn negative.
  if (!to_int64(v) || v < INT32_MIN || v > INT32_MAX) return ADefault;
  return static_cast<int32_t>(v);
}

double TgoBsonValue::ToDouble(double ADefault) const {
  double d;
  switch (type_) {
    case TgoBsonType::Double: return s_.dbl;
    case TgoBsonType::Int32: return s_.int32;
    // Above 2^53 in magnitude the result may be rounded to the nearest double.
    case TgoBsonType::Int64: return static_cast<double>(s_.int64);
    case TgoBsonType::Boolean: return s_.boolean ? 1 : 0;
    case TgoBsonType::String: return text_to_double(AsString(), d) ? d : ADefault;
    default: return ADefault;
  }
}

bool TgoBsonValue::ToBoolean(bool ADefault) const {
  switch (type_) {
    case TgoBsonType::Boolean: return s_.boolean;
    case TgoBsonType::Int32: return s_.int32 != 0;
    case TgoBsonType::Int64: return s_.int64 != 0;
    case TgoBsonType::Double: return s_.dbl != 0;
    case TgoBsonType::String: {
      std::string s;
      // number_text serves here to trim blanks and reject non-ASCII text, so " TRUE " is accepted.
      if (!number_text(AsString(), s)) return ADefault;
      for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      if (s == "true") return true;
      if (s == "false") return false;
      double d;
      // Other text counts by its numeric value: "0.0" is false, "2" is true and "yes" gives the
      // default.
      return text_to_double(AsString(), d) ? d != 0 : ADefault;
    }
    default: return ADefault;
  }
}

std::u16string TgoBsonValue::ToString(const std::u16string& ADefault) const {
  switch (type_) {
    case TgoBsonType::String: return AsString();
    case TgoBsonType::Int32: return vx::utf8_to_utf16(std::to_string(s_.int32));
    case TgoBsonType::Int64: return vx::utf8_to_utf16(std::to_string(s_.int64));
    case TgoBsonType::Double: return vx::utf8_to_utf16(vx::bson_double_to_json(s_.dbl));
    case TgoBsonType::Boolean: return s_.boolean ? u"true" : u"false";
    // A null value gives the text "null", not the default. The default is for kinds without a
    // plain text form here, such as documents, arrays, binary data and dates.
    case TgoBsonType::Null: return u"null";
    case TgoBsonType::ObjectId: return AsObjectId().ToString();
    default: return ADefault;
  }
}

TDateTime TgoBsonValue::ToUniversalTime() const {
  if (!IsBsonDateTime()) invalid_cast("ToUniversalTime");
  return TgoBsonDateTime(s_.int64).ToUniversalTime();
}

TDateTime TgoBsonValue::ToLocalTime() const {
  if (!IsBsonDateTime()) invalid_cast("ToLocalTime");
  return TgoBsonDateTime(s_.int64).ToLocalTime();
}

bool operator==(const TgoBsonValue& a, const TgoBsonValue& b) {
  // No conversion between kinds: Int32 1 and Int64 1 are not equal.
  if (a.type_ != b.type_) return false;
  switch (a.type_) {
    case TgoBsonType::Null: return true;
    case TgoBsonType::Boolean: return a.s_.boolean == b.s_.boolean;
    case TgoBsonType::Int32: return a.s_.int32 == b.s_.int32;
    case TgoBsonType::Int64:
    case TgoBsonType::DateTime: return a.s_.int64 == b.s_.int64;
    case TgoBsonType::Timestamp: return a.s_.uint64 == b.s_.uint64;
    case TgoBsonType::Double:
      // NaN counts as equal to NaN here, so that a document holding one equals its own copy.
      return a.s_.dbl == b.s_.dbl || (std::isnan(a.s_.dbl) && std::isnan(b.s_.dbl));
    case TgoBsonType::ObjectId: return a.AsObjectId() == b.AsObjectId();
    case TgoBsonType::String: return a.AsString() == b.AsString();
    case TgoBsonType::Binary: return a.AsBsonBinaryData() == b.AsBsonBinaryData();
    case TgoBsonType::Document: return a.AsBsonDocument() == b.AsBsonDocument();
    case TgoBsonType::Array: return a.AsBsonArray() == b.AsBsonArray();
  }
  return false;
}

// --- TgoBsonDocument --------------------------------------------------------

vx::bson_document_data& TgoBsonDocument::mutable_data() {
  // Each change to the elements goes through here. Data held by another handle is copied first, so
  // the other handle never sees the change. Nested documents and arrays stay shared in that copy
  // until they are changed themselves.
  if (!data_)
    data_ = std::make_shared<vx::bson_document_data>();
  else if (data_.use_count() > 1)
    data_ = std::make_shared<vx::bson_document_data>(*data_);
  return *data_;
}

int32_t TgoBsonDocument::Count() const { return data_ ? static_cast<int32_t>(data_->elements.size()) : 0; }

TgoBsonDocument& TgoBsonDocument::Add(std::u16string_view name, const TgoBsonValue& value) {
  // Copy the value first: it may hold this very document.
  TgoBsonValue copy = value;
  // If the value holds this document, the copy counts as a second owner, so the data is detached
  // before the append. The document then contains its former state and not itself.
  mutable_data().append(std::u16string(name), std::move(copy));
  return *this;
}

TgoBsonDocument& TgoBsonDocument::Set(std::u16string_view name, const TgoBsonValue& value) {
  // The value may refer to an element of this document, which the change below could move or
  // overwrite.
  TgoBsonValue copy = value;
  // The position stays valid after mutable_data(), since a private copy keeps the order. With
  // repeated names the first element is replaced; names do not change, so the index needs no
  // update.
  const int32_t i = IndexOfName(name);
  if (i < 0)
    mutable_data().append(std::u16string(name), std::move(copy));
  else
    mutable_data().elements[i].Value = std::move(copy);
  return *this;
}

int32_t TgoBsonDocument::IndexOfName(std::u16string_view name) const { return data_ ? data_->find(name) : -1; }

bool TgoBsonDocument::TryGetValue(std::u16string_view name, TgoBsonValue& value) const {
  const int32_t i = IndexOfName(name);
  // `value` is left as it was when the name is missing.
  if (i < 0) return false;
  value = data_->elements[i].Value;
  return true;
}

TgoBsonValue TgoBsonDocument::Get(std::u16string_view name, const TgoBsonValue& ADefault) const {
  const int32_t i = IndexOfName(name);
  return i < 0 ? ADefault : data_->elements[i].Value;
}

// A missing name and a stored null look the same here; TryGetValue tells them apart. The reference
// is into the document's data, so a change to the document may invalidate it.
const TgoBsonValue& TgoBsonDocument::operator[](std::u16string_view name) const {
  const int32_t i = IndexOfName(name);
  return i < 0 ? vx::null_value() : data_->elements[i].Value;
}

const TgoBsonElement& TgoBsonDocument::Elements(int32_t index) const {
  if (index < 0 || index >= Count()) vx::index_error(index);
  return data_->elements[index];
}

void TgoBsonDocument::SetValue(int32_t index, const TgoBsonValue& value) {
  // Checked before mutable_data(), so a bad index neither allocates nor detaches anything. An
  // empty document has Count() 0 and rejects every index.
  if (index < 0 || index >= Count()) vx::index_error(index);
  TgoBsonValue copy = value;
  mutable_data().elements[index].Value = std::move(copy);
}

void TgoBsonDocument::Delete(int32_t index) {
  if (index < 0 || index >= Count()) vx::index_error(index);
  auto& d = mutable_data();
  d.elements.erase(d.elements.begin() + index);
  // Elements behind the deleted one have moved down, and a later duplicate may now be the first of
  // its name, so the index is built anew.
  if (d.index) d.rebuild_index();
}

// Lets go of this handle's share; other handles on the same data keep their content.
void TgoBsonDocument::Clear() { data_.reset(); }

// Without data, begin and end are both null, which makes an empty range for loops.
const TgoBsonElement* TgoBsonDocument::begin() const { return data_ ? data_->elements.data() : nullptr; }

const TgoBsonElement* TgoBsonDocument::end() const {
  return data_ ? data_->elements.data() + data_->elements.size() : nullptr;
}

bool operator==(const TgoBsonDocument& a, const TgoBsonDocument& b) {
  // Handles on the same data are equal without a walk through the tree; this also covers two null
  // pointers.
  if (a.data_ == b.data_) return true;
  if (a.Count() != b.Count()) return false;
  // A document that was emptied by Delete still has data, while a new one has none. Both count 0
  // and are equal, and returning here avoids following a null pointer. Otherwise elements are
  // compared position by position, so their order matters.
  return a.Count() == 0 || a.data_->elements == b.data_->elements;
}

TgoBsonDocument TgoBsonDocument::LoadFromJsonFile(const std::u16string& file_name) {
  // Binary mode hands the bytes over without newline translation, leaving their decoding to
  // decode_text_file.
  std::ifstream in(vx::utf16_to_utf8(file_name), std::ios::binary);
  if (!in) throw Exception(u"cannot open file \"" + file_name + u"\"");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Exception(u"cannot read file \"" + file_name + u"\"");
  // The decoded text lasts until the end of this statement, so the view stays valid while Parse
  // runs.
  return Parse(std::u16string_view(vx::decode_text_file(bytes)));
}

// --- TgoBsonArray -----------------------------------------------------------

TgoBsonArray::TgoBsonArray(std::initializer_list<TgoBsonValue> values) {
  // An empty list leaves data_ null, the same state as a new array.
  if (values.size() != 0) mutable_data().values.assign(values.begin(), values.end());
}

vx::bson_array_data& TgoBsonArray::mutable_data() {
  // Same rule as for documents: create the data on first use, and copy it when another handle
  // shares it.
  if (!data_)
    data_ = std::make_shared<vx::bson_array_data>();
  else if (data_.use_count() > 1)
    data_ = std::make_shared<vx::bson_array_data>(*data_);
  return *data_;
}

int32_t TgoBsonArray::Count() const { return data_ ? static_cast<int32_t>(data_->values.size()) : 0; }

TgoBsonArray& TgoBsonArray::Add(const TgoBsonValue& value) {
  // The value may be an item of this very array, and push_back could move it while growing; it may
  // also hold the array itself.
  TgoBsonValue copy = value;
  mutable_data().values.push_back(std::move(copy));
  return *this;
}

const TgoBsonValue& TgoBsonArray::operator[](int32_t index) const {
  if (index < 0 || index >= Count()) vx::index_error(index);
  return data_->values[index];
}

void TgoBsonArray::SetItem(int32_t index, const TgoBsonValue& value) {
  if (index < 0 || index >= Count()) vx::index_error(index);
  // Copied before the array is touched, since the value may refer to one of its items.
  TgoBsonValue copy = value;
  mutable_data().values[index] = std::move(copy);
}

void TgoBsonArray::Delete(int32_t index) {
  if (index < 0 || index >= Count()) vx::index_error(index);
  auto& d = mutable_data();
  // Later items move down by one, so references and pointers to them no longer fit.
  d.values.erase(d.values.begin() + index);
}

void TgoBsonArray::Clear() { data_.reset(); }

const TgoBsonValue* TgoBsonArray::begin() const { return data_ ? data_->values.data() : nullptr; }

const TgoBsonValue* TgoBsonArray::end() const { return data_ ? data_->values.data() + data_->values.size() : nullptr; }

bool operator==(const TgoBsonArray& a, const TgoBsonArray& b) {
  if (a.data_ == b.data_) return true;
  if (a.Count() != b.Count()) return false;
  // Handles a null pointer against emptied data as the document comparison does, then compares the
  // items in order.
  return a.Count() == 0 || a.data_->values == b.data_->values;
}
