#include "platform/versioninfo/version_block.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::FixedFileInfo;
using vx::Translation;
using vx::VersionBlock;

using vx::test::u8;

vx::VersionBlockValues sample_values() {
  vx::VersionBlockValues v;
  v.fixed.file_version_ms = vx::version_ms(4, 1);
  v.fixed.file_version_ls = vx::version_ls(2, 345);
  v.fixed.product_version_ms = vx::version_ms(4, 0);
  v.fixed.product_version_ls = vx::version_ls(0, 12);
  v.fixed.file_os = 0x40004;
  v.fixed.file_type = 1;
  v.translations = {{0x0409, 1200}, {0x0407, 1252}};
  v.string_tables = {
      {{0x0409, 1200},
       {{u"CompanyName", u"velmo"},
        {u"FileDescription", u"KESP document-processing daemon"},
        {u"FileVersion", u"4.1.2.345"},
        {u"Empty", u""}}},
      {{0x0407, 1252}, {{u"CompanyName", u"velmo GmbH"}, {u"Kommentar", u"\u00e4\u00f6\u00fc \u20ac"}}},
  };
  return v;
}

TEST(VersionBlock, BuiltBlockReadsBack) {
  const std::string bytes = vx::build_version_block(sample_values());
  EXPECT_EQ(bytes.size() % 4, 0u);
  const auto block = VersionBlock::parse(bytes);
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->fixed_file_info(), sample_values().fixed);
  EXPECT_EQ(block->translations(), (std::vector<Translation>{{0x0409, 1200}, {0x0407, 1252}}));

  struct Case {
    std::u16string key, name;
    std::optional<std::u16string> value;
  } cases[] = {
      {u"040904B0", u"CompanyName", u"velmo"},
      {u"040904b0", u"companyname", u"velmo"},  // keys and names ignore case
      {u"040904B0", u"FileDescription", u"KESP document-processing daemon"},
      {u"040904B0", u"Empty", u""},
      {u"040904B0", u"Comment", std::nullopt},
      {u"040704E4", u"CompanyName", u"velmo GmbH"},
      {u"040704E4", u"Kommentar", u"\u00e4\u00f6\u00fc \u20ac"},
      {u"040704E4", u"FileVersion", std::nullopt},
      {u"04090000", u"CompanyName", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(block->string_value(c.key, c.name), c.value) << u8(c.key) << "\\" << u8(c.name);
    EXPECT_EQ(block->query_string(u"\\StringFileInfo\\" + c.key + u"\\" + c.name), c.value)
        << u8(c.key) << "\\" << u8(c.name);
  }
  EXPECT_EQ(block->query_string(u"\\VarFileInfo\\Translation"), std::nullopt);
  EXPECT_EQ(block->query_string(u"\\StringFileInfo\\040904B0"), std::nullopt);
}

TEST(VersionBlock, KeepsTheStandardLayoutOfTheFixedInformation) {
  // Other tools patch the words at fixed offsets: signature at 40, file
  // version at 48/52, product version at 56/60.
  const std::string b = vx::build_version_block(sample_values());
  auto word = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
                                 static_cast<unsigned char>(b[at + 2]) << 16 |
                                 static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
  };
  EXPECT_EQ(word(40), FixedFileInfo::kSignature);
  EXPECT_EQ(word(48), 0x00040001u);
  EXPECT_EQ(word(52), 0x00020159u);
  EXPECT_EQ(word(56), 0x00040000u);
  EXPECT_EQ(word(60), 0x0000000Cu);
  EXPECT_EQ(b.substr(6, 32), std::string("V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0\0\0", 32));
}

TEST(VersionBlock, RejectsBytesWithoutAValidRoot) {
  std::string good = vx::build_version_block(sample_values());
  std::string wrong_key = good;
  wrong_key[6] = 'X';
  std::string too_long = good;
  too_long[0] = static_cast<char>(0xFF);
  too_long[1] = static_cast<char>(0xFF);
  std::string too_short = good;
  too_short[0] = 4;
  too_short[1] = 0;
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {{"empty", ""},
               {"text", "This is not a version block at all, only text."},
               {"wrong key", wrong_key},
               {"length past the end", too_long},
               {"length below the header", too_short}};
  for (const Case& c : cases) EXPECT_FALSE(VersionBlock::parse(c.bytes).has_value()) << c.what;
}

// Reads everything a caller can read; under ASan any stray read fails.
void read_everything(const VersionBlock& b) {
  (void)b.fixed_file_info();
  for (const Translation& t : b.translations()) {
    for (const char16_t* name : {u"CompanyName", u"FileDescription", u"Empty", u"Kommentar"}) {
      (void)b.string_value(vx::translation_key(t), name);
    }
  }
}

