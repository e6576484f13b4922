// TvxImaging's PDF pages to images: the numbered page files of both forms
// of ConvertPDFtoImages (names, folders, prefixes, kinds by extension, the
// bitonal page as Group 4, page limits, four-digit numbers) and the
// multi-page TIFF of ConvertPDFtoTIFF (JPEG or Group 4 pages, the page
// limit, a long document read into memory below 100 MiB, one page image
// at a time besides the first). Pages render at low resolutions so that
// the runs stay short; tiffinfo, dwebp and jbig2dec read what was written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/image/image_limits.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/process_settings_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace {

using vx::imaging_sdk::GdPicturePDF;

std::u16string render_u16(const std::string& path) { return vx::utf8_to_utf16(path); }

// True for a folder as well as a file, which the tests for uncreated folders rely on.
bool render_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> render_names(const TStrings& list) {
  std::vector<std::string> names;
  // Converted to UTF-8 so that the lists compare with the paths built from dir_ and print readably
  // on failure.
  for (int32_t i = 0; i < list.Count(); ++i) names.push_back(vx::utf16_to_utf8(list.Get(i)));
  return names;
}

// tiffinfo's report of a file ("" when it cannot be read).
std::string render_tiffinfo(const std::string& path) {
  std::string output;
  // An empty report makes the later searches fail, so an unreadable file or a failing tool shows
  // up as a failed expectation.
  return vx::test::run_program({"tiffinfo", path}, output) == 0 ? output : std::string();
}

size_t render_count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Resumes one character after each match, so overlapping matches would count too; the phrases
  // searched for here cannot overlap themselves.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A PDF of `pages` A4 pages of one text line each.
std::string render_text_pdf(int32_t pages) {
  // The vector index is zero-based and the text one-based: entry 0 reads "Page 1".
  std::vector<vx::test::SimplePdfPage> list(static_cast<size_t>(pages));
  for (int32_t p = 0; p < pages; ++p) list[static_cast<size_t>(p)].text = "Page " + std::to_string(p + 1);
  return vx::test::simple_pdf_bytes(list);
}

// Twelve scanned pages (small JPEG scans), page 3 a 1-bit Group 4 scan.
std::string render_twelve_scans() {
  vx::test::ScanPdfSpec spec;
  for (int32_t p = 1; p <= 12; ++p) {
    vx::test::ScanPage page;
    page.width = 595;
    page.height = 842;
    vx::test::ScanImage image;
    // Page 3 is the single bitonal scan, so one run covers both the .tif and the .jpg branch of
    // the first form.
    image.kind = p == 3 ? vx::test::ScanImageKind::group4 : vx::test::ScanImageKind::jpeg_rgb;
    image.width = 248;
    image.height = 351;
    // The image is drawn over the whole 595 by 842 page, leaving no margin that would make the
    // page more than a scan.
    image.w = 595;
    image.h = 842;
    // A different seed for each page.
    image.seed = static_cast<uint32_t>(p);
    page.images.push_back(image);
    spec.pages.push_back(page);
  }
  return vx::test::scan_pdf_bytes(spec);
}

