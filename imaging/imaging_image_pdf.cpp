// TvxImaging: the image-only PDF test (see vx_imaging.h).
#include <algorithm>
#include <string>

#include "foundation/vx_files.h"
#include "imaging/scoped_pdf.h"
#include "imaging/sdk_hooks.h"
#include "imaging/vx_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/variant/variant.h"

namespace {

// Only the first three pages are looked at, so a longer document is judged by its beginning.
constexpr int kImagePdfMaxPages = 3;
constexpr double kImagePdfCoverage = 0.9;
constexpr size_t kImagePdfMaxTextLength = 10;
constexpr double kImagePdfReadableShare = 0.2;

// The 410 readable characters: digits, Latin letters of both cases, the
// letters of Latin-1 and Latin Extended-A without ÿ, ı, ĸ, ŉ and ſ, the Greek
// letters without ΰ and ς, and the Cyrillic letters of U+0400-U+045F.
bool is_readable_character(char16_t c) {
  struct Range {
    char16_t first, last;
  };
  // Both ends of a range belong to it. The gaps are the letters left out: 0x0131 lies between
  // 0x0130 and 0x0132, for example.
  static constexpr Range kRanges[] = {
      {0x0030, 0x0039}, {0x0041, 0x005A}, {0x0061, 0x007A}, {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x00FE},
      {0x0100, 0x0130}, {0x0132, 0x0137}, {0x0139, 0x0148}, {0x014A, 0x017E}, {0x0386, 0x0386}, {0x0388, 0x038A},
      {0x038C, 0x038C}, {0x038E, 0x03A1}, {0x03A3, 0x03AF}, {0x03B1, 0x03C1}, {0x03C3, 0x03CE}, {0x0400, 0x045F}};
  for (const Range& r : kRanges)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

}  // namespace

// A missing file is false, while a file that exists but cannot be loaded throws. With
// CheckNotReadablePDFs the text of uncovered pages is examined as well.
bool TvxImaging::IsImagePDF(const std::u16string& FileName, bool CheckNotReadablePDFs) {
  bool result = false;
  if (!TvxFiles::FileExists(FileName)) return result;
  vx::imaging::install_sdk_hooks();
  vx::imaging::ScopedPdf object;
  vx::imaging_sdk::GdPicturePDF& pdf = object.pdf;
  object.load(FileName, false);
  int32_t examined = 0, without_text = 0;
  bool unreadable = false;
  const int32_t pages = std::min(pdf.GetPageCount(), kImagePdfMaxPages);
  for (int32_t p = 1; p <= pages; ++p) {
    ++examined;
    pdf.SelectPage(p);
    bool covered = false;
    const int32_t k = pdf.GetPageImageCount();
    if (k > 0) {
      // The area is in page units and the images are counted in pixels, so the ratio is no true
      // share of the page. 800 x 800 pixels on a 595 x 842 page give 640000 / 500990, about 1.28,
      // which is above 0.9.
      const double area = static_cast<double>(vx::round_half_even(pdf.GetPageWidth())) *
                          static_cast<double>(vx::round_half_even(pdf.GetPageHeight()));
      for (int32_t i = 0; i < k && !covered; ++i) {
        int32_t width = 0, height = 0;
        if (pdf.GetPageImageSize(i, width, height) == 0 &&
            static_cast<double>(width) * static_cast<double>(height) / area > kImagePdfCoverage)
          covered = true;
      }
    }
    // Without the flag an uncovered page is not examined for text and so never counts in
    // without_text, which makes the final comparison fail.
    if (covered || CheckNotReadablePDFs) {
      const std::u16string text = pdf.GetPageText();
      // Up to ten characters, a page number for instance, still count as no text.
      if (text.size() <= kImagePdfMaxTextLength) {
        ++without_text;
      } else {
        size_t readable = 0;
        for (char16_t c : text) readable += is_readable_character(c) ? 1 : 0;
        // The text is longer than ten characters here, so there is no division by zero. With 2
        // readable characters of 30 the share is about 0.07 and the page is unreadable; exactly
        // 0.2 is readable.
        if (static_cast<double>(readable) / static_cast<double>(text.size()) < kImagePdfReadableShare)
          unreadable = true;
      }
    }
  }
  // Every examined page must be without text, or, with the flag, one page with unreadable text is
  // enough. A document without pages compares 0 with 0 and is true. A scan followed by a logo page
  // gives 2 against 1 without the flag and 2 against 2 with it.
  result = examined == without_text || (unreadable && CheckNotReadablePDFs);
  return result;
}
