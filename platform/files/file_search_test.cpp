#include "platform/files/file_search.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/text/text_convert.h"
#include "testing/temp_dir_test_util.h"

namespace vx {
namespace {

// A name looked up directly and the same name found through a wildcard
// give the same entry: files, folders, hidden names, read-only files and
// links, the dangling link described as itself.
TEST(FindFiles, NamesAndWildcardsDescribeEntriesAlike) {
  test::TempDir temp("vx_search_");
  std::ofstream(temp / "a.pdf") << "12345";
  std::ofstream(temp / ".hidden") << "x";
  std::ofstream(temp / "ro.txt") << "abc";
  ::chmod((temp / "ro.txt").c_str(), 0444);
  std::filesystem::create_directory(temp / "sub");
  std::filesystem::create_symlink(temp / "a.pdf", temp / "link.pdf");
  std::filesystem::create_symlink(temp / "gone.pdf", temp / "dangling.pdf");

  struct Case {
    const char16_t* name;
    uint32_t mask;
    bool found;
    uint32_t attributes;
    bool is_link;
    int64_t size;
  } cases[] = {
      {u"a.pdf", faArchive, true, faArchive, false, 5},
      {u"ro.txt", faArchive, true, faArchive | faReadOnly, false, 3},
      {u".hidden", faArchive, false, 0, false, 0},
      {u".hidden", faHidden, true, faArchive | faHidden, false, 1},
      {u"sub", faArchive, false, 0, false, 0},
      {u"sub", faDirectory, true, faDirectory, false, 0},
      {u"link.pdf", faArchive, true, faArchive, true, 5},
      {u"dangling.pdf", faArchive, true, faArchive, true, int64_t((temp / "gone.pdf").size())},
      {u"missing.pdf", faAnyFile, false, 0, false, 0},
  };
  const std::u16string folder = utf8_to_utf16(temp.folder());
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16_to_utf8(c.name));
    // The wildcard form: the name with its first character replaced by "?".
    const std::u16string masked = u"?" + std::u16string(c.name).substr(1);
    for (const std::u16string& pattern : {folder + c.name, folder + masked}) {
      const std::vector<FileSearchEntry> found = find_files(pattern, c.mask, true);
      ASSERT_EQ(found.size(), c.found ? 1u : 0u) << utf16_to_utf8(pattern);
      if (!c.found) continue;
      EXPECT_EQ(found[0].name, c.name);
      EXPECT_EQ(found[0].attributes, c.attributes);
      EXPECT_EQ(found[0].is_link, c.is_link);
      EXPECT_EQ(found[0].size, c.size);
      EXPECT_GT(found[0].write_time_ns, 0);
    }
  }
  // A name below a missing folder or below a file is not found.
  EXPECT_TRUE(find_files(folder + u"nope/a.pdf", faAnyFile).empty());
  EXPECT_TRUE(find_files(folder + u"a.pdf/x", faAnyFile).empty());
}

}  // namespace
}  // namespace vx