// The PDF with an incremental update appended that adds one unused stream,
// sized so that the file has exactly `total` bytes.
std::string render_padded_pdf(const std::string& pdf, size_t total) {
  // The last startxref is the one in force; the number after its nine letters becomes /Prev, which
  // links the update to the original cross-reference data.
  const size_t startxref = pdf.rfind("startxref");
  const std::string prev = std::to_string(std::stoll(pdf.substr(startxref + 9)));
  const size_t root_at = pdf.rfind("/Root");
  // Takes the text after "/Root" up to and including the R, such as " 1 0 R", so the new trailer
  // points to the same catalog.
  const std::string root = pdf.substr(root_at + 5, pdf.find('R', root_at + 5) + 1 - (root_at + 5));
  // /Size is one more than the highest object number, so it is itself the first free number; the
  // new object takes it and the new trailer states size + 1.
  const int64_t size = std::stoll(pdf.substr(pdf.rfind("/Size") + 5));
  const std::string object = std::to_string(size);
  size_t length = 0;
  std::string update;
  // The stream length and the xref offset are written as decimal digits, so the overhead depends
  // on the length being sought. For 20971520 bytes the first pass measures with "0", the second
  // with eight digits and corrects the length by the added digits, and the third finds the same
  // overhead and matches.
  for (int round = 0; round < 4; ++round) {
    const std::string head = "\n" + object + " 0 obj\n<< /Length " + std::to_string(length) + " >>\nstream\n";
    const std::string tail = "\nendstream\nendobj\n";
    // Offset of the xref keyword in the finished file: everything before it is the old PDF, the
    // object's head, its padding and its tail.
    const size_t xref_at = pdf.size() + head.size() + length + tail.size();
    char entry[32];
    // The object starts one byte past the old end because head opens with a newline. An entry is
    // 20 bytes long as PDF requires, the blank before the newline included, and fits the buffer of
    // 32.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size() + 1);
    const std::string xref = "xref\n" + object + " 1\n" + entry + "trailer\n<< /Size " + std::to_string(size + 1) +
                             " /Root" + root + " /Prev " + prev + " >>\nstartxref\n" + std::to_string(xref_at) +
                             "\n%%EOF\n";
    const size_t overhead = pdf.size() + head.size() + tail.size() + xref.size();
    // Head, tail and xref were all built with this same length, so equality means the numbers
    // inside them are right too.
    if (overhead + length == total) {
      update = head + std::string(length, ' ') + tail + xref;
      break;
    }
    // The total must exceed the PDF plus the update's own text, since this subtraction is
    // unsigned.
    length = total - overhead;
  }
  // Reached when four passes found no length that agrees with its own digits; throwing keeps a
  // file of the wrong size from being used as a boundary case.
  if (update.empty()) throw std::runtime_error("padding did not settle");
  return pdf + update;
}

// Gives each test its own temporary folder and a way to put source files there.
class PdfRendering : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ / name;
    vx::test::write_bytes_file(path, bytes);
    return path;
  }
  vx::test::TempDir dir_;
};

TEST_F(PdfRendering, FirstFormWritesJpegPagesAndTheBitonalPageAsGroup4) {
  const std::string source = write("Doc.pdf", render_twelve_scans());
  TStringList names;
  // An entry from before the call; the exact comparison below fails unless the converter clears
  // the list first.
  names.Add(u"stale");
  // "pages" has neither a final slash nor an existing folder, so this also checks that the path is
  // completed and created.
  ASSERT_TRUE(TvxImaging::ConvertPDFtoImages(render_u16(source), render_u16(dir_ / "pages"), 30, 80, &names));
  std::vector<std::string> expected;
  for (int32_t p = 1; p <= 12; ++p) {
    char name[32];
    // Twelve pages still give three digits, 001 to 012, which is the minimum width.
    std::snprintf(name, sizeof name, "Doc-%03d.%s", p, p == 3 ? "tif" : "jpg");
    expected.push_back(dir_ / ("pages/" + std::string(name)));
  }
  EXPECT_EQ(render_names(names), expected);
  for (const std::string& path : expected) EXPECT_TRUE(render_exists(path)) << path;
  // Index 2 is page 3, the Group 4 scan.
  const std::string info = render_tiffinfo(expected[2]);
  EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
  EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;

  // Without a list of the caller the names go nowhere; the files are written.
  ASSERT_TRUE(TvxImaging::ConvertPDFtoImages(render_u16(source), render_u16(dir_ / "again/"), 30, 80, nullptr));
  EXPECT_TRUE(render_exists(dir_ / "again/Doc-012.jpg"));
}

