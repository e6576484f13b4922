/*
 * Checks the naming and MIME functions of TvxFiles. Free names depend on which files exist, so
 * those tests build up their folder step by step, and the order of the writes is part of each
 * case. Time stamps are made predictable by a fixed zone and clock. The functions that only work
 * on strings are tested without a folder, and the MIME test writes registry values between its
 * lookups to show which source answers.
 */
#include <sys/stat.h>

#include <filesystem>

#include "foundation/files_test_util.h"
#include "foundation/vx_files.h"
#include "platform/datetime/clock.h"
#include "platform/datetime/scoped_time_zone.h"
#include "platform/datetime/time_zone.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_settings.h"
#include "platform/rtl/exception.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

using FreeNamesTest = FilesTest;

TEST_F(FreeNamesTest, NumbersThenTimeStamp) {
  const std::u16string a = dir() + u"a.pdf";
  // The same arguments as vx::free_name passes.
  auto free_name = [&](const std::u16string& path) { return TvxFiles::GetFreeFileName(path, 99999999, u"-", false, false); };
  EXPECT_EQ(free_name(a), a);
  write("a.pdf", "1");
  EXPECT_EQ(free_name(a), dir() + u"a-2.pdf");
  write("a-2.pdf", "2");
  EXPECT_EQ(free_name(a), dir() + u"a-3.pdf");
  // With AlwaysAddId the plain name is never tried, and numbering starts at 1.
  EXPECT_EQ(TvxFiles::GetFreeFileName(a, 99999999, u"_", true, false), dir() + u"a_1.pdf");
  EXPECT_EQ(TvxFiles::GetFreeFileName(a, 99999999, u"-", true, true), dir() + u"a-000001.pdf");
  write("readme", "r");
  // Without an extension the number goes to the end.
  EXPECT_EQ(free_name(dir() + u"readme"), dir() + u"readme-2");

  // A folder or a hidden file of that name counts as free.
  std::filesystem::create_directory(os_dir() + "f.pdf");
  EXPECT_EQ(free_name(dir() + u"f.pdf"), dir() + u"f.pdf");
  write(".h", "h");
  EXPECT_EQ(free_name(dir() + u".h"), dir() + u".h");

  // The zone has to be set before the clock, because LocalToUTC below converts with it. The stamp
  // shows local time: 13:05:09.007 gives 130509007 at its end.
  vx::ScopedTimeZone tz("Europe/Berlin");
  vx::ScopedClock clock(std::make_shared<vx::FixedClock>(
      DateTimeToUnixMSecs(LocalToUTC(EncodeDateTime(2024, 2, 29, 13, 5, 9, 7)))));
  EXPECT_EQ(TvxFiles::GetFreeFileName(a, 1, u"-", false, false), dir() + u"a-20240229130509007.pdf");
  EXPECT_EQ(TvxFiles::GetFreeFileName(a, 0, u"-", false, false), dir() + u"a-20240229130509007.pdf");
  // Numbers 1 and 2 are both taken, so a limit of 2 is used up; the next line gets one more number
  // and finds a-3.pdf free.
  EXPECT_EQ(TvxFiles::GetFreeFileName(a, 2, u"-", false, false), dir() + u"a-20240229130509007.pdf");
  EXPECT_EQ(TvxFiles::GetFreeFileName(a, 3, u"-", false, false), dir() + u"a-3.pdf");
}

