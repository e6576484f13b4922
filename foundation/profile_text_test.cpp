#include "foundation/profile_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "testing/basic_test_util.h"

namespace {

using vx::test::u8;

TEST(SetProfileValue, ChangesOneLineAndKeepsTheOthers) {
  struct Case {
    const char16_t* text;
    const char16_t* section;
    const char16_t* key;
    const char16_t* expected;
  };
  const Case cases[] = {
      // A new file.
      {u"", u"Sec", u"Key", u"[Sec]\nKey=v\n"},
      // The key's line is replaced, names without regard to case; comments,
      // other entries and CR LF stay.
      {u"; c\r\n[sec]\r\n  KEY = old \r\nOther=1\r\n", u"Sec", u"Key", u"; c\r\n[sec]\r\nKey=v\r\nOther=1\r\n"},
      // A missing key goes after the section's last entry, before the blank
      // line in front of the next section.
      {u"[A]\nx=1\n\n[B]\ny=2\n", u"A", u"k", u"[A]\nx=1\nk=v\n\n[B]\ny=2\n"},
      {u"[A]\n[B]\n", u"A", u"k", u"[A]\nk=v\n[B]\n"},
      // A missing section is appended; a last line without a line end gets one.
      {u"[A]\nx=1", u"B", u"k", u"[A]\nx=1\n[B]\nk=v\n"},
      {u"[A]", u"A", u"k", u"[A]\nk=v\n"},
      // A replaced last line keeps having no line end.
      {u"[A]\nk=1", u"A", u"k", u"[A]\nk=v"},
      // The key of another section, a commented-out key and a line without
      // "=" are not the key.
      {u"[B]\nk=1\n[A]\n;k=1\nk\n", u"A", u"k", u"[B]\nk=1\n[A]\n;k=1\nk\nk=v\n"},
      // A second section of the same name is searched too, as the reader does.
      {u"[A]\nx=1\n[B]\n[a]\nk=1\n", u"A", u"k", u"[A]\nx=1\n[B]\n[a]\nk=v\n"},
      // Only the first line of a key changes.
      {u"[A]\nk=1\nk=2\n", u"A", u"K", u"[A]\nK=v\nk=2\n"},
  };
  for (const Case& c : cases) {
    const std::u16string out = vx::set_profile_value(c.text, c.section, c.key, u"v");
    EXPECT_EQ(u8(out), u8(c.expected)) << u8(c.text);
    EXPECT_EQ(vx::profile_value(out, c.section, c.key), u"v") << u8(c.text);
  }
}

TEST(WriteProfileValue, WritesUtf8ThroughAReplacementKeepingTheMode) {
  vx::test::TempDir dir;
  const std::string path = dir / "t.ini";
  ASSERT_TRUE(vx::write_profile_value(path, u"Sec", u"Key", u"ä"));
  EXPECT_EQ(vx::test::read_file(path), "[Sec]\nKey=\xC3\xA4\n");
  EXPECT_EQ(vx::profile_value(vx::read_profile_file(path), u"SEC", u"key"), u"ä");

  // A UTF-16 file with its byte-order mark is read as such and written back
  // as UTF-8, its other lines as they were and its mode kept.
  const char utf16[] = "\xFF\xFE[\0A\0]\0\r\0\n\0x\0=\0\xE4\0";
  ASSERT_TRUE(vx::test::write_file(path, std::string(utf16, sizeof utf16 - 1)));
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(vx::write_profile_value(path, u"A", u"k", u"1"));
  EXPECT_EQ(vx::test::read_file(path), "[A]\r\nx=\xC3\xA4\r\nk=1\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(WriteProfileValue, FailsWithoutTouchingWhatItCannotRead) {
  vx::test::TempDir dir;
  errno = 0;
  EXPECT_FALSE(vx::write_profile_value(dir / "missing/t.ini", u"A", u"k", u"v"));
  EXPECT_EQ(errno, ENOENT);
  // A folder in the file's place is not replaced by a file.
  ASSERT_EQ(::mkdir((dir / "sub.ini").c_str(), 0700), 0);
  errno = 0;
  EXPECT_FALSE(vx::write_profile_value(dir / "sub.ini", u"A", u"k", u"v"));
  EXPECT_EQ(errno, EISDIR);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "sub.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
