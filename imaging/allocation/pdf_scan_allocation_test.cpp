// Allocation failures in the content scan of a PDF page: the page is
// refused (65; the checker fails rule 4), never passed with what was read
// before the failure. A program of its own: it replaces the global
// operator new so that large allocations of this thread fail while a test
// asks for it (the sanitizers' own operator new never throws).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "imaging/sdk_hooks.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/pdf/pdfa_check.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

// Allocations of at least this many bytes fail on this thread; 0: none.
thread_local std::size_t failing_from = 0;

// Large allocations of this thread fail while it lives.
class FailingAllocations {
 public:
  explicit FailingAllocations(std::size_t bytes) { failing_from = bytes; }
  ~FailingAllocations() { failing_from = 0; }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace

void* operator new(std::size_t size) {
  if (failing_from != 0 && size >= failing_from) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

std::string allocation_repeated(const std::string& unit, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}

std::string allocation_page(const std::string& content, const std::string& resources,
                            const std::vector<std::string>& more = {}) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources " + resources + " >>",
      vx::test::raw_pdf_stream("/Filter /FlateDecode", vx::test::flate_encoded(content))};
  objects.insert(objects.end(), more.begin(), more.end());
  return vx::test::raw_pdf_bytes(objects);
}

TEST(PdfScanAllocation, AFailedAllocationRefusesThePage) {
  vx::imaging::install_sdk_hooks();
  struct Case {
    const char* what;
    std::string pdf;
  };
  const Case cases[] = {
      // Decoding the content into memory: qpdf turns the failure into a
      // failed read.
      {"content of 1.5 MB", allocation_page("% " + std::string(1'500'000, 'x') + "\n0 0 m 9 9 l S\n", "<< >>")},
      // The records of the images drawn grow past a megabyte inside the
      // parse.
      {"an image drawn 10,000 times",
       allocation_page(allocation_repeated("q 10 0 0 10 0 0 cm /Im0 Do Q\n", 10'000), "<< /XObject << /Im0 5 0 R >> >>",
                       {vx::test::raw_pdf_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                                 "/ColorSpace /DeviceGray /BitsPerComponent 8",
                                                 std::string(1, '\0'))})},
  };
  vx::test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "page.pdf";
    vx::test::write_bytes_file(path, c.pdf);
    {
      // Without failures the page reads.
      vx::imaging_sdk::GdPicturePDF pdf;
      ASSERT_EQ(pdf.LoadFromFile(vx::utf8_to_utf16(path), false), 0);
      ASSERT_EQ(pdf.SelectPage(1), 0);
      EXPECT_TRUE(pdf.PageHasShape() || pdf.GetPageImageCount() > 0);
      EXPECT_EQ(pdf.GetStat(), 0);
    }
    vx::imaging_sdk::GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(vx::utf8_to_utf16(path), false), 0);
    ASSERT_EQ(pdf.SelectPage(1), 0);
    uint32_t status = 0;
    {
      const FailingAllocations failing(1u << 20);
      pdf.PageHasText();
      status = pdf.GetStat();
    }
    EXPECT_EQ(status, 65u);
    bool syntax = false;
    {
      const FailingAllocations failing(1u << 20);
      for (const vx::pdf::PdfaFailure& failure : vx::pdf::check_pdfa(c.pdf))
        syntax = syntax || (failure.rule == vx::pdf::kRuleSyntax && !failure.pages.empty());
    }
    EXPECT_TRUE(syntax);
  }
}

}  // namespace
