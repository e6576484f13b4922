#include "queue/crc.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <string>

#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

// The checksum of the lookup table, computed bit by bit: an
// independent reference for zlib's result.
uint32_t bitwise_crc(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

std::string pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + 7) % 251);
  return s;
}

TEST(TvxCRC, BytesAndTexts) {
  struct Case {
    std::string bytes;
    std::u16string text;
    uint32_t expected;
  };
  const Case cases[] = {
      {"", u"", 0},
      {"123456789", u"123456789", 0xCBF43926u},
      {"\xE9", u"\u00E9", bitwise_crc("\xE9")},
      {std::string("\xFF\x00\x80", 3), std::u16string(u"\u00FF\u0000\u0080", 3),
       bitwise_crc(std::string("\xFF\x00\x80", 3))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxCRC::GetFromString(c.bytes), c.expected) << c.bytes;
    EXPECT_EQ(TvxCRC::GetFromString(c.text), c.expected) << c.bytes;
  }
  const std::string long_bytes = pattern(200000);
  EXPECT_EQ(TvxCRC::GetFromString(long_bytes), bitwise_crc(long_bytes));
}

TEST(TvxCRC, TextOutsideLatin1RaisesConversionError) {
  try {
    TvxCRC::GetFromString(std::u16string(u"a\u20AC"));
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Long string conversion error");
  }
}

class TvxCRCFile : public ::testing::Test {
 protected:
  vx::test::TempDir tmp_{"vxqueue-"};
  const std::string root_ = tmp_.folder();
  // The folder as UTF-16 text, ending with "/".
  std::u16string dir() const { return vx::utf8_to_utf16(root_); }
};

TEST_F(TvxCRCFile, FilesAroundTheBlockSize) {
  for (size_t size : {size_t(0), size_t(1), size_t(63999), size_t(64000), size_t(64001), size_t(200000)}) {
    const std::string bytes = pattern(size);
    vx::test::write_file(root_ + "f.bin", bytes);
    EXPECT_EQ(TvxCRC::GetFromFile(dir() + u"f.bin"), bitwise_crc(bytes)) << size;
  }
}

TEST_F(TvxCRCFile, MissingPathOrFolderGivesZero) {
  EXPECT_EQ(TvxCRC::GetFromFile(dir() + u"missing.bin"), 0u);
  EXPECT_EQ(TvxCRC::GetFromFile(dir()), 0u);
  EXPECT_EQ(TvxCRC::GetFromFile(u""), 0u);
}

// A file just over 4 GiB (sparse: zeros, then "tail") is read to its end;
// the lower 32 bits of its size alone would cover 5 bytes.
TEST_F(TvxCRCFile, FileOfMoreThanFourGiBIsReadWhole) {
  const std::string path = root_ + "big.bin";
  const int64_t zeros = (int64_t(1) << 32) + 1;
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "tail", 4, zeros), 4);
  ::close(fd);

  uLong expected = ::crc32(0, nullptr, 0);
  const std::string block(1 << 20, '\0');
  for (int64_t left = zeros; left > 0;) {
    const uInt n = static_cast<uInt>(std::min<int64_t>(left, int64_t(block.size())));
    expected = ::crc32(expected, reinterpret_cast<const Bytef*>(block.data()), n);
    left -= n;
  }
  expected = ::crc32(expected, reinterpret_cast<const Bytef*>("tail"), 4);
  EXPECT_EQ(TvxCRC::GetFromFile(vx::utf8_to_utf16(path)), static_cast<uint32_t>(expected));
}

}  // namespace
