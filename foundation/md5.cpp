#include "foundation/vx_md5.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/files/shared_open.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

// The update step is never given more than this in one call.
constexpr size_t kPieceSize = 16384;

constexpr char kSelfTestReference[] = "D41D8CD98F00B204E9800998ECF8427E";

inline uint32_t load_le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline uint32_t rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// One round step each. The message word and constant are added first and G
// is split into two disjoint halves, so that the work not depending on the
// previous step's result overlaps with it.
#define VX_MD5_F(a, b, c, d, x, t, s)              \
  a += (x) + (t);                                  \
  a += (d) ^ ((b) & ((c) ^ (d)));                  \
  a = rotl(a, s) + (b);
#define VX_MD5_G(a, b, c, d, x, t, s)              \
  a += (x) + (t);                                  \
  a += ~(d) & (c);                                 \
  a += (d) & (b);                                  \
  a = rotl(a, s) + (b);
#define VX_MD5_H(a, b, c, d, x, t, s)              \
  a += (x) + (t);                                  \
  a += (b) ^ (c) ^ (d);                            \
  a = rotl(a, s) + (b);
#define VX_MD5_I(a, b, c, d, x, t, s)              \
  a += (x) + (t);                                  \
  a += (c) ^ ((b) | ~(d));                         \
  a = rotl(a, s) + (b);

// The RFC 1321 block transformation over `blocks` consecutive 64-byte blocks.
void transform(uint32_t state[4], const unsigned char* p, size_t blocks) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; blocks > 0; --blocks, p += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = load_le32(p + 4 * i);
    const uint32_t aa = a, bb = b, cc = c, dd = d;

    VX_MD5_F(a, b, c, d, x[0], 0xd76aa478, 7)
    VX_MD5_F(d, a, b, c, x[1], 0xe8c7b756, 12)
    VX_MD5_F(c, d, a, b, x[2], 0x242070db, 17)
    VX_MD5_F(b, c, d, a, x[3], 0xc1bdceee, 22)
    VX_MD5_F(a, b, c, d, x[4], 0xf57c0faf, 7)
    VX_MD5_F(d, a, b, c, x[5], 0x4787c62a, 12)
    VX_MD5_F(c, d, a, b, x[6], 0xa8304613, 17)
    VX_MD5_F(b, c, d, a, x[7], 0xfd469501, 22)
    VX_MD5_F(a, b, c, d, x[8], 0x698098d8, 7)
    VX_MD5_F(d, a, b, c, x[9], 0x8b44f7af, 12)
    VX_MD5_F(c, d, a, b, x[10], 0xffff5bb1, 17)
    VX_MD5_F(b, c, d, a, x[11], 0x895cd7be, 22)
    VX_MD5_F(a, b, c, d, x[12], 0x6b901122, 7)
    VX_MD5_F(d, a, b, c, x[13], 0xfd987193, 12)
    VX_MD5_F(c, d, a, b, x[14], 0xa679438e, 17)
    VX_MD5_F(b, c, d, a, x[15], 0x49b40821, 22)

    VX_MD5_G(a, b, c, d, x[1], 0xf61e2562, 5)
    VX_MD5_G(d, a, b, c, x[6], 0xc040b340, 9)
    VX_MD5_G(c, d, a, b, x[11], 0x265e5a51, 14)
    VX_MD5_G(b, c, d, a, x[0], 0xe9b6c7aa, 20)
    VX_MD5_G(a, b, c, d, x[5], 0xd62f105d, 5)
    VX_MD5_G(d, a, b, c, x[10], 0x02441453, 9)
    VX_MD5_G(c, d, a, b, x[15], 0xd8a1e681, 14)
    VX_MD5_G(b, c, d, a, x[4], 0xe7d3fbc8, 20)
    VX_MD5_G(a, b, c, d, x[9], 0x21e1cde6, 5)
    VX_MD5_G(d, a, b, c, x[14], 0xc33707d6, 9)
    VX_MD5_G(c, d, a, b, x[3], 0xf4d50d87, 14)
    VX_MD5_G(b, c, d, a, x[8], 0x455a14ed, 20)
    VX_MD5_G(a, b, c, d, x[13], 0xa9e3e905, 5)
    VX_MD5_G(d, a, b, c, x[2], 0xfcefa3f8, 9)
    VX_MD5_G(c, d, a, b, x[7], 0x676f02d9, 14)
    VX_MD5_G(b, c, d, a, x[12], 0x8d2a4c8a, 20)

    VX_MD5_H(a, b, c, d, x[5], 0xfffa3942, 4)
    VX_MD5_H(d, a, b, c, x[8], 0x8771f681, 11)
    VX_MD5_H(c, d, a, b, x[11], 0x6d9d6122, 16)
    VX_MD5_H(b, c, d, a, x[14], 0xfde5380c, 23)
    VX_MD5_H(a, b, c, d, x[1], 0xa4beea44, 4)
    VX_MD5_H(d, a, b, c, x[4], 0x4bdecfa9, 11)
    VX_MD5_H(c, d, a, b, x[7], 0xf6bb4b60, 16)
    VX_MD5_H(b, c, d, a, x[10], 0xbebfbc70, 23)
    VX_MD5_H(a, b, c, d, x[13], 0x289b7ec6, 4)
    VX_MD5_H(d, a, b, c, x[0], 0xeaa127fa, 11)
    VX_MD5_H(c, d, a, b, x[3], 0xd4ef3085, 16)
    VX_MD5_H(b, c, d, a, x[6], 0x04881d05, 23)
    VX_MD5_H(a, b, c, d, x[9], 0xd9d4d039, 4)
    VX_MD5_H(d, a, b, c, x[12], 0xe6db99e5, 11)
    VX_MD5_H(c, d, a, b, x[15], 0x1fa27cf8, 16)
    VX_MD5_H(b, c, d, a, x[2], 0xc4ac5665, 23)

    VX_MD5_I(a, b, c, d, x[0], 0xf4292244, 6)
    VX_MD5_I(d, a, b, c, x[7], 0x432aff97, 10)
    VX_MD5_I(c, d, a, b, x[14], 0xab9423a7, 15)
    VX_MD5_I(b, c, d, a, x[5], 0xfc93a039, 21)
    VX_MD5_I(a, b, c, d, x[12], 0x655b59c3, 6)
    VX_MD5_I(d, a, b, c, x[3], 0x8f0ccc92, 10)
    VX_MD5_I(c, d, a, b, x[10], 0xffeff47d, 15)
    VX_MD5_I(b, c, d, a, x[1], 0x85845dd1, 21)
    VX_MD5_I(a, b, c, d, x[8], 0x6fa87e4f, 6)
    VX_MD5_I(d, a, b, c, x[15], 0xfe2ce6e0, 10)
    VX_MD5_I(c, d, a, b, x[6], 0xa3014314, 15)
    VX_MD5_I(b, c, d, a, x[13], 0x4e0811a1, 21)
    VX_MD5_I(a, b, c, d, x[4], 0xf7537e82, 6)
    VX_MD5_I(d, a, b, c, x[11], 0xbd3af235, 10)
    VX_MD5_I(c, d, a, b, x[2], 0x2ad7d2bb, 15)
    VX_MD5_I(b, c, d, a, x[9], 0xeb86d391, 21)

    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

