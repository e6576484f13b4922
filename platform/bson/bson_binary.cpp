// Binary BSON (bsonspec.org, version 1.1) for the kinds of the model: a
// document is its int32 size, its elements (type byte, UTF-8 name ending in
// 0, value) and a 0 byte; arrays are documents named "0", "1", ...; numbers
// little-endian. Loading checks every length against the bytes that are
// there and raises EgoJsonParserError for anything malformed, for kinds the
// model lacks and for nesting deeper than vx::bson_max_depth.
#include <cstring>
#include <limits>

#include "platform/bson/bson_value.h"
#include "platform/text/text_convert.h"

namespace vx {

namespace {

// --- Writing ----------------------------------------------------------------

void put_u32(std::string& out, uint32_t v) {
  // Shifting picks the bytes lowest first, so the output is little-endian on whatever host runs
  // this: 24 becomes 18 00 00 00 in hex.
  const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
  out.append(b, 4);
}

void put_u64(std::string& out, uint64_t v) {
  // The low half goes first, which keeps all eight bytes in little-endian order.
  put_u32(out, static_cast<uint32_t>(v));
  put_u32(out, static_cast<uint32_t>(v >> 32));
}

// Fills in the four bytes reserved at `at` once the document's length is known. It has to run
// after the closing 0 is written, because the size counts that byte and the four size bytes
// themselves: an empty document gets 5.
void patch_size(std::string& out, size_t at) {
  const size_t size = out.size() - at;
  // The size field is a signed int32, so a larger value would read back as negative.
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw Exception("bson document too large");
  const auto v = static_cast<uint32_t>(size);
  out[at] = static_cast<char>(v);
  out[at + 1] = static_cast<char>(v >> 8);
  out[at + 2] = static_cast<char>(v >> 16);
  out[at + 3] = static_cast<char>(v >> 24);
}

void put_name(std::string& out, std::u16string_view name) {
  // A name has no length prefix and ends at its first 0. A 0 inside it would cut the name short
  // and make the reader take the rest for the value.
  if (name.find(u'\0') != std::u16string_view::npos) throw Exception("bson element name contains a null character");
  out += utf16_to_utf8(name);
  out += '\0';
}

// Declared ahead because documents and arrays write their elements through it, and it calls them
// back for nested values.
void put_element(std::string& out, std::u16string_view name, const TgoBsonValue& v);

void put_document(std::string& out, const TgoBsonDocument& doc) {
  const size_t at = out.size();
  // Placeholder for the size, which is unknown until the elements are written. Nested documents
  // patch their own slots first, each at its own `at`.
  put_u32(out, 0);
  for (const TgoBsonElement& e : doc) put_element(out, e.Name, e.Value);
  out += '\0';
  patch_size(out, at);
}

void put_array(std::string& out, const TgoBsonArray& array) {
  const size_t at = out.size();
  put_u32(out, 0);
  int32_t i = 0;
  for (const TgoBsonValue& v : array) {
    const std::string key = std::to_string(i++);
    // The key holds decimal digits and nothing else, so widening each char gives valid UTF-16.
    put_element(out, std::u16string(key.begin(), key.end()), v);
  }
  out += '\0';
  patch_size(out, at);
}

void put_element(std::string& out, std::u16string_view name, const TgoBsonValue& v) {
  // The enum value is itself the type byte of the format; read_element casts it back the same way.
  out += static_cast<char>(v.BsonType());
  put_name(out, name);
  switch (v.BsonType()) {
    case TgoBsonType::Null: break;
    case TgoBsonType::Boolean: out += v.AsBoolean() ? '\1' : '\0'; break;
    case TgoBsonType::Int32: put_u32(out, static_cast<uint32_t>(v.AsInteger())); break;
    case TgoBsonType::Int64: put_u64(out, static_cast<uint64_t>(v.AsInt64())); break;
    case TgoBsonType::DateTime: put_u64(out, static_cast<uint64_t>(v.AsBsonDateTime().MillisecondsSinceEpoch())); break;
    case TgoBsonType::Timestamp: put_u64(out, v.AsBsonTimestamp().Value()); break;
    case TgoBsonType::Double: {
      uint64_t bits;
      const double d = v.AsDouble();
      // Copies the bit pattern, so that put_u64 can write it in little-endian order and the value
      // returns bit for bit.
      std::memcpy(&bits, &d, 8);
      put_u64(out, bits);
      break;
    }
    case TgoBsonType::String: {
      const std::string s = utf16_to_utf8(v.AsString());
      // The test is >= because the length written below also counts the closing 0, and size + 1
      // must still fit an int32.
      if (s.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) throw Exception("bson string too large");
      put_u32(out, static_cast<uint32_t>(s.size() + 1));
      out += s;
      out += '\0';
      break;
    }
    case TgoBsonType::Document: put_document(out, v.AsBsonDocument()); break;
    case TgoBsonType::Array: put_array(out, v.AsBsonArray()); break;
    case TgoBsonType::Binary: {
      const TgoBsonBinaryData b = v.AsBsonBinaryData();
      if (b.AsBytes().size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw Exception("bson binary data too large");
      // Unlike a string's length, this one counts the payload alone, without the subtype byte that
      // follows it.
      put_u32(out, static_cast<uint32_t>(b.AsBytes().size()));
      out += static_cast<char>(b.SubType());
      out += b.AsBytes();
      break;
    }
    case TgoBsonType::ObjectId: {
      const TgoObjectId id = v.AsObjectId();
      out.append(reinterpret_cast<const char*>(id.ToByteArray().data()), id.ToByteArray().size());
      break;
    }
  }
}

// --- Reading ----------------------------------------------------------------

class bson_reader {
 public:
  // Keeps a pointer into the caller's bytes without copying them, so the buffer must outlive the
  // reader.
  explicit bson_reader(std::string_view bytes) : data_(bytes.data()), size_(bytes.size()) {}

  // The top document must fill the buffer exactly: a size of 5 in a 6-byte buffer fails at offset
  // 5. It counts as nesting level 1.
  TgoBsonDocument read_top() {
    size_t end = read_document_bounds(0, size_);
    if (end != size_) fail(end, "unexpected bytes after the document");
    return TgoBsonDocument::from_data(read_document_data(0, 1));
  }

 private:
  [[noreturn]] void fail(size_t at, const std::string& what) const {
    // The byte offset goes into the message; line, column and position are passed as 0, since
    // binary data has no lines.
    throw EgoJsonParserError("invalid bson at offset " + std::to_string(at) + ": " + what, 0, 0, 0);
  }

  void need(size_t at, size_t n, size_t limit) const {
    // Compares by subtraction, since at + n could wrap around for a huge n. The first test keeps
    // limit - at from going below zero.
    if (at > limit || limit - at < n) fail(at, "unexpected end of data");
  }

  // Does no bounds check, so callers run need() for these bytes first. Going through uint8_t keeps
  // bytes of 0x80 and above from being sign-extended.
  uint32_t u32(size_t at) const {
    const auto* b = reinterpret_cast<const uint8_t*>(data_ + at);
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  }

  uint64_t u64(size_t at) const { return uint64_t{u32(at)} | uint64_t{u32(at + 4)} << 32; }

  // Checks the size prefix of a document at `at` that must end by `limit`;
  // returns its end.
  size_t read_document_bounds(size_t at, size_t limit) const {
    need(at, 4, limit);
    const int32_t size = static_cast<int32_t>(u32(at));
    // Four size bytes and the closing 0 make 5 the minimum. Since the size is read as signed, this
    // also stops negative sizes before the cast to size_t would turn them into huge ones.
    if (size < 5) fail(at, "document size too small");
    need(at, static_cast<size_t>(size), limit);
    const size_t end = at + static_cast<size_t>(size);
    if (data_[end - 1] != '\0') fail(end - 1, "document does not end with 0");
    return end;
  }

  // Name at `at`, ending in 0 before `limit`; sets `at` past the 0.
  std::u16string read_name(size_t& at, size_t limit, bool keep) const {
    // The search stops at `limit`, so a name without its 0 cannot run on into the parent's bytes.
    // The callers' loops leave `at` no further than `limit` here.
    const void* zero = std::memchr(data_ + at, 0, limit - at);
    if (zero == nullptr) fail(at, "element name does not end");
    const size_t n = static_cast<size_t>(static_cast<const char*>(zero) - (data_ + at));
    // Names of array elements are skipped without conversion or check; items take their positions
    // from their order in the data.
    std::u16string name = keep ? utf8_to_utf16(std::string_view(data_ + at, n)) : std::u16string();
    at += n + 1;
    return name;
  }

  std::shared_ptr<bson_document_data> read_document_data(size_t at, int depth) {
    // Checked before anything is read, which bounds the recursion through read_element and so the
    // stack that hostile nesting could use.
    if (depth > bson_max_depth) fail(at, "nesting too deep");
    // For a nested document, read_element has already checked the size against the parent's limit.
    // This call is there to get the end again.
    const size_t end = read_document_bounds(at, size_);
    auto data = std::make_shared<bson_document_data>();
    size_t p = at + 4;
    // The last byte is the closing 0, and no element may read past it, so `p` lands exactly on end
    // - 1 after the last element.
    while (p < end - 1) {
      std::u16string name;
      TgoBsonValue v = read_element(p, end - 1, depth, &name);
      data->append(std::move(name), std::move(v));
    }
    return data;
  }

  std::shared_ptr<bson_array_data> read_array_data(size_t at, int depth) {
    if (depth > bson_max_depth) fail(at, "nesting too deep");
    const size_t end = read_document_bounds(at, size_);
    auto data = std::make_shared<bson_array_data>();
    size_t p = at + 4;
    while (p < end - 1) data->values.push_back(read_element(p, end - 1, depth, nullptr));
    return data;
  }

  // One element starting at `at` that must end by `limit` (the document's
  // closing 0); advances `at`. Array element names are not kept.
  TgoBsonValue read_element(size_t& at, size_t limit, int depth, std::u16string* name) {
    // Kept so that an unsupported type is reported at its type byte, not after the name.
    const size_t start = at;
    // The byte may match no enumerator. It then matches no case and reaches the fail() below the
    // switch.
    const auto type = static_cast<uint8_t>(data_[at++]);
    std::u16string n = read_name(at, limit, name != nullptr);
    if (name) *name = std::move(n);
    switch (static_cast<TgoBsonType>(type)) {
      case TgoBsonType::Null: return TgoBsonValue();
      case TgoBsonType::Boolean: {
        need(at, 1, limit);
        const auto b = static_cast<uint8_t>(data_[at++]);
        if (b > 1) fail(at - 1, "invalid boolean");
        return TgoBsonValue(b == 1);
      }
      case TgoBsonType::Int32:
        need(at, 4, limit);
        at += 4;
        return TgoBsonValue(static_cast<int32_t>(u32(at - 4)));
      case TgoBsonType::Int64:
        need(at, 8, limit);
        at += 8;
        return TgoBsonValue(static_cast<int64_t>(u64(at - 8)));
      case TgoBsonType::DateTime:
        need(at, 8, limit);
        at += 8;
        return TgoBsonValue(TgoBsonDateTime(static_cast<int64_t>(u64(at - 8))));
      case TgoBsonType::Timestamp:
        need(at, 8, limit);
        at += 8;
        return TgoBsonValue(TgoBsonTimestamp(u64(at - 8)));
      case TgoBsonType::Double: {
        need(at, 8, limit);
        const uint64_t bits = u64(at);
        at += 8;
        double d;
        std::memcpy(&d, &bits, 8);
        return TgoBsonValue(d);
      }
      case TgoBsonType::String: {
        need(at, 4, limit);
        const int32_t len = static_cast<int32_t>(u32(at));
        // The length includes the closing 0, so even an empty string has length 1.
        if (len < 1) fail(at, "invalid string length");
        need(at + 4, static_cast<size_t>(len), limit);
        const size_t s = at + 4;
        // Index of the closing 0: with length 2 it is s + 1, leaving one byte of text. The end
        // comes from the length, so the text may itself contain 0 bytes.
        const size_t e = s + static_cast<size_t>(len) - 1;
        if (data_[e] != '\0') fail(e, "string does not end with 0");
        at = e + 1;
        return TgoBsonValue(utf8_to_utf16(std::string_view(data_ + s, e - s)));
      }
      case TgoBsonType::Document: {
        // Checked against the parent's limit: in a 13-byte parent, a document at offset 7 that
        // claims 9 bytes would pass the limit of 12 and fails here.
        const size_t end = read_document_bounds(at, limit);
        TgoBsonDocument doc = TgoBsonDocument::from_data(read_document_data(at, depth + 1));
        // The nested read works on its own position, so `at` has to be moved past the document
        // here.
        at = end;
        return TgoBsonValue(doc);
      }
      case TgoBsonType::Array: {
        const size_t end = read_document_bounds(at, limit);
        TgoBsonArray array = TgoBsonArray::from_data(read_array_data(at, depth + 1));
        at = end;
        return TgoBsonValue(array);
      }
      case TgoBsonType::Binary: {
        // Four length bytes and the subtype byte, which are there even when the payload is empty.
        need(at, 5, limit);
        const int32_t len = static_cast<int32_t>(u32(at));
        if (len < 0) fail(at, "invalid binary length");
        const auto sub_type = static_cast<uint8_t>(data_[at + 4]);
        need(at + 5, static_cast<size_t>(len), limit);
        TgoBsonBinaryData b(std::string(data_ + at + 5, static_cast<size_t>(len)), sub_type);
        at += 5 + static_cast<size_t>(len);
        return TgoBsonValue(b);
      }
      case TgoBsonType::ObjectId: {
        need(at, 12, limit);
        std::array<uint8_t, 12> bytes;
        std::memcpy(bytes.data(), data_ + at, 12);
        at += 12;
        return TgoBsonValue(TgoObjectId(bytes));
      }
    }
    // Each case above returns or raises, so control gets here just for a type byte without a case,
    // such as 0x13.
    fail(start, "unsupported element type " + std::to_string(type));
  }

  const char* data_;
  size_t size_;
};

}  // namespace

}  // namespace vx

std::string TgoBsonDocument::ToBson() const {
  std::string out;
  vx::put_document(out, *this);
  return out;
}

TgoBsonDocument TgoBsonDocument::Load(std::string_view bson) { return vx::bson_reader(bson).read_top(); }

// `document` is assigned after a complete load, so it keeps its old content on failure. Exceptions
// other than EgoJsonParserError pass through to the caller.
bool TgoBsonDocument::TryLoad(std::string_view bson, TgoBsonDocument& document) {
  try {
    document = Load(bson);
    return true;
  } catch (const EgoJsonParserError&) {
    return false;
  }
}
