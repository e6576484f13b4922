/*
 * Exercises the TvxFiles content functions on real files: loading, saving, merging, comparing,
 * creating blank files and wiping. The tests prepare files with the fixture's helpers, pass paths
 * built from dir() to the class, and check the answer together with what is left on disk. The
 * compile-time checks guard overload choice, which no runtime assertion here covers.
 */
#include <sys/stat.h>

#include <filesystem>
#include <type_traits>

#include "foundation/files_test_util.h"
#include "foundation/vx_md5.h"
#include "foundation/vx_files.h"
#include "platform/files/shared_open.h"
#include "platform/rtl/exception.h"

// LoadFileToString picks its overload by the argument's type: the access
// mode constants are uint16_t, but "|" of two of them is an int and, like a
// plain literal, selects the maximum-size overload. Deleting an overload is
// not possible (both are script-facing), so the types are pinned here.
static_assert(std::is_same_v<decltype(vx::fmShareDenyNone), const uint16_t>);
// A caller who means an access mode must cast the combination back to uint16_t, or its value
// becomes the byte limit.
static_assert(std::is_same_v<decltype(vx::fmOpenRead | vx::fmShareDenyNone), int>);

namespace {

using ContentsTest = FilesTest;

TEST_F(ContentsTest, LoadWholeAndWithMaximumSize) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += char('0' + i % 10);
  hundred[5] = '\0';  // bytes travel unchanged
  write("h.bin", hundred);
  write("empty.bin", "");
  const std::u16string h = dir() + u"h.bin";
  std::string data;
  EXPECT_TRUE(TvxFiles::LoadFileToString(h, data));
  EXPECT_EQ(data, hundred);
  EXPECT_TRUE(TvxFiles::LoadFileToString(h, data, int32_t(10)));
  EXPECT_EQ(data, hundred.substr(0, 10));
  EXPECT_TRUE(TvxFiles::LoadFileToString(h, data, int32_t(1000)));
  EXPECT_EQ(data, hundred);
  // Zero is a real limit, not "no limit": the load succeeds with no bytes.
  EXPECT_TRUE(TvxFiles::LoadFileToString(h, data, int32_t(0)));
  EXPECT_EQ(data, "");
  // This overload must refuse negative values itself, since the shared loader takes a negative
  // limit as "load everything".
  EXPECT_FALSE(TvxFiles::LoadFileToString(h, data, int32_t(-1)));
  // Stale content proves that loading an empty file replaces the string.
  data = "x";
  EXPECT_TRUE(TvxFiles::LoadFileToString(dir() + u"empty.bin", data));
  EXPECT_EQ(data, "");
  EXPECT_FALSE(TvxFiles::LoadFileToString(dir() + u"missing", data));
  EXPECT_FALSE(TvxFiles::LoadFileToString(dir(), data));
}

TEST_F(ContentsTest, SaveWithDigestCheck) {
  const std::u16string f = dir() + u"s.txt";
  std::string data = "hello";
  const std::string upper = TvxMD5::GetMD5FromString("hello");
  std::string lower = upper;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  // The digest is taken from the file after it is written and closed, so a mismatch reports
  // failure without undoing the write.
  EXPECT_TRUE(TvxFiles::SaveStringToFile(f, data, false, true, upper));
  EXPECT_EQ(read("s.txt"), "hello");
  EXPECT_FALSE(TvxFiles::SaveStringToFile(f, data, false, true, lower));  // compared exactly
  EXPECT_EQ(read("s.txt"), "hello");                                      // written all the same

  std::string more = " world";
  // After an append the digest must cover the whole file, not just the added " world".
  EXPECT_TRUE(TvxFiles::SaveStringToFile(f, more, true, true, TvxMD5::GetMD5FromString("hello world")));
  EXPECT_EQ(read("s.txt"), "hello world");
  std::string empty;
  EXPECT_TRUE(TvxFiles::SaveStringToFile(f, empty, true, false, ""));
  EXPECT_EQ(read("s.txt"), "hello world");
  EXPECT_TRUE(TvxFiles::SaveStringToFile(f, empty, false, false, ""));
  EXPECT_EQ(read("s.txt"), "");
  // Append mode creates a missing file too, but not a missing folder, as the last check shows.
  EXPECT_TRUE(TvxFiles::SaveStringToFile(dir() + u"new.txt", more, true, false, ""));
  EXPECT_EQ(read("new.txt"), " world");
  EXPECT_FALSE(TvxFiles::SaveStringToFile(dir() + u"no/such/x.txt", more, false, false, ""));
}