// Covers all three entry points: each has to test for the source before it creates a folder or
// touches the caller's list.
TEST_F(PdfRendering, MissingSourceGivesFalseAndCreatesNothing) {
  TStringList names;
  names.Add(u"kept");
  const std::u16string missing = render_u16(dir_ / "missing.pdf");
  EXPECT_FALSE(TvxImaging::ConvertPDFtoImages(missing, render_u16(dir_ / "a"), 30, 80, &names));
  EXPECT_FALSE(
      TvxImaging::ConvertPDFtoImages(missing, render_u16(dir_ / "b/x.png"), &names, 30, 80, false, false, 0, vxBM_Default, u""));
  EXPECT_FALSE(TvxImaging::ConvertPDFtoTIFF(missing, render_u16(dir_ / "c/x.tif"), 30, false, false, 0, vxBM_Default, 80));
  for (const char* folder : {"a", "b", "c"}) EXPECT_FALSE(render_exists(dir_ / folder)) << folder;
  EXPECT_EQ(render_names(names), std::vector<std::string>{"kept"});
}

// The source has to exist here, since a missing one returns false before its kind is looked at.
// The message must carry the full path as passed.
TEST_F(PdfRendering, WrongSourceKindRaises) {
  const std::string source = write("scan.tif", "not looked at");
  try {
    TvxImaging::ConvertPDFtoImages(render_u16(source), render_u16(dir_ / "out"), 30, 80, nullptr);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(vx::utf16_to_utf8(e.Message()), "invalid file type (" + source + ")");
  }
}

