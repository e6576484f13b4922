// CRC-32 of ISO 3309 / ITU-T V.42 (the one zlib computes), kept by the DES
// component's streams and offered to its users. The table is built once, on
// first use; safe on any thread.
#pragma once

#include <array>
#include <cstdint>

// The 256-entry table of the reflected polynomial 0xEDB88320, built from the
// polynomial's exponents.
const std::array<uint32_t, 256>& MakeCRC32Table();

// Continues the CRC `crc` (0 to start) over `length` bytes at `data`; gives 0
// when `data` is null.
uint32_t UpdateCRC32(uint32_t crc, const void* data, int64_t length);
