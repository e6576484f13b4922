// TvxImaging's multi-page TIFF and JBIG2 files: CreateTIFF (a single TIFF
// copied, images merged, a name with ",", refusals), CreateTIFF2 (page by
// page, binarised to Group 4, 1-bit pages left alone), SplitTIFF (page file
// names, prefixes, limits, the one-page copy that keeps an existing file),
// SplitMultiStreamTIFF (the colour page scaled to the asked resolution, the
// monochrome page as Group 4, page ids and counts) and CreateJBIG2 (the
// first entry's first page, later TIFFs with every page). tiffinfo and
// jbig2dec read what was written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/tiff_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/image/image_io.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace {

using vx::imaging_sdk::GdPictureImaging;
using vx::test::TestImageSpec;

std::u16string tiff_files_u16(const std::string& path) { return vx::utf8_to_utf16(path); }

// Holds for folders as well as files, which lets the tests check whether a call created its target
// folder.
bool tiff_files_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Converts to plain UTF-8 strings so that a whole list can be compared, order included, in one
// expectation.
std::vector<std::string> tiff_files_names(const TStrings& list) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < list.Count(); ++i) names.push_back(vx::utf16_to_utf8(list.Get(i)));
  return names;
}

std::unique_ptr<TStringList> tiff_files_list(const std::vector<std::string>& paths) {
  auto list = std::make_unique<TStringList>();
  for (const std::string& path : paths) list->Add(tiff_files_u16(path));
  return list;
}

// The compression scheme of every page as tiffinfo reports it.
std::vector<std::string> tiff_files_compressions(const std::string& path) {
  std::string output;
  std::vector<std::string> schemes;
  // If tiffinfo fails, the empty result differs from any expected list of schemes, so an
  // unreadable file shows up as a failed comparison.
  if (vx::test::run_program({"tiffinfo", path}, output) != 0) return schemes;
  const std::string key = "Compression Scheme: ";
  // The key appears once per page in tiffinfo's report, so the result has one scheme per page in
  // file order, and its size doubles as a page count.
  for (size_t at = output.find(key); at != std::string::npos; at = output.find(key, at + 1)) {
    const size_t end = output.find('\n', at);
    schemes.push_back(output.substr(at + key.size(), end - at - key.size()));
  }
  return schemes;
}

// The pages jbig2dec decodes from a file (-1 when it refuses the file).
int tiff_files_jbig2_pages(const std::string& path) {
  std::string output;
  // The decoded pages go to a file beside the input, one PBM image after another, which is what
  // the loop below walks through.
  const std::string pbm = path + ".pbm";
  if (vx::test::run_program({"jbig2dec", "-q", "-t", "pbm", "-o", pbm, path}, output) != 0) return -1;
  const std::string bytes = vx::test::read_file(pbm);
  int pages = 0;
  size_t at = 0;
  // Each page must begin with the binary PBM mark. Output that starts with anything else ends the
  // count at once, giving 0 rather than -1.
  while (at + 2 < bytes.size() && bytes.compare(at, 2, "P4") == 0) {
    int width = 0, height = 0, used = 0;
    // %n stores how many characters were consumed but does not add to the return value, so two
    // conversions mean success.
    if (std::sscanf(bytes.c_str() + at + 2, " %d %d%n", &width, &height, &used) != 2) break;
    // Skips the mark, the size text, one whitespace byte and the pixel rows, each padded to whole
    // bytes. For a header of P4, newline, 64 48, newline, used is 6 and the rows take 8 * 48 = 384
    // bytes, so the step is 2 + 6 + 1 + 384 = 393. A width of 100 takes 13 bytes a row.
    at += 2 + static_cast<size_t>(used) + 1 + (static_cast<size_t>(width) + 7) / 8 * static_cast<size_t>(height);
    ++pages;
  }
  return pages;
}

// Returns the message instead of asserting, so a call that wrongly succeeds fails the comparison
// with a readable text. Only Exception is caught; anything else reaches the test framework.
std::string tiff_files_error(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception& e) {
    return vx::utf16_to_utf8(e.Message());
  }
  return "(no error)";
}

