#include "platform/versioninfo/version_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/text/text_convert.h"
#include "platform/versioninfo/elf_image.h"
#include "platform/versioninfo/pe_image.h"
#include "platform/versioninfo/images_test_util.h"
#include "testing/basic_test_util.h"

namespace {

using vx::VersionBlock;

// ---- Fixtures made byte by byte ---------------------------------------------

using vx::test_images::kBlockInRsrc;
using vx::test_images::kRsrcRaw;
using vx::test_images::make_elf_image;
using vx::test_images::make_pe_image;

// The ten texts of a file's version information, "Comment" left out.
const std::pair<std::u16string, std::u16string> kTexts[] = {
    {u"CompanyName", u"velmo"},
    {u"FileDescription", u"KESP document-processing daemon"},
    {u"FileVersion", u"4.1.2.345"},
    {u"InternalName", u"vxkespsrv"},
    {u"LegalCopyright", u"Copyright (C) velmo"},
    {u"LegalTrademarks", u""},
    {u"OriginalFilename", u"vxkespsrv.exe"},
    {u"ProductName", u"velmo kesp daemon"},
    {u"ProductVersion", u"4.0"},
};
const char16_t* const kTextNames[] = {u"CompanyName",     u"FileDescription",  u"FileVersion",
                                      u"InternalName",    u"LegalCopyright",   u"LegalTrademarks",
                                      u"OriginalFilename", u"ProductName",     u"ProductVersion",
                                      u"Comment"};

std::string sample_block() {
  vx::VersionBlockValues v;
  v.fixed.file_version_ms = vx::version_ms(4, 1);
  v.fixed.file_version_ls = vx::version_ls(2, 345);
  v.fixed.product_version_ms = vx::version_ms(4, 0);
  v.fixed.product_version_ls = vx::version_ls(0, 0);
  v.fixed.file_os = 0x40004;
  v.fixed.file_type = 1;
  v.translations = {{0x0409, 1200}};
  v.string_tables = {{{0x0409, 1200}, {std::begin(kTexts), std::end(kTexts)}}};
  return vx::build_version_block(v);
}

// The ten texts by name, a missing one as "".
std::vector<std::u16string> ten_texts(const VersionBlock& b, const std::u16string& key = u"040904B0") {
  std::vector<std::u16string> texts;
  for (const char16_t* name : kTextNames) texts.push_back(b.string_value(key, name).value_or(u""));
  return texts;
}

std::vector<std::u16string> expected_texts() {
  std::vector<std::u16string> texts;
  for (const auto& t : kTexts) texts.push_back(t.second);
  texts.push_back(u"");  // Comment
  return texts;
}

// A temporary folder, removed with everything in it.
class TestFolder {
 public:
  const std::string& path() const { return path_; }
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string p = path_ + name;
    vx::test::write_file(p, bytes);
    return p;
  }

 private:
  vx::test::TempDir dir_{"vxversion-"};
  std::string path_ = dir_.folder();
};

using vx::test::read_file;

// The positions where two equally long byte strings differ.
std::vector<size_t> differences(const std::string& a, const std::string& b) {
  std::vector<size_t> at;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) at.push_back(i);
  }
  return at;
}

// ---- PE images ----------------------------------------------------------------

TEST(PeVersionResource, ReadsTheTenTextsAndTheFixedVersion) {
  TestFolder dir;
  for (bool pe32_plus : {true, false}) {
    const std::string path = dir.write("app.exe", make_pe_image(sample_block(), pe32_plus));
    const auto block = vx::load_version_block(path);
    ASSERT_TRUE(block.has_value()) << "PE32+ " << pe32_plus;
    EXPECT_EQ(ten_texts(*block), expected_texts()) << "PE32+ " << pe32_plus;
    EXPECT_EQ(block->translations(), (std::vector<vx::Translation>{{0x0409, 1200}}));
    const auto fixed = block->fixed_file_info();
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ(fixed->file_version_ms, 0x00040001u);
    EXPECT_EQ(fixed->file_version_ls, 0x00020159u);
    EXPECT_EQ(block->bytes(), sample_block());
  }
}

TEST(VersionFile, FilesWithoutABlockGiveNone) {
  TestFolder dir;
  std::filesystem::create_directory(dir.path() + "folder");
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"text file", dir.write("readme.txt", "MZ is how this text starts, but it is only text.\n")},
      {"empty file", dir.write("empty.exe", "")},
      {"missing file", dir.path() + "missing.exe"},
      {"folder", dir.path() + "folder"},
      {"PE without resources", [&] {
         std::string pe = make_pe_image(sample_block(), true);
         pe[0x58 + 112 + 16] = pe[0x58 + 112 + 17] = 0;  // resource directory RVA 0
         return dir.write("nores.exe", pe);
       }()},
      {"ELF without the section", [&] {
         std::string elf = make_elf_image(sample_block(), true, false);
         elf[64 + sample_block().size() + 11] = 'y';  // ".yxversion"
         return dir.write("other.so", elf);
       }()},
  };
  for (const Case& c : cases) EXPECT_FALSE(vx::load_version_block(c.path).has_value()) << c.what;
  EXPECT_FALSE(vx::set_file_fixed_version(dir.path() + "readme.txt", 1, 2, 3, 4));
  EXPECT_FALSE(vx::set_file_string_values(dir.path() + "missing.exe", {{u"CompanyName", u"x"}}));
}

