/*
 * Checks version parsing, validity and comparison with tables of cases, and the file functions
 * with small PE and ELF images built in memory. For the latter, sample_block makes a version
 * block, an image helper wraps it, VersionTestFolder writes it to disk, and the functions of
 * TvxTools and TvxVersionTools read or patch it. The texts read back are flattened by fields() and
 * compared with kExpected, so both must keep the same order. The last test instead reads the
 * version block of the running test program.
 */
#include "foundation/vx_version_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/vx_tools.h"
#include "platform/text/text_convert.h"
#include "platform/versioninfo/images_test_util.h"
#include "platform/versioninfo/version_block.h"
#include "platform/versioninfo/version_file.h"
#include "testing/utf16_test_util.h"
#include "testing/basic_test_util.h"

namespace {

using vx::test::u8;
std::string text(const TvxVersion& v) { return u8(TvxVersionTools::GetVersionStr(v)); }

// ---- Version records and texts ----------------------------------------------

TEST(GetVersionFromStr, MissingAndBadPartsAreZeroAndExtraPartsIgnored) {
  // A bad part does not stop the parse: in "1.x.3" the 3 still lands in Revision. 4294967295 shows
  // that a part uses the full unsigned 32-bit range, and "-2" wraps to 4294967296 - 2 =
  // 4294967294.
  struct Case {
    std::u16string input;
    TvxVersion expected;
  } cases[] = {
      {u"4", {4, 0, 0, 0}},          {u"1.2.3.4.5", {1, 2, 3, 4}}, {u"", {0, 0, 0, 0}},
      {u"1.x.3", {1, 0, 3, 0}},      {u"1..2", {1, 0, 2, 0}},      {u"4294967295.1", {4294967295u, 1, 0, 0}},
      {u" 7.8", {7, 8, 0, 0}},       {u"1.-2", {1, 4294967294u, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(TvxVersionTools::GetVersionFromStr(c.input)), text(c.expected)) << u8(c.input);
  }
  EXPECT_EQ(TvxVersionTools::GetVersionStr(TvxVersion{4, 0, 0, 12}), u"4.0.0.12");
  EXPECT_EQ(TvxVersionTools::InitVersion(), TvxVersion{});
}

TEST(IsValidVersionString, EveryPartMustBeANumberOfZeroOrMore) {
  // "1.2.3.4.x" passes because the fifth part is never looked at. "1." fails although "1" passes:
  // its trailing dot opens a second part that is empty, not missing.
  struct Case {
    std::u16string input;
    bool expected;
  } cases[] = {
      {u"1", true},   {u"1.2", true},   {u"1.2.3.4", true}, {u"0.0.0.0", true}, {u"1.2.3.4.x", true},
      {u"", false},   {u"1..2", false}, {u"1.-2", false},   {u"1.a", false},    {u".1", false},
      {u"1.", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxVersionTools::IsValidVersionString(c.input), c.expected) << u8(c.input);
  }
}

TEST(IsValidVersion, ZeroAndTheAllNinesVersionAreInvalid) {
  EXPECT_FALSE(TvxVersionTools::IsValidVersion(TvxVersion{}));
  EXPECT_FALSE(TvxVersionTools::IsValidVersion(TvxVersion{99999, 99999, 99999, 99999}));
  EXPECT_TRUE(TvxVersionTools::IsValidVersion(TvxVersion{0, 0, 0, 1}));
  EXPECT_FALSE(TvxVersionTools::IsValidVersion(u"99999.99999.99999.99999"));
  EXPECT_FALSE(TvxVersionTools::IsValidVersion(u"x"));
  EXPECT_TRUE(TvxVersionTools::IsValidVersion(u"0.0.0.1"));
}

TEST(CompareVersionRecords, ComparesTheFieldsAsNumbers) {
  // The first case would come out the other way if parts compared as text, since "2" sorts after
  // "10". The 4294967295 case would fail with signed fields, where it would be -1 and below 9. In
  // the last case Revision 3 against 4 decides, so the larger Build 9 has no say.
  struct Case {
    TvxVersion test, reference;
    TvxVersionComparison expected;
  } cases[] = {
      {{1, 2, 3, 4}, {1, 10, 0, 0}, vxVC_Older},
      {{2, 0, 0, 0}, {1, 99, 99, 99}, vxVC_Newer},
      {{1, 2, 3, 4}, {1, 2, 3, 4}, vxVC_Identical},
      {{0, 0, 0, 0}, {1, 2, 3, 4}, vxVC_Unknown},
      {{1, 2, 3, 4}, {0, 0, 0, 0}, vxVC_Unknown},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, vxVC_Unknown},
      {{4294967295u, 0, 0, 0}, {9, 0, 0, 0}, vxVC_Newer},
      {{1, 2, 3, 9}, {1, 2, 4, 0}, vxVC_Older},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxVersionTools::CompareVersions(c.test, c.reference), c.expected)
        << text(c.test) << " against " << text(c.reference);
  }
  // Missing parts count as 0 here, so the short and the long form are identical.
  EXPECT_EQ(TvxVersionTools::CompareVersions(u"1.2", u"1.2.0.0"), vxVC_Identical);
  EXPECT_EQ(TvxVersionTools::CompareVersions(u"1.2.3.4", u"1.10"), vxVC_Older);
  EXPECT_EQ(TvxVersionTools::CompareVersions(u"", u"1"), vxVC_Unknown);
}

