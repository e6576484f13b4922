// The pipeline's copy of a blob file (to a free name, dated now, shared as
// the platform copy shares it) and the removal of a blob file, each against
// the answers of the general TvxFiles functions they stand for.
#include "foundation/work_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/files_test_util.h"
#include "foundation/vx_files.h"
#include "platform/datetime/clock.h"
#include "platform/datetime/scoped_time_zone.h"
#include "platform/files/shared_open.h"

namespace {

class WorkCopyTest : public FilesTest {
 protected:
  // The names in the test folder, hidden ones included.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(os_dir()))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
  struct stat stat_of(const std::string& rel) const {
    struct stat st {};
    EXPECT_EQ(::stat((os_dir() + rel).c_str(), &st), 0) << rel;
    return st;
  }
};

// The copy takes the first free name, has the source's bytes and
// permission bits and the clock's time cut to an even second, not the
// source's date; the names taken before stay as they were.
TEST_F(WorkCopyTest, CopyTakesTheFirstFreeNameAndIsDatedNow) {
  vx::ScopedTimeZone tz("Europe/Berlin");
  // 2026-07-03 10:20:31.456 UTC: the copy is dated 10:20:30.
  constexpr int64_t kNowMsecs = 1783074031456;
  vx::ScopedClock clock(std::make_shared<vx::FixedClock>(kNowMsecs));
  ::mkdir((os_dir() + "blobs").c_str(), 0700);
  write("blobs/a.pdf", "blob bytes");
  ASSERT_EQ(::chmod((os_dir() + "blobs/a.pdf").c_str(), 0640), 0);
  const struct timespec old_times[2] = {{978307200, 0}, {978307200, 0}};  // 2001
  ASSERT_EQ(::utimensat(AT_FDCWD, (os_dir() + "blobs/a.pdf").c_str(), old_times, 0), 0);
  struct Case {
    std::vector<std::string> taken;
    std::string expected;
  } cases[] = {
      {{}, "a.pdf"},
      {{"a.pdf"}, "a-2.pdf"},
      {{"a.pdf", "a-2.pdf"}, "a-3.pdf"},
      {{"a.pdf", "a-3.pdf"}, "a-2.pdf"},
  };
  for (const Case& c : cases) {
    for (const std::string& name : c.taken) write(name, "taken " + name);
    std::vector<std::u16string> heard;
    vx::WorkCopy copy;
    ASSERT_EQ(vx::copy_to_free_name(dir() + u"blobs/a.pdf", dir() + u"a.pdf",
                                    [&](const std::u16string& name) { heard.push_back(name); }, copy),
              vx::WorkCopyResult::copied)
        << c.expected;
    EXPECT_EQ(copy.file, dir() + vx::utf8_to_utf16(c.expected));
    EXPECT_EQ(heard.back(), copy.file);
    EXPECT_EQ(read(c.expected), "blob bytes");
    EXPECT_EQ(copy.size, 10);
    EXPECT_EQ(copy.mode, 0640u);
    EXPECT_TRUE(copy.dated);
    const struct stat st = stat_of(c.expected);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << c.expected;
    EXPECT_EQ(st.st_mtim.tv_sec, kNowMsecs / 1000 - 1) << c.expected;
    EXPECT_EQ(st.st_mtim.tv_nsec, 0) << c.expected;
    for (const std::string& name : c.taken) EXPECT_EQ(read(name), "taken " + name);
    // Nothing else is left: no hidden temp file.
    std::vector<std::string> expected_names = c.taken;
    expected_names.push_back(c.expected);
    expected_names.push_back("blobs");
    std::sort(expected_names.begin(), expected_names.end());
    EXPECT_EQ(names(), expected_names);
    for (const std::string& name : expected_names)
      if (name != "blobs") ::unlink((os_dir() + name).c_str());
  }
  EXPECT_EQ(read("blobs/a.pdf"), "blob bytes");
}

// The date is the instant of the copy also in the hour the clocks go back,
// whichever of its two passes the copy falls in.
TEST_F(WorkCopyTest, DateIsNowInTheHourTheClocksGoBack) {
  vx::ScopedTimeZone tz("Europe/Berlin");
  write("source.pdf", "x");
  // Berlin leaves summer time on 2026-10-25 at 01:00 UTC: 02:30 local is
  // 00:30 UTC in summer time and 01:30 UTC in winter time.
  constexpr int64_t kFirstPass = 1792888201500;   // 00:30:01.5 UTC
  constexpr int64_t kSecondPass = 1792891801500;  // 01:30:01.5 UTC
  for (const int64_t now : {kFirstPass, kSecondPass}) {
    vx::ScopedClock clock(std::make_shared<vx::FixedClock>(now));
    vx::WorkCopy copy;
    ASSERT_EQ(vx::copy_to_free_name(dir() + u"source.pdf", dir() + u"copy.pdf", nullptr, copy),
              vx::WorkCopyResult::copied);
    EXPECT_EQ(stat_of("copy.pdf").st_mtim.tv_sec, now / 1000 - 1) << now;
    ASSERT_TRUE(TvxFiles::TouchFile(dir() + u"source.pdf"));
    EXPECT_EQ(stat_of("source.pdf").st_mtim.tv_sec, now / 1000 - 1) << "TouchFile " << now;
    ::unlink((os_dir() + "copy.pdf").c_str());
  }
}

// A source the look-up would not find is missing; one that is there but
// cannot be copied (a dangling link, a holder that denies sharing) fails;
// neither leaves a file.
TEST_F(WorkCopyTest, SourcesThatCannotBeCopied) {
  write("held.pdf", "x");
  ASSERT_EQ(::mkdir((os_dir() + "folder.pdf").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((os_dir() + "gone.pdf").c_str(), (os_dir() + "dangling.pdf").c_str()), 0);
  ::mkdir((os_dir() + "out").c_str(), 0700);
  struct Case {
    const char* source;
    uint16_t holder;  // an open of the source held meanwhile; 0: none
    vx::WorkCopyResult expected;
  } cases[] = {
      {"missing.pdf", 0, vx::WorkCopyResult::source_missing},
      {"folder.pdf", 0, vx::WorkCopyResult::source_missing},
      {"dangling.pdf", 0, vx::WorkCopyResult::failed},
      {"held.pdf", vx::fmOpenWrite | vx::fmShareDenyNone, vx::WorkCopyResult::failed},
      {"held.pdf", vx::fmOpenRead | vx::fmShareExclusive, vx::WorkCopyResult::failed},
      {"held.pdf", vx::fmOpenRead | vx::fmShareDenyNone, vx::WorkCopyResult::copied},
      {"held.pdf", vx::fmOpenRead | vx::fmShareDenyWrite, vx::WorkCopyResult::copied},
  };
  for (const Case& c : cases) {
    vx::UniqueFd holder;
    if (c.holder != 0) holder = vx::open_shared(os_dir() + c.source, c.holder, 0);
    ASSERT_TRUE(c.holder == 0 || holder.valid()) << c.source;
    vx::WorkCopy copy;
    const vx::WorkCopyResult result =
        vx::copy_to_free_name(dir() + vx::utf8_to_utf16(c.source), dir() + u"out/copy.pdf", nullptr, copy);
    EXPECT_EQ(static_cast<int>(result), static_cast<int>(c.expected)) << c.source << " held as " << c.holder;
    if (c.holder != 0 && c.expected == vx::WorkCopyResult::failed) {
      EXPECT_EQ(errno, EBUSY) << c.holder;
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(os_dir() + "out"))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, c.expected == vx::WorkCopyResult::copied ? std::vector<std::string>{"copy.pdf"}
                                                             : std::vector<std::string>{})
        << c.source << " held as " << c.holder;
    ::unlink((os_dir() + "out/copy.pdf").c_str());
  }
}

// The removal answers as `!FileExists(f) || ForceDeleteFile(f)` and leaves
// the same files, for every kind of name a blob list meets.
TEST_F(WorkCopyTest, RemovalAnswersAsTheLookUpAndForcedDelete) {
  const auto make = [&](const std::string& folder) {
    ASSERT_EQ(::mkdir((os_dir() + folder).c_str(), 0700), 0);
    const std::string f = os_dir() + folder + "/";
    vx::test::write_file(f + "plain.pdf", "x");
    vx::test::write_file(f + "locked.pdf", "x");
    ASSERT_EQ(::chmod((f + "locked.pdf").c_str(), 0444), 0);
    vx::test::write_file(f + ".hidden.pdf", "x");
    ASSERT_EQ(::mkdir((f + "folder.pdf").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((f + "plain.pdf").c_str(), (f + "link.pdf").c_str()), 0);
    ASSERT_EQ(::symlink((f + "gone.pdf").c_str(), (f + "dangling.pdf").c_str()), 0);
  };
  make("general");
  make("work");
  const auto left = [&](const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(os_dir() + folder))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  for (const char* name :
       {"link.pdf", "plain.pdf", "locked.pdf", ".hidden.pdf", "folder.pdf", "dangling.pdf", "missing.pdf", "pl*.pdf"}) {
    const std::u16string general = dir() + u"general/" + vx::utf8_to_utf16(name);
    const bool expected = !TvxFiles::FileExists(general) || TvxFiles::ForceDeleteFile(general);
    EXPECT_EQ(vx::remove_work_file(dir() + u"work/" + vx::utf8_to_utf16(name)), expected) << name;
    EXPECT_EQ(left("work"), left("general")) << name;
  }
}

}  // namespace
