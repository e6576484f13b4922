/*
 * Turns variants into bytes and back, with one switch for writing and one for reading over the
 * same type codes. The two must agree on the width of each payload: nothing separates one value
 * from the next, so a mismatch would shift everything read after it. Texts carry a byte count in
 * front. The memory stream passes itself to these tools, so its writes and reads share one
 * position.
 */
#include "queue/variant_stream.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/classes/classes_errors.h"
#include "platform/rtl/exception.h"

// Values are copied as they lie in memory; on a big-endian host the integer 5 would be written 00
// 00 00 05 instead of 05 00 00 00.
static_assert(std::endian::native == std::endian::little, "the stream form is little-endian");

namespace {

// Being noreturn, it lets the default branch of Get end without a return value.
[[noreturn]] void unsupported() { throw Exception("unsupported variant type"); }

// The size of T is the size on the stream, so the casts in Add fix the format and must not be
// dropped or widened.
template <class T>
void write_value(TStream& stream, T value) {
  stream.WriteBuffer(&value, sizeof value);
}

// T has to be named by the caller and must match the type Add wrote for that code.
template <class T>
T read_value(TStream& stream) {
  T value;
  stream.ReadBuffer(&value, sizeof value);
  return value;
}

// The byte count of a text, checked against what the stream still holds, so
// that a damaged count fails as the short read it is without reserving
// memory for it first.
uint32_t read_byte_count(TStream& stream) {
  const uint32_t count = read_value<uint32_t>(stream);
  // Compared as 64-bit numbers, so a count of 0xFFFFFFFF stays a large positive value. A count
  // equal to the rest of the stream passes.
  if (static_cast<int64_t>(count) > stream.Size() - stream.Position()) throw EReadError("stream read error");
  return count;
}

}  // namespace

void TvxVariantStreamTools::Add(TStream& Stream, Variant& AVariant) {
  const uint16_t code = AVariant.VarType();
  // Written before the switch has judged the type, which is why a refused value leaves two bytes
  // behind.
  write_value(Stream, code);
  switch (code) {
    case varEmpty:
    case varNull:
    case varError:
    case varUnknown:
      return;
    case varSmallint:
      return write_value(Stream, static_cast<int16_t>(AVariant.to_int64()));
    case varInteger:
      return write_value(Stream, static_cast<int32_t>(AVariant.to_int64()));
    case varSingle:
      return write_value(Stream, static_cast<float>(AVariant.to_double()));
    case varDouble:
    // A date has the same payload as a double; the type code alone tells them apart when reading.
    case varDate:
      return write_value(Stream, AVariant.to_double());
    case varCurrency:
      // The scaled integer goes out instead of a double, so no rounding takes place.
      return write_value(Stream, AVariant.currency_scaled());
    case varBoolean:
      return write_value(Stream, static_cast<uint16_t>(AVariant.to_bool() ? 0xFFFF : 0));
    case varShortInt:
      return write_value(Stream, static_cast<int8_t>(AVariant.to_int64()));
    case varByte:
      return write_value(Stream, static_cast<uint8_t>(AVariant.to_int64()));
    case varWord:
      return write_value(Stream, static_cast<uint16_t>(AVariant.to_int64()));
    case varLongWord:
      return write_value(Stream, static_cast<uint32_t>(AVariant.to_int64()));
    case varInt64:
      return write_value(Stream, AVariant.to_int64());
    case varOleStr:
    case varUString: {
      const std::u16string& text = *AVariant.text();
      // The count is in bytes, not characters: "ab" gives 4.
      write_value(Stream, static_cast<uint32_t>(text.size() * 2));
      return Stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size() * 2));
    }
    case varString: {
      const std::string& bytes = *AVariant.ansi_text();
      write_value(Stream, static_cast<uint32_t>(bytes.size()));
      return Stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    default:
      unsupported();
  }
}

Variant TvxVariantStreamTools::Get(TStream& Stream) {
  const uint16_t code = read_value<uint16_t>(Stream);
  switch (code) {
    case varEmpty:
      return Variant();
    case varNull:
      return Variant::Null();
    case varError:
      return Variant::FromError(0);
    case varUnknown:
      return Variant::FromObject(nullptr, varUnknown);
    case varSmallint:
      return Variant(read_value<int16_t>(Stream));
    case varInteger:
      return Variant(read_value<int32_t>(Stream));
    case varSingle:
      return Variant(read_value<float>(Stream));
    case varDouble:
      return Variant(read_value<double>(Stream));
    case varDate:
      return Variant::FromDate(read_value<double>(Stream));
    case varCurrency:
      return Variant::FromCurrencyScaled(read_value<int64_t>(Stream));
    case varBoolean:
      // Any value other than 0 reads as true, not just the 0xFFFF that Add writes.
      return Variant(read_value<uint16_t>(Stream) != 0);
    case varShortInt:
      return Variant(read_value<int8_t>(Stream));
    case varByte:
      return Variant(read_value<uint8_t>(Stream));
    case varWord:
      return Variant(read_value<uint16_t>(Stream));
    case varLongWord:
      return Variant(read_value<uint32_t>(Stream));
    case varInt64:
      return Variant(read_value<int64_t>(Stream));
    case varOleStr:
    case varUString: {
      const uint32_t count = read_byte_count(Stream);
      // Here the stored code is kept, while a text with content comes back as varOleStr whichever
      // of the two codes it had.
      if (count == 0) return Variant::FromText(std::u16string(), code);
      // All counted bytes are read, even an odd last one, so that the position ends at the next
      // value. With a count of 3 the text has 3 / 2 = 1 character and memcpy takes 2 bytes.
      std::string bytes(count, '\0');
      Stream.ReadBuffer(bytes.data(), count);
      std::u16string text(count / 2, u'\0');
      std::memcpy(text.data(), bytes.data(), text.size() * 2);
      return Variant::FromText(std::move(text), varOleStr);
    }
    case varString: {
      const uint32_t count = read_byte_count(Stream);
      std::string bytes(count, '\0');
      Stream.ReadBuffer(bytes.data(), count);
      return Variant(std::move(bytes));
    }
    default:
      unsupported();
  }
}

void TvxVariantStream::Add(const Variant& AVariant) {
  // The tools take a non-const reference, so a const value needs a copy; AddByRef spares it.
  Variant copy = AVariant;
  TvxVariantStreamTools::Add(*this, copy);
}

void TvxVariantStream::AddByRef(Variant& AVariant) { TvxVariantStreamTools::Add(*this, AVariant); }

Variant TvxVariantStream::Get() { return TvxVariantStreamTools::Get(*this); }

std::string TvxVariantStream::AsRawByteString() {
  std::string bytes(static_cast<size_t>(Size()), '\0');
  // Needed because writing leaves the position at the end, where a read of the whole content would
  // fail.
  SetPosition(0);
  ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

void TvxVariantStream::SetAsRawByteString(const std::string& Value) {
  // Clearing first keeps old bytes from surviving behind a shorter value; the position is set back
  // last, since the write has moved it to the end.
  Clear();
  WriteBuffer(Value.data(), static_cast<int64_t>(Value.size()));
  SetPosition(0);
}
