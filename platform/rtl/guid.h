// The class library's GUID record (TGUID): a 32-bit, two 16-bit and eight
// 8-bit parts, laid out as Windows keeps them. Used where class ids are
// passed (the registry's ClassIDAvailable). Plain value; safe on any thread.
#pragma once

#include <cstdint>

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
  friend bool operator==(const TGUID&, const TGUID&) = default;
};
