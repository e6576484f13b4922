// The parsing members of TJSONObject: the steps of json_parse_steps.h over
// the byte reader.
#include <cstdint>
#include <string>

#include "data/json_byte_reader.h"
#include "data/json_bytes.h"
#include "data/json_containers.h"
#include "data/json_parse_steps.h"
#include "platform/text/text_convert.h"

namespace {

using vx::json::bytes_of;

// Offsets are 32-bit, so a longer span counts as INT32_MAX bytes and the parse ends there.
int32_t length_of(std::span<const uint8_t> data) {
  return data.size() > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(data.size());
}

}  // namespace

// Count is the end position within Data, not a length: Offset 2 with Count 5 parses three bytes.
std::unique_ptr<TJSONValue> TJSONObject::ParseJSONValue(std::span<const uint8_t> Data, int32_t Offset, int32_t Count,
                                                        bool IsUTF8) {
  // A negative Count is refused here too, because Offset would exceed it, so the cast only sees
  // values from zero up.
  if (Offset < 0 || Offset > Count || static_cast<size_t>(Count) > Data.size()) return nullptr;
  // The temporary array frees any partial tree, also when the reader raises.
  TJSONArray holder;
  TJSONByteReader reader(Data, Offset, Count, IsUTF8);
  vx::json::ParseSteps<TJSONByteReader> steps(reader);
  steps.whitespace();
  // The holder itself is level 0 and not counted, which makes the outermost container level 1.
  const int32_t result = steps.value(holder, 0);
  // For an empty range at 0 the step fails with -0, which equals Count, so only the size check
  // refuses it.
  if (result != Count || holder.Size() != 1) return nullptr;
  return holder.Pop();
}

std::unique_ptr<TJSONValue> TJSONObject::ParseJSONValue(std::span<const uint8_t> Data, int32_t Offset, bool IsUTF8) {
  return ParseJSONValue(Data, Offset, length_of(Data), IsUTF8);
}

std::unique_ptr<TJSONValue> TJSONObject::ParseJSONValue(const std::u16string& Data) {
  return ParseJSONValue(vx::utf16_to_utf8(Data));
}

std::unique_ptr<TJSONValue> TJSONObject::ParseJSONValue(const std::string& Data) {
  return ParseJSONValue(bytes_of(Data), 0, true);
}

std::unique_ptr<TJSONValue> TJSONObject::ParseJSONValueUTF8(std::span<const uint8_t> Data, int32_t Offset,
                                                            int32_t Count) {
  return ParseJSONValue(Data, Offset, Count, true);
}

std::unique_ptr<TJSONValue> TJSONObject::ParseJSONValueUTF8(std::span<const uint8_t> Data, int32_t Offset) {
  return ParseJSONValue(Data, Offset, length_of(Data), true);
}

// Members already present stay, and so do those read before a failure. Failing at offset 0 gives
// 0, so only a result above zero means success.
int32_t TJSONObject::Parse(std::span<const uint8_t> Data, int32_t Pos, int32_t Count) {
  if (Data.empty() || Pos < 0 || Pos >= Count || static_cast<size_t>(Count) > Data.size()) return -1;
  TJSONByteReader reader(Data, Pos, Count);
  vx::json::ParseSteps<TJSONByteReader> steps(reader);
  return steps.object(*this, 1);
}

int32_t TJSONObject::Parse(std::span<const uint8_t> Data, int32_t Pos) {
  const int32_t count = length_of(Data);
  const int32_t result = Parse(Data, Pos, count);
  if (result == count) return count;
  // A complete object with text behind it ends here: {"a":1}x is read up to 7 of 8 bytes and gives
  // -7.
  return result > 0 ? -result : result;
}

int32_t TJSONObject::HexToDecimal(uint8_t Value) { return vx::json::hex_digit_value(Value); }
