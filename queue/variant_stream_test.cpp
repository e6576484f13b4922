/*
 * Fixes the byte form of the variant stream by comparing written values with hex text and reading
 * the same bytes back. Further tests cover refused types, input that ends early, an odd text
 * length and several values in one stream. A changed expectation in the byte table means that data
 * stored earlier no longer reads the same.
 */
#include "queue/variant_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/classes/classes_errors.h"
#include "platform/rtl/exception.h"
#include "testing/bytes_test_util.h"

namespace {

// Expects bytes that hold exactly one value: the position check fails when Get leaves a byte
// unread, which comparing values alone would not show.
Variant read_back(const std::string& bytes) {
  TvxVariantStream stream;
  stream.SetAsRawByteString(bytes);
  Variant value = stream.Get();
  EXPECT_EQ(stream.Position(), stream.Size()) << vx::test::hex_bytes(bytes);
  return value;
}

TEST(TvxVariantStream, StreamFormOfEachType) {
  struct Case {
    Variant value;
    std::string bytes;
    // Kept apart from the value written because some forms lose detail: error 42 returns as error
    // 0, and a non-empty text of type 258 returns as type 8.
    Variant read;  // what reading the bytes gives
  };
  const Case cases[] = {
      {Variant(), "00 00", Variant()},
      {Variant::Null(), "01 00", Variant::Null()},
      {Variant(int16_t(-2)), "02 00 FE FF", Variant(int16_t(-2))},
      {Variant(int32_t(5)), "03 00 05 00 00 00", Variant(int32_t(5))},
      {Variant(1.5f), "04 00 00 00 C0 3F", Variant(1.5f)},
      {Variant(-2.0), "05 00 00 00 00 00 00 00 00 C0", Variant(-2.0)},
      {Variant::FromCurrencyScaled(12345), "06 00 39 30 00 00 00 00 00 00", Variant::FromCurrencyScaled(12345)},
      {Variant::FromDate(1.0), "07 00 00 00 00 00 00 00 F0 3F", Variant::FromDate(1.0)},
      {Variant::FromText(u"ab", varOleStr), "08 00 04 00 00 00 61 00 62 00", Variant::FromText(u"ab", varOleStr)},
      {Variant::FromError(42), "0A 00", Variant::FromError(0)},
      {Variant(true), "0B 00 FF FF", Variant(true)},
      {Variant(false), "0B 00 00 00", Variant(false)},
      {Variant::FromObject(nullptr, varUnknown), "0D 00", Variant::FromObject(nullptr, varUnknown)},
      {Variant(int8_t(-1)), "10 00 FF", Variant(int8_t(-1))},
      {Variant(uint8_t(200)), "11 00 C8", Variant(uint8_t(200))},
      {Variant(uint16_t(0xABCD)), "12 00 CD AB", Variant(uint16_t(0xABCD))},
      {Variant(uint32_t(0x89ABCDEF)), "13 00 EF CD AB 89", Variant(uint32_t(0x89ABCDEF))},
      {Variant(int64_t(-3)), "14 00 FD FF FF FF FF FF FF FF", Variant(int64_t(-3))},
      {Variant(std::string("\x41")), "00 01 01 00 00 00 41", Variant(std::string("\x41"))},
      {Variant(std::string()), "00 01 00 00 00 00", Variant(std::string())},
      {Variant(std::u16string(u"ab")), "02 01 04 00 00 00 61 00 62 00", Variant::FromText(u"ab", varOleStr)},
      {Variant(std::u16string()), "02 01 00 00 00 00", Variant(std::u16string())},
  };
  for (const Case& c : cases) {
    TvxVariantStream stream;
    stream.Add(c.value);
    const std::string bytes = stream.AsRawByteString();
    // The bytes are checked before they are read back, so a matching mistake in writer and reader
    // cannot cancel out.
    EXPECT_EQ(vx::test::hex_bytes(bytes), c.bytes) << ::testing::PrintToString(c.value);
    EXPECT_EQ(read_back(bytes), c.read) << c.bytes;
  }
}

TEST(TvxVariantStream, UnsupportedTypesRaiseAfterTheirTypeCode) {
  // A 64-bit unsigned number, an array, a byte block and a BCD number: types for which the stream
  // has no form.
  const Variant refused[] = {Variant(uint64_t(1)), Variant::FromArray({Variant(1)}), Variant::FromBytes("x"),
                             Variant::FromBcd(1.5)};
  for (const Variant& value : refused) {
    TvxVariantStream stream;
    try {
      stream.Add(value);
      ADD_FAILURE() << "no exception for " << ::testing::PrintToString(value);
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "unsupported variant type");
    }
    // The type code stays behind; reading it back refuses it too.
    EXPECT_EQ(stream.Size(), 2);
    // The write left the position behind the type code, so without this Get would fail for lack of
    // bytes and not for the type.
    stream.SetPosition(0);
    EXPECT_THROW(stream.Get(), Exception);
    // Get has consumed the code before refusing it and does not step back.
    EXPECT_EQ(stream.Position(), 2);
  }
}

