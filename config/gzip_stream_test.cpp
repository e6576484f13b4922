#include "config/gzip_stream.h"

#include <gtest/gtest.h>

#include "foundation/compressed_strings.h"

namespace {

TEST(GzipStream, RoundTripsAndRefusesBrokenStreams) {
  const std::string text = "gzip text gzip text gzip text";
  const std::string packed = vx::gzip_compress(text, 9);
  ASSERT_GE(packed.size(), 18u);
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);
  EXPECT_EQ(vx::gzip_inflate(packed), text);
  EXPECT_EQ(vx::gzip_inflate(packed + vx::gzip_compress("more", 1)), text + "more");
  EXPECT_EQ(vx::gzip_inflate(""), "");
  EXPECT_THROW(vx::gzip_inflate(packed.substr(0, packed.size() - 5)), EZDecompressionError);
  EXPECT_THROW(vx::gzip_inflate("plain text"), EZDecompressionError);
}

}  // namespace
