// Damaged and hostile PDFs through every reading call of the PDF object,
// the image-only test and the structural checker: each ends within 10 s
// with a status or a recovered document, the caps hold, and the libraries'
// messages stay within the hook's caps.
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/files/file_io.h"
#include "platform/image/image_limits.h"
#include "platform/image/image_registry.h"
#include "platform/image/library_messages.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/pdf/pdf_limits.h"
#include "platform/pdf/pdfa_check.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

using vx::imaging_sdk::GdPicturePDF;

std::u16string damaged_u16(const std::string& text) { return vx::utf8_to_utf16(text); }

double damaged_thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// Every reading call on the first page of a loaded document; the statuses
// do not matter, the calls must end.
void read_everything(GdPicturePDF& pdf) {
  const int32_t pages = pdf.GetPageCount();
  if (pages > 0 && pdf.SelectPage(1) == 0) {
    pdf.GetPageWidth();
    pdf.GetPageRotation();
    pdf.PageHasText();
    pdf.PageHasShape();
    pdf.IsPageImage_3(true);
    pdf.GetPageText();
    pdf.GuessPageTextRotation();
    for (int32_t i = 0; i < pdf.GetPageImageCount(); ++i) {
      int32_t w, h;
      pdf.GetPageImageSize(i, w, h);
      pdf.GetPageImageBitDepth(i);
      if (const int32_t id = pdf.ExtractPageImage(i + 1)) vx::image::ImageRegistry::instance().release(id);
    }
    for (bool forms : {true, false})
      if (const int32_t id = pdf.RenderPageToGdPictureImage(18, forms))
        vx::image::ImageRegistry::instance().release(id);
  }
  pdf.GetPDFAConformance();
  pdf.GetMetadata();
  pdf.GetTitle();
  for (int32_t i = 0; i < pdf.GetEmbeddedFileCount(); ++i) {
    std::string bytes;
    pdf.GetEmbeddedFileName(i);
    pdf.ExtractEmbeddedFile(i, bytes);
  }
}

class PdfDamaged : public ::testing::Test {
 protected:
  static const std::vector<vx::test::DamagedPdf>& table() {
    static const std::vector<vx::test::DamagedPdf> rows = [] {
      // A small scan keeps the table quick to make.
      vx::test::ScanPdfSpec scan = vx::test::default_scan_pdf(40);
      return vx::test::damaged_pdf_table(vx::test::default_text_pdf_bytes(), vx::test::scan_pdf_bytes(scan));
    }();
    return rows;
  }
  vx::test::TempDir dir_;
  vx::test::ProcessSettingsSaver saver_;
};

TEST_F(PdfDamaged, EveryRowEndsWithAStatusOrADocumentWithinTenSeconds) {
  // Each way a file is read: as needed, into memory, by the image-only
  // test, by the structural checker.
  for (const vx::test::DamagedPdf& row : table()) {
    const std::string path = dir_ / "damaged.pdf";
    vx::test::write_bytes_file(path, row.bytes);
    const std::function<void()> readers[] = {
        [&] {
          GdPicturePDF pdf;
          if (pdf.LoadFromFile(damaged_u16(path), false) == 0) read_everything(pdf);
        },
        [&] {
          GdPicturePDF pdf;
          if (pdf.LoadFromFile(damaged_u16(path), true) == 0) read_everything(pdf);
        },
        [&] {
          try {
            TvxImaging::IsImagePDF(damaged_u16(path), true);
          } catch (const Exception&) {
            // a load status raised as its text: an answer too
          }
        },
        [&] { vx::pdf::check_pdfa(row.bytes); },
    };
    for (size_t i = 0; i < std::size(readers); ++i) {
      // The work is measured as this thread's processor time, which other
      // jobs on the machine do not stretch (the sanitizers do: a reader of
      // the nested arrays takes about 2.5 s under them); the wall clock
      // only catches a reader that hangs.
      const auto start = std::chrono::steady_clock::now();
      const double cpu_start = damaged_thread_seconds();
      readers[i]();
      const double cpu = damaged_thread_seconds() - cpu_start;
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_LT(cpu, 10) << row.name << ", reader " << i;
      EXPECT_LT(wall, 60) << row.name << ", reader " << i;
    }
  }
}