// The strings are given explicit lengths because they contain zero bytes, at which a plain literal
// would be cut. In the last one the count claims 4,294,967,295 bytes while one is left.
TEST(TvxVariantStream, TruncatedFormsRaiseTheReadError) {
  // A one-byte type code, a short integer, a short count, and a text whose
  // count exceeds what follows.
  for (const std::string& bytes : {std::string("\x03", 1), std::string("\x03\x00\x05\x00", 4),
                                  std::string("\x02\x01\x04\x00", 4),
                                  std::string("\x00\x01\xFF\xFF\xFF\xFF\x41", 7)}) {
    TvxVariantStream stream;
    stream.SetAsRawByteString(bytes);
    EXPECT_THROW(stream.Get(), EReadError) << vx::test::hex_bytes(bytes);
  }
}

TEST(TvxVariantStream, OddByteCountOfUtf16TextDropsTheLastByte) {
  // The count of 3 covers 61 00 62: the first two bytes make "a", the third is read but dropped,
  // so the position check in read_back still holds.
  EXPECT_EQ(read_back(std::string("\x08\x00\x03\x00\x00\x00\x61\x00\x62", 9)), Variant::FromText(u"a", varOleStr));
}

TEST(TvxVariantStream, ValuesComeBackThroughTheRawByteString) {
  TvxVariantStream first;
  Variant text(std::u16string(u"Zoë"));
  first.AddByRef(text);
  // 2 to the power of 40 does not fit in 32 bits, so a payload cut to that width would come back
  // as 0.
  first.Add(Variant(int64_t(1) << 40));
  EXPECT_EQ(first.Position(), first.Size());

  TvxVariantStream second;
  // The first stream still stands at its end here; AsRawByteString goes back to the start by
  // itself.
  second.SetAsRawByteString(first.AsRawByteString());
  EXPECT_EQ(second.Position(), 0);
  // Written as type 258 and expected as type 8, the one form in which texts with content are
  // returned.
  EXPECT_EQ(second.Get(), Variant::FromText(u"Zoë", varOleStr));
  EXPECT_EQ(second.Get(), Variant(int64_t(1) << 40));
  // With both values consumed, reading the next type code already fails; the end of the stream is
  // not reported as an empty variant.
  EXPECT_THROW(second.Get(), EReadError);
}

TEST(TvxVariantStreamTools, WritesAndReadsAtThePosition) {
  TMemoryStream stream;
  Variant a(int32_t(1)), b(int32_t(2));
  TvxVariantStreamTools::Add(stream, a);
  TvxVariantStreamTools::Add(stream, b);
  // The first integer takes 6 bytes, 2 for the type code and 4 for the value, so this is where the
  // second begins.
  stream.SetPosition(6);
  EXPECT_EQ(TvxVariantStreamTools::Get(stream), b);
}

}  // namespace
