/*
 * Sets up the reader's window on the data and turns multi-byte UTF-8 sequences into escape text.
 * PeekByte calls translate on a byte from 0x80 in UTF-8 mode; translate fills the pending buffer
 * and moves the offset past the sequence, and later reads drain that buffer first.
 */
#include "data/json_byte_reader.h"

#include <algorithm>
#include <string>

#include "data/json_ancestor.h"
#include "data/json_scalars.h"

namespace {

// The offsets are clamped to the data, so a reader never leaves it.
int32_t clamp_to(int64_t value, int64_t low, int64_t high) {
  return static_cast<int32_t>(std::clamp(value, low, std::max(low, high)));
}

[[noreturn]] void raise_too_short() {
  throw TJSONException(std::string("UTF8: Auf ein Start-Byte folgen nicht gen\xC3\xBCgend Fortsetzungs-Bytes"));
}

[[noreturn]] void raise_continuation(int length) {
  throw TJSONException("UTF8: Unerwartetes Fortsetzungs-Byte in " + std::to_string(length) + "-Byte UTF8");
}

[[noreturn]] void raise_header() {
  throw TJSONException(std::string("UTF8: Typ kann aus dem Header-Byte nicht ermittelt werden"));
}

bool is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// "\u" and four upper-case hexadecimal digits of the low 16 bits of code.
void put_escape(uint8_t* out, uint32_t code) {
  out[0] = '\\';
  out[1] = 'u';
  // The shifts are 12, 8, 4 and 0, so the highest digit comes first.
  for (int i = 0; i < 4; ++i) out[2 + i] = TJSONString::Hex(static_cast<uint8_t>(code >> (12 - 4 * i)));
}

}  // namespace

TJSONByteReader::TJSONByteReader(std::span<const uint8_t> Data, int32_t Offset, int32_t Range)
    : TJSONByteReader(Data, Offset, Range, false) {
  byte_order_mark();
}

TJSONByteReader::TJSONByteReader(std::span<const uint8_t> Data, int32_t Offset, int32_t Range, bool IsUTF8)
    : FData(Data), FIsUTF8(IsUTF8) {
  // The range is settled first because the offset is clamped against it.
  FRange = clamp_to(Range, 0, static_cast<int64_t>(Data.size()));
  FOffset = clamp_to(Offset, 0, FRange);
  if (FIsUTF8) byte_order_mark();
}

void TJSONByteReader::byte_order_mark() {
  // The strict comparison wants at least one byte behind the mark: with offset 0 and range 3 the
  // mark stays unread.
  if (int64_t{FOffset} + 3 < FRange && FData[FOffset] == 0xEF && FData[FOffset + 1] == 0xBB &&
      FData[FOffset + 2] == 0xBF) {
    FIsUTF8 = true;
    FOffset += 3;
  }
}

uint8_t TJSONByteReader::translate() {
  const uint8_t b0 = FData[FOffset];
  int length;
  if ((b0 & 0xE0) == 0xC0)
    length = 2;
  else if ((b0 & 0xF0) == 0xE0)
    length = 3;
  else if ((b0 & 0xF8) == 0xF0)
    length = 4;
  else
    raise_header();
  if (int64_t{FOffset} + length - 1 >= FRange) raise_too_short();
  uint32_t code = b0 & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const uint8_t b = FData[FOffset + i];
    if (!is_continuation(b)) raise_continuation(length);
    code = (code << 6) | (b & 0x3F);
  }
  if (length < 4) {
    put_escape(FUtf8data.data(), code);
    FUtf8length = 6;
  } else {
    // Overlong forms and code points beyond U+10FFFF are not refused; the
    // arithmetic wraps and the escapes keep the low 16 bits.
    const uint32_t h = code - 0x10000;
    put_escape(FUtf8data.data(), 0xD800 | (h >> 10));
    put_escape(FUtf8data.data() + 6, 0xDC00 | (h & 0x3FF));
    FUtf8length = 12;
  }
  FUtf8offset = 0;
  FSequenceStart = FOffset;
  FOffset += length;
  return FUtf8data[0];
}
