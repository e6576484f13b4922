#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "foundation/vx_tools.h"
#include "platform/datetime/clock.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_settings.h"
#include "platform/sysutils/format_settings.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

class TestFolder {
 public:
  std::string path(const std::string& name) const { return path_ + name; }
  std::u16string upath(const std::string& name) const { return vx::utf8_to_utf16(path_ + name); }

 private:
  vx::test::TempDir dir_{"vxdesktop-"};
  std::string path_ = dir_.folder();
};

using vx::test::read_file;

TEST(GeneratePassword, DrawsTheRequestedLengthFromTheClasses) {
  const std::string digits_letters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const std::string pw = TvxTools::GeneratePassword(12, false);
  EXPECT_EQ(pw.size(), 12u);
  EXPECT_EQ(pw.find_first_not_of(digits_letters), std::string::npos) << pw;
  EXPECT_EQ(TvxTools::GeneratePassword(0, true), "");
  EXPECT_EQ(TvxTools::GeneratePassword(-3, false), "");
  // Two calls in a row differ (they once shared a clock seed).
  EXPECT_NE(TvxTools::GeneratePassword(16, false), TvxTools::GeneratePassword(16, false));
  // Over many characters every class occurs, and the specials only with HighSec.
  const std::string high = TvxTools::GeneratePassword(2000, true);
  const std::string low = TvxTools::GeneratePassword(2000, false);
  EXPECT_EQ(high.find_first_not_of(digits_letters + "!%#$+?*"), std::string::npos);
  for (const char* set : {"0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz", "!%#$+?*"}) {
    EXPECT_NE(high.find_first_of(set), std::string::npos) << set;
  }
  EXPECT_EQ(low.find_first_of("!%#$+?*"), std::string::npos);
}

TEST(Qdl, AppendsOneStampedLinePerCall) {
  TestFolder dir;
  // 2024-03-05 14:07:09.042 UTC; the stamp is local time, so compare with
  // what the same clock gives through the date-time layer.
  vx::ScopedClock clock(std::make_shared<vx::FixedClock>(1709647629042));
  uint16_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(Now(), y, mo, d, h, mi, s, ms);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "[%02u.%02u.%04u %02u:%02u:%02u-%03u] ", unsigned{d}, unsigned{mo},
                unsigned{y}, unsigned{h}, unsigned{mi}, unsigned{s}, unsigned{ms});
  const std::string log = dir.path("my.log");
  EXPECT_TRUE(TvxTools::qdl(Variant(u"caf\u00e9"), vx::utf8_to_utf16(log)));
  EXPECT_TRUE(TvxTools::qdl(Variant(int64_t{42}), vx::utf8_to_utf16(log)));
  EXPECT_EQ(read_file(log), std::string(stamp) + "caf\xE9\r\n" + stamp + "42\r\n");
  EXPECT_FALSE(TvxTools::qdl(Variant(u"x"), dir.upath("missing/my.log")));
}

TEST(ClipboardHtml, HeaderOffsetsCountHeaderHtmlAndLineEnd) {
  const std::string data = vx::build_clipboard_html(u"<b>x</b>");
  const std::string header =
      "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:000081\r\nEndFragment:000091\r\n";
  ASSERT_EQ(header.size(), 81u);
  EXPECT_EQ(data, header + "<b>x</b>\r\n" + std::string(1, '\0'));
  // Each code unit on its own: a surrogate pair gives two three-byte sequences.
  const std::string emoji = vx::build_clipboard_html(u"\U0001F600\u00e9");
  EXPECT_EQ(emoji.substr(81), "\xED\xA0\xBD\xED\xB8\x80\xC3\xA9\r\n" + std::string(1, '\0'));
  EXPECT_NE(emoji.find("EndFragment:000091\r\n"), std::string::npos);
  // From a million bytes on the offsets get a seventh digit and stay true.
  const std::string big = vx::build_clipboard_html(std::u16string(999990, u'a'));
  EXPECT_EQ(big.substr(0, 83), "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:0000083\r\nEndFragment:1000075\r\n");
  EXPECT_EQ(big.size(), 1000076u);
  EXPECT_THROW(TvxTools::CopyHTMLToClipBoard(u"x", u"<b>x</b>"), EClipboardException);
}

TEST(DesktopTools, WithoutAWindowSystemGiveTheirFailureResults) {
  std::u16string user = u"me", password = u"pw";
  EXPECT_FALSE(TvxTools::PromptForCredentials(u"c", u"m", user, password));
  EXPECT_EQ(user, u"me");
  EXPECT_EQ(password, u"pw");
  EXPECT_FALSE(TvxTools::TakeScreenShot(u"/tmp/never.jpg", true, 80));
  EXPECT_FALSE(TvxTools::InstallINF(u"x.inf", 0));
  EXPECT_FALSE(TvxTools::ShowFileInExplorer(u"/tmp"));
  EXPECT_FALSE(TvxTools::CreateLinkFile(u"/bin/true", u"", u"", u"/tmp/never.lnk", u"", 0));
  EXPECT_TRUE(TvxTools::PushApplicationToFront());
  EXPECT_TRUE(TvxTools::ShowMessage(Variant(u"hello")));
  EXPECT_EQ(TvxTools::ClearKeyboardBuffer(), 0);
}