TEST(PeVersionResource, EveryPrefixOfTheImageIsReadSafely) {
  TestFolder dir;
  for (bool pe32_plus : {true, false}) {
    const std::string image = make_pe_image(sample_block(), pe32_plus);
    const size_t needed = kRsrcRaw + kBlockInRsrc + sample_block().size();
    for (size_t n = 0; n <= image.size(); ++n) {
      const std::string prefix = image.substr(0, n);
      const auto range = vx::find_version_block(vx::MemorySource(prefix));
      EXPECT_EQ(range.has_value(), n >= needed) << "prefix " << n;
      // The same through a file, which is read with pread.
      const auto block = vx::load_version_block(dir.write("cut.exe", prefix));
      EXPECT_EQ(block.has_value(), n >= needed) << "prefix " << n;
    }
  }
}

TEST(PeVersionResource, DamagedHeadersAndTreesAreReadSafely) {
  for (bool pe32_plus : {true, false}) {
    const std::string image = make_pe_image(sample_block(), pe32_plus);
    for (size_t i = 0; i < kRsrcRaw + kBlockInRsrc + 64; ++i) {
      for (unsigned char v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        std::string bad = image;
        bad[i] = static_cast<char>(v);
        const vx::MemorySource src(bad);
        if (const auto range = vx::find_version_block(src)) {
          ASSERT_TRUE(src.contains(range->offset, range->size)) << "byte " << i << " set to " << int{v};
          if (auto block = VersionBlock::parse(bad.substr(range->offset, range->size))) (void)ten_texts(*block);
        }
      }
    }
  }
}

