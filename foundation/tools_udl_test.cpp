/*
 * Checks the link file functions of TvxTools on real files in a temporary folder. Files are
 * written through CreateUDLFile or as raw bytes, then read back as connection strings, and the
 * stored bytes and permission bits are compared as well. The last test sends
 * EditConnectionString's temporary file into the test folder by way of TMPDIR, which shows whether
 * anything is left behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/vx_tools.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

// A temporary folder, removed with everything in it; TMPDIR points into it
// while it lives, so temporary link files land there.
class UdlTestFolder {
 public:
  std::string path(const std::string& name) const { return path_ + name; }
  std::u16string upath(const std::string& name) const { return vx::utf8_to_utf16(path_ + name); }
  // The empty braces are the end iterator, so this counts direct entries and does not look into
  // subfolders.
  size_t entries() const { return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(path_), {})); }

 private:
  // `dir_` has to stay declared before `path_`, whose initialiser calls it; members are built in
  // declaration order. Names are appended without a separator, so the folder text has to end with
  // a slash.
  vx::test::TempDir dir_{"vxudl-"};
  std::string path_ = dir_.folder();
};

using vx::test::read_file;
using vx::test::write_file;

// Holds for ASCII input only: each byte gets a zero high byte, so "A" becomes 41 00.
std::string utf16le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

unsigned mode_of(const std::string& path) {
  struct stat st;
  // A failed stat gives 0, which never equals the expected 0600, so a missing file fails the
  // check. The mask drops the file type bits.
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The accented letter checks that text beyond ASCII survives the round trip, and the semicolons
// that the value is not cut at them.
const std::u16string kConStr = u"Provider=vxsqlite;Data Source=/var/lib/vxkesp/system.db;Password=s\u00e9cret";

TEST(CreateUDLFile, WritesTheThreeLinesInUtf16WithByteOrderMarkAndMode0600) {
  UdlTestFolder dir;
  const std::string path = dir.path("vxsyscfg.udl");
  ASSERT_TRUE(TvxTools::CreateUDLFile(vx::utf8_to_utf16(path), u"Provider=vxsqlite;Data Source=x"));
  EXPECT_EQ(read_file(path), "\xFF\xFE" + utf16le("[oledb]\r\n; Everything after this line is an OLE DB "
                                                  "initstring\r\nProvider=vxsqlite;Data Source=x\r\n"));
  EXPECT_EQ(mode_of(path), 0600u);
  // Overwriting an existing readable file also narrows it to 0600.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_TRUE(TvxTools::CreateUDLFile(vx::utf8_to_utf16(path), kConStr));
  EXPECT_EQ(mode_of(path), 0600u);
  // The string comes back whole because it starts with "Provider=": the third line is read as that
  // entry, its value being everything after the first equals sign, and the reader puts the prefix
  // back.
  EXPECT_EQ(TvxTools::GetConnectionstringFromUdlFile(vx::utf8_to_utf16(path)), kConStr);
  // A folder that does not exist raises the file error.
  EXPECT_THROW(TvxTools::CreateUDLFile(dir.upath("missing/x.udl"), kConStr), Exception);
}

TEST(GetConnectionstringFromUdlFile, ReadsTheProviderEntryOfSectionOledb) {
  UdlTestFolder dir;
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string expected;
  } cases[] = {
      {"UTF-16 without the comment", "\xFF\xFE" + utf16le("[OLEDB]\r\nprovider = a;b\r\n"), u"Provider=a;b"},
      {"8-bit file", "[oledb]\n; c\nProvider=x;y=z\n", u"Provider=x;y=z"},
      {"other section", "[other]\nProvider=x\n", u"Provider="},
      {"third line without Provider", "[oledb]\n; c\nData Source=x\n", u"Provider="},
      {"empty file", "", u"Provider="},
      {"long value", "[oledb]\nProvider=" + std::string(3000, 'v') + "\n",
       u"Provider=" + std::u16string(2047, u'v')},
  };
  // Section and entry names match in any case, a missing entry still gives the bare prefix, and a
  // value of 3000 characters is cut to 2047.
  for (const Case& c : cases) {
    write_file(dir.path("f.udl"), c.bytes);
    EXPECT_EQ(TvxTools::GetConnectionstringFromUdlFile(dir.upath("f.udl")), c.expected) << c.what;
  }
  // A missing file reads like an empty one, so the result does not tell the two apart.
  EXPECT_EQ(TvxTools::GetConnectionstringFromUdlFile(dir.upath("missing.udl")), u"Provider=");
}

TEST(EditUDLFile, ReadsTheFileBackUnchangedAndDeletesTemporaryFiles) {
  UdlTestFolder dir;
  const std::string path = dir.path("edit.udl");
  ASSERT_TRUE(TvxTools::CreateUDLFile(vx::utf8_to_utf16(path), kConStr));
  const std::string before = read_file(path);
  EXPECT_EQ(TvxTools::EditUDLFile(vx::utf8_to_utf16(path), false), kConStr);
  EXPECT_EQ(read_file(path), before);
  // With `Temp` set the file is read first and deleted as the call returns, so the string is still
  // complete.
  EXPECT_EQ(TvxTools::EditUDLFile(vx::utf8_to_utf16(path), true), kConStr);
  EXPECT_FALSE(std::filesystem::exists(path));
  // A missing file is created empty, with mode 0600.
  const std::string fresh = dir.path("fresh.udl");
  EXPECT_EQ(TvxTools::EditUDLFile(vx::utf8_to_utf16(fresh), false), u"Provider=");
  EXPECT_EQ(read_file(fresh), "");
  EXPECT_EQ(mode_of(fresh), 0600u);
}

TEST(EditConnectionString, GivesTheStringBackAndLeavesNoTemporaryFile) {
  UdlTestFolder dir;
  const char* old = std::getenv("TMPDIR");
  // The value is copied before setenv can invalidate `old`; afterwards that pointer serves only to
  // tell set from unset.
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", dir.path("").c_str(), 1);
  const std::u16string result = TvxTools::EditConnectionString(kConStr);
  // The entries are counted while the folder still exists, and TMPDIR is restored before the
  // checks run.
  const size_t left = dir.entries();
  old ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");
  EXPECT_EQ(result, kConStr);
  EXPECT_EQ(left, 0u);
}

}  // namespace