TEST(Ids, GuidTextsAndCompactIds) {
  const std::string guid = TvxTools::CreateGuidStr();
  ASSERT_EQ(guid.size(), 38u);
  EXPECT_EQ(std::count(guid.begin(), guid.end(), '-'), 4);
  EXPECT_EQ(guid.front(), '{');
  EXPECT_EQ(guid.back(), '}');
  EXPECT_EQ(CreateGuidText().size(), 38u);
  std::set<std::string> ids;
  for (int i = 0; i < 100; ++i) {
    const std::string id(i % 2 ? TvxTools::CreateId().view() : CreateCompactId().view());
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 100u);
}

// Ids come from random bytes taken ahead per thread: a forked child and
// its parent must still give different ids from the same point on, whether
// the main thread or another one forks after it has taken ids.
TEST(Ids, ForkedChildGivesIdsOfItsOwn) {
  for (const bool other_thread : {false, true}) {
    std::string parent_next, child_next;
    auto run = [&] {
      (void)TvxTools::CreateId();  // the pool filled
      int pipe_fds[2];
      ASSERT_EQ(pipe(pipe_fds), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        const std::string id(TvxTools::CreateId().view());
        const ssize_t written = write(pipe_fds[1], id.data(), id.size());
        _exit(written == static_cast<ssize_t>(id.size()) ? 0 : 1);
      }
      close(pipe_fds[1]);
      parent_next = std::string(TvxTools::CreateId().view());
      char buffer[64] = {};
      const ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
      close(pipe_fds[0]);
      int status = 0;
      waitpid(child, &status, 0);
      ASSERT_EQ(got, 32);
      child_next.assign(buffer, 32);
    };
    if (other_thread) {
      std::thread thread(run);
      thread.join();
    } else {
      run();
    }
    EXPECT_NE(parent_next, child_next) << other_thread;
  }
}

TEST(CopyFileNoOverwrite, CopiesOnlyToAFreeName) {
  TestFolder dir;
  std::ofstream(dir.path("a.txt"), std::ios::binary) << "source";
  std::ofstream(dir.path("b.txt"), std::ios::binary) << "existing";
  EXPECT_TRUE(CopyFileNoOverwrite(dir.upath("a.txt"), dir.upath("c.txt")));
  EXPECT_EQ(read_file(dir.path("c.txt")), "source");
  EXPECT_FALSE(CopyFileNoOverwrite(dir.upath("a.txt"), dir.upath("b.txt")));
  EXPECT_EQ(read_file(dir.path("b.txt")), "existing");
  EXPECT_FALSE(CopyFileNoOverwrite(dir.upath("missing.txt"), dir.upath("d.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.path("d.txt")));
}

TEST(DeleteFileWithRetry, DeletesReadOnlyFilesAndPausesOnceForMissingOnes) {
  TestFolder dir;
  std::ofstream(dir.path("ro.txt")) << "x";
  ASSERT_EQ(::chmod(dir.path("ro.txt").c_str(), 0444), 0);
  EXPECT_TRUE(DeleteFileWithRetry(dir.upath("ro.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.path("ro.txt")));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(DeleteFileWithRetry(dir.upath("missing.txt")));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(100));
  EXPECT_LT(took, std::chrono::milliseconds(900));
}

TEST(RegisterFileType, WritesTheExtensionAndClassKeys) {
  TestFolder dir;
  vx::RegistrySettings settings;
  settings.folder = dir.path("");
  settings.mime_types_file.clear();
  vx::set_registry_settings(settings);
  EXPECT_TRUE(TvxTools::RegisterFileType(u"/opt/app/bin/app", u"App file", u"abc", u"/opt/app/app.ico", -1, false));
  EXPECT_TRUE(TvxTools::RegisterFileType(u"/opt/app/bin/app", u"Xyz file", u"xyz", u"/opt/app/app.ico", 2, true));
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\.abc"));
  EXPECT_EQ(reg.ReadString(u""), u"abc_file");
  EXPECT_FALSE(reg.KeyExists(u"\\.abc\\shellnew"));
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\abc_file"));
  EXPECT_EQ(reg.ReadString(u""), u"App file");
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\abc_file\\DefaultIcon"));
  EXPECT_EQ(reg.ReadString(u""), u"/opt/app/app.ico");
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\abc_file\\shell\\open\\command"));
  EXPECT_EQ(reg.ReadString(u""), u"\"/opt/app/bin/app\"\"%1\"");
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\.xyz\\shellnew"));
  EXPECT_EQ(reg.ReadString(u"FileName"), u"unnamed.xyz");
  EXPECT_TRUE(reg.ValueExists(u"NullFile"));
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\xyz_file\\DefaultIcon"));
  EXPECT_EQ(reg.ReadString(u""), u"/opt/app/app.ico,2");
  vx::set_registry_settings(vx::RegistrySettings());
}

}  // namespace
