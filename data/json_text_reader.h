// vx::json::TextReader: the reader the JSON parse steps (json_parse_steps.h) walk
// over UTF-16 text, one code unit per step, nothing translated. Internal to
// the JSON model (json_text_parser.cpp). One reader per parse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx::json {

class TextReader {
 public:
  explicit TextReader(std::u16string_view text) : FData(text.data()), FRange(static_cast<int32_t>(text.size())) {}

  // The next unit without consuming it; 0 when the reader is empty.
  char16_t PeekByte() const { return FOffset < FRange ? FData[FOffset] : char16_t{0}; }
  char16_t ConsumeByte() {
    const char16_t c = PeekByte();
    if (FOffset < FRange) ++FOffset;
    return c;
  }
  bool Empty() const { return FOffset >= FRange; }
  // True when more than Size units remain.
  bool HasMore(int32_t Size) const { return int64_t{Size} + FOffset < FRange; }
  // Consumes the units up to the next quotation mark or backslash and
  // appends them to text.
  void AppendPlainRun(std::u16string& text) {
    const char16_t* const start = FData + FOffset;
    const char16_t* const end = FData + FRange;
    const char16_t* p = start;
    while (p < end && *p != u'"' && *p != u'\\') ++p;
    text.append(start, p);
    FOffset += static_cast<int32_t>(p - start);
  }
  int32_t Offset() const { return FOffset; }

 private:
  const char16_t* FData;
  int32_t FOffset = 0;
  int32_t FRange;
};

}  // namespace vx::json
