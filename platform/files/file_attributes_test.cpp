// FileGetAttr and FileSetAttr on Linux modes.
#include "platform/files/file_attributes.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/files/file_search.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace vx {
namespace {

mode_t mode_bits(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(FileAttributes, ReadOnlyIsTheMissingOwnerWriteBit) {
  test::TempDir dir;
  const std::string path = dir / "blob.pdf";
  ASSERT_TRUE(test::write_file(path, "x"));
  const std::u16string name = utf8_to_utf16(path);
  struct Case {
    mode_t before;
    int32_t attributes;
    mode_t after;
    int32_t read_back;
  } cases[] = {
      {0664, static_cast<int32_t>(faReadOnly), 0444, static_cast<int32_t>(faReadOnly | faArchive)},
      {0666, static_cast<int32_t>(faReadOnly | faHidden | faArchive), 0444,
       static_cast<int32_t>(faReadOnly | faArchive)},
      {0444, static_cast<int32_t>(faArchive), 0644, static_cast<int32_t>(faArchive)},
      {0400, 0, 0600, static_cast<int32_t>(faArchive)},
      {0644, static_cast<int32_t>(faHidden | faSysFile), 0644, static_cast<int32_t>(faArchive)},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
    EXPECT_EQ(FileSetAttr(name, c.attributes), 0) << std::oct << c.before;
    EXPECT_EQ(mode_bits(path), c.after) << std::oct << c.before << " " << c.attributes;
    EXPECT_EQ(FileGetAttr(name), c.read_back) << std::oct << c.before;
  }
  EXPECT_EQ(FileGetAttr(utf8_to_utf16(dir.path())), static_cast<int32_t>(faDirectory));
}

TEST(FileAttributes, MissingFileFails) {
  test::TempDir dir;
  const std::u16string missing = utf8_to_utf16(dir / "missing");
  EXPECT_EQ(FileGetAttr(missing), -1);
  EXPECT_EQ(FileSetAttr(missing, static_cast<int32_t>(faReadOnly)), ENOENT);
}

}  // namespace
}  // namespace vx