// The default size is small to keep the tests quick to read and write; tests that tell pages apart
// by size pass their own.
TestImageSpec tiff_files_spec(int32_t bit_depth, uint32_t seed, int32_t width = 64, int32_t height = 48) {
  TestImageSpec spec;
  spec.width = width;
  spec.height = height;
  spec.bit_depth = bit_depth;
  spec.seed = seed;
  return spec;
}

// Builds source files in a temporary folder. The framework makes a new fixture object for each
// test, so files written by one test are not seen by another.
class TiffFiles : public ::testing::Test {
 protected:
  // The compression is the TIFF tag's number: 4 reads back as CCITT Group 4 and 5 as LZW. Group 4
  // is used here with 1-bit pages only.
  std::string tiff(const std::string& name, int pages, int32_t bit_depth, uint16_t compression) {
    const std::string path = dir_ / name;
    vx::test::write_test_tiff(path, vx::test::tiff_of_pages(pages, tiff_files_spec(bit_depth, 1), compression));
    return path;
  }
  // A 24-bit image, so it serves as the colour entry that is not a TIFF.
  std::string jpeg(const std::string& name) {
    const std::string path = dir_ / name;
    vx::test::write_test_image(path, tiff_files_spec(24, 7), vx::image::FileKind::jpeg);
    return path;
  }
  vx::test::TempDir dir_;
};

TEST_F(TiffFiles, CreateTiffCopiesASingleTiffAndMergesImages) {
  const std::string a = tiff("a.tif", 2, 8, 5);
  // The folder new does not exist yet, so this also shows that the target's path is created.
  const std::string target = dir_ / "new/copy.tif";
  const auto single = tiff_files_list({a});
  ASSERT_TRUE(TvxImaging::CreateTIFF(*single, tiff_files_u16(target)));
  // Equal bytes show that the file was copied and not encoded again.
  EXPECT_EQ(vx::test::read_file(target), vx::test::read_file(a));
  // The copy does not replace an existing target.
  EXPECT_FALSE(TvxImaging::CreateTIFF(*single, tiff_files_u16(target)));

  const std::string jpg = jpeg("a.jpg");
  const auto one_jpeg = tiff_files_list({jpg});
  // A single entry that is not a TIFF takes the merge route, not the copy, and comes out as a
  // one-page TIFF.
  ASSERT_TRUE(TvxImaging::CreateTIFF(*one_jpeg, tiff_files_u16(dir_ / "from-jpeg.tif")));
  EXPECT_EQ(tiff_files_compressions(dir_ / "from-jpeg.tif").size(), 1u);

  // A name holding "," stays one entry; every page of a TIFF is taken.
  const std::string comma = tiff("scan,part.tif", 3, 1, 4);
  const auto mixed = tiff_files_list({comma, jpg, a});
  ASSERT_TRUE(TvxImaging::CreateTIFF(*mixed, tiff_files_u16(dir_ / "merged.tif")));
  // Order and count follow the list: three 1-bit pages, one JPEG, then two 8-bit pages, six in
  // all, each compressed according to its own depth.
  EXPECT_EQ(tiff_files_compressions(dir_ / "merged.tif"),
            (std::vector<std::string>{"CCITT Group 4", "CCITT Group 4", "CCITT Group 4", "LZW", "LZW", "LZW"}));
}

TEST_F(TiffFiles, CreateTiffRefusals) {
  TStringList empty;
  EXPECT_FALSE(TvxImaging::CreateTIFF(empty, tiff_files_u16(dir_ / "made/x.tif")));
  // The trailing slash makes the check succeed only for a folder.
  EXPECT_TRUE(tiff_files_exists(dir_ / "made/"));
  EXPECT_FALSE(tiff_files_exists(dir_ / "made/x.tif"));

  // The refused entry comes second, after a good one, so finding no y.tif shows that the list is
  // checked before anything is written.
  const auto with_pdf = tiff_files_list({jpeg("a.jpg"), dir_ / "doc.pdf"});
  EXPECT_EQ(tiff_files_error([&] { TvxImaging::CreateTIFF(*with_pdf, tiff_files_u16(dir_ / "y.tif")); }),
            "invalid file type (" + (dir_ / "doc.pdf") + ")");
  EXPECT_FALSE(tiff_files_exists(dir_ / "y.tif"));
}

