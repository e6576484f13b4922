#include "foundation/vx_base64.h"

#include <array>
#include <cstdint>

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