TEST_F(FreeNamesTest, DetermineNewFilename) {
  TStringList files;
  // With no file selected the name is "Document". The "x" of the destination plays no part, and
  // "PDF" is put in lower case.
  EXPECT_EQ(TvxFiles::DetermineNewFilename(dir() + u"x", files, u"pdf", u"PDF", 10, 50), dir() + u"Document.pdf");
  files.Add(u"/in/a  b.pdf");
  files.Add(u"/in/c.tif");
  // Only the pdf is selected, and its two spaces become one.
  EXPECT_EQ(TvxFiles::DetermineNewFilename(dir() + u"x", files, u"pdf", u"pdf", 10, 50), dir() + u"a b.pdf");
  write("a b.pdf", "x");
  EXPECT_EQ(TvxFiles::DetermineNewFilename(dir() + u"x", files, u"pdf", u"pdf", 10, 50), dir() + u"a b-2.pdf");
  files.Add(u"/in/a very long name.TIF");
  files.Add(u"/in/noext");
  // The blanks and the dot in the extension list are ignored, and so is case. "noext" has no
  // extension and is selected anyway; "a  b.pdf" is left out.
  EXPECT_EQ(TvxFiles::DetermineNewFilename(dir(), files, u" .tif, IF", u".PDF", 6, 100),
            dir() + u"c, a very..., noext.pdf");
  // Nine characters of the joined names remain, "a b, c, a", followed by three dots and then
  // ".pdf", whose own dot makes the fourth.
  EXPECT_EQ(TvxFiles::DetermineNewFilename(dir(), files, u"*", u"pdf", 100, 9), dir() + u"a b, c, a....pdf");
}

TEST_F(FreeNamesTest, CreateUniqueFilenameReservesItsNumber) {
  const std::u16string name = TvxFiles::CreateUniqueFilename(dir(), u"pdf");
  const std::string n = u8(name);
  // "~" + up to four hexadecimal digits, filled with "0" to 8 characters.
  ASSERT_EQ(n.size(), os_dir().size() + 12) << n;
  EXPECT_EQ(n.substr(0, os_dir().size() + 1), os_dir() + "~") << n;
  EXPECT_EQ(n.substr(n.size() - 4), ".pdf") << n;
  // Only the ".tmp" file that holds the number exists; the returned name is still to be created.
  EXPECT_FALSE(std::filesystem::exists(n));
  int tmp_files = 0;
  for (const auto& e : std::filesystem::directory_iterator(os_dir())) {
    EXPECT_EQ(e.path().extension(), ".tmp");
    struct stat st {};
    stat(e.path().c_str(), &st);
    // The mode bits show that only the owner may read and write the reserved file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ++tmp_files;
  }
  EXPECT_EQ(tmp_files, 1);
  // Opening in a missing folder fails with an error other than "exists", so the search stops at
  // once and raises.
  EXPECT_THROW(TvxFiles::CreateUniqueFilename(dir() + u"missing/", u"pdf"), Exception);
}

TEST(FileNames, ConvertToFileName) {
  EXPECT_EQ(TvxFiles::ConvertToFileName(u"a:b*c?.txt"), u"abc.txt");
  EXPECT_EQ(TvxFiles::ConvertToFileName(u"<a|b>\"/\\\x01\x7F.x"), u"ab.x");
  // The base is cut and the extension kept: 252 + 4 = 256 characters.
  EXPECT_EQ(TvxFiles::ConvertToFileName(std::u16string(300, u'x') + u".pdf"), std::u16string(252, u'x') + u".pdf");
  // Exactly 256 characters is still within the limit.
  EXPECT_EQ(TvxFiles::ConvertToFileName(std::u16string(256, u'y')), std::u16string(256, u'y'));
  // Nothing stands before the dot, so "_" becomes the base, and here the extension is cut: 1 + 1 +
  // 254 = 256.
  EXPECT_EQ(TvxFiles::ConvertToFileName(u"." + std::u16string(300, u'e')), u"_." + std::u16string(254, u'e'));
}