TEST(CompareDottedVersions, PartsCompareAsNumbersAndShorterSortsFirst) {
  // TvxTools::CompareVersions follows other rules than the record comparison above: 0 means equal,
  // 1 that the first is higher, 2 that the second is. Commas separate like dots, and blanks are
  // dropped, not treated as separators, so "1 0.1" equals "10.1". A missing part sorts below a 0,
  // hence "1.2" comes before "1.2.0". 12345678901 exceeds 32 bits and must still rank above 2.
  struct Case {
    std::u16string ver1, ver2;
    int32_t expected;
  } cases[] = {
      {u"1.2.3", u"1, 2, 3", 0}, {u"1.10", u"1.9", 1},      {u"1.9", u"1.10", 2},
      {u"1.2", u"1.2.0", 2},     {u"1.2.0", u"1.2", 1},     {u"", u"", 0},
      {u"2", u"10", 2},          {u"1 0.1", u"10.1", 0},    {u"12345678901", u"2", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxTools::CompareVersions(c.ver1, c.ver2), c.expected) << u8(c.ver1) << " against " << u8(c.ver2);
  }
}

TEST(PadLeftZeros, PadsToTheWidthWithAtMostSixtyOneZeros) {
  EXPECT_EQ(PadLeftZeros("12", 5), "00012");
  // Text longer than the width comes back uncut.
  EXPECT_EQ(PadLeftZeros("123456", 5), "123456");
  EXPECT_EQ(PadLeftZeros("", 0), "");
  // Width 100 would need 99 zeros for one character; the limit leaves 61, a result of 62
  // characters.
  EXPECT_EQ(PadLeftZeros("1", 100), std::string(61, '0') + "1");
}

// ---- Version blocks of files ------------------------------------------------

// A temporary folder, removed with everything in it.
class VersionTestFolder {
 public:
  // The path is returned in UTF-16, the form the tested functions take. Writing the same name
  // again lets a loop reuse one file.
  std::u16string write(const std::string& name, const std::string& bytes) const {
    vx::test::write_file(path_ + name, bytes);
    return vx::utf8_to_utf16(path_ + name);
  }
  // Creates nothing, so it can also name a file that is meant to be missing.
  std::u16string path(const std::string& name) const { return vx::utf8_to_utf16(path_ + name); }

 private:
  // Must stay declared before path_, whose initialiser calls dir_.folder(); members are
  // initialised in declaration order. File names are appended to path_ directly, so it has to end
  // with a separator.
  vx::test::TempDir dir_{"vxversiontools-"};
  std::string path_ = dir_.folder();
};

std::string read_file(const std::u16string& path) { return vx::test::read_file(u8(path)); }

