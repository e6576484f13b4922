/*
 * Checks the TvxTools system queries against the running Linux machine: names, environment values,
 * folders, language, executable headers, XML text, yes words, drive types and counters. ScopedEnv
 * and ScopedLocale change state shared by the whole process and put it back when their scope ends,
 * so one test's settings do not reach the next. The executable test builds its own small files in
 * a TempDir. Several expectations hold only on a suitable host, for instance an x64 ELF build and
 * a RAM disk at /dev/shm.
 */
#include <unistd.h>

#include <unicode/locid.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

using vx::test::TempDir;
using vx::test::write_file;

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string because the pointer from getenv may go stale once
    // setenv changes the variable.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    // A null `value` removes the variable for the scope, while "" leaves it defined but empty.
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    // `had_` tells a variable that was unset from one that was set to ""; `old_` is empty in both
    // cases.
    if (had_) setenv(name_.c_str(), old_.c_str(), 1); else unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// Makes `name` the ICU default locale for the life of the object.
class ScopedLocale {
 public:
  // The initialiser list copies the current default before the body replaces it; reading it later
  // would save the new locale.
  explicit ScopedLocale(const char* name) : saved_(icu::Locale::getDefault()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), status);
  }
  ~ScopedLocale() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved_, status);
  }

 private:
  icu::Locale saved_;
};

TEST(ComputerAndUserNames, FormatsAndTheirErrors) {
  char host[256] = {};
  // One byte less than the buffer is offered, so the last zero stays and the name is terminated
  // even when it is cut.
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(TvxTools::GetComputerName(), vx::utf8_to_utf16(host));
  EXPECT_EQ(TvxTools::GetComputerNameEx(0), TvxTools::GetComputerName());
  EXPECT_FALSE(TvxTools::GetComputerNameEx(3).empty());
  try {
    TvxTools::GetComputerNameEx(9);
    // FAIL records the failure and returns from the test without throwing, so the handler below
    // sees only what the call raised.
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "unknown format descriptor");
  }
  EXPECT_FALSE(TvxTools::GetUserName().empty());
  EXPECT_EQ(TvxTools::GetUserNameEx(0), TvxTools::GetUserName());
  // Only the computer part is upper-cased: host "box" and user "ann" give "BOX\ann".
  EXPECT_EQ(TvxTools::GetUserNameEx(2), UpperCaseCopy(TvxTools::GetComputerName()) + u"\\" + TvxTools::GetUserName());
  EXPECT_EQ(TvxTools::GetUserNameEx(6), u"");
  // Format 6 answers an empty text, whereas 4 and 12 raise, so callers have to expect both kinds
  // of refusal.
  EXPECT_THROW(TvxTools::GetUserNameEx(4), Exception);
  EXPECT_THROW(TvxTools::GetUserNameEx(12), Exception);
}

TEST(Environment, ReadsAndConvertsValues) {
  ScopedEnv number("VX_TOOLS_TEST_N", "42"), empty("VX_TOOLS_TEST_E", "");
  EXPECT_EQ(TvxTools::GetEnvironmentString(u"VX_TOOLS_TEST_N"), u"42");
  EXPECT_EQ(TvxTools::GetEnvironmentString(u"VX_TOOLS_TEST_MISSING"), u"");
  // Kind 1 turns the text "42" into a 64-bit integer; the default 7 stays unused because the
  // variable has a value.
  Variant v = TvxTools::GetEnvironmentStringEx(u"VX_TOOLS_TEST_N", Variant(int32_t{7}), 1);
  EXPECT_EQ(v.VarType(), varInt64);
  EXPECT_EQ(v.to_int64(), 42);
  // A variable that is set but empty yields the default, unconverted: the 32-bit 7 comes back
  // although kind 3 was asked for.
  EXPECT_EQ(TvxTools::GetEnvironmentStringEx(u"VX_TOOLS_TEST_E", Variant(int32_t{7}), 3), Variant(int32_t{7}));
  EXPECT_EQ(TvxTools::GetEnvironmentStringEx(u"VX_TOOLS_TEST_N", Variant(), varUString), Variant(u"42"));
}

