// The DES block function and key schedule (FIPS 46-3) under the DES
// component of des.h; nothing else calls it. Stateless; safe on any thread.
#pragma once

#include <array>
#include <cstdint>

namespace vx {

// Sixteen round keys, two words per round: the eight 6-bit groups of the
// round key, four to a word, one per byte (first group in the top byte).
using DesKeySchedule = std::array<uint32_t, 32>;

// The schedule of an 8-byte key (parity bits unused) for enciphering and the
// same rounds in reverse order for deciphering.
void des_make_key_schedules(const uint8_t key[8], DesKeySchedule& encipher, DesKeySchedule& decipher);

// One 8-byte block through the sixteen rounds of `schedule`; `in` and `out`
// may be the same block.
void des_crypt_block(const DesKeySchedule& schedule, const uint8_t in[8], uint8_t out[8]);

}  // namespace vx