// A one-page document whose page draws `content`.
std::string damaged_one_page(const std::string& content) {
  return vx::test::raw_pdf_bytes({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
                                  "/Resources << >> >>",
                                  vx::test::raw_pdf_stream("", content)});
}

TEST_F(PdfDamaged, DeeplyNestedContentIsRefusedBeforeItIsParsed) {
  // 100,000 nested arrays cost the content parsers seconds and most of a
  // gigabyte; refused on their bytes, they cost milliseconds. Text
  // extraction scans the page first, as rendering does.
  for (const vx::test::DamagedPdf& row : table()) {
    if (row.name != vx::test::kNestedArraysPdf) continue;
    const std::string path = dir_ / "nested.pdf";
    vx::test::write_bytes_file(path, row.bytes);
    const double cpu_start = damaged_thread_seconds();
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(damaged_u16(path), false), 0);
    ASSERT_EQ(pdf.SelectPage(1), 0);
    pdf.PageHasText();
    EXPECT_EQ(pdf.GetStat(), vx::image::kStatusMaxDocumentSizeReached);
    EXPECT_EQ(pdf.GetPageText(), u"");
    EXPECT_EQ(pdf.GetStat(), vx::image::kStatusMaxDocumentSizeReached);
    EXPECT_EQ(pdf.GuessPageTextRotation(), 0);
    EXPECT_EQ(pdf.GetStat(), vx::image::kStatusMaxDocumentSizeReached);
    EXPECT_FALSE(vx::pdf::check_pdfa(row.bytes).empty());
    EXPECT_LT(damaged_thread_seconds() - cpu_start, 2.0);
  }
}

TEST_F(PdfDamaged, ContentCapsCountTheContentsObjectsAndNestingOnly) {
  vx::pdf::PdfLimits limits;
  limits.max_content_nesting = 3;
  limits.max_content_objects = 12;
  vx::pdf::pdf_limits_setting().set(limits);
  struct Case {
    const char* name;
    std::string content;
    bool refused;
  };
  const Case cases[] = {
      {"arrays three deep", "[[[1]]] pop\n", false},
      {"arrays four deep", "[[[[1]]]] pop\n", true},
      {"dictionaries three deep", "/P << /A << /B 1 >> >> BDC EMC\n", false},
      {"dictionaries four deep", "/P << /A << /B << /C << /D 1 >> >> >> >> BDC EMC\n", true},
      {"depth counted again after closing", "[[[1]]] [[[2]]] pop\n", false},
      {"brackets in strings, hex strings and comments", "([[[[\\)[[[[) Tj <5B5B5B5B> Tj % [[[[[[\n", false},
      {"brackets in an inline image's data", "q BI /W 4 /H 1 /BPC 8 /CS /G ID [[[[ EI Q\n", false},
      {"twelve objects", "1 2 3 4 5 6 7 8 9 10 11 op\n", false},
      {"thirteen objects", "1 2 3 4 5 6 7 8 9 10 11 12 op\n", true},
  };
  for (const Case& c : cases) {
    const std::string path = dir_ / "content.pdf";
    vx::test::write_bytes_file(path, damaged_one_page(c.content));
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(damaged_u16(path), false), 0) << c.name;
    ASSERT_EQ(pdf.SelectPage(1), 0) << c.name;
    pdf.PageHasText();
    EXPECT_EQ(pdf.GetStat(), c.refused ? vx::image::kStatusMaxDocumentSizeReached : vx::image::kStatusOk) << c.name;
  }
}