TEST(Folders, XdgFoldersWithTrailingSlash) {
  ScopedEnv data("XDG_DATA_HOME", "/srv/vxdata"), home("HOME", "/home/vxtest");
  EXPECT_EQ(TvxTools::GetAppDataPath(), u"/srv/vxdata/");
  EXPECT_EQ(TvxTools::GetSpecialFolderPath(28), u"/srv/vxdata/");
  // This number is hexadecimal, 40 in decimal, and so differs from the 28 above: one follows
  // XDG_DATA_HOME, the other HOME.
  EXPECT_EQ(TvxTools::GetSpecialFolderPath(0x28), u"/home/vxtest/");
  EXPECT_EQ(TvxTools::GetSpecialFolderPath(0x7F), u"");
  EXPECT_EQ(TvxFiles::GetUserTempPath(), u"/srv/vxdata/Temp/");
  // Blanks are trimmed first, and a text that is then empty gets no slash, so it does not turn
  // into the root folder.
  EXPECT_EQ(IncludePathDelimiter("  "), "");
  EXPECT_EQ(IncludePathDelimiter(" /a "), "/a/");
  EXPECT_EQ(IncludePathDelimiter("/a/"), "/a/");
  const std::string dir = TvxTools::GetModulePath();
  EXPECT_EQ(dir.back(), '/');
  // rfind with position 0 can match only at the start, so a result of 0 means the program's file
  // name begins with its folder.
  EXPECT_EQ(vx::utf16_to_utf8(TvxTools::GetModuleFileName()).rfind(dir, 0), 0u);
}

TEST(Language, ProcessLocaleGivesTheLanguage) {
  {
    ScopedLocale german("de_DE");
    EXPECT_EQ(TvxTools::GetWindowsLanguage(3), u"DEU");
    EXPECT_EQ(TvxTools::GetWindowsLanguage(1), u"0407");
    EXPECT_EQ(TvxTools::GetShortWindowsLanguage(u"xx"), u"DE");
  }
  {
    ScopedLocale posix("en_US_POSIX");
    // This locale yields no language name, so the short form falls back to the caller's text in
    // upper case, "xx" becoming "XX"; under the German locale the fallback went unused.
    EXPECT_EQ(TvxTools::GetWindowsLanguage(3), u"");
    EXPECT_EQ(TvxTools::GetShortWindowsLanguage(u"xx"), u"XX");
  }
}

TEST(Executables, PeAndElfMachines) {
  TempDir temp;
  // Builds the smallest header the checks need. The byte at offset 60 points to the PE signature
  // at 64, and the machine number follows at 68, low byte first: 0x8664 is stored as 64 86. The
  // zero fill supplies the rest of the signature.
  auto pe = [](uint16_t machine) {
    std::string bytes(64 + 264, '\0');
    bytes[0] = 'M', bytes[1] = 'Z', bytes[60] = 64;
    bytes[64] = 'P', bytes[65] = 'E';
    bytes[68] = static_cast<char>(machine & 0xFF), bytes[69] = static_cast<char>(machine >> 8);
    return bytes;
  };
  write_file(temp / "x86.exe", pe(0x014C));
  write_file(temp / "x64.exe", pe(0x8664));
  write_file(temp / "text.txt", std::string(100, 'a'));
  write_file(temp / "short", "MZ");
  EXPECT_FALSE(TvxTools::IsExecutablex64(vx::utf8_to_utf16(temp / "x86.exe")));
  EXPECT_TRUE(TvxTools::IsExecutablex64(vx::utf8_to_utf16(temp / "x64.exe")));
  try {
    TvxTools::IsExecutablex64(vx::utf8_to_utf16(temp / "text.txt"));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid executable");
  }
  // Two bytes end before the header does, so this is a read error and not the "Invalid executable"
  // raised for a long enough file of the wrong kind.
  EXPECT_THROW(TvxTools::IsExecutablex64(vx::utf8_to_utf16(temp / "short")), EInOutError);
  EXPECT_EQ(TvxTools::GetExecutableCPUPlatform(vx::utf8_to_utf16(temp / "x86.exe")), vxCPU_x86);
  EXPECT_EQ(TvxTools::GetExecutableCPUPlatform(vx::utf8_to_utf16(temp / "x64.exe")), vxCPU_x64);
  // The same text file that makes IsExecutablex64 raise is answered here with a plain unknown
  // value.
  EXPECT_EQ(TvxTools::GetExecutableCPUPlatform(vx::utf8_to_utf16(temp / "text.txt")), vxCPU_Unknown);
  EXPECT_EQ(TvxTools::GetExecutableCPUPlatform(TvxTools::GetModuleFileName()), vxCPU_x64);  // this ELF program
}

