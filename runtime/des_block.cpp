/*
 * Computes the DES block function and its key schedules from the tables of the standard. At
 * compile time make_tables joins each S-box with the permutation P, so a round is eight lookups.
 * des_make_key_schedules lays the round keys out the way round_function reads them, and
 * des_crypt_block runs sixteen rounds over a schedule. Whether it enciphers or deciphers depends
 * only on which schedule it gets.
 */
#include "runtime/des_block.h"

#include <bit>
#include <cstddef>

namespace vx {
namespace {

// Bit numbers count from 1 at the most significant bit, as the standard does.
constexpr uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// The first 28 entries fill the half c, the others d. No entry is a multiple of 8, which is how
// the parity bits drop out.
constexpr uint8_t kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43, 35,
    27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38,
    30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// The first 24 entries take bits 1 to 28, from c, and the last 24 take bits 29 to 56, from d.
constexpr uint8_t kPermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, so both halves are back at their starting position after the last
// round.
constexpr uint8_t kKeyShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr uint8_t kPermutationP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                       2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr uint8_t kSBoxes[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

// Bit `n` (1 = most significant) of a `width`-bit value.
constexpr uint64_t bit_of(uint64_t value, int n, int width) { return (value >> (width - n)) & 1; }

// Output bit i, counted from the top, is the input bit named by entry i; the result has N bits.
// With kInitialPermutation, input bit 58 becomes output bit 1.
template <size_t N>
constexpr uint64_t permute(uint64_t value, int width, const uint8_t (&table)[N]) {
  uint64_t out = 0;
  for (size_t i = 0; i < N; ++i) out = (out << 1) | bit_of(value, table[i], width);
  return out;
}

struct Tables {
  uint8_t final_permutation[64];
  // S-box i followed by the permutation P, for each 6-bit input.
  uint32_t sp[8][64];
};

constexpr Tables make_tables() {
  Tables t{};
  // Inverts the initial permutation: its entry 0 is 58, so entry 57 here becomes 1 and sends that
  // bit back.
  for (int i = 0; i < 64; ++i) t.final_permutation[kInitialPermutation[i] - 1] = static_cast<uint8_t>(i + 1);
  for (int box = 0; box < 8; ++box) {
    for (int v = 0; v < 64; ++v) {
      // The outer two bits of v choose the row and the middle four the column. For v = 27 (011011)
      // that is row 1, column 13, which in the first box holds 5.
      int row = ((v >> 4) & 2) | (v & 1);
      int col = (v >> 1) & 0xF;
      // The first box fills the top four bits (shift 28) and the last the lowest four (shift 0),
      // where P expects them.
      uint64_t placed = static_cast<uint64_t>(kSBoxes[box][row][col]) << (28 - 4 * box);
      t.sp[box][v] = static_cast<uint32_t>(permute(placed, 32, kPermutationP));
    }
  }
  return t;
}

constexpr Tables kTables = make_tables();

// In a correct table each row holds 0 to 15 once, setting all sixteen bits of `seen`. A mistyped
// value that repeats another stops the build; two swapped values would not be noticed.
constexpr bool sboxes_are_permutations() {
  for (const auto& box : kSBoxes)
    for (const auto& row : box) {
      unsigned seen = 0;
      for (uint8_t v : row) seen |= 1u << v;
      if (seen != 0xFFFF) return false;
    }
  return true;
}
static_assert(sboxes_are_permutations());

// The first byte goes to the top, so bit 1 of the tables is the highest bit of in[0].
uint64_t load_block(const uint8_t in[8]) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | in[i];
  return v;
}

void store_block(uint64_t v, uint8_t out[8]) {
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

// For i = 0 the rotation count is -1, a turn to the right that puts bit 32 in front of bits 1 to
// 5.
uint32_t round_function(uint32_t r, uint32_t k0, uint32_t k1) {
  uint32_t f = 0;
  for (int i = 0; i < 8; ++i) {
    // Expansion E: group i is the input bits 4i .. 4i + 5, wrapping around.
    uint32_t group = std::rotl(r, 4 * i - 1) >> 26;
    uint32_t key = ((i < 4 ? k0 : k1) >> (24 - 8 * (i % 4))) & 0x3F;
    // The eight table values occupy separate bits even after P, so or-ing them joins them without
    // loss.
    f |= kTables.sp[i][group ^ key];
  }
  return f;
}

}  // namespace

void des_make_key_schedules(const uint8_t key[8], DesKeySchedule& encipher, DesKeySchedule& decipher) {
  uint64_t cd = permute(load_block(key), 64, kPermutedChoice1);
  uint32_t c = static_cast<uint32_t>(cd >> 28) & 0xFFFFFFF;
  uint32_t d = static_cast<uint32_t>(cd) & 0xFFFFFFF;
  for (int round = 0; round < 16; ++round) {
    for (int s = 0; s < kKeyShifts[round]; ++s) {
      // The word has 32 bits but the half only 28: the bit leaving at the top comes back through
      // the shift by 27, and the mask removes its old copy.
      c = ((c << 1) | (c >> 27)) & 0xFFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0xFFFFFFF;
    }
    uint64_t k = permute((static_cast<uint64_t>(c) << 28) | d, 56, kPermutedChoice2);
    uint32_t words[2] = {0, 0};
    for (int g = 0; g < 8; ++g) {
      // Group 0 is the top six of 48 bits. Groups 0 to 3 go to the first word and 4 to 7 to the
      // second, one per byte.
      uint32_t group = static_cast<uint32_t>(k >> (42 - 6 * g)) & 0x3F;
      words[g / 4] |= group << (24 - 8 * (g % 4));
    }
    encipher[2 * round] = words[0];
    encipher[2 * round + 1] = words[1];
  }
  // Only the rounds are reversed; the two words within a round keep their order. The arrays must
  // be distinct, since one is read while the other is filled.
  for (int round = 0; round < 16; ++round) {
    decipher[2 * round] = encipher[2 * (15 - round)];
    decipher[2 * round + 1] = encipher[2 * (15 - round) + 1];
  }
}

void des_crypt_block(const DesKeySchedule& schedule, const uint8_t in[8], uint8_t out[8]) {
  uint64_t x = permute(load_block(in), 64, kInitialPermutation);
  uint32_t l = static_cast<uint32_t>(x >> 32);
  uint32_t r = static_cast<uint32_t>(x);
  for (int round = 0; round < 16; ++round) {
    uint32_t t = l ^ round_function(r, schedule[2 * round], schedule[2 * round + 1]);
    l = r;
    r = t;
  }
  // The halves are joined with r first, undoing the swap of the last round. This is what lets the
  // same loop decipher with the reversed schedule.
  uint64_t pre = (static_cast<uint64_t>(r) << 32) | l;
  store_block(permute(pre, 64, kTables.final_permutation), out);
}

}  // namespace vx