// Each row checks another rule for names: a target with an extension, upper case with a prefix and
// a limit, a folder alone with a negative limit, and a bare last part.
TEST_F(PdfRendering, SecondFormNamesFoldersAndKindsFromTheTarget) {
  const std::string source = write("Report.pdf", render_text_pdf(5));
  const std::string d = dir_.path();
  struct Case {
    std::string target;
    std::string prefix;
    bool to_1bpp;
    int32_t page_limit;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {d + "/out/page.png", "", false, 0,
       {d + "/out/page-001.png", d + "/out/page-002.png", d + "/out/page-003.png", d + "/out/page-004.png",
        d + "/out/page-005.png"}},
      {d + "/out/page.PNG", "X_", false, 2, {d + "/out/X_page-001.png", d + "/out/X_page-002.png"}},
      {d + "/tifs/", "", true, -1,
       {d + "/tifs/Report-001.tif", d + "/tifs/Report-002.tif", d + "/tifs/Report-003.tif", d + "/tifs/Report-004.tif",
        d + "/tifs/Report-005.tif"}},
      // No final "/" and no extension: the last part is a name, the pages go to its folder.
      {d + "/up", "", false, 1, {d + "/Report-001.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    TStringList names;
    // to_1bpp is passed twice, as ConvertTo1BPP and as EdgeEnhance, so the tifs row runs both
    // steps on its pages.
    ASSERT_TRUE(TvxImaging::ConvertPDFtoImages(render_u16(source), render_u16(c.target), &names, 30, 80, c.to_1bpp,
                                               c.to_1bpp, c.page_limit, vxBM_Default, render_u16(c.prefix)));
    EXPECT_EQ(render_names(names), c.expected);
    for (const std::string& path : c.expected) EXPECT_TRUE(render_exists(path)) << path;
  }
  std::ifstream png(d + "/out/page-003.png", std::ios::binary);
  std::string magic(8, '\0');
  png.read(magic.data(), 8);
  // The eight bytes that open every PNG file; they show that the extension chose the real format
  // and not just the name.
  EXPECT_EQ(magic, std::string("\x89PNG\r\n\x1a\n", 8));
  const std::string info = render_tiffinfo(d + "/tifs/Report-005.tif");
  EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
  // With an extension given, the kind chosen from the pixel format must not be written as well.
  EXPECT_FALSE(render_exists(d + "/out/page-003.jpg"));
}

// The message names the first page's file and not the target, because the kind is refused while
// that page is being saved.
TEST_F(PdfRendering, SecondFormRefusesTargetKindsAfterTheFirstPage) {
  const std::string source = write("Report.pdf", render_text_pdf(3));
  struct Case {
    std::string target;
    bool to_1bpp;
    std::string message;
  };
  const std::vector<Case> cases = {
      {dir_ / "out/page.pdf", false, "unsupported target file type (" + (dir_ / "out/page-001.pdf") + ")"},
      {dir_ / "out/page.docx", true, "unsupported target file type (" + (dir_ / "out/page-001.docx") + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    TStringList names;
    try {
      TvxImaging::ConvertPDFtoImages(render_u16(source), render_u16(c.target), &names, 30, 80, c.to_1bpp, false, 0,
                                     vxBM_Default, u"");
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(vx::utf16_to_utf8(e.Message()), c.message);
    }
    // A name is added only after its save, so a refused first page leaves the list empty.
    EXPECT_EQ(names.Count(), 0);
  }
  for (const char* name : {"out/page-001.pdf", "out/page-001.docx"})
    EXPECT_FALSE(render_exists(dir_ / name)) << name;
}

// Reads the second page in each case, so a writer that works only for the first image would be
// noticed. Both calls pass no list, and the second one binarizes with the Sauvola mode.
TEST_F(PdfRendering, WebpAndJbig2PagesAreReadByTheirDecoders) {
  const std::string source = write("Report.pdf", render_text_pdf(2));
  ASSERT_TRUE(TvxImaging::ConvertPDFtoImages(render_u16(source), render_u16(dir_ / "w/p.webp"), nullptr, 30, 70, false,
                                             false, 0, vxBM_Default, u""));
  ASSERT_TRUE(TvxImaging::ConvertPDFtoImages(render_u16(source), render_u16(dir_ / "j/p.jb2"), nullptr, 30, 70, true,
                                             true, 0, vxBM_Sauvola, u""));
  std::string output;
  EXPECT_EQ(vx::test::run_program({"dwebp", dir_ / "w/p-002.webp", "-o", dir_ / "w/p.ppm"}, output), 0) << output;
  EXPECT_EQ(vx::test::run_program({"jbig2dec", "-o", dir_ / "j/p.pbm", dir_ / "j/p-002.jb2"}, output), 0) << output;
  EXPECT_TRUE(render_exists(dir_ / "j/p.pbm"));
}

// A thousand pages with a limit of 2: four digits prove that the width comes from the document's
// page count and not from the number of files written. The low resolution and the limit keep the
// run short.
TEST_F(PdfRendering, PageNumbersTakeTheDigitsOfThePageCount) {
  const std::string source = write("Long.pdf", render_text_pdf(1000));
  TStringList names;
  ASSERT_TRUE(TvxImaging::ConvertPDFtoImages(render_u16(source), render_u16(dir_ / "n/"), &names, 10, 80, false, false,
                                             2, vxBM_Default, u""));
  EXPECT_EQ(render_names(names), (std::vector<std::string>{dir_ / "n/Long-0001.jpg", dir_ / "n/Long-0002.jpg"}));
}

// Every row expects as many directories as pages, all with the same compression. The limits 0 and
// -1 both give all five pages, and 2 gives two.
TEST_F(PdfRendering, TiffPagesAreJpegOrGroup4AndStopAtThePageLimit) {
  const std::string source = write("Report.pdf", render_text_pdf(5));
  struct Case {
    const char* name;
    bool to_1bpp;
    int32_t page_limit;
    int32_t quality;
    size_t pages;
    const char* compression;
  };
  const Case cases[] = {
      {"jpeg.tif", false, 0, 90, 5, "JPEG"},     {"low.tif", false, -1, 10, 5, "JPEG"},
      {"g4.tif", true, 0, 90, 5, "CCITT Group 4"}, {"two.tif", false, 2, 90, 2, "JPEG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(TvxImaging::ConvertPDFtoTIFF(render_u16(source), render_u16(dir_ / ("t/" + std::string(c.name))), 60,
                                             c.to_1bpp, c.to_1bpp, c.page_limit, vxBM_Default, c.quality));
    const std::string info = render_tiffinfo(dir_ / ("t/" + std::string(c.name)));
    // Counted together with its label, so that "JPEG" elsewhere in the report does not add to the
    // number.
    EXPECT_EQ(render_count(info, "Compression Scheme: " + std::string(c.compression)), c.pages) << info;
    EXPECT_EQ(render_count(info, "TIFF Directory at offset"), c.pages) << info;
  }
  // The quality reaches the JPEG pages.
  struct stat high {}, low {};
  ASSERT_EQ(::stat((dir_ / "t/jpeg.tif").c_str(), &high), 0);
  ASSERT_EQ(::stat((dir_ / "t/low.tif").c_str(), &low), 0);
  // Same five pages and resolution at quality 10 and 90, so the size can differ only through the
  // quality.
  EXPECT_LT(low.st_size, high.st_size);
}

TEST_F(PdfRendering, TiffRunHoldsTwoPageImagesAtATime) {
  const std::string source = write("Report.pdf", render_text_pdf(5));
  vx::test::ProcessSettingsSaver saver;
  // Images already alive are counted in, so the cap and the checks for leaks hold whatever ran
  // earlier in the process.
  const size_t before = vx::image::ImageRegistry::instance().live_images();
  // The first page's image (the open file) and the current page.
  vx::image::ImageLimits limits;
  // Room for exactly two more images; a run that kept each page until the end would fail at the
  // third.
  limits.max_live_images = static_cast<uint32_t>(before + 2);
  vx::image::image_limits_setting().set(limits);
  EXPECT_TRUE(TvxImaging::ConvertPDFtoTIFF(render_u16(source), render_u16(dir_ / "two.tif"), 30, true, false, 0,
                                           vxBM_Default, 80));
  // The handle image of page 1 and all page images must be gone once the call returns.
  EXPECT_EQ(vx::image::ImageRegistry::instance().live_images(), before);
  // One fewer and the run cannot hold its second page: the cap is the one watched.
  limits.max_live_images = static_cast<uint32_t>(before + 1);
  vx::image::image_limits_setting().set(limits);
  // Page 1 is saved and kept as the handle, then page 2 finds no room and raises.
  EXPECT_THROW(TvxImaging::ConvertPDFtoTIFF(render_u16(source), render_u16(dir_ / "one.tif"), 30, true, false, 0,
                                            vxBM_Default, 80),
               Exception);
  // After the exception too, neither the handle image nor a page image may remain.
  EXPECT_EQ(vx::image::ImageRegistry::instance().live_images(), before);
  // The file begun with page 1 must not be left behind by the failed run.
  EXPECT_FALSE(render_exists(dir_ / "one.tif"));
}

// One row on each side of both bounds: 50 pages loads once, 51 pages at 20 MiB loads twice, and 51
// pages at exactly 100 MiB loads once.
TEST_F(PdfRendering, LongDocumentBelow100MiBIsReadAgainIntoMemory) {
  const std::string fifty = render_text_pdf(50);
  const std::string fifty_one = render_text_pdf(51);
  struct Case {
    const char* name;
    std::string bytes;
    uint64_t loads;
  };
  const Case cases[] = {
      {"fifty.pdf", fifty, 1},
      {"twenty-mb.pdf", render_padded_pdf(fifty_one, 20u << 20), 2},
      {"exactly-100-mib.pdf", render_padded_pdf(fifty_one, 104857600), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = write(c.name, c.bytes);
    std::string check;
    // Checks the padded files with an independent reader first, so that a wrong xref offset is
    // reported as such and not as a wrong number of loads.
    ASSERT_EQ(vx::test::run_program({"qpdf", "--check", source}, check), 0) << check;
    // The counter runs on across the process, so only the difference belongs to this conversion.
    const uint64_t before = GdPicturePDF::load_count();
    // The limit of one page keeps the run short without affecting the choice, which depends on the
    // pages in the document.
    ASSERT_TRUE(TvxImaging::ConvertPDFtoTIFF(render_u16(source), render_u16(dir_ / "out.tif"), 10, false, false, 1,
                                             vxBM_Default, 80));
    EXPECT_EQ(GdPicturePDF::load_count() - before, c.loads);
    ::unlink((dir_ / "out.tif").c_str());
    ::unlink(source.c_str());
  }
}

}  // namespace