TEST(FileNames, Parts) {
  struct Case {
    std::u16string path, pure, extention;
  };
  // The two functions differ on purpose-built paths: ExtractPureFileName looks at the last path
  // part only, while GetFileExtention searches the whole path. A dot in a folder name therefore
  // counts for the second, and a path without any dot is returned unchanged.
  const Case cases[] = {
      {u"/a/b.tar.gz", u"b.tar", u".gz"},
      {u".profile", u"", u".profile"},
      {u"/a/b", u"b", u"/a/b"},
      {u"report.PDF", u"report", u".PDF"},
      {u"/my.dir/file", u"file", u".dir/file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxFiles::ExtractPureFileName(c.path), c.pure) << u8(c.path);
    EXPECT_EQ(TvxFiles::GetFileExtention(c.path), c.extention) << u8(c.path);
  }
  EXPECT_EQ(TvxFiles::CheckFileExtension(u" PDF ", true), u".pdf");
  EXPECT_EQ(TvxFiles::CheckFileExtension(u".Tif", false), u".Tif");
  EXPECT_EQ(TvxFiles::CheckFileExtension(u"  ", true), u"");
}

TEST(FileNames, ShortPathAndMaskComparison) {
  const std::u16string p = u"/home/me/Documents/Reports/2020/report.pdf";
  EXPECT_EQ(TvxFiles::ShortPath(p, 30), u"/home/me/.../report.pdf");
  // A path exactly as long as the limit is not shortened.
  EXPECT_EQ(TvxFiles::ShortPath(p, int32_t(p.size())), p);
  // The room is 10 - 5 - 4 = 1, too little for the first folder, so only the dots and the name
  // remain.
  EXPECT_EQ(TvxFiles::ShortPath(u"averyveryverylongfolder/x.pdf", 10), u".../x.pdf");

  EXPECT_TRUE(TvxFiles::EqualsFileName(u"/in/Invoice.PDF", u"/other/*.pdf"));
  // Case and the blanks around the names do not matter, and "?" stands for exactly one character,
  // here the "v".
  EXPECT_TRUE(TvxFiles::EqualsFileName(u"/in/inv1.pdf ", u" in?1.PDF"));
  EXPECT_FALSE(TvxFiles::EqualsFileName(u"/in/invoice.pdf.bak", u"*.pdf"));
  // The dot in "*.*" is literal, so a name without one does not match.
  EXPECT_FALSE(TvxFiles::EqualsFileName(u"/in/readme", u"*.*"));
}

using MimeTest = FilesTest;

TEST_F(MimeTest, TableThenRegistryThenDefault) {
  EXPECT_EQ(TvxFiles::GetMIMEType(u"x.PDF", u"def"), u"application/pdf");
  EXPECT_EQ(TvxFiles::GetMIMEType(u"/a/x.msg", u"def"), u"application/vnd.ms-outlook");
  EXPECT_EQ(TvxFiles::GetMIMEType(u"x.zip", u"def"), u"application/zip");
  // A missing extension is answered by the table, not by the default; the same holds for a name
  // that ends in a dot.
  EXPECT_EQ(TvxFiles::GetMIMEType(u"noext", u"def"), u"application/octet-stream");
  EXPECT_EQ(TvxFiles::GetMIMEType(u"x.", u"def"), u"application/octet-stream");
  // Has to run before the key is written below: the same extension then gets its type from the
  // registry.
  EXPECT_EQ(TvxFiles::GetMIMEType(u"x.abcxyz", u"def"), u"def");

  {
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKey(u".abcxyz", true));
    reg.WriteString(u"Content Type", u"application/x-abc");
  }
  // The extension is put in lower case before the registry key is built, so "ABCXYZ" finds
  // ".abcxyz".
  EXPECT_EQ(TvxFiles::GetMIMEType(u"x.ABCXYZ", u"def"), u"application/x-abc");

  EXPECT_EQ(TvxFiles::GetExtensionFromMimeType(u"application/x-zip-compressed"), u"zip");
  EXPECT_EQ(TvxFiles::GetExtensionFromMimeType(u"IMAGE/JPEG"), u"jpg");
  EXPECT_EQ(TvxFiles::GetExtensionFromMimeType(u"text/html"), u"htm");
  // The type is known but has no extension of its own, and the registry holds no value yet, so the
  // answer is empty. After the write below the same call gives "bin".
  EXPECT_EQ(TvxFiles::GetExtensionFromMimeType(u"application/octet-stream"), u"");
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(u"SOFTWARE\\velmo\\System\\ContentTypes", true));
    reg.WriteString(u"application/octet-stream", u"bin");
    reg.WriteString(u"application/x-velmo", u"vxd");
  }
  EXPECT_EQ(TvxFiles::GetExtensionFromMimeType(u"application/octet-stream"), u"bin");
  // The type is looked up in lower case, which is how the value name was written above.
  EXPECT_EQ(TvxFiles::GetExtensionFromMimeType(u"Application/X-Velmo"), u"vxd");
}

}  // namespace
