/*
 * Checks that compress_string and decompress_string undo each other and that the packed form is
 * one zlib stream over a length and the bytes. zlib_stream and inflate_all use zlib itself, so
 * each direction is also held against the library and not just against its counterpart. Damaged
 * streams must raise EZDecompressionError with one fixed message.
 */
#include "foundation/compressed_strings.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace {

// One zlib stream over `content`, made with zlib directly.
std::string zlib_stream(const std::string& content) {
  // compress2 reads size as the capacity and overwrites it with the length used, so the buffer
  // starts at the worst case and is cut afterwards.
  uLongf size = compressBound(content.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(content.data()), content.size(), 6),
            Z_OK);
  out.resize(size);
  return out;
}

std::string inflate_all(const std::string& stream) {
  // uncompress cannot grow its output; 1100 bytes per input byte lie above deflate's limit of
  // about 1032:1.
  std::string out(stream.size() * 1100 + 64, '\0');
  uLongf size = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(stream.data()), stream.size()),
            Z_OK);
  out.resize(size);
  return out;
}

std::string hex(const std::string& s) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // High half first, and a blank after each byte, so the expected text "78 DA " ends in a blank.
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

TEST(CompressString, Level9HeaderAndLengthPrefixedContent) {
  std::string packed = vx::compress_string("abc");
  ASSERT_GE(packed.size(), 2u);
  EXPECT_EQ(hex(packed.substr(0, 2)), "78 DA ");
  // The literal is split because \x00 would otherwise swallow the hex digits a, b and c; the
  // explicit 7 keeps the zero bytes.
  EXPECT_EQ(inflate_all(packed), std::string("\x03\x00\x00\x00" "abc", 7));
  EXPECT_EQ(inflate_all(vx::compress_string("")), std::string(4, '\0'));
}

TEST(CompressString, RoundTrips) {
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  std::string big(5 * 1024 * 1024, '\0');
  std::mt19937 rng(42);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>("ABCDEFGH\x00\xFF"[rng() % 10]);
  for (const std::string& s : {std::string(), all_bytes, big}) {
    std::string packed = vx::compress_string(s);
    EXPECT_EQ(hex(packed.substr(0, 2)), "78 DA ");
    EXPECT_TRUE(vx::decompress_string(packed) == s) << "length " << s.size();
  }
}

TEST(DecompressString, AcceptsAnyZlibStreamOfTheContent) {
  EXPECT_EQ(vx::decompress_string(zlib_stream(std::string("\x05\x00\x00\x00" "hello", 9))), "hello");
  EXPECT_EQ(vx::decompress_string(zlib_stream(std::string(4, '\0'))), "");
}

TEST(DecompressString, DamagedInputRaisesDataError) {
  std::string good = vx::compress_string("the quick brown fox jumps over the lazy dog");
  std::string bad_checksum = good;
  // The last byte belongs to the Adler-32 trailer, so the deflate data stay intact and only the
  // checksum fails.
  bad_checksum.back() ^= 0x01;
  std::string gzip_header = "\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03";
  // Cutting four bytes removes exactly the checksum, six also the end of the deflate data.
  struct Case {
    const char* what;
    std::string input;
  } cases[] = {
      {"empty input", ""},
      {"not zlib data", "this is not compressed at all"},
      {"gzip stream", gzip_header + good.substr(2)},
      {"truncated stream", good.substr(0, good.size() - 6)},
      {"stream without its checksum", good.substr(0, good.size() - 4)},
      {"wrong checksum", bad_checksum},
      {"content shorter than the length field", zlib_stream("ab")},
      {"empty content", zlib_stream("")},
      {"negative length", zlib_stream(std::string("\xFF\xFF\xFF\xFF" "abc", 7))},
      {"length beyond the content", zlib_stream(std::string("\x10\x00\x00\x00" "abc", 7))},
      {"length of 2 GiB - 1", zlib_stream(std::string("\xFF\xFF\xFF\x7F" "abc", 7))},
      {"bytes after the stated length", zlib_stream(std::string("\x02\x00\x00\x00" "abc", 7))},
      {"zero length with bytes after it", zlib_stream(std::string("\x00\x00\x00\x00" "a", 5))},
  };
  for (const auto& c : cases) {
    try {
      std::string out = vx::decompress_string(c.input);
      ADD_FAILURE() << c.what << ": returned " << out.size() << " bytes";
    } catch (const EZDecompressionError& e) {
      EXPECT_STREQ(e.what(), "data error") << c.what;
    }
  }
}

TEST(DecompressString, LargeStatedLengthWithinTheStreamGrowsAsItInflates) {
  // A real 3 MiB string whose compressed form is tiny: the result must be
  // filled in full although the first allocation is small.
  std::string s(3 * 1024 * 1024, 'x');
  // About 3 KiB of stream give a first buffer of 64 KiB, which doubles until the last step is
  // capped at 3 MiB.
  EXPECT_TRUE(vx::decompress_string(vx::compress_string(s)) == s);
}

}  // namespace
