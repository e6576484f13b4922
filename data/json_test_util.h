// Helpers of the JSON model tests: parsing from an exactly sized heap
// buffer (so AddressSanitizer sees any read behind the data) and the UTF-8
// form of the text writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/json_containers.h"
#include "platform/text/text_convert.h"

inline std::vector<uint8_t> json_bytes(std::string_view text) { return {text.begin(), text.end()}; }

inline std::unique_ptr<TJSONValue> parse_json(std::string_view text, bool utf8 = true) {
  const std::vector<uint8_t> data = json_bytes(text);
  return TJSONObject::ParseJSONValue(data, 0, static_cast<int32_t>(data.size()), utf8);
}

// The text writer's output as UTF-8 (it is ASCII), "<nil>" for no value.
inline std::string json_text(const TJSONAncestor* value) {
  return value ? vx::utf16_to_utf8(value->ToString()) : "<nil>";
}
