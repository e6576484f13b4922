#include "foundation/vx_base64.h"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineChars = 76;
constexpr size_t kLineBytes = 57;
constexpr uint8_t kSkip = 0xFF;

// The two characters of every 12-bit value, so that one lookup writes two.
constexpr std::array<char, 8192> make_pairs() {
  std::array<char, 8192> pairs{};
  for (size_t v = 0; v < 4096; ++v) {
    pairs[2 * v] = kAlphabet[v >> 6];
    pairs[2 * v + 1] = kAlphabet[v & 63];
  }
  return pairs;
}
constexpr std::array<char, 8192> kPairs = make_pairs();

constexpr std::array<uint8_t, 256> make_decode_table() {
  std::array<uint8_t, 256> table{};
  for (auto& v : table) v = kSkip;
  for (uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr std::array<uint8_t, 256> kDecode = make_decode_table();

#if defined(__SSE2__)
// Sixteen characters at a time for the long runs of embedded files (SSE2,
// every x86-64): a block of alphabet characters only is turned into its
// values by ranges, packed to four 24-bit groups and written three bytes a
// group. A block with anything else in it goes the character-wise way.
constexpr size_t kBlockChars = 16;

// Decodes the 16 characters at in to 12 bytes at out (which holds 14: the
// second half is written over the two bytes after the first); false,
// nothing written, when one of them is outside the alphabet.
bool decode_block(const unsigned char* in, char* out) {
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  // count characters from first: moved to the bottom of the signed range.
  const auto in_range = [&c](char first, int count) {
    const __m128i moved = _mm_add_epi8(c, _mm_set1_epi8(static_cast<char>(0x80 - first)));
    return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + count)));
  };
  const __m128i upper = in_range('A', 26), lower = in_range('a', 26), digit = in_range('0', 10);
  const __m128i plus = _mm_cmpeq_epi8(c, _mm_set1_epi8('+')), slash = _mm_cmpeq_epi8(c, _mm_set1_epi8('/'));
  const __m128i known = _mm_or_si128(_mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, plus)), slash);
  if (_mm_movemask_epi8(known) != 0xFFFF) return false;
  // 'A' -> 0, 'a' -> 26, '0' -> 52, '+' -> 62, '/' -> 63 (modulo 256).
  const __m128i offsets = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(upper, _mm_set1_epi8(-65)), _mm_and_si128(lower, _mm_set1_epi8(-71))),
      _mm_or_si128(_mm_or_si128(_mm_and_si128(digit, _mm_set1_epi8(4)), _mm_and_si128(plus, _mm_set1_epi8(19))),
                   _mm_and_si128(slash, _mm_set1_epi8(16))));
  const __m128i values = _mm_add_epi8(c, offsets);
  // Two characters to 12 bits per 16-bit lane (the first in the low byte),
  // two of those to 24 bits per 32-bit lane.
  const __m128i twelve =
      _mm_or_si128(_mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0xFF)), 6), _mm_srli_epi16(values, 8));
  const __m128i groups = _mm_madd_epi16(twelve, _mm_set1_epi32(0x00011000));
  // A group's bytes are its high, middle and low byte: byte-swapped and
  // shifted down they stand in memory order in the low three bytes.
  __m128i swapped = _mm_or_si128(_mm_slli_epi16(groups, 8), _mm_srli_epi16(groups, 8));
  swapped = _mm_srli_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(swapped, 0xB1), 0xB1), 8);
  // Two groups of three bytes side by side in each 64-bit half.
  const __m128i low_three = _mm_set1_epi64x(0xFFFFFF);
  const __m128i halves =
      _mm_or_si128(_mm_and_si128(swapped, low_three), _mm_andnot_si128(low_three, _mm_srli_epi64(swapped, 8)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), halves);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 6), _mm_srli_si128(halves, 8));
  return true;
}
#endif