TEST(PrepareXMLStringW, BlanksDisallowedUnits) {
  // In the table, literals such as u"a\x01" u"b" are split because a hex escape would otherwise
  // take the following b as another digit.
  struct Case {
    std::u16string data;
    bool entities;
    std::u16string expected;
  } cases[] = {
      {u"a\tb\nc\rd", false, u"a\tb\nc\rd"},
      {u"a\x01" u"b\x1F", false, u"a b "},
      {u"\U0001F600x", false, u"  x"},  // beyond the basic plane: two blanks
      {std::u16string(u"a\xD800" u"b"), false, u"a b"},  // a lone high surrogate goes
      {std::u16string(u"\xDC00\xD800"), false, u"  "},   // reversed halves are both lone
      {u"\xFFFE\xFFFF", false, u"  "},
      {u"a<b", true, u"a&lt;b"},
      {u"&amp;", true, u"&amp;amp;"},
      {u"\"'>", true, u"&quot;&apos;&gt;"},
      {u"a<b", false, u"a<b"},
  };
  // Each disallowed 16-bit unit becomes one blank, so without entities the length stays the same.
  // With entities an existing "&amp;" is not recognised and its ampersand is escaped again.
  for (const Case& c : cases) EXPECT_EQ(TvxTools::PrepareXMLStringW(c.data, c.entities), c.expected);
}

TEST(IsYesText, WordsAndNonWords) {
  for (const char* yes : {"yes", "Ja", "1", "YUP", "wahr"}) EXPECT_TRUE(IsYesText(yes)) << yes;
  // Case is ignored, but the whole text has to match: neither the single letter "Y" nor a leading
  // blank passes.
  for (const char* no : {"Y", " yes", "", "no"}) EXPECT_FALSE(IsYesText(no)) << no;
}

TEST(WindowsOnly, GiveTheirFailureResults) {
  EXPECT_FALSE(TvxTools::RemoteCloseApplication(u"Some window"));
  EXPECT_FALSE(TvxTools::IsRDPSession());
  EXPECT_FALSE(TvxTools::IsRemoteSession());
  EXPECT_EQ(TvxTools::GetActiveWindowTitle(), u"");
  EXPECT_EQ(TvxTools::GetVolumeLabel(u'C'), u"");
  EXPECT_EQ(TvxTools::GetWindowsVersion(), vxWV_Unknown);
  // A missing resource is reported by exception, unlike the empty or false answers of the other
  // calls here.
  EXPECT_THROW(TvxTools::GetResource(u"NAME", u"RCDATA"), EResNotFound);
}

TEST(DriveTypes, ExistingAndMissingRoots) {
  EXPECT_EQ(TvxTools::GetDriveTypeStr("/dev/shm"), "RAM Disk");
  EXPECT_EQ(TvxTools::GetDriveTypeStr("C:\\"), "Unknown");
  EXPECT_EQ(TvxTools::GetDriveTypeStr("/nonexistent/vx"), "Unknown");
}

TEST(Counters, ProcessorsMemoryAndTicks) {
  EXPECT_GE(TvxTools::GetNumberOfProcessors(), 1);
  EXPECT_GT(TvxTools::GetMemoryUsage(), 0);
  uint32_t first = TvxTools::GetTickCount();
  usleep(20000);
  // The unsigned 32-bit difference stays right when the counter wraps: from 0xFFFFFFFA to 14 is
  // 20. The bound of 15 leaves room for coarse ticks after a sleep of 20 ms.
  EXPECT_GE(static_cast<uint32_t>(TvxTools::GetTickCount() - first), 15u);
}

}  // namespace
