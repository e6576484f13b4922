// The bytes of a std::string as the span the JSON byte parser takes; shared
// by the parser and the document loader. Internal to data/; stateless.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vx::json {

inline std::span<const uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace vx::json
