/*
 * Checks the compound file reader and the message text on files built in memory by the test
 * helpers. Intact files must give back their streams, and copies with one field overwritten must
 * fail either at opening or at reading the stream. The message tests compare the whole text, so
 * the order of the header lines, the line ends and the decoding are all covered.
 */
#include "platform/office/compound_file.h"

#include <gtest/gtest.h>

#include "platform/office/compound_file_test_util.h"
#include "platform/office/office_settings.h"
#include "platform/text/text_convert.h"
#include "testing/process_settings_test_util.h"

namespace vx::office {
namespace {

using test::compound_file;
using test::put_le32;
using test::utf16le_bytes;

// The sizes fall on both sides of the 4096-byte cutoff: 12 bytes go through the mini stream, 10000
// through regular sectors.
TEST(CompoundFile, ReadsMiniAndRegularStreams) {
  const std::string small = "small stream";
  std::string large(10000, '\0');
  // 512 is not a multiple of 26, so neighbouring sectors begin with different letters and a swap
  // of the two would show.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 26);
  CompoundFile file;
  ASSERT_TRUE(file.open(compound_file({{u"Small", small}, {u"Large", large}, {u"Empty", ""}})));
  std::string bytes;
  ASSERT_TRUE(file.read_stream(file.find(0, u"small"), bytes)) << "names compare without case";
  EXPECT_EQ(bytes, small);
  ASSERT_TRUE(file.read_stream(file.find(0, u"Large"), bytes));
  EXPECT_EQ(bytes, large);
  ASSERT_TRUE(file.read_stream(file.find(0, u"Empty"), bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(file.find(0, u"Missing"), -1);
}

TEST(CompoundFile, RefusesBrokenStructures) {
  // 5000 bytes exceed the mini stream cutoff, so the stream has its own chain in the FAT, which
  // the loop tests below damage.
  const std::string good = compound_file({{u"S", std::string(5000, 'x')}});
  // The FAT is sector 0 (file offset 512); the directory sector 1; the
  // stream's sectors 2 to 11.
  struct Case {
    const char* what;
    // The offset in the header at which the value is written.
    size_t at;
    uint32_t value;
  } header_cases[] = {
      {"bad signature", 0, 0},
      {"sector shift of neither version", 30, 10},
      {"more FAT sectors than the file has", 44, 1000},
      {"FAT sector outside the file", 76, 5000},
      {"directory sector outside the file", 48, 4000},
  };
  for (const Case& c : header_cases) {
    std::string bytes = good;
    // The shift has 16 bits; a 32-bit write would also change the mini sector shift at 32, and the
    // file could be refused for that instead.
    if (c.at == 30) test::put_le16(bytes, c.at, static_cast<uint16_t>(c.value));
    else put_le32(bytes, c.at, c.value);
    CompoundFile file;
    EXPECT_FALSE(file.open(bytes)) << c.what;
  }
  CompoundFile file;
  EXPECT_FALSE(file.open("short"));

  // A chain that loops back on itself, and one that leaves the file.
  for (uint32_t next : {2u, 900u}) {
    std::string bytes = good;
    // Slot 5 of the FAT, the link of the stream's fourth sector. Only 2048 of 5000 bytes are read
    // by then, so the link has to be followed: 2 was visited before, 900 lies beyond the file.
    put_le32(bytes, 512 + 4 * 5, next);
    CompoundFile looped;
    // Opening succeeds because it does not follow stream chains.
    ASSERT_TRUE(looped.open(bytes));
    std::string data;
    EXPECT_FALSE(looped.read_stream(looped.find(0, u"S"), data)) << next;
  }
  // A stream that claims more bytes than the cap.
  vx::test::ProcessSettingsSaver saver;
  OfficeLimits limits;
  // Less than the file's own size, so open() refuses it before looking at the signature.
  limits.message_bytes = 4096;
  office_limits_setting().set(limits);
  EXPECT_FALSE(file.open(good)) << "the file is above the cap";
}

TEST(CompoundFile, MessageText) {
  std::u16string text;
  ASSERT_TRUE(msg_to_text(test::message_file(u"Angebot \u00E4", u"Erste Zeile\nZweite Zeile"), text));
  EXPECT_EQ(text,
            u"From: Erika Mustermann\r\nTo: Max Mustermann\r\nDate: 2024-03-01 12:00:00 UTC\r\n"
            u"Subject: Angebot \u00E4\r\n\r\nErste Zeile\r\nZweite Zeile");

  // 8-bit text in the message's code page, and an HTML body when there is
  // no plain one.
  std::string properties = test::message_properties(0x3FFD0003u, 1251);
  // The explicit length 7 keeps the final NUL in the subject, which must be gone from the text.
  // There are no streams for sender, recipient or date, so their lines must be absent.
  const std::string message = compound_file({
      {u"__properties_version1.0", properties},
      {u"__substg1.0_0037001E", std::string("\xCF\xF0\xE8\xE2\xE5\xF2\0", 7)},
      {u"__substg1.0_10130102", "<html><body><p>Hallo <b>HTML</b></p></body></html>"},
  });
  ASSERT_TRUE(msg_to_text(message, text));
  EXPECT_EQ(text, u"Subject: \u041F\u0440\u0438\u0432\u0435\u0442\r\n\r\nHallo HTML");

  EXPECT_FALSE(msg_to_text("From: not a compound file\r\n\r\n", text));
  // The text of the message before must not survive a failed call.
  EXPECT_TRUE(text.empty());
}

}  // namespace
}  // namespace vx::office
