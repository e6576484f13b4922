// TJSONByteReader: the reader the JSON parser walks over bytes. In UTF-8
// mode every multi-byte UTF-8 sequence is presented as the six ASCII bytes
// of a "\u" escape (twelve for a surrogate pair), which the parser's string
// step decodes; invalid sequences raise TJSONException. Used by the parser
// (json_parser.cpp). One reader per parse; not shared between threads.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

class TJSONByteReader {
 public:
  // UTF-8 mode off, then the byte-order-mark step (which may switch it on).
  TJSONByteReader(std::span<const uint8_t> Data, int32_t Offset, int32_t Range);
  // UTF-8 mode as given; the byte-order-mark step runs only when it is on.
  TJSONByteReader(std::span<const uint8_t> Data, int32_t Offset, int32_t Range, bool IsUTF8);

  // The next byte without consuming it; 0 when the reader is empty (a byte
  // no parse step accepts there). Never reads at or behind the range end.
  uint8_t PeekByte() {
    if (FUtf8offset < FUtf8length) return FUtf8data[FUtf8offset];
    if (FOffset >= FRange) return 0;
    const uint8_t b = FData[FOffset];
    return FIsUTF8 && b >= 0x80 ? translate() : b;
  }
  // PeekByte, then one step: in the pending escape bytes while any remain.
  uint8_t ConsumeByte() {
    const uint8_t b = PeekByte();
    if (FUtf8offset < FUtf8length)
      ++FUtf8offset;
    else if (FOffset < FRange)
      ++FOffset;
    return b;
  }
  // True when no byte of the range and no pending escape byte remains.
  bool Empty() const { return FOffset >= FRange && FUtf8offset >= FUtf8length; }
  // True when more than Size bytes remain in the range or in the pending bytes.
  bool HasMore(int32_t Size) const {
    return int64_t{Size} + FOffset < FRange || int64_t{Size} + FUtf8offset < FUtf8length;
  }
  // Consumes the bytes from here that a string step takes as they are (no
  // quotation mark, no backslash, in UTF-8 mode no byte from 0x80) and
  // appends them to text: the string step's fast path. Does nothing while
  // escape bytes are pending.
  void AppendPlainRun(std::u16string& text) {
    if (FUtf8offset < FUtf8length) return;
    const uint8_t* const start = FData.data() + FOffset;
    const uint8_t* const end = FData.data() + FRange;
    const uint8_t* p = start;
    if (FIsUTF8)
      while (p < end && *p != '"' && *p != '\\' && *p < 0x80) ++p;
    else
      while (p < end && *p != '"' && *p != '\\') ++p;
    text.append(start, p);
    FOffset += static_cast<int32_t>(p - start);
  }
  // The position of the next byte of the data; behind the whole sequence
  // while its escape bytes are read. A sequence that was only peeked at is
  // not consumed: its start is the position, so that a step ending before
  // it reports the multi-byte character as unread (trailing text), as it
  // does an ASCII one.
  int32_t Offset() const { return FUtf8offset == 0 && FUtf8length > 0 ? FSequenceStart : FOffset; }

 private:
  void byte_order_mark();
  // Turns the sequence at FOffset into pending escape bytes and returns the
  // first ("\").
  uint8_t translate();

  std::span<const uint8_t> FData;
  int32_t FOffset = 0;
  int32_t FRange = 0;
  bool FIsUTF8 = false;
  std::array<uint8_t, 12> FUtf8data{};
  int32_t FUtf8offset = 0;
  int32_t FUtf8length = 0;
  // Where the sequence of the pending escape bytes starts in the data.
  int32_t FSequenceStart = 0;
};
