// TvxImaging::GetPageCount on files the tests make: PDFs, TIFFs, other
// files by their extension, missing and unreadable files.
#include <gtest/gtest.h>

#include <string>

#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/tiff_bytes_test_util.h"
#include "imaging/testing/tiff_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

class PageCountTest : public ::testing::Test {
 protected:
  std::u16string file(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ / name;
    vx::test::write_bytes_file(path, bytes);
    return vx::utf8_to_utf16(path);
  }
  std::u16string tiff(const std::string& name, int pages) {
    const std::string path = dir_ / name;
    vx::test::write_test_tiff(path, vx::test::tiff_of_pages(pages, vx::test::TestImageSpec{}, 5));
    return vx::utf8_to_utf16(path);
  }
  // The count, or the message of what it raised.
  static std::string count_or_error(const std::u16string& path) {
    try {
      return std::to_string(TvxImaging::GetPageCount(path));
    } catch (const Exception& e) {
      return e.what();
    }
  }
  vx::test::TempDir dir_;
};

TEST_F(PageCountTest, PdfPagesTiffImagesAndOneForOtherFiles) {
  vx::test::TextPdfSpec three_pages;
  three_pages.pages.resize(3);
  for (vx::test::TextPdfPage& page : three_pages.pages) page.lines = {u"page"};
  const std::string tiff_bytes = vx::test::tiff_chain(false, 3);
  struct Case {
    const char* name;
    std::u16string path;
    std::string expected;
  } cases[] = {
      {"text PDF of three pages", file("three.pdf", vx::test::text_pdf_bytes(three_pages)), "3"},
      {"scan PDF, upper-case extension", file("scan.PDF", vx::test::default_scan_pdf_bytes()), "5"},
      {"PDF without pages", file("none.pdf", vx::test::no_pages_pdf_bytes()), "0"},
      {"TIFF of two images", tiff("two.tif", 2), "2"},
      {"TIFF of one image as .tiff", tiff("one.tiff", 1), "1"},
      {"crafted big-endian chain", file("chain.tif", vx::test::tiff_chain(true, 4)), "4"},
      // Only the extension decides: TIFF bytes named .png count as one page,
      // and so does any other file, empty ones included.
      {"TIFF bytes named .png", file("frames.png", tiff_bytes), "1"},
      {"text file", file("notes.txt", "three\nlines\nhere\n"), "1"},
      {"empty file without extension", file("empty", ""), "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(count_or_error(c.path), c.expected) << c.name;
}

TEST_F(PageCountTest, MissingAndUnreadableFilesRaise) {
  const std::u16string missing = vx::utf8_to_utf16(dir_ / "missing.pdf");
  EXPECT_EQ(count_or_error(missing), "file " + vx::utf16_to_utf8(missing) + " not found");
  // A folder is no file.
  EXPECT_EQ(count_or_error(vx::utf8_to_utf16(dir_.path())), "file " + dir_.path() + " not found");

  const std::u16string not_tiff = file("text.tif", "plain text, no TIFF header");
  EXPECT_EQ(count_or_error(not_tiff), "cannot get tiff image information from " + vx::utf16_to_utf8(not_tiff));

  // A PDF that does not load raises the status text of the load.
  const std::u16string damaged = file("damaged.pdf", "%PDF-1.7\nnothing of a PDF follows\n");
  std::string message;
  try {
    TvxImaging::GetPageCount(damaged);
  } catch (const Exception& e) {
    message = e.what();
  }
  EXPECT_FALSE(message.empty());
  bool is_status_text = false;
  for (uint32_t code = 1; code < 1024 && !is_status_text; ++code)
    is_status_text = vx::utf16_to_utf8(TvxImaging::GetGdPictureErrorMessage(code)) == message;
  EXPECT_TRUE(is_status_text) << message;
}

}  // namespace
