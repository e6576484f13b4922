/*
 * Tests the name cleaning by itself, then the file creation in a temporary folder where earlier
 * files and symbolic links occupy the wanted names. A second temporary folder holds the link
 * targets, so a write that left the first folder would show there.
 */
#include "platform/files/new_file_in_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files/file_io.h"
#include "testing/temp_dir_test_util.h"

namespace {

TEST(NewFileInFolder, OutsideNamesBecomeNamesInsideTheFolder) {
  struct Case {
    const char* outside;
    const char* expected;
  } cases[] = {
      {"report.pdf", "report.pdf"}, {"../x.txt", "x.txt"}, {"/etc/abs.txt", "abs.txt"},
      {"C:\\x.txt", "x.txt"},       {"C:y.txt", "y.txt"},  {"a\\b/c\tname.txt", "c_name.txt"},
      {"", "attachment"},           {"..", "attachment"},  {"dir/", "attachment"},
      {"x\x7f.txt", "x_.txt"},
  };
  // In the mixed case the "/" is the last separator, which leaves "c", a tab and "name.txt"; the
  // tab then becomes "_".
  for (const Case& c : cases) EXPECT_EQ(vx::safe_outside_file_name(c.outside), c.expected) << c.outside;
}

TEST(NewFileInFolder, TakenNamesAndPlantedLinksGetTheNextFreeName) {
  vx::test::TempDir dir;
  vx::test::TempDir outside;
  std::string first, second, third;
  ASSERT_TRUE(vx::write_new_file_in_folder(dir.path(), "../a.txt", "one", first).ok());
  ASSERT_TRUE(vx::write_new_file_in_folder(dir.folder(), "a.txt", "two", second).ok());
  EXPECT_EQ(first, dir / "a.txt");
  EXPECT_EQ(second, dir / "a-2.txt");
  // A link planted under the next name is neither followed nor replaced.
  const std::string target = outside / "victim.txt";
  ASSERT_TRUE(vx::replace_file(target, "keep", {}).ok());
  ASSERT_EQ(symlink(target.c_str(), (dir / "a-3.txt").c_str()), 0);
  // This target does not exist: a create that followed the link would make it, which the access
  // check below would notice.
  ASSERT_EQ(symlink((outside / "dangling").c_str(), (dir / "a-4.txt").c_str()), 0);
  // The names a.txt, a-2.txt, a-3.txt and a-4.txt are all taken by now, two by files and two by
  // links, so the fifth attempt succeeds.
  ASSERT_TRUE(vx::write_new_file_in_folder(dir.path(), "a.txt", "three", third).ok());
  EXPECT_EQ(third, dir / "a-5.txt");
  std::string bytes;
  ASSERT_TRUE(vx::read_whole_file(target, bytes).ok());
  EXPECT_EQ(bytes, "keep");
  EXPECT_NE(access((outside / "dangling").c_str(), F_OK), 0);
  ASSERT_TRUE(vx::read_whole_file(third, bytes).ok());
  EXPECT_EQ(bytes, "three");
  struct stat st {};
  ASSERT_EQ(stat(third.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string none;
  // The folder is not created on demand; resolving it fails and the path stays empty.
  EXPECT_FALSE(vx::write_new_file_in_folder(dir / "missing", "a.txt", "x", none).ok());
  EXPECT_EQ(none, "");
}

}  // namespace