TEST_F(ContentsTest, MergeCompareAndBlankFiles) {
  write("a.txt", "AAA");
  write("b.txt", "bb");
  // The first file is appended to the second, and the first stays as it was.
  EXPECT_TRUE(TvxFiles::MergeFiles(dir() + u"a.txt", dir() + u"b.txt"));
  EXPECT_EQ(read("b.txt"), "bbAAA");
  EXPECT_EQ(read("a.txt"), "AAA");
  EXPECT_FALSE(TvxFiles::MergeFiles(dir() + u"missing", dir() + u"b.txt"));
  EXPECT_EQ(read("b.txt"), "bbAAA");

  std::filesystem::create_directory(os_dir() + "other");
  write("other/A.TXT", "AAA");
  EXPECT_TRUE(TvxFiles::CompareFile(dir() + u"a.txt", dir() + u"other/A.TXT"));
  EXPECT_TRUE(TvxFiles::CompareFile(dir() + u"a.txt", dir() + u"other/A.TXT", true, true, false));
  write("c.txt", "AAA");
  EXPECT_TRUE(TvxFiles::CompareFile(dir() + u"a.txt", dir() + u"c.txt"));
  // Equal content is not enough here: A.TXT matched a.txt because case is ignored, but c.txt is
  // another name, and passing false as the last argument does not switch the name check off.
  EXPECT_FALSE(TvxFiles::CompareFile(dir() + u"a.txt", dir() + u"c.txt", true, true, false));
  EXPECT_FALSE(TvxFiles::CompareFile(dir() + u"a.txt", dir() + u"b.txt"));
  // The short form makes no existence check of its own; the exception comes from taking the digest
  // of the missing file.
  EXPECT_THROW(TvxFiles::CompareFile(dir() + u"a.txt", dir() + u"missing"), Exception);
  try {
    TvxFiles::CompareFile(dir() + u"a.txt", dir() + u"missing", true, true, true);
    // Without this line the test would pass silently if nothing were thrown.
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "File 2 not exists");
  }

  EXPECT_TRUE(TvxFiles::CreateBlankFile(dir() + u"blank.txt"));
  EXPECT_TRUE(exists("blank.txt"));
  EXPECT_EQ(read("blank.txt"), "");
  EXPECT_FALSE(TvxFiles::CreateBlankFile(dir() + u"a.txt"));
  EXPECT_EQ(read("a.txt"), "AAA");
  write(".hidden", "keep");
  EXPECT_FALSE(TvxFiles::CreateBlankFile(dir() + u".hidden"));  // never replaced
  EXPECT_EQ(read(".hidden"), "keep");
}

TEST_F(ContentsTest, WipeFileRenamesInsideItsOwnFolder) {
  // 70000 bytes need two rounds of the 65536-byte block, the second with 4464 bytes.
  write("secret.txt", std::string(70000, 's'));
  // Counting the working folder's entries catches a renamed copy that lands there instead of
  // beside the original.
  const auto cwd_before = std::distance(std::filesystem::directory_iterator("."), {});
  // Zero passes means the default of seven; three renames follow.
  EXPECT_TRUE(TvxFiles::WipeFile(dir() + u"secret.txt", 0, 3));
  EXPECT_TRUE(std::filesystem::is_empty(os_dir()));  // nothing left behind, no renamed copy
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), cwd_before);

  write("w.txt", "abc");
  // Nine passes reach the random letters that are used from pass 8 on.
  EXPECT_TRUE(TvxFiles::WipeFile(dir() + u"w.txt", 9, 0));
  EXPECT_FALSE(exists("w.txt"));
  // The open fails first, so the two renames are never tried.
  EXPECT_FALSE(TvxFiles::WipeFile(dir() + u"missing.txt", 0, 2));
  EXPECT_FALSE(exists("missing.txt"));
  EXPECT_TRUE(std::filesystem::is_empty(os_dir()));
}

TEST_F(ContentsTest, WipeFileDoesNotFollowLinks) {
  write("target.txt", "precious");
  std::filesystem::create_symlink(os_dir() + "target.txt", os_dir() + "link.txt");
  // The link is refused at opening, before anything is overwritten, renamed or deleted.
  EXPECT_FALSE(TvxFiles::WipeFile(dir() + u"link.txt", 0, 0));
  EXPECT_EQ(read("target.txt"), "precious");
}

TEST_F(ContentsTest, SecureDeleteFilesWalksSubFoldersNotLinks) {
  std::filesystem::create_directories(os_dir() + "in/sub");
  std::filesystem::create_directories(os_dir() + "outside");
  write("in/a.pdf", "1");
  write("in/b.txt", "2");
  write("in/sub/c.PDF", "3");
  write("outside/d.pdf", "4");
  std::filesystem::create_directory_symlink(os_dir() + "outside", os_dir() + "in/link");
  // The folder is given without its closing slash, which the function adds. The mask ignores case,
  // so c.PDF goes too.
  TvxFiles::SecureDeleteFiles(dir() + u"in", u"*.pdf", true, 1, 1);
  EXPECT_FALSE(exists("in/a.pdf"));
  EXPECT_FALSE(exists("in/sub/c.PDF"));
  EXPECT_TRUE(exists("in/b.txt"));
  // Only files are wiped; emptied folders stay.
  EXPECT_TRUE(exists("in/sub"));
  EXPECT_EQ(read("outside/d.pdf"), "4");
}

}  // namespace