TEST_F(TiffFiles, CreateTiff2BinarisesEveryPageToGroup4) {
  const std::string two = tiff("two.tif", 2, 24, 5);
  const std::string jpg = jpeg("a.jpg");
  // The TIFF comes first, so its own object has to stay alive while the JPEG is appended to the
  // output it opened.
  const auto sources = tiff_files_list({two, jpg});
  ASSERT_TRUE(TvxImaging::CreateTIFF2(*sources, tiff_files_u16(dir_ / "g4.tif"), true, vxBM_Sauvola));
  EXPECT_EQ(tiff_files_compressions(dir_ / "g4.tif"),
            (std::vector<std::string>{"CCITT Group 4", "CCITT Group 4", "CCITT Group 4"}));

  // Without binarisation each page keeps its depth (Group 4 for 1 bit, LZW else).
  const std::string bitonal = tiff("bitonal.tif", 1, 1, 4);
  // Here the JPEG opens the output and the TIFFs are appended, the other way round from the list
  // above.
  const auto kept = tiff_files_list({jpg, bitonal, two});
  ASSERT_TRUE(TvxImaging::CreateTIFF2(*kept, tiff_files_u16(dir_ / "auto.tif"), false, vxBM_Default));
  EXPECT_EQ(tiff_files_compressions(dir_ / "auto.tif"),
            (std::vector<std::string>{"LZW", "CCITT Group 4", "LZW", "LZW"}));
}

TEST_F(TiffFiles, CreateTiff2LeavesOneBitPagesAsTheyAre) {
  // Pages at 1 bit are not binarised: a mode that does not exist is never
  // asked for them, while a colour page asks for it and fails.
  const auto bad_mode = static_cast<TvxBinarizationMode>(9);
  // The mode is invalid and conversion is on, so success here proves that 1-bit pages never reach
  // the binarising call.
  const auto bitonal = tiff_files_list({tiff("bitonal.tif", 2, 1, 4)});
  ASSERT_TRUE(TvxImaging::CreateTIFF2(*bitonal, tiff_files_u16(dir_ / "b.tif"), true, bad_mode));
  EXPECT_EQ(tiff_files_compressions(dir_ / "b.tif").size(), 2u);
  const auto colour = tiff_files_list({jpeg("a.jpg")});
  EXPECT_EQ(tiff_files_error([&] { TvxImaging::CreateTIFF2(*colour, tiff_files_u16(dir_ / "c.tif"), true, bad_mode); }),
            "invalid binarization mode");

  TStringList empty;
  EXPECT_FALSE(TvxImaging::CreateTIFF2(empty, tiff_files_u16(dir_ / "none/x.tif"), true, vxBM_Default));
  // Unlike CreateTIFF, this call leaves no folder for an empty list.
  EXPECT_FALSE(tiff_files_exists(dir_ / "none"));
}

