/*
 * Checks the TIFF reader in two ways: on crafted bytes in memory, for entries, chains and headers
 * that a normal writer would not produce, and on real libtiff files, against the output of the
 * tiffinfo tool. The crafted cases go through read_info, which turns the record into one line of
 * text, so that a single comparison covers all its fields. The file cases go through
 * TvxTIFF::ReadTIFFInfo and thus also through the buffered file source.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "imaging/testing/tiff_bytes_test_util.h"
#include "imaging/testing/tiff_fixtures_test_util.h"
#include "imaging/tiff_info_internal.h"
#include "imaging/vx_tiff.h"
#include "platform/classes/classes_errors.h"
#include "testing/basic_test_util.h"

namespace {

using vx::test::kTiffLong;
using vx::test::kTiffRational;
using vx::test::kTiffShort;
using vx::test::TiffBytes;
using vx::test::TiffEntry;

// Puts the fields in a fixed order; the expected strings below depend on this exact wording.
std::string text_of(const TvxTIFFInfo& i) {
  return std::to_string(i.Width) + "x" + std::to_string(i.Height) + " res " + std::to_string(i.XRes) + "/" +
         std::to_string(i.YRes) + " images " + std::to_string(i.Images) + " comp " + std::to_string(i.CompType) +
         " \"" + i.CompStr + "\"";
}

// The record read from bytes, or "false" (the record then still holds the
// caller's marker values).
std::string read_info(const std::string& bytes) {
  // Values that no successful read here produces, so a partly written record shows up as "false,
  // record changed".
  TvxTIFFInfo info;
  info.Width = -7;
  info.CompStr = "untouched";
  vx::imaging::TiffMemorySource source(bytes);
  if (!vx::imaging::read_tiff_info(source, info))
    return info.Width == -7 && info.CompStr == "untouched" ? "false" : "false, record changed";
  return text_of(info);
}

// The same chain in both byte orders has to give the same record. There are no resolution entries,
// hence 0/0.
TEST(TvxTIFF, ThreePagesInEitherByteOrder) {
  EXPECT_EQ(read_info(vx::test::tiff_chain(false, 3)), "100x50 res 0/0 images 3 comp 1 \"No\"");
  EXPECT_EQ(read_info(vx::test::tiff_chain(true, 3)), "100x50 res 0/0 images 3 comp 1 \"No\"");
}

// Each case is a file with one directory, which isolates how a single entry is decoded. Fields
// without an entry show the record's defaults: 0 and an empty name.
TEST(TvxTIFF, EntriesOfTheFirstDirectory) {
  struct Case {
    const char* what;
    bool big_endian;
    std::vector<TiffEntry> entries;
    const char* expected;
  };
  const Case cases[] = {
      {"big-endian SHORT width",
       true,
       {{256, kTiffShort, 1, 2480}, {257, kTiffLong, 1, 3508}},
       "2480x3508 res 0/0 images 1 comp 0 \"\""},
      {"compression 7",
       false,
       {{259, kTiffShort, 1, 7}},
       "0x0 res 0/0 images 1 comp 7 \"an Invalid (00000007) type of\""},
      {"compression 32771", false, {{259, kTiffShort, 1, 32771}}, "0x0 res 0/0 images 1 comp 32771 \"No\""},
      {"compression 32773", true, {{259, kTiffShort, 1, 32773}}, "0x0 res 0/0 images 1 comp 32773 \"PackBits\""},
      {"LONG compression, low 16 bits",
       false,
       {{259, kTiffLong, 1, 0x10004}},
       "0x0 res 0/0 images 1 comp 4 \"CCITT Group 4\""},
      {"a later entry replaces",
       false,
       {{256, kTiffShort, 1, 10}, {256, kTiffShort, 1, 20}},
       "20x0 res 0/0 images 1 comp 0 \"\""},
      {"resolutions 300/1 and 601/2 (300.5 goes to 300)",
       false,
       {{282, kTiffRational, 1, 200}, {283, kTiffRational, 1, 208}},
       "0x0 res 300/300 images 1 comp 0 \"\""},
      {"denominator 0", false, {{282, kTiffRational, 1, 216}}, "0x0 res 0/0 images 1 comp 0 \"\""},
  };
  for (const Case& c : cases) {
    TiffBytes tiff(c.big_endian);
    // The fractions lie at 200, 208 and 216, well behind the directory, which with two entries
    // ends at 8 + 2 + 24 + 4 = 38. Every file carries them, but only cases with tag 282 or 283
    // point there.
    tiff.header(8).directory(8, c.entries, 0).rational(200, 300, 1).rational(208, 601, 2).rational(216, 300, 0);
    EXPECT_EQ(read_info(tiff.bytes()), c.expected) << c.what;
  }
}

// Loops and broken links have to end the walk with each directory counted once; a walk that missed
// a loop would show as a far larger count.
TEST(TvxTIFF, TheWalkEndsOnEveryKindOfChain) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* expected;
  };
  // Directories at 8, 72, 136 (see tiff_chain); a one-entry directory's
  // next-offset field lies 14 bytes after it.
  TiffBytes self(false);
  // The count takes 2 bytes and the entry 12, so the link field is at 8 + 14 = 22 and here holds
  // 22 itself.
  self.header(8).directory(8, {{256, kTiffShort, 1, 100}}, 8 + 14);
  // The third directory starts at 136. Cut to 150 bytes it keeps its entry count and is counted,
  // though its link at 174 is gone. Cut to 137 only one of the two count bytes is left, so it is
  // not.
  const Case cases[] = {
      {"back to the first", vx::test::tiff_chain(false, 3, 8), "images 3"},
      {"back to the second", vx::test::tiff_chain(false, 3, 72), "images 3"},
      {"to its own next-offset field", self.bytes(), "images 1"},
      {"beyond the end", vx::test::tiff_chain(true, 2, 100000), "images 2"},
      {"cut inside the third directory", vx::test::tiff_chain(false, 3).substr(0, 150), "images 3"},
      {"cut before the third directory", vx::test::tiff_chain(false, 3).substr(0, 137), "images 2"},
  };
  for (const Case& c : cases) {
    const std::string result = read_info(c.bytes);
    // Looks only for the image count, as the other fields are not the subject here.
    EXPECT_NE(result.find(c.expected), std::string::npos) << c.what << ": " << result;
  }
}

TEST(TvxTIFF, NoTiffLeavesTheRecord) {
  // Version 43 in front of an intact directory, so only the header can be the reason for the
  // refusal. The explicit length 8 keeps the zero bytes, at which a plain C string would end.
  EXPECT_EQ(read_info(std::string("II\x2B\x00\x08\x00\x00\x00", 8) + vx::test::tiff_chain(false, 1).substr(8)),
            "false");
  EXPECT_EQ(read_info(std::string("II\x2A\x00\x00\x00\x00\x00", 8)), "false");  // first offset 0
  EXPECT_EQ(read_info(std::string("II\x2A\x00\xFF\x00\x00\x00", 8)), "false");  // first directory beyond the end
  // Three bytes, too short for a header.
  EXPECT_EQ(read_info("II*"), "false");
  // Exactly eight bytes, so the length passes and the byte-order mark decides.
  EXPECT_EQ(read_info("%PDF-1.4"), "false");
}

// A missing file is reported by an exception, not by false, and the marker 42 shows that the
// record was not touched.
TEST(TvxTIFF, MissingFileRaisesAndLeavesTheRecord) {
  vx::test::TempDir dir;
  TvxTIFFInfo info;
  info.Images = 42;
  EXPECT_THROW(TvxTIFF::ReadTIFFInfo(vx::utf8_to_utf16(dir / "missing.tif"), info), EFOpenError);
  EXPECT_EQ(info.Images, 42);
}

// tiffinfo's view of a file: per directory the size, resolution and
// compression it prints.
std::string tiffinfo_of(const std::string& path, int& directories) {
  // pclose as the deleter ends the pipe on every way out of the function. Messages on stderr are
  // dropped, so only the directory listing is parsed.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("tiffinfo '" + path + "' 2>/dev/null").c_str(), "r"), pclose);
  std::string out;
  char buffer[4096];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  directories = 0;
  // tiffinfo prints this heading once a directory, so the number of headings is the number of
  // pages it found.
  for (size_t at = out.find("TIFF Directory at offset"); at != std::string::npos;
       at = out.find("TIFF Directory at offset", at + 1))
    ++directories;
  return out;
}

// Writes each file with libtiff and compares the record with an independent reader of the same
// file. The cases mix byte order, SHORT and LONG size tags, bit depths and compressions.
TEST(TvxTIFF, AgreesWithTiffinfoOnFilesOfLibtiff) {
  // Without the tool there is nothing to compare with, so the test is skipped instead of failing.
  if (std::system("command -v tiffinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "tiffinfo is not installed";
  vx::test::TempDir dir;
  struct Case {
    bool big_endian;
    bool long_tags;
    int pages;
    int bit_depth;
    uint16_t compression;
  };
  const Case cases[] = {{false, false, 3, 1, 4}, {true, false, 3, 1, 4},   {true, true, 2, 24, 5},
                        {false, true, 4, 8, 8},  {false, false, 1, 24, 7}, {true, false, 2, 8, 32773}};
  for (const Case& c : cases) {
    // The same path serves every case; each write replaces the file before.
    const std::string path = dir / "page.tif";
    // Integer division gives 310 by 438 pixels. The two resolutions differ, so swapped axes would
    // be noticed.
    vx::test::TestImageSpec spec{
        .width = 2480 / 8, .height = 3508 / 8, .bit_depth = c.bit_depth, .xres = 300, .yres = 200};
    auto file = vx::test::tiff_of_pages(c.pages, spec, c.compression);
    file.big_endian = c.big_endian;
    file.long_size_tags = c.long_tags;
    vx::test::write_test_tiff(path, file);
    TvxTIFFInfo info;
    ASSERT_TRUE(TvxTIFF::ReadTIFFInfo(vx::utf8_to_utf16(path), info));
    int directories = 0;
    const std::string out = tiffinfo_of(path, directories);
    const std::string what = "compression " + std::to_string(c.compression) + (c.big_endian ? " big-endian" : "");
    EXPECT_EQ(info.Images, directories) << what;
    unsigned width = 0, height = 0;
    double xres = 0, yres = 0;
    // The first match belongs to the first directory, the one whose fields the record reports.
    const size_t size_at = out.find("Image Width:"), res_at = out.find("Resolution:");
    ASSERT_NE(size_at, std::string::npos) << out;
    ASSERT_NE(res_at, std::string::npos) << out;
    // A space in the format matches any run of blanks, so tiffinfo's exact spacing does not
    // matter. Both numbers have to be found, or the comparison below would run on zeros.
    ASSERT_EQ(std::sscanf(out.c_str() + size_at, "Image Width: %u Image Length: %u", &width, &height), 2) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + res_at, "Resolution: %lf, %lf", &xres, &yres), 2) << out;
    EXPECT_EQ(info.Width, static_cast<int32_t>(width)) << what;
    EXPECT_EQ(info.Height, static_cast<int32_t>(height)) << what;
    // The cast cuts off fractions, which changes nothing for the whole numbers 300 and 200.
    EXPECT_EQ(info.XRes, static_cast<int32_t>(xres)) << what;
    EXPECT_EQ(info.YRes, static_cast<int32_t>(yres)) << what;
    // tiffinfo names the scheme of the code read.
    const std::map<int32_t, std::string> schemes = {
        {4, "CCITT Group 4"}, {5, "LZW"}, {7, "JPEG"}, {8, "AdobeDeflate"}, {32773, "PackBits"}};
    // The newline pins the end of the name, so a longer scheme name does not match. The code is
    // compared instead of CompStr, because the reader has no name for 7 and 8 and describes them
    // as invalid.
    EXPECT_NE(out.find("Compression Scheme: " + schemes.at(info.CompType) + "\n"), std::string::npos) << out;
    EXPECT_EQ(info.CompType, c.compression) << what;
  }
}

}  // namespace