TEST(PeVersionResource, PatchingTextsKeepsEveryOtherByteAndTheFixedVersion) {
  TestFolder dir;
  const std::string original = make_pe_image(sample_block(), true);
  const std::string path = dir.write("app.exe", original);
  ASSERT_EQ(::chmod(path.c_str(), 0751), 0);
  // "velmo" has a slot of 6 characters, "4.0" one of 4.
  ASSERT_TRUE(vx::set_file_string_values(path, {{u"CompanyName", u"acme"},
                                                {u"ProductVersion", u"4.0.0.12"},
                                                {u"Comment", u"not in the table"},
                                                {u"LegalCopyright", u""}}));
  const std::string patched = read_file(path);
  ASSERT_EQ(patched.size(), original.size());
  const auto block = vx::load_version_block(path);
  ASSERT_TRUE(block.has_value());
  std::vector<std::u16string> expected = expected_texts();
  expected[0] = u"acme";
  expected[4] = u"";
  expected[8] = u"4.0";
  EXPECT_EQ(ten_texts(*block), expected);
  // The fixed file version stays 4.1.2.345.
  const auto before = VersionBlock::parse(sample_block());
  EXPECT_EQ(block->fixed_file_info(), before->fixed_file_info());
  // The file is the original with only the block replaced, and the block
  // is the original patched in place (whose slots the block tests check).
  auto expected_block = VersionBlock::parse(sample_block());
  for (const char16_t* name : {u"CompanyName", u"ProductVersion", u"LegalCopyright"}) {
    expected_block->set_string_value(u"040904B0", name, block->string_value(u"040904B0", name).value());
  }
  std::string expected_file = original;
  expected_file.replace(kRsrcRaw + kBlockInRsrc, sample_block().size(), expected_block->bytes());
  EXPECT_TRUE(differences(expected_file, patched).empty());
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(PeVersionResource, PatchingTheFixedVersionChangesOnlyItsFourWords) {
  TestFolder dir;
  const std::string original = make_pe_image(sample_block(), false);
  const std::string path = dir.write("app.exe", original);
  ASSERT_TRUE(vx::set_file_fixed_version(path, 5, 6, 7, 65535));
  const std::string patched = read_file(path);
  ASSERT_EQ(patched.size(), original.size());
  const size_t words = kRsrcRaw + kBlockInRsrc + 48;
  for (size_t at : differences(original, patched)) {
    EXPECT_TRUE(at >= words && at < words + 16) << "byte " << at;
  }
  const auto block = vx::load_version_block(path);
  ASSERT_TRUE(block.has_value());
  const auto fixed = block->fixed_file_info();
  EXPECT_EQ(fixed->file_version_ms, 0x00050006u);
  EXPECT_EQ(fixed->file_version_ls, 0x0007FFFFu);
  EXPECT_EQ(fixed->product_version_ms, 0x00050006u);
  EXPECT_EQ(fixed->product_version_ls, 0x0007FFFFu);
  EXPECT_EQ(ten_texts(*block), expected_texts());
}

TEST(PeVersionResource, NamesTheTableLacksChangeNothing) {
  TestFolder dir;
  const std::string original = make_pe_image(sample_block(), true);
  const std::string path = dir.write("app.exe", original);
  EXPECT_TRUE(vx::set_file_string_values(path, {{u"Comment", u"x"}, {u"NoSuchValue", u"y"}}));
  EXPECT_EQ(read_file(path), original);
  // A link is followed: the file it names is patched and the link stays.
  const std::string link = dir.path() + "link.exe";
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  EXPECT_TRUE(vx::set_file_string_values(link, {{u"CompanyName", u"acme"}}));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(vx::load_version_block(path)->string_value(u"040904B0", u"CompanyName"), u"acme");
}

// ---- ELF images ---------------------------------------------------------------

TEST(ElfVersionSection, ReadsHandMadeImagesOfBothClassesAndByteOrders) {
  struct Case {
    bool is64, big;
  } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
  for (const Case& c : cases) {
    const std::string image = make_elf_image(sample_block(), c.is64, c.big);
    const auto range = vx::find_elf_section(vx::MemorySource(image), vx::kVersionSectionName);
    ASSERT_TRUE(range.has_value()) << "64-bit " << c.is64 << ", big-endian " << c.big;
    const auto block = VersionBlock::parse(image.substr(range->offset, range->size));
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(ten_texts(*block), expected_texts());
    // Every prefix shorter than the section table has no section.
    for (size_t n = 0; n < image.size(); ++n) {
      EXPECT_FALSE(vx::find_version_block(vx::MemorySource(image.substr(0, n))).has_value())
          << "prefix " << n << ", 64-bit " << c.is64 << ", big-endian " << c.big;
    }
    for (size_t i = 0; i < image.size(); ++i) {
      for (unsigned char v : {0x00, 0x7F, 0x80, 0xFF}) {
        std::string bad = image;
        bad[i] = static_cast<char>(v);
        const vx::MemorySource src(bad);
        if (const auto r = vx::find_version_block(src)) {
          EXPECT_TRUE(src.contains(r->offset, r->size)) << "byte " << i << " set to " << int{v};
        }
      }
    }
  }
}

TEST(ElfVersionSection, ReadsTheBlockOfTheRunningProgram) {
  const auto block = vx::load_own_version_block();
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->translations(), (std::vector<vx::Translation>{{0x0409, 1200}}));
  const std::vector<std::u16string> expected = {
      u"velmo", u"Version block tests", u"5.6.7.8", u"vx_platform_versioninfo_tests", u"Copyright (C) velmo",
      u"velmo is a trademark", u"vx_platform_versioninfo_tests", u"velmo kesp daemon", u"1.2.3.4", u""};
  EXPECT_EQ(ten_texts(*block), expected);
  const auto fixed = block->fixed_file_info();
  ASSERT_TRUE(fixed.has_value());
  EXPECT_EQ(fixed->signature, vx::FixedFileInfo::kSignature);
  EXPECT_EQ(fixed->file_version_ms, 0x00050006u);
  EXPECT_EQ(fixed->file_version_ls, 0x00070008u);
  EXPECT_EQ(fixed->product_version_ms, 0x00010002u);
  EXPECT_EQ(fixed->product_version_ls, 0x00030004u);
  EXPECT_EQ(fixed->file_type, 1u);
}

TEST(ElfVersionSection, PatchesACopyOfTheRunningProgram) {
  TestFolder dir;
  const std::string copy = dir.path() + "copy";
  std::filesystem::copy_file("/proc/self/exe", copy);
  const std::string original = read_file(copy);
  ASSERT_TRUE(vx::set_file_string_values(copy, {{u"FileDescription", u"A much longer description than before"}}));
  ASSERT_TRUE(vx::set_file_fixed_version(copy, 9, 8, 7, 6));
  const auto block = vx::load_version_block(copy);
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->string_value(u"040904B0", u"FileDescription"), u"A much longer descr");
  EXPECT_EQ(block->string_value(u"040904B0", u"ProductVersion"), u"1.2.3.4");
  EXPECT_EQ(block->fixed_file_info()->file_version_ms, 0x00090008u);
  const std::string patched = read_file(copy);
  ASSERT_EQ(patched.size(), original.size());
  const auto range = vx::find_elf_section(vx::MemorySource(original), vx::kVersionSectionName);
  ASSERT_TRUE(range.has_value());
  for (size_t at : differences(original, patched)) {
    EXPECT_TRUE(at >= range->offset && at < range->offset + range->size) << "byte " << at;
  }
}

}  // namespace