TEST_F(TiffFiles, SplitTiffNamesPagesAndStopsAtTheLimit) {
  const std::string scan = tiff("Scan.tif", 5, 1, 4);
  struct Case {
    int32_t page_limit;
    size_t files;
  };
  // A limit of 2 cuts five pages to two; 0 and -1 both stand for no limit.
  for (const Case c : {Case{2, 2}, Case{0, 5}, Case{-1, 5}}) {
    SCOPED_TRACE(c.page_limit);
    // Each limit gets its own folder, such as out2 or out-1, so files from one case cannot satisfy
    // the checks of another.
    const std::string out = dir_ / ("out" + std::to_string(c.page_limit));
    TStringList names;
    // An entry left from before must be gone after the call; the comparison of the full list below
    // would show it.
    names.Add(u"stale");
    ASSERT_TRUE(TvxImaging::SplitTIFF(tiff_files_u16(scan), tiff_files_u16(out), &names, c.page_limit, false, u"A_",
                                      vxBM_Default));
    std::vector<std::string> expected;
    // The fixed two zeros are enough because no case goes beyond five pages.
    for (size_t p = 1; p <= c.files; ++p) expected.push_back(out + "/A_Scan-00" + std::to_string(p) + ".tif");
    EXPECT_EQ(tiff_files_names(names), expected);
    for (const std::string& path : expected)
      EXPECT_EQ(tiff_files_compressions(path), std::vector<std::string>{"CCITT Group 4"}) << path;
  }
  // A colour first page splits with LZW, or binarised with Group 4.
  const std::string colour = tiff("Colour.tif", 2, 24, 5);
  // A null list is passed here, so the names are checked through the files on disk.
  ASSERT_TRUE(TvxImaging::SplitTIFF(tiff_files_u16(colour), tiff_files_u16(dir_ / "c"), nullptr, 0, false, u"",
                                    vxBM_Default));
  // The second page is looked at because the compression is settled before the page loop and has
  // to hold for later pages too.
  EXPECT_EQ(tiff_files_compressions(dir_ / "c/Colour-002.tif"), std::vector<std::string>{"LZW"});
  ASSERT_TRUE(TvxImaging::SplitTIFF(tiff_files_u16(colour), tiff_files_u16(dir_ / "b"), nullptr, 0, true, u"",
                                    vxBM_Default));
  EXPECT_EQ(tiff_files_compressions(dir_ / "b/Colour-002.tif"), std::vector<std::string>{"CCITT Group 4"});
}

TEST_F(TiffFiles, SplitTiffCopiesAOnePageFileWithoutPrefixAndKeepsAnExistingOne) {
  const std::string single = tiff("Scan.tif", 1, 8, 5);
  const std::string out = dir_ / "out";
  TStringList names;
  // The prefix X_ is passed so that its absence from the resulting name can be checked.
  ASSERT_TRUE(TvxImaging::SplitTIFF(tiff_files_u16(single), tiff_files_u16(out + "/"), &names, 0, false, u"X_",
                                    vxBM_Default));
  EXPECT_EQ(tiff_files_names(names), std::vector<std::string>{out + "/Scan-001.tif"});
  EXPECT_EQ(vx::test::read_file(out + "/Scan-001.tif"), vx::test::read_file(single));

  // Different content is put under the page file's name, so the second call reveals whether it
  // overwrites. That call also leaves out the trailing slash and must still give the same name.
  vx::test::write_bytes_file(out + "/Scan-001.tif", "kept");
  ASSERT_TRUE(TvxImaging::SplitTIFF(tiff_files_u16(single), tiff_files_u16(out), &names, 0, false, u"X_",
                                    vxBM_Default));
  // The name is reported even though nothing was copied this time.
  EXPECT_EQ(tiff_files_names(names), std::vector<std::string>{out + "/Scan-001.tif"});
  EXPECT_EQ(vx::test::read_file(out + "/Scan-001.tif"), "kept");
}