// Encodes `n` bytes into 4 * ((n + 2) / 3) characters at `out`.
char* encode_run(const unsigned char* in, size_t n, char* out) {
  size_t i = 0;
  for (; i + 3 <= n; i += 3, out += 4) {
    const uint32_t v = static_cast<uint32_t>(in[i]) << 16 | static_cast<uint32_t>(in[i + 1]) << 8 | in[i + 2];
    const char* hi = &kPairs[2 * (v >> 12)];
    const char* lo = &kPairs[2 * (v & 0xFFF)];
    out[0] = hi[0];
    out[1] = hi[1];
    out[2] = lo[0];
    out[3] = lo[1];
  }
  if (n - i == 1) {
    out[0] = kAlphabet[in[i] >> 2];
    out[1] = kAlphabet[(in[i] & 3) << 4];
    out[2] = '=';
    out[3] = '=';
    out += 4;
  } else if (n - i == 2) {
    out[0] = kAlphabet[in[i] >> 2];
    out[1] = kAlphabet[(in[i] & 3) << 4 | in[i + 1] >> 4];
    out[2] = kAlphabet[(in[i + 1] & 15) << 2];
    out[3] = '=';
    out += 4;
  }
  return out;
}

}  // namespace

std::string TvxBase64::StrToBase64(const std::string& InText, bool Format) {
  const size_t n = InText.size();
  if (n == 0) return std::string();
  const size_t chars = 4 * ((n + 2) / 3);
  const size_t breaks = Format ? (n - 1) / kLineBytes : 0;
  std::string out(chars + 2 * breaks, '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(InText.data());
  char* dst = out.data();
  if (!Format) {
    encode_run(in, n, dst);
    return out;
  }
  for (size_t line = 0; line <= breaks; ++line) {
    if (line > 0) {
      *dst++ = '\r';
      *dst++ = '\n';
    }
    const size_t start = line * kLineBytes;
    dst = encode_run(in + start, std::min(kLineBytes, n - start), dst);
  }
  return out;
}

std::string TvxBase64::Base64ToStr(const std::string& InText) {
  std::string out(Base64DecodedMax(InText.size()), '\0');
  out.resize(Base64Decode(InText, out.data()));
  return out;
}

size_t TvxBase64::Base64Decode(std::string_view InText, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(InText.data());
  const size_t n = InText.size();
  char* dst = out;
  uint32_t acc = 0;
  int held = 0;  // characters in `acc`
  size_t i = 0;
  while (i < n) {
    // Fast path: four alphabet characters in a row at a group boundary.
    if (held == 0) {
#if defined(__SSE2__)
      // At a group boundary the output holds at most 3 * i / 4 bytes; with
      // 24 characters left the 14 bytes a block writes stay inside the
      // Base64DecodedMax(n) of the buffer.
      while (i + kBlockChars + 8 <= n && decode_block(in + i, dst)) {
        dst += 12;
        i += kBlockChars;
      }
#endif
      while (i + 4 <= n) {
        const uint8_t a = kDecode[in[i]], b = kDecode[in[i + 1]], c = kDecode[in[i + 2]], d = kDecode[in[i + 3]];
        if ((a | b | c | d) & 0xC0) break;
        const uint32_t v = static_cast<uint32_t>(a) << 18 | static_cast<uint32_t>(b) << 12 | c << 6 | d;
        dst[0] = static_cast<char>(v >> 16);
        dst[1] = static_cast<char>(v >> 8);
        dst[2] = static_cast<char>(v);
        dst += 3;
        i += 4;
      }
      if (i >= n) break;
    }
    const uint8_t v = kDecode[in[i++]];
    if (v == kSkip) continue;
    acc = acc << 6 | v;
    if (++held == 4) {
      dst[0] = static_cast<char>(acc >> 16);
      dst[1] = static_cast<char>(acc >> 8);
      dst[2] = static_cast<char>(acc);
      dst += 3;
      acc = 0;
      held = 0;
    }
  }
  // A final group of three characters gives two bytes, of two one byte.
  if (held == 3) {
    *dst++ = static_cast<char>(acc >> 10);
    *dst++ = static_cast<char>(acc >> 2);
  } else if (held == 2) {
    *dst++ = static_cast<char>(acc >> 4);
  }
  return static_cast<size_t>(dst - out);
}
