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

// A few kilobytes that inflate to megabytes stop at the cap, the caller's
// or the process's, with the cap in the message; at the cap they pass.
TEST(GzipStream, InflationStopsAtTheCap) {
  const std::string zeros(4 << 20, '\0');
  const std::string bomb = vx::gzip_compress(zeros, 9);
  ASSERT_LT(bomb.size(), 5000u);
  EXPECT_EQ(vx::gzip_inflate(bomb, zeros.size()), zeros);
  EXPECT_EQ(vx::gzip_inflate(bomb), zeros);  // the default cap is 1 GiB
  std::string message;
  try {
    vx::gzip_inflate(bomb, zeros.size() - 1);
  } catch (const EZDecompressionError& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "gzip content inflates to more than 4194303 bytes");

  vx::ProcessSetting<vx::GzipLimits>::Scoped cap(vx::gzip_limits_setting(), vx::GzipLimits{1 << 20});
  EXPECT_THROW(vx::gzip_inflate(bomb), EZDecompressionError);
  // Concatenated members count together.
  const std::string member = vx::gzip_compress(std::string(600 << 10, 'a'), 9);
  EXPECT_EQ(vx::gzip_inflate(member).size(), 600u << 10);
  EXPECT_THROW(vx::gzip_inflate(member + member), EZDecompressionError);
}

}  // namespace
