#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "daemon/zuv_tools.h"
#include "platform/text/text_convert.h"
#include "testing/file_test_util.h"
#include "testing/temp_dir_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

using vx::test::exists;

// An export hot/doc1.xml with its files in hot/doc1/ (one in a sub-folder).
class ZUVSourceFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"hot", "hot/doc1", "hot/doc1/pages"})
      ASSERT_EQ(::mkdir((dir_ / folder).c_str(), 0700), 0);
    ASSERT_TRUE(vx::test::write_file(dir_ / "hot/doc1/a.pdf", "a"));
    ASSERT_TRUE(vx::test::write_file(dir_ / "hot/doc1/pages/p1.tif", "p"));
    ASSERT_TRUE(vx::test::write_file(
        dir_ / "hot/doc1.xml",
        "<FILES><file id=\"1\" type=\"t\"><document>doc1/a.pdf</document><document>doc1\\pages\\p1.tif</document>"
        "</file></FILES>"));
    ASSERT_TRUE(tools_.LoadZUVXML(vx::utf8_to_utf16(dir_ / "hot/doc1.xml"), u"")) << u8(tools_.Message);
  }

  vx::test::TempDir dir_;
  TvxZUVTools tools_;
};

TEST_F(ZUVSourceFilesTest, DeletesTheExportItsFilesAndTheirEmptyFolders) {
  EXPECT_TRUE(tools_.DeleteSourceFiles()) << u8(tools_.Message);
  EXPECT_EQ(u8(tools_.Message), "");
  EXPECT_FALSE(exists(dir_ / "hot/doc1.xml"));
  EXPECT_FALSE(exists(dir_ / "hot/doc1"));
  EXPECT_TRUE(exists(dir_ / "hot"));
}

// A folder that still holds another file stays, and the call says so.
TEST_F(ZUVSourceFilesTest, FolderWithOtherFilesStays) {
  ASSERT_TRUE(vx::test::write_file(dir_ / "hot/doc1/pages/other.txt", "o"));
  EXPECT_FALSE(tools_.DeleteSourceFiles());
  EXPECT_EQ(u8(tools_.Message), "unable to delete all sourcefiles or paths");
  EXPECT_FALSE(exists(dir_ / "hot/doc1.xml"));
  EXPECT_FALSE(exists(dir_ / "hot/doc1/a.pdf"));
  EXPECT_FALSE(exists(dir_ / "hot/doc1/pages/p1.tif"));
  EXPECT_TRUE(exists(dir_ / "hot/doc1/pages/other.txt"));
}

}  // namespace