TEST_F(PdfDamaged, StatusesOfTheFilesThatDoNotOpen) {
  struct Case {
    const char* name;
    uint32_t status;
  };
  const Case cases[] = {{"empty file", 504}, {"header and random bytes", 504}, {"unknown user password", 502}};
  for (const Case& c : cases) {
    for (const vx::test::DamagedPdf& row : table()) {
      if (row.name != c.name) continue;
      const std::string path = dir_ / "damaged.pdf";
      vx::test::write_bytes_file(path, row.bytes);
      GdPicturePDF pdf;
      EXPECT_EQ(pdf.LoadFromFile(damaged_u16(path), false), c.status) << c.name;
      EXPECT_EQ(pdf.LoadFromFile(damaged_u16(path), true), c.status) << c.name;
    }
  }
}

TEST_F(PdfDamaged, AnUnknownEncryptionAndThePageCap) {
  // An encryption handler qpdf does not know: the file cannot be decrypted.
  vx::test::AttachmentPdfSpec spec;
  spec.owner_password = "owner";
  std::string unknown = vx::test::attachment_pdf_bytes(spec);
  const size_t filter = unknown.find("/Filter /Standard");
  ASSERT_NE(filter, std::string::npos);
  unknown.replace(filter, 17, "/Filter /Unknownx");
  const std::string path = dir_ / "unknown.pdf";
  vx::test::write_bytes_file(path, unknown);
  GdPicturePDF pdf;
  EXPECT_EQ(pdf.LoadFromFile(damaged_u16(path), false), 501u);
  // Ten pages above a cap of five.
  vx::pdf::PdfLimits limits;
  limits.max_pages = 5;
  vx::pdf::pdf_limits_setting().set(limits);
  vx::test::write_bytes_file(path, vx::test::default_text_pdf_bytes());
  EXPECT_EQ(pdf.LoadFromFile(damaged_u16(path), true), 64u);
  limits.max_pages = 10;
  vx::pdf::pdf_limits_setting().set(limits);
  EXPECT_EQ(pdf.LoadFromFile(damaged_u16(path), true), 0u);
}

TEST_F(PdfDamaged, ShiftedOffsetsAreRepairedByQpdf) {
  for (const vx::test::DamagedPdf& row : table()) {
    if (row.name != "shifted offsets and wrong startxref") continue;
    const std::string path = dir_ / "shifted.pdf";
    vx::test::write_bytes_file(path, row.bytes);
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(damaged_u16(path), false), 0u);
    EXPECT_EQ(pdf.GetPageCount(), 10);
    pdf.SelectPage(2);
    EXPECT_NE(pdf.GetPageText().find(u"Seite 2 Zeile 1"), std::u16string::npos);
    // The checker names the repair.
    bool syntax = false;
    for (const auto& failure : vx::pdf::check_pdfa(row.bytes)) syntax = syntax || failure.rule == vx::pdf::kRuleSyntax;
    EXPECT_TRUE(syntax);
  }
}

// The process's peak resident memory (VmHWM) and its reset to the
// present (false when the system does not allow it).
int64_t damaged_peak_kib() {
  std::string status;
  if (!vx::read_whole_file("/proc/self/status", status).ok()) return -1;
  const size_t at = status.find("VmHWM:");
  return at == std::string::npos ? -1 : std::stoll(status.substr(at + 6));
}
bool damaged_reset_peak() {
  FILE* file = std::fopen("/proc/self/clear_refs", "w");
  if (!file) return false;
  const bool done = std::fputs("5", file) >= 0;
  return std::fclose(file) == 0 && done;
}