// The fixture's block: fixed version 4.1.2.345, nine texts (no "Comment"),
// two of them with blanks around them, in the table 040704B0.
std::string sample_block(bool with_file_version = true) {
  vx::VersionBlockValues v;
  v.fixed.file_version_ms = vx::version_ms(4, 1);
  v.fixed.file_version_ls = vx::version_ls(2, 345);
  // The product version 4.0 differs from the file version 4.1, so a mix-up of the two shows in the
  // results.
  v.fixed.product_version_ms = vx::version_ms(4, 0);
  // 1200 is 0x04B0, which together with language 0x0407 gives the table name 040704B0.
  v.translations = {{0x0407, 1200}};
  std::vector<std::pair<std::u16string, std::u16string>> texts = {
      {u"CompanyName", u" velmo "},
      {u"FileDescription", u"KESP daemon"},
      {u"InternalName", u"vxkespsrv"},
      {u"LegalCopyright", u"Copyright (C) velmo\t"},
      {u"LegalTrademarks", u""},
      {u"OriginalFilename", u"vxkespsrv.exe"},
      {u"ProductName", u"velmo kesp"},
      {u"ProductVersion", u"4.0"},
  };
  // The text goes in at index 2, between FileDescription and InternalName. Its "beta" tells it
  // apart from the fixed version, which has the same numbers.
  if (with_file_version) texts.insert(texts.begin() + 2, {u"FileVersion", u"4.1.2.345 beta"});
  v.string_tables = {{{0x0407, 1200}, texts}};
  return vx::build_version_block(v);
}

// The patch test changes single entries by index (0, 3, 4 and 8), so a new order here must be
// carried over there and to kExpected.
std::vector<std::u16string> fields(const TvxFileInfo& i) {
  return {i.CompanyName,      i.FileDescription, i.FileVersion, i.InternalName,   i.LegalCopyright,
          i.LegalTrademarks, i.OriginalFilename, i.ProductName, i.ProductVersion, i.Comment};
}

// These are the texts as GetFileInfo returns them: the blanks and the tab around CompanyName and
// LegalCopyright are gone, and Comment is empty because the block has none.
const std::vector<std::u16string> kExpected = {
    u"velmo", u"KESP daemon", u"4.1.2.345 beta", u"vxkespsrv", u"Copyright (C) velmo",
    u"",      u"vxkespsrv.exe", u"velmo kesp",   u"4.0",       u""};

TEST(GetFileInfo, ReadsTheTenTextsOfPeAndElfFiles) {
  VersionTestFolder dir;
  using vx::test_images::make_elf_image;
  using vx::test_images::make_pe_image;
  // The images vary in word size, and the last one in byte order as well; the results must be the
  // same for each.
  struct Case {
    const char* what;
    std::string image;
  } cases[] = {
      {"PE32+", make_pe_image(sample_block(), true)},
      {"PE32", make_pe_image(sample_block(), false)},
      {"ELF64", make_elf_image(sample_block(), true, false)},
      {"ELF32 big-endian", make_elf_image(sample_block(), false, true)},
  };
  for (const Case& c : cases) {
    // The name has no extension, so the format has to be recognised from the content.
    const std::u16string path = dir.write("file", c.image);
    TvxFileInfo info;
    EXPECT_TRUE(TvxTools::GetFileInfo(path, info)) << c.what;
    EXPECT_EQ(fields(info), kExpected) << c.what;
    EXPECT_EQ(TvxVersionTools::GetInternalFileVersionStr(path), "4.1.2.345") << c.what;
    EXPECT_EQ(TvxVersionTools::GetBuild(path), 345) << c.what;
    // No "beta" here: the result comes from the fixed numbers, not from the FileVersion text. The
    // next check joins the ProductVersion text "4.0" with those same numbers.
    EXPECT_EQ(TvxTools::GetFileBuild(path), u"4.1.2.345") << c.what;
    EXPECT_EQ(TvxTools::GetProgramVersion(path), u"4.0 (build 4.1.2.345)") << c.what;
    // Starting from 9 makes an output that was never written show up.
    uint16_t major = 9, minor = 9, revision = 9, build = 9;
    EXPECT_TRUE(TvxTools::GetProgramVersion(path, major, minor, revision, build));
    EXPECT_EQ((std::vector<int>{major, minor, revision, build}), (std::vector<int>{4, 1, 2, 345})) << c.what;
  }
  // Without a FileVersion text the fixed version stands in.
  TvxFileInfo info;
  EXPECT_TRUE(TvxTools::GetFileInfo(dir.write("nofv.exe", make_pe_image(sample_block(false), true)), info));
  EXPECT_EQ(info.FileVersion, u"4.1.2.345");
}

