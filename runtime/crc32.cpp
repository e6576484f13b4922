/*
 * Computes a CRC one byte at a time, using a table that holds the result of eight single-bit steps
 * for each byte value.
 */
#include "runtime/crc32.h"

namespace {

std::array<uint32_t, 256> build_table() {
  constexpr int kExponents[] = {0, 1, 2, 4, 5, 7, 8, 10, 11, 12, 16, 22, 23, 26};
  uint32_t polynomial = 0;
  // Reflected order: exponent 0 sets bit 31 and exponent 26 sets bit 5.
  for (int e : kExponents) polynomial |= 1u << (31 - e);
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? polynomial ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

}  // namespace

const std::array<uint32_t, 256>& MakeCRC32Table() {
  static const std::array<uint32_t, 256> table = build_table();
  return table;
}

uint32_t UpdateCRC32(uint32_t crc, const void* data, int64_t length) {
  if (data == nullptr) return 0;
  const std::array<uint32_t, 256>& table = MakeCRC32Table();
  const auto* p = static_cast<const uint8_t*>(data);
  // Inverting on entry and exit lets a returned CRC continue with the next block.
  crc = ~crc;
  for (int64_t i = 0; i < length; ++i) crc = (crc >> 8) ^ table[(crc ^ p[i]) & 0xFF];
  return ~crc;
}