#undef VX_MD5_F
#undef VX_MD5_G
#undef VX_MD5_H
#undef VX_MD5_I

// The RFC 1321 context: state, byte count and the partial block.
class Md5Context {
 public:
  void update(const unsigned char* data, size_t size) {
    size_t used = static_cast<size_t>(count_ % 64);
    count_ += size;
    if (used > 0) {
      size_t take = std::min(size, 64 - used);
      std::memcpy(block_ + used, data, take);
      data += take;
      size -= take;
      if (used + take < 64) return;
      transform(state_, block_, 1);
    }
    transform(state_, data, size / 64);
    std::memcpy(block_, data + (size & ~size_t{63}), size % 64);
  }

  // Final step: padding, the 64-bit bit count, and the digest text.
  std::string finish() {
    const uint64_t bits = count_ * 8;
    unsigned char tail[72] = {0x80};
    size_t pad = (count_ % 64 < 56) ? 56 - count_ % 64 : 120 - count_ % 64;
    for (int i = 0; i < 8; ++i) tail[pad + i] = static_cast<unsigned char>(bits >> (8 * i));
    update(tail, pad + 8);
    static const char kHex[] = "0123456789ABCDEF";
    std::string text(32, '\0');
    for (int w = 0; w < 4; ++w)
      for (int i = 0; i < 4; ++i) {
        unsigned byte = (state_[w] >> (8 * i)) & 0xFF;
        text[8 * w + 2 * i] = kHex[byte >> 4];
        text[8 * w + 2 * i + 1] = kHex[byte & 15];
      }
    return text;
  }

 private:
  uint32_t state_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  uint64_t count_ = 0;
  unsigned char block_[64];
};

std::string digest_in_pieces(const unsigned char* data, size_t size) {
  Md5Context context;
  while (size > 0) {
    size_t piece = std::min(size, kPieceSize);
    context.update(data, piece);
    data += piece;
    size -= piece;
  }
  return context.finish();
}

void check_self_test() {
  if (!TvxMD5::MD5SelfTest()) throw Exception("MD5 self test failed");
}

}  // namespace

std::string TvxMD5::GetMD5(const void* Buffer, int32_t BufSize) {
  if (BufSize <= 0) return digest_in_pieces(nullptr, 0);
  return digest_in_pieces(static_cast<const unsigned char*>(Buffer), static_cast<size_t>(BufSize));
}

std::string TvxMD5::GetMD5FromString(const std::string& Text) {
  check_self_test();
  return digest_in_pieces(reinterpret_cast<const unsigned char*>(Text.data()), Text.size());
}

std::string TvxMD5::GetMD5FromFile(const std::u16string& FileName, uint16_t AccessMode) {
  check_self_test();
  const std::string path = vx::utf16_to_utf8(FileName);
  struct stat info;
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
    throw Exception(u"file " + FileName + u" not found");

  // The sharing part counts as for every whole-file read: a file that
  // another opener is still writing is not digested with a deny-write mode.
  vx::UniqueFd file = vx::open_shared(path, AccessMode, O_NOCTTY);
  if (!file.valid()) throw Exception(u"file " + FileName + u" cannot be opened");
  // open_shared makes a write-only open read-write to hold its locks; a
  // write-only handle still reads nothing.
  if ((AccessMode & 0x0F) == vx::fmOpenWrite) throw Exception(u"file " + FileName + u" cannot be read");

  // The content streams through one work buffer; the digest is the same as
  // over the whole content held at once.
  Md5Context context;
  auto buffer = std::make_unique<unsigned char[]>(kPieceSize);
  for (;;) {
    ssize_t got = ::read(file.get(), buffer.get(), kPieceSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Exception(u"file " + FileName + u" cannot be read");
    }
    if (got == 0) break;
    context.update(buffer.get(), static_cast<size_t>(got));
  }
  return context.finish();
}

bool TvxMD5::MD5SelfTest() { return GetMD5(nullptr, 0) == kSelfTestReference; }

namespace vx {

void md5_startup_self_test() {
  if (!TvxMD5::MD5SelfTest()) throw Exception("MD5 self test failed!");
}

}  // namespace vx