TEST(VersionBlock, TruncatedAndDamagedBlocksAreReadSafely) {
  const std::string good = vx::build_version_block(sample_values());
  for (size_t n = 0; n < good.size(); ++n) {
    // The root's length no longer fits: no block.
    EXPECT_FALSE(VersionBlock::parse(good.substr(0, n)).has_value()) << "prefix " << n;
  }
  for (size_t i = 0; i < good.size(); ++i) {
    for (unsigned char v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      std::string bad = good;
      bad[i] = static_cast<char>(v);
      if (auto b = VersionBlock::parse(bad)) {
        read_everything(*b);
        VersionBlock copy = *b;
        copy.set_string_value(u"040904B0", u"CompanyName", std::u16string(300, u'x'));
        copy.set_fixed_versions(1, 2, 3, 4);
        EXPECT_EQ(copy.bytes().size(), bad.size()) << "byte " << i << " set to " << int{v};
      }
    }
  }
}

TEST(VersionBlock, SetStringValueKeepsTheSlotAndEveryOtherByte) {
  const std::string original = vx::build_version_block(sample_values());
  // "velmo" has a slot of 6 characters with its terminating zero.
  struct Case {
    std::u16string text, expected;
  } cases[] = {
      {u"abc", u"abc"},
      {u"abcde", u"abcde"},
      {u"abcdef", u"abcde"},
      {u"a much longer company name", u"a muc"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    auto block = VersionBlock::parse(original);
    ASSERT_TRUE(block.has_value());
    const size_t slot = block->string_slot_length(u"040904B0", u"CompanyName");
    ASSERT_EQ(slot, 6u);
    ASSERT_TRUE(block->set_string_value(u"040904B0", u"CompanyName", c.text));
    const std::string& b = block->bytes();
    ASSERT_EQ(b.size(), original.size());
    EXPECT_EQ(block->string_value(u"040904B0", u"CompanyName"), c.expected) << u8(c.text);
    EXPECT_EQ(block->string_value(u"040704E4", u"CompanyName"), u"velmo GmbH") << u8(c.text);
    EXPECT_EQ(block->fixed_file_info(), sample_values().fixed) << u8(c.text);
    // Only the slot's bytes differ, and the slot ends in zeros.
    const size_t at = original.find(std::string("v\0e\0l\0m\0o\0\0\0", 12));
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(b.substr(0, at), original.substr(0, at)) << u8(c.text);
    EXPECT_EQ(b.substr(at + 2 * slot), original.substr(at + 2 * slot)) << u8(c.text);
    EXPECT_EQ(b.substr(at + 2 * c.expected.size(), 2 * (slot - c.expected.size())),
              std::string(2 * (slot - c.expected.size()), '\0'))
        << u8(c.text);
  }
  auto block = VersionBlock::parse(original);
  EXPECT_FALSE(block->set_string_value(u"040904B0", u"Comment", u"new"));
  EXPECT_EQ(block->bytes(), original);
}

TEST(VersionBlock, SetFixedVersionsChangesOnlyTheFourVersionWords) {
  const std::string original = vx::build_version_block(sample_values());
  auto block = VersionBlock::parse(original);
  ASSERT_TRUE(block->set_fixed_versions(0x00050006, 0x00070008, 0x00090000, 0x0000000A));
  FixedFileInfo expected = sample_values().fixed;
  expected.file_version_ms = 0x00050006;
  expected.file_version_ls = 0x00070008;
  expected.product_version_ms = 0x00090000;
  expected.product_version_ls = 0x0000000A;
  EXPECT_EQ(block->fixed_file_info(), expected);
  EXPECT_EQ(block->bytes().substr(0, 48), original.substr(0, 48));
  EXPECT_EQ(block->bytes().substr(64), original.substr(64));

  // A root without fixed information has nothing to patch.
  vx::VersionBlockValues none = sample_values();
  std::string bare = vx::build_version_block(none);
  bare[2] = 0;  // wValueLength 0: the 52 bytes are no longer the root's value
  auto without = VersionBlock::parse(bare);
  ASSERT_TRUE(without.has_value());
  EXPECT_FALSE(without->fixed_file_info().has_value());
  EXPECT_FALSE(without->set_fixed_versions(1, 2, 3, 4));
}

TEST(VersionBlock, BuildRefusesBlocksBeyondTheLengthField) {
  vx::VersionBlockValues v = sample_values();
  v.string_tables[0].strings.emplace_back(u"Huge", std::u16string(40000, u'x'));
  EXPECT_THROW(vx::build_version_block(v), std::length_error);
}

TEST(TranslationKey, IsEightUpperCaseHexDigits) {
  EXPECT_EQ(vx::translation_key({0x0409, 0x04B0}), u"040904B0");
  EXPECT_EQ(vx::translation_key({0xABCD, 0x00EF}), u"ABCD00EF");
}

}  // namespace