TEST_F(TiffFiles, SplitRefusals) {
  TStringList names;
  names.Add(u"kept");
  EXPECT_FALSE(TvxImaging::SplitTIFF(tiff_files_u16(dir_ / "missing.tif"), tiff_files_u16(dir_ / "o1"), &names, 0,
                                     false, u"", vxBM_Default));
  EXPECT_FALSE(tiff_files_exists(dir_ / "o1"));
  // The source is looked for before the list is cleared, so the caller's entry survives this
  // refusal, while a successful split empties the list first.
  EXPECT_EQ(tiff_files_names(names), std::vector<std::string>{"kept"});
  EXPECT_FALSE(TvxImaging::SplitMultiStreamTIFF(tiff_files_u16(dir_ / "missing.tif"), tiff_files_u16(dir_ / "o2/c.jpg"),
                                                tiff_files_u16(dir_ / "o2/m.tif"), 1, vxCF_JPEG, 0, 1, 80, false,
                                                vxBM_Default));
  EXPECT_FALSE(tiff_files_exists(dir_ / "o2"));

  const std::string jpg = jpeg("a.jpg");
  const std::string one = tiff("one.tif", 1, 24, 5);
  const std::string three = tiff("three.tif", 3, 24, 5);
  const std::string two = tiff("two.tif", 2, 24, 5);
  // Takes the format as a number so that one outside the supported formats can be passed. The
  // calls with 0 fail on the source file before the format matters.
  auto split_stream = [&](const std::string& source, int32_t format) {
    TvxImaging::SplitMultiStreamTIFF(tiff_files_u16(source), tiff_files_u16(dir_ / "s/c.jpg"),
                                     tiff_files_u16(dir_ / "s/m.tif"), 1, static_cast<TvxColorFileFormat>(format), 0,
                                     1, 80, true, vxBM_Default);
  };
  EXPECT_EQ(tiff_files_error([&] {
              TvxImaging::SplitTIFF(tiff_files_u16(jpg), tiff_files_u16(dir_ / "o3"), nullptr, 0, false, u"",
                                    vxBM_Default);
            }),
            "invalid file type (" + jpg + ")");
  // These four follow the order of the checks: file type, more than one page, exactly two pages,
  // and last the colour format, which is reached only with a valid two-page source.
  EXPECT_EQ(tiff_files_error([&] { split_stream(jpg, 0); }), "invalid file type (" + jpg + ")");
  EXPECT_EQ(tiff_files_error([&] { split_stream(one, 0); }), "no multistream tiff image");
  EXPECT_EQ(tiff_files_error([&] { split_stream(three, 0); }), "invalid page count <> 2");
  EXPECT_EQ(tiff_files_error([&] { split_stream(two, 7); }), "unsupported target color file format");
  // The unsupported format raises before any save of the colour page, so no file appears under its
  // name.
  EXPECT_FALSE(tiff_files_exists(dir_ / "s/c.jpg"));
}

TEST_F(TiffFiles, SplitMultiStreamScalesTheColourPageToTheAskedResolution) {
  // Page 1 a colour page at 600 dpi, page 2 a 1-bit page.
  vx::test::TestTiffFile file;
  vx::test::TestTiffPage colour;
  colour.image = tiff_files_spec(24, 3, 240, 320);
  // Both directions start at 600, which lets the checks below tell the vertical value that changes
  // from the horizontal one that does not.
  colour.image.xres = colour.image.yres = 600;
  colour.compression = 5;
  vx::test::TestTiffPage mono;
  mono.image = tiff_files_spec(1, 4, 100, 140);
  mono.compression = 4;
  file.pages = {colour, mono};
  const std::string source = dir_ / "stream.tif";
  vx::test::write_test_tiff(source, file);

  struct Case {
    int32_t dpi;
    TvxColorFileFormat format;
    const char* color_file;
    int32_t width, height;
    float vertical;
  };
  // At 300 the page is halved, from 240 x 320 to 120 x 160, in both formats. At 600 it already has
  // the asked resolution, and 0 asks for no scaling, so both keep the original size.
  const Case cases[] = {
      {300, vxCF_JPEG, "half.jpg", 120, 160, 300},
      {300, vxCF_JP2000, "half.jp2", 120, 160, 300},
      {600, vxCF_JPEG, "same.jpg", 240, 320, 600},
      {0, vxCF_JPEG, "none.jpg", 240, 320, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color_file);
    const std::string color = dir_ / ("out/" + std::string(c.color_file));
    // Placed directly in the temporary folder, because the call creates only the colour file's
    // folder.
    const std::string mono_file = dir_ / (std::string(c.color_file) + ".tif");
    ASSERT_TRUE(TvxImaging::SplitMultiStreamTIFF(tiff_files_u16(source), tiff_files_u16(color),
                                                 tiff_files_u16(mono_file), 1, c.format, c.dpi, 1, 85, false,
                                                 vxBM_Default));
    GdPictureImaging imaging;
    const int32_t id = imaging.CreateGdPictureImageFromFile(tiff_files_u16(color));
    // An id of 0 means the image could not be opened, so the size checks would say nothing.
    ASSERT_NE(id, 0);
    EXPECT_EQ(imaging.GetWidth(id), c.width);
    EXPECT_EQ(imaging.GetHeight(id), c.height);
    // The resolution is compared for the JPEG files only; for JPEG 2000 the pixel size alone is
    // checked.
    if (c.format == vxCF_JPEG) {
      EXPECT_EQ(imaging.GetVerticalResolution(id), c.vertical);
      EXPECT_EQ(imaging.GetHorizontalResolution(id), 600);  // as read
    }
    imaging.ReleaseGdPictureImage(id);
    EXPECT_EQ(tiff_files_compressions(mono_file), std::vector<std::string>{"CCITT Group 4"});
  }
}

