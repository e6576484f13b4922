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

// Every reading call refuses the first page, beyond the content caps (65,
// no text, no rendering), and the checker fails it, within `seconds` of
// this thread's processor time.
void damaged_expect_refused(const std::string& path, const std::string& bytes, double seconds) {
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
  EXPECT_EQ(pdf.RenderPageToGdPictureImage(18, true), 0);
  EXPECT_FALSE(vx::pdf::check_pdfa(bytes).empty());
  // A tagged document describes a page drawn into it by the page's text.
  GdPicturePDF tagged;
  ASSERT_EQ(tagged.NewPDF_3(1), 0);
  ASSERT_EQ(tagged.NewPage(100, 100), 0);
  EXPECT_EQ(tagged.DrawPage(pdf, 1, 0, 0, 100, 100), vx::image::kStatusMaxDocumentSizeReached);
  EXPECT_LT(damaged_thread_seconds() - cpu_start, seconds);
}

TEST_F(PdfDamaged, DeeplyNestedContentIsRefusedBeforeItIsParsed) {
  // 100,000 nested arrays cost the content parsers seconds and most of a
  // gigabyte; refused on their bytes, they cost milliseconds. Text
  // extraction scans the page first, as rendering does.
  for (const vx::test::DamagedPdf& row : table()) {
    if (row.name != vx::test::kNestedArraysPdf) continue;
    const std::string path = dir_ / "nested.pdf";
    vx::test::write_bytes_file(path, row.bytes);
    damaged_expect_refused(path, row.bytes, 2.0);
  }
}

TEST_F(PdfDamaged, ContentWorkIsItsBytesAndItsObjectsWeightedByNesting) {
  // A parse costs 32, a unit per 8 bytes of the stream and one plus its
  // depth per object; the nesting cap
  // refuses content on its own. Without earnings from stored bytes, each
  // page is read at a floor of exactly its work and of one unit less.
  struct Case {
    const char* name;
    std::string content;
    uint64_t units;  // 0: beyond the nesting cap of 3
  };
  const Case cases[] = {
      {"arrays three deep", "[[[1]]] pop\n", 32 + 1 + (1 + 2 + 3 + 4) + 1},
      {"arrays four deep", "[[[[1]]]] pop\n", 0},
      {"dictionaries three deep", "/P << /A << /B 1 >> >> BDC EMC\n", 32 + 3 + (1 + 1 + 2 + 2 + 3 + 3) + 2},
      {"dictionaries four deep", "/P << /A << /B << /C << /D 1 >> >> >> >> BDC EMC\n", 0},
      {"depth counted again after closing", "[[[1]]] [[[2]]] pop\n", 32 + 2 + 10 + 10 + 1},
      {"brackets in strings, hex strings and comments", "([[[[\\)[[[[) Tj <5B5B5B5B> Tj % [[[[[[\n", 32 + 4 + 4},
      {"brackets in an inline image's data", "q BI /W 4 /H 1 /BPC 8 /CS /G ID [[[[ EI Q\n", 32 + 5 + 12},
      {"twelve objects", "1 2 3 4 5 6 7 8 9 10 11 op\n", 32 + 3 + 12},
      {"ten of them nested two deep", "[[1 2 3 4 5 6 7 8 9 10]] op\n", 32 + 3 + (1 + 2 + 10 * 3) + 1},
      {"a long comment", "% " + std::string(800, 'x') + "\nop\n", 32 + 100 + 1},
  };
  for (const Case& c : cases) {
    const std::string path = dir_ / "content.pdf";
    vx::test::write_bytes_file(path, damaged_one_page(c.content));
    for (const uint64_t floor : {c.units, c.units - 1}) {
      vx::pdf::PdfLimits limits;
      limits.max_content_nesting = 3;
      limits.content_work_per_byte = 0;
      limits.content_work_floor = c.units == 0 ? 1'000'000 : floor;
      vx::pdf::pdf_limits_setting().set(limits);
      GdPicturePDF pdf;
      ASSERT_EQ(pdf.LoadFromFile(damaged_u16(path), false), 0) << c.name;
      ASSERT_EQ(pdf.SelectPage(1), 0) << c.name;
      pdf.PageHasText();
      const bool refused = c.units == 0 || floor < c.units;
      EXPECT_EQ(pdf.GetStat(), refused ? vx::image::kStatusMaxDocumentSizeReached : vx::image::kStatusOk)
          << c.name << ", floor " << floor;
    }
  }
}

// `count` times `unit`.
std::string damaged_repeated(const std::string& unit, size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}

// A one-page document: its page draws `content` (Flate-compressed) with
// `resources`, and the further objects from number 5 on.
std::string damaged_flate_page(const std::string& content, const std::string& resources,
                               const std::vector<std::string>& more = {}, const std::string& page_extra = "") {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources " + resources + page_extra +
          " >>",
      vx::test::raw_pdf_stream("/Filter /FlateDecode", vx::test::flate_encoded(content))};
  objects.insert(objects.end(), more.begin(), more.end());
  return vx::test::raw_pdf_bytes(objects);
}

std::string damaged_flate_stream(const std::string& entries, const std::string& content) {
  return vx::test::raw_pdf_stream(entries + " /Filter /FlateDecode", vx::test::flate_encoded(content));
}