TEST_F(PdfDamaged, AnAttachmentBombIsRefusedWithoutBeingHeld) {
  // 100 MB of zeros (about 100 kB in the file) against a stream cap of 64
  // MiB, with its true /Params /Size and with a small one; and a file of 8
  // MiB that is within the cap.
  vx::pdf::PdfLimits limits;
  limits.max_stream_bytes = 64ull << 20;
  vx::pdf::pdf_limits_setting().set(limits);
  struct Case {
    const char* what;
    size_t size;
    int64_t declared;
    uint32_t status;
  };
  const Case cases[] = {{"bomb, its size declared", 100u << 20, -1, 65},
                        {"bomb, a small size declared", 100u << 20, 1000, 65},
                        {"8 MiB, a small size declared", 8u << 20, 1000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string pdf_bytes;
    {
      vx::test::AttachmentPdfSpec spec;
      vx::test::PdfAttachment file;
      file.name = u"zeros.bin";
      file.bytes.assign(c.size, '\0');
      file.declared_size = c.declared;
      spec.files = {file};
      pdf_bytes = vx::test::attachment_pdf_bytes(spec);
    }
    const std::string path = dir_ / "bomb.pdf";
    vx::test::write_bytes_file(path, pdf_bytes);
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(damaged_u16(path), false), 0u);
    ASSERT_EQ(pdf.GetEmbeddedFileCount(), 1);
    if (!damaged_reset_peak()) GTEST_SKIP() << "the peak memory cannot be reset here";
    const int64_t before = damaged_peak_kib();
    std::string bytes;
    EXPECT_EQ(pdf.ExtractEmbeddedFile(0, bytes), c.status);
    const int64_t peak = damaged_peak_kib() - before;
    if (c.status == 0) {
      EXPECT_EQ(bytes, std::string(c.size, '\0'));
    } else {
      EXPECT_TRUE(bytes.empty());
      // Decoding stopped at the cap, and what was held stayed far below it.
      EXPECT_LT(peak, 24 * 1024) << "peak KiB";
    }
  }
}

TEST_F(PdfDamaged, HugeImageIsRefusedAboveTheImageCap) {
  for (const vx::test::DamagedPdf& row : table()) {
    if (row.name != vx::test::kHugeImagePdf) continue;
    const std::string path = dir_ / "huge.pdf";
    vx::test::write_bytes_file(path, row.bytes);
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(damaged_u16(path), false), 0u);
    ASSERT_EQ(pdf.GetPageImageCount(), 1);
    int32_t width = 0, height = 0;
    EXPECT_EQ(pdf.GetPageImageSize(0, width, height), 0u);
    EXPECT_EQ(width, 100000);
    EXPECT_EQ(pdf.ExtractPageImage(1), 0);
    EXPECT_EQ(pdf.GetStat(), 65u);
    EXPECT_EQ(pdf.RenderPageToGdPictureImage(72, true), 0);
    EXPECT_EQ(pdf.GetStat(), 65u);
  }
}

TEST_F(PdfDamaged, NestedArraysForwardOnlyTheCappedMessages) {
  vx::image::ImageLimits limits = vx::image::image_limits();
  limits.max_messages_per_call = 5;
  vx::image::image_limits_setting().set(limits);
  // The parsers' flood of messages needs the nested arrays parsed.
  vx::pdf::PdfLimits pdf_caps = vx::pdf::pdf_limits();
  pdf_caps.max_content_nesting = 1'000'000;
  vx::pdf::pdf_limits_setting().set(pdf_caps);
  auto received = std::make_shared<std::atomic<int>>(0);
  vx::image::library_message_hook_setting().set(
      [received](const std::string&, const std::string&) { received->fetch_add(1); });
  for (const vx::test::DamagedPdf& row : table()) {
    if (row.name != vx::test::kNestedArraysPdf) continue;
    const std::string path = dir_ / "nested.pdf";
    vx::test::write_bytes_file(path, row.bytes);
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(damaged_u16(path), false), 0u);
    const uint64_t dropped = vx::image::library_messages_dropped();
    const int before = received->load();
    pdf.GetPageImageCount();
    EXPECT_LE(received->load() - before, 5);
    const int after_scan = received->load();
    if (const int32_t id = pdf.RenderPageToGdPictureImage(18, true)) vx::image::ImageRegistry::instance().release(id);
    EXPECT_LE(received->load() - after_scan, 5);
    // The parsers had more to say than was passed on.
    EXPECT_GT(vx::image::library_messages_dropped(), dropped);
  }
}

}  // namespace