TEST(GetFileInfo, FilesWithoutBlockGiveUnknown) {
  VersionTestFolder dir;
  // One file exists but has no version block, the other does not exist; both must behave alike.
  for (const std::u16string& path : {dir.write("readme.txt", "just some text\r\n"), dir.path("missing.exe")}) {
    TvxFileInfo info;
    // A value set beforehand proves that failure overwrites the fields with "Unknown" instead of
    // leaving them.
    info.Comment = u"before";
    EXPECT_FALSE(TvxTools::GetFileInfo(path, info)) << u8(path);
    EXPECT_EQ(fields(info), std::vector<std::u16string>(10, u"Unknown")) << u8(path);
    EXPECT_EQ(TvxVersionTools::GetInternalFileVersionStr(path), "Unknown");
    EXPECT_EQ(TvxVersionTools::GetBuild(path), 0);
    EXPECT_EQ(TvxTools::GetFileBuild(path), u"Unknown");
    EXPECT_EQ(TvxTools::GetProgramVersion(path), u"Unknown");
    // The nines prove that the call itself zeroes the outputs before it reports failure.
    uint16_t major = 9, minor = 9, revision = 9, build = 9;
    EXPECT_FALSE(TvxVersionTools::GetInternalFileVersion(path, major, minor, revision, build));
    EXPECT_EQ((std::vector<int>{major, minor, revision, build}), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_FALSE(TvxVersionTools::ChangeInternalFileVersion(path, 1, 2, 3, 4));
    EXPECT_FALSE(TvxVersionTools::ChangeFileVersionInformation(path, u"CompanyName", u"x"));
  }
}

TEST(GetFileInfo, ABlockWithoutTranslationGivesFalseAndLeavesTheFields) {
  VersionTestFolder dir;
  // `translations` stays empty although a string table exists. Then GetFileInfo reads no texts,
  // yet the fixed version can still be read.
  vx::VersionBlockValues v;
  v.fixed.file_version_ms = vx::version_ms(1, 0);
  v.string_tables = {{{0x0409, 1200}, {{u"CompanyName", u"velmo"}}}};
  const std::u16string path = dir.write("notrans.exe", vx::test_images::make_pe_image(vx::build_version_block(v), true));
  TvxFileInfo info;
  info.CompanyName = u"kept";
  EXPECT_FALSE(TvxTools::GetFileInfo(path, info));
  // Unlike a file without a block, this failure does not write "Unknown": a filled field keeps its
  // value and an unset one stays empty.
  EXPECT_EQ(info.CompanyName, u"kept");
  EXPECT_EQ(info.Comment, u"");
  EXPECT_EQ(TvxTools::GetProgramVersion(path), u"Unknown");
  EXPECT_EQ(TvxVersionTools::GetInternalFileVersionStr(path), "1.0.0.0");
}

TEST(ChangeFileVersionInformation, PatchesTextsInTheirSlotsAndKeepsTheFixedVersion) {
  VersionTestFolder dir;
  const std::string block = sample_block();
  const std::string original = vx::test_images::make_pe_image(block, true);
  const std::u16string path = dir.write("app.exe", original);
  // Offset of the version block within the file, needed below to splice in the expected block and
  // to find the fixed information.
  const size_t block_at = vx::test_images::kRsrcRaw + vx::test_images::kBlockInRsrc;

  // " velmo " has a slot of 8 characters, "4.0" one of 4.
  TvxFileInfo info;
  // Reading first matters because the record overload writes all ten values; fields not changed
  // below go back as they were read.
  ASSERT_TRUE(TvxTools::GetFileInfo(path, info));
  info.CompanyName = u"acme corporation";
  info.ProductVersion = u"4.0.0.12";
  info.LegalCopyright = u"";
  info.Comment = u"not in the table";
  ASSERT_TRUE(TvxVersionTools::ChangeFileVersionInformation(path, info));
  ASSERT_TRUE(TvxVersionTools::ChangeFileVersionInformation(path, u"InternalName", u"kesp"));
  // A name the table lacks still returns true; the byte comparison below shows that it leaves no
  // trace in the file.
  ASSERT_TRUE(TvxVersionTools::ChangeFileVersionInformation(path, u"NoSuchValue", u"x"));

  TvxFileInfo after;
  ASSERT_TRUE(TvxTools::GetFileInfo(path, after));
  std::vector<std::u16string> expected = kExpected;
  // The slot of 8 holds the 7 characters of " velmo " and a terminating null, so 7 characters of
  // "acme corporation" remain.
  expected[0] = u"acme co";  // cut to the slot
  expected[3] = u"kesp";
  expected[4] = u"";
  expected[8] = u"4.0";
  EXPECT_EQ(fields(after), expected);
  EXPECT_EQ(TvxVersionTools::GetInternalFileVersionStr(path), "4.1.2.345");

  // Outside the changed slots every byte is the original's.
  auto expected_block = vx::VersionBlock::parse(block);
  ASSERT_TRUE(expected_block.has_value());
  // The values are listed as already cut, and the change to Comment is absent because the table
  // has no such name.
  const std::pair<std::u16string, std::u16string> changes[] = {{u"CompanyName", u"acme co"},
                                                                {u"InternalName", u"kesp"},
                                                                {u"LegalCopyright", u""},
                                                                {u"ProductVersion", u"4.0"},
                                                                {u"FileVersion", u"4.1.2.345 beta"}};
  for (const auto& [name, value] : changes) ASSERT_TRUE(expected_block->set_string_value(u"040704B0", name, value));
  std::string expected_file = original;
  // The replacement has to be as long as the old block, or everything behind it would shift and
  // the comparison would fail.
  expected_file.replace(block_at, block.size(), expected_block->bytes());
  const std::string patched = read_file(path);
  // Patching happens in place, so the file must neither grow nor shrink.
  ASSERT_EQ(patched.size(), original.size());
  // Comparing inside EXPECT_TRUE keeps a failure from printing both binary files.
  EXPECT_TRUE(patched == expected_file);
  // The fixed file information (block bytes 40 to 91) is untouched.
  EXPECT_EQ(patched.substr(block_at + 40, 52), original.substr(block_at + 40, 52));
}

TEST(ChangeInternalFileVersion, SetsFileAndProductVersionOnly) {
  VersionTestFolder dir;
  const std::string original = vx::test_images::make_elf_image(sample_block(), true, false);
  const std::u16string path = dir.write("engine.so", original);
  // 65535 is the largest value a 16-bit part can hold, so it shows that Build does not spill into
  // Revision.
  ASSERT_TRUE(TvxVersionTools::ChangeInternalFileVersion(path, 5, 6, 7, 65535));
  EXPECT_EQ(TvxVersionTools::GetInternalFileVersionStr(path), "5.6.7.65535");
  const auto block = vx::load_version_block(u8(path));
  ASSERT_TRUE(block.has_value());
  // 5 and 6 fill the high and low half of the first word, 7 and 65535 (0xFFFF) those of the
  // second. The block started with product version 4.0, so these values can only come from the
  // call.
  EXPECT_EQ(block->fixed_file_info()->product_version_ms, 0x00050006u);
  EXPECT_EQ(block->fixed_file_info()->product_version_ls, 0x0007FFFFu);
  TvxFileInfo info;
  ASSERT_TRUE(TvxTools::GetFileInfo(path, info));
  EXPECT_EQ(fields(info), kExpected);
}

// ---- The program's own texts ------------------------------------------------

TEST(ProgramTexts, ComeFromTheRunningProgramsBlock) {
  // These texts must match the version block built into the test executable, so a change there has
  // to be repeated here. The product version text and the fixed file version differ, which shows
  // which half of the result each one supplies.
  EXPECT_EQ(TvxTools::GetProgramVersion(), u"4.0.0.12 (build 4.0.1.345)");
  EXPECT_EQ(TvxTools::GetProgramCopyrightString(), u"Copyright (C) velmo");
  EXPECT_EQ(TvxTools::GetProgramCopyright(), u"Copyright (C) velmo");
  EXPECT_EQ(TvxTools::GetProgramProductString(), u"velmo kesp daemon");
  EXPECT_EQ(TvxTools::GetProgramDescription(), u"Foundation tests");
}

}  // namespace