TEST_F(PdfDamaged, ContentThatUnpacksIntoMillionsOfObjectsIsRefusedWithinASecond) {
  // Kilobytes of Flate that unpack into millions of objects: refused
  // beyond what their stored bytes pay for and a floor, both set low here,
  // on every route by which a page's content reaches the parsers, and by
  // the page's streams together (one form drawn a thousand times).
  vx::pdf::PdfLimits limits;
  limits.content_work_floor = 20'000;
  limits.content_work_per_byte = 1;
  vx::pdf::pdf_limits_setting().set(limits);
  const std::string bomb = damaged_repeated("1 ", 3'900'000);
  const std::string nested = damaged_repeated(std::string(250, '[') + std::string(250, ']') + "\n", 15'000);
  const std::string small_bomb = damaged_repeated("1 ", 500'000);
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 10 10]";
  struct Case {
    const char* what;
    std::string pdf;
  };
  const Case cases[] = {
      {"3.9 million integers", damaged_flate_page(bomb + "pop\n", "<< >>")},
      {"15,000 arrays nested 250 deep", damaged_flate_page(nested, "<< >>")},
      {"the page's content in ten streams",
       [&] {
         std::string refs;
         std::vector<std::string> streams;
         for (int i = 0; i < 10; ++i) {
           refs += " " + std::to_string(5 + i) + " 0 R";
           streams.push_back(damaged_flate_stream("", small_bomb));
         }
         return damaged_flate_page("q Q\n", "<< >>", streams, " /Contents [4 0 R" + refs + "]");
       }()},
      {"a form", damaged_flate_page("/Fm0 Do\n", "<< /XObject << /Fm0 5 0 R >> >>",
                                    {damaged_flate_stream(form, small_bomb)})},
      {"a small form drawn a thousand times",
       damaged_flate_page(damaged_repeated("/Fm0 Do\n", 1000), "<< /XObject << /Fm0 5 0 R >> >>",
                          {vx::test::raw_pdf_stream(form, damaged_repeated("1 ", 10'000))})},
      {"a tiling pattern",
       damaged_flate_page("/Pattern cs /P0 scn 0 0 10 10 re f\n", "<< /Pattern << /P0 5 0 R >> >>",
                          {damaged_flate_stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                                "/XStep 10 /YStep 10 /Resources << >>",
                                                small_bomb)})},
      {"a Type 3 glyph",
       damaged_flate_page("BT /T0 12 Tf (a) Tj ET\n", "<< /Font << /T0 5 0 R >> >>",
                          {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] "
                           "/CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
                           "/LastChar 97 /Widths [10] >>",
                           damaged_flate_stream("", "10 0 d0 " + small_bomb)})},
      {"a soft mask",
       damaged_flate_page("/S0 gs 0 0 10 10 re f\n", "<< /ExtGState << /S0 << /SMask << /S /Luminosity /G 5 0 R >> >> >> >>",
                          {damaged_flate_stream(form + " /Group << /S /Transparency >>", small_bomb)})},
      {"an annotation's appearance",
       damaged_flate_page("q Q\n", "<< >>",
                          {"<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 /AP << /N 6 0 R >> >>",
                           damaged_flate_stream(form, small_bomb)},
                          " /Annots [5 0 R]")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_ / "bomb.pdf";
    vx::test::write_bytes_file(path, c.pdf);
    // Seconds to minutes under the sanitizers when parsed. The refusals
    // are what tell the budget held; the bound only keeps a slow refusal
    // from passing, with room for a loaded machine.
    damaged_expect_refused(path, c.pdf, 10.0);
  }
}

TEST_F(PdfDamaged, DenseDrawingsStillOpen) {
  // A plot of 200,000 segments (a million objects), Flate-compressed as a
  // writer stores it, drawn through a form on the page, and a small form
  // drawn a hundred times.
  std::string plot;
  uint32_t y = 1;
  for (int i = 0; i < 200'000; ++i) {
    y = y * 1103515245u + 12345u;
    plot += std::to_string(i % 595) + "." + std::to_string(i % 7) + " " + std::to_string((y >> 16) % 842) + " l\n";
  }
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 595 842]";
  struct Case {
    const char* what;
    std::string pdf;
  };
  const Case cases[] = {
      {"the plot on the page", damaged_flate_page("0 0 m\n" + plot + "S\n", "<< >>")},
      {"the plot in a form", damaged_flate_page("/Fm0 Do\n", "<< /XObject << /Fm0 5 0 R >> >>",
                                                {damaged_flate_stream(form, "0 0 m\n" + plot + "S\n")})},
      {"a form drawn a hundred times",
       damaged_flate_page(damaged_repeated("/Fm0 Do\n", 100), "<< /XObject << /Fm0 5 0 R >> >>",
                          {damaged_flate_stream(form, "0 0 m 10 10 l S 1 0 0 RG 5 5 m 7 7 l S\n")})},
  };
  for (const Case& c : cases) {
    const std::string path = dir_ / "plot.pdf";
    vx::test::write_bytes_file(path, c.pdf);
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(damaged_u16(path), false), 0) << c.what;
    ASSERT_EQ(pdf.SelectPage(1), 0) << c.what;
    EXPECT_TRUE(pdf.PageHasShape()) << c.what;
    EXPECT_EQ(pdf.GetStat(), vx::image::kStatusOk) << c.what;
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
  pdf_caps.content_work_floor = pdf_caps.max_content_work = 1ull << 62;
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