TEST_F(TiffFiles, SplitMultiStreamWithoutColourPageWritesBothPagesToTheMonochromeFile) {
  vx::test::TestTiffFile file;
  vx::test::TestTiffPage first;
  // The two pages differ in size, 240 x 320 against 100 x 140, so the file's dimensions tell which
  // page was written last.
  first.image = tiff_files_spec(24, 3, 240, 320);
  vx::test::TestTiffPage second;
  second.image = tiff_files_spec(1, 4, 100, 140);
  second.compression = 4;
  file.pages = {first, second};
  const std::string source = dir_ / "stream.tif";
  vx::test::write_test_tiff(source, file);
  const std::string mono = dir_ / "m.tif";
  // Page id 3 matches neither page, so both are saved under the monochrome name in turn.
  // Binarising is on because the first page is 24 bit and the target is Group 4.
  ASSERT_TRUE(TvxImaging::SplitMultiStreamTIFF(tiff_files_u16(source), tiff_files_u16(dir_ / "c.jpg"),
                                               tiff_files_u16(mono), 3, vxCF_JPEG, 0, 1, 80, true, vxBM_Default));
  EXPECT_FALSE(tiff_files_exists(dir_ / "c.jpg"));
  GdPictureImaging imaging;
  const int32_t id = imaging.CreateGdPictureImageFromFile(tiff_files_u16(mono));
  ASSERT_NE(id, 0);
  EXPECT_EQ(imaging.GetWidth(id), 100);  // the second page remains
  EXPECT_EQ(imaging.GetHeight(id), 140);
  imaging.ReleaseGdPictureImage(id);
}

TEST_F(TiffFiles, CreateJbig2TakesTheFirstPageFirstAndEveryPageLater) {
  const std::string three = tiff("three.tif", 3, 1, 4);
  const std::string single = tiff("single.tif", 1, 1, 4);
  // The same three-page file is used first in one list and second in the other, so the difference
  // in page count comes from its position alone.
  const auto first = tiff_files_list({three});
  ASSERT_TRUE(TvxImaging::CreateJBIG2(*first, tiff_files_u16(dir_ / "j/first.jb2")));
  EXPECT_EQ(tiff_files_jbig2_pages(dir_ / "j/first.jb2"), 1);
  const auto later = tiff_files_list({single, three});
  ASSERT_TRUE(TvxImaging::CreateJBIG2(*later, tiff_files_u16(dir_ / "j/later.jb2")));
  // One page from the opening file plus all three of the later TIFF.
  EXPECT_EQ(tiff_files_jbig2_pages(dir_ / "j/later.jb2"), 4);

  const auto with_pdf = tiff_files_list({single, dir_ / "doc.pdf"});
  EXPECT_EQ(tiff_files_error([&] { TvxImaging::CreateJBIG2(*with_pdf, tiff_files_u16(dir_ / "j/x.jb2")); }),
            "invalid file type (" + (dir_ / "doc.pdf") + ")");
  // The refusal comes after the first entry has opened the output, and still no file is left under
  // the target name.
  EXPECT_FALSE(tiff_files_exists(dir_ / "j/x.jb2"));
}

}  // namespace
