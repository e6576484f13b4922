// The content budget of a PDF document: files that store little and make
// our qpdf scan work much (a form drawn again and again, pages sharing one
// stream, idle bytes beside packed objects, deep nesting, chains of forms)
// are refused on every route that scans a page, within a bounded amount of
// processor time and memory, while real content keeps its room.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "imaging/sdk_hooks.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/image/image_registry.h"
#include "platform/image/library_messages.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/pdf/pdf_limits.h"
#include "platform/pdf/pdfa_check.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"
#include "testing/cpu_time_test_util.h"
#include "testing/peak_memory_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

using vx::image::GdPictureStatus;
using vx::imaging_sdk::GdPicturePDF;

std::u16string budget_u16(const std::string& text) { return vx::utf8_to_utf16(text); }

// A generator of pseudo-random numbers, the same in every run.
class BudgetNoise {
 public:
  uint32_t next() {
    state_ = state_ * 1103515245u + 12345u;
    return state_ >> 16;
  }

 private:
  uint32_t state_ = 1;
};

std::string budget_repeated(const std::string& unit, size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}

// A comment line of random printable bytes: stored as it is, it holds no
// object and costs its bytes.
std::string budget_random_comment(size_t bytes, BudgetNoise& noise) {
  std::string out = "%";
  while (out.size() + 1 < bytes) out += static_cast<char>('!' + noise.next() % 90);
  return out + "\n";
}

std::string budget_flate_stream(const std::string& entries, const std::string& content) {
  return vx::test::raw_pdf_stream(entries + " /Filter /FlateDecode", vx::test::flate_encoded(content));
}

// A document of `pages` pages, each with /Contents `contents` and
// /Resources `resources`, and the objects `more` from number 4 on.
std::string budget_pages(int pages, const std::string& contents, const std::string& resources,
                         const std::vector<std::string>& more) {
  std::string kids;
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + contents +
                                          " /Resources " + resources + " >>"};
  objects.insert(objects.end(), more.begin(), more.end());
  for (int i = 0; i < pages; ++i) {
    // The first page is object 3; the others follow the further objects.
    const size_t number = i == 0 ? 3 : objects.size() + 1;
    if (i > 0) objects.push_back(objects[2]);
    kids += " " + std::to_string(number) + " 0 R";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return vx::test::raw_pdf_bytes(objects);
}

constexpr char kBudgetForm[] = "/Type /XObject /Subtype /Form /BBox [0 0 10 10]";

// A page (after 130 KB of comment) draws a form that holds 60 KB of
// comment and one path `draws` times.
std::string budget_form_drawn(size_t draws) {
  BudgetNoise noise;
  return budget_pages(1, "[4 0 R 5 0 R]", "<< /XObject << /Fm0 6 0 R >> >>",
                      {vx::test::raw_pdf_stream("", budget_random_comment(130'000, noise)),
                       budget_flate_stream("", budget_repeated("/Fm0 Do\n", draws)),
                       budget_flate_stream(kBudgetForm, budget_random_comment(60'000, noise) + "0 0 m 9 9 l S\n")});
}

// `pages` pages share one content stream of a million objects.
std::string budget_shared_stream(int pages) {
  BudgetNoise noise;
  std::string plot = "0 0 m\n";
  for (int i = 0; i < 333'333; ++i) plot += std::to_string(noise.next() % 2) + " 1 l\n";
  return budget_pages(pages, "4 0 R", "<< >>", {budget_flate_stream("", plot + "S\n")});
}

// 122 KB of random comment text beside 3.9 million integers.
std::string budget_padded_integers() {
  BudgetNoise noise;
  return budget_pages(1, "[4 0 R 5 0 R]", "<< >>",
                      {vx::test::raw_pdf_stream("", budget_random_comment(122'000, noise)),
                       budget_flate_stream("", budget_repeated("1 ", 3'900'000) + "pop\n")});
}

// Arrays nested 250 deep, a random bit every fourth level: some 14 objects
// per stored byte.
std::string budget_nested_arrays() {
  BudgetNoise noise;
  std::string content;
  for (int block = 0; block < 6000; ++block) {
    for (int level = 0; level < 250; ++level) {
      content += '[';
      if (level % 4 == 0) content += std::to_string(noise.next() % 2) + " ";
    }
    content += std::string(250, ']') + " pop\n";
  }
  return budget_pages(1, "4 0 R", "<< >>", {budget_flate_stream("", content)});
}

// A chain of 200 forms, each drawing a path and the next form twice.
std::string budget_form_chain() {
  BudgetNoise noise;
  std::vector<std::string> forms;
  for (int i = 0; i < 200; ++i) {
    std::string content;
    for (int k = 0; k < 12; ++k)
      content += std::to_string(noise.next() % 200) + " " + std::to_string(noise.next() % 200) + " l\n";
    content += "S\n";
    std::string resources = "<< >>";
    if (i + 1 < 200) {
      content += "/Fx Do /Fx Do\n";
      resources = "<< /XObject << /Fx " + std::to_string(6 + i) + " 0 R >> >>";
    }
    forms.push_back(budget_flate_stream(std::string(kBudgetForm) + " /Resources " + resources, content));
  }
  // The page's content is object 4, form i object 5 + i.
  std::vector<std::string> more = {budget_flate_stream("", "/Fx Do\n")};
  more.insert(more.end(), forms.begin(), forms.end());
  return budget_pages(1, "4 0 R", "<< /XObject << /Fx 5 0 R >> >>", more);
}

struct BudgetCase {
  const char* what;
  std::function<std::string()> make;
  // The budget set low (a floor of 200,000 units, 2 a stored byte): with
  // the default one these take seconds of parsing under the sanitizers
  // before they are refused (a fraction of a second in the release build).
  bool low = false;
};

const BudgetCase kBudgetCases[] = {
    {"a form drawn 20,000 times from a padded page", [] { return budget_form_drawn(20'000); }},
    {"a form drawn 600,000 times from a padded page", [] { return budget_form_drawn(600'000); }},
    {"random comments beside 3.9 million integers", budget_padded_integers},
    {"arrays nested 250 deep at 14 objects per stored byte", budget_nested_arrays},
    {"ten pages sharing one stream of a million objects", [] { return budget_shared_stream(10); }, true},
    {"a hundred pages sharing one stream of a million objects", [] { return budget_shared_stream(100); }, true},
    {"a chain of 200 forms, each drawing the next twice", budget_form_chain, true},
};

class PdfContentBudget : public ::testing::Test {
 protected:
  void SetUp() override { vx::imaging::install_sdk_hooks(); }
  vx::test::TempDir dir_;
  vx::test::ProcessSettingsSaver saver_;
};

// One route through a document: true when a page (or the whole call) was
// refused.
using BudgetRoute = std::function<bool(const std::string& path, const std::string& bytes)>;

// Each page of the document at `path` until `refused` says one was; with
// `at_open`, a load that answers 65 is a refusal too.
bool budget_each_page(const std::string& path, const std::function<bool(GdPicturePDF&, int32_t)>& refused,
                      bool at_open = false) {
  GdPicturePDF pdf;
  const GdPictureStatus loaded = pdf.LoadFromFile(budget_u16(path), false);
  if (loaded != 0) return at_open && loaded == vx::image::kStatusMaxDocumentSizeReached;
  for (int32_t page = 1; page <= pdf.GetPageCount(); ++page) {
    if (pdf.SelectPage(page) != 0) return false;
    if (refused(pdf, page)) return true;
  }
  return false;
}

// The routes that read a page of an outside PDF, each with its refusal;
// with `at_open`, a document refused when it is opened counts (and for the
// checker, a syntax failure of the whole file).
std::vector<std::pair<const char*, BudgetRoute>> budget_routes(const vx::test::TempDir& dir, bool at_open) {
  return {
      {"page facts",
       [at_open](const std::string& path, const std::string&) {
         return budget_each_page(
             path,
             [](GdPicturePDF& pdf, int32_t) {
               pdf.PageHasText();
               return pdf.GetStat() == vx::image::kStatusMaxDocumentSizeReached;
             },
             at_open);
       }},
      {"page text",
       [at_open](const std::string& path, const std::string&) {
         return budget_each_page(
             path,
             [](GdPicturePDF& pdf, int32_t) {
               const std::u16string text = pdf.GetPageText();
               return text.empty() && pdf.GetStat() == vx::image::kStatusMaxDocumentSizeReached;
             },
             at_open);
       }},
      {"rendering",
       [at_open](const std::string& path, const std::string&) {
         return budget_each_page(
             path,
             [](GdPicturePDF& pdf, int32_t) {
               const int32_t id = pdf.RenderPageToGdPictureImage(18, true);
               if (id) vx::image::ImageRegistry::instance().release(id);
               return id == 0 && pdf.GetStat() == vx::image::kStatusMaxDocumentSizeReached;
             },
             at_open);
       }},
      {"a page drawn into a tagged document",
       [at_open](const std::string& path, const std::string&) {
         GdPicturePDF tagged;
         if (tagged.NewPDF_3(1) != 0 || tagged.NewPage(100, 100) != 0) return false;
         return budget_each_page(
             path,
             [&](GdPicturePDF& pdf, int32_t page) {
               return tagged.DrawPage(pdf, page, 0, 0, 100, 100) == vx::image::kStatusMaxDocumentSizeReached;
             },
             at_open);
       }},
      {"ConvertPDFtoTIFF",
       [&dir](const std::string& path, const std::string&) {
         try {
           return !TvxImaging::ConvertPDFtoTIFF(budget_u16(path), budget_u16(dir / "out.tif"), 18, false, false, 0,
                                                vxBM_Default, 80);
         } catch (const Exception& e) {
           return std::string(e.what()).find("max document size") != std::string::npos;
         }
       }},
      {"the PDF/A conversion",
       [&dir, at_open](const std::string& path, const std::string&) {
         GdPicturePDF pdf;
         const GdPictureStatus loaded = pdf.LoadFromFile(budget_u16(path), false);
         if (loaded != 0) return at_open && loaded == vx::image::kStatusMaxDocumentSizeReached;
         return pdf.ConvertToPDFA(budget_u16(dir / "out.pdf"), 5, true, true) != 0;
       }},
      {"the PDF/A checker",
       [at_open](const std::string&, const std::string& bytes) {
         for (const vx::pdf::PdfaFailure& failure : vx::pdf::check_pdfa(bytes))
           if (failure.rule == vx::pdf::kRuleSyntax && (at_open || !failure.pages.empty())) return true;
         return false;
       }},
  };
}

// Writes `bytes` to `path` and takes every route through it: each refuses
// the document within 10 s of the thread's processor time and `max_peak`
// bytes of peak growth.
void expect_refused_on_every_route(const std::vector<std::pair<const char*, BudgetRoute>>& routes,
                                   const std::string& path, const char* what, const std::string& bytes,
                                   int64_t max_peak) {
  vx::test::write_bytes_file(path, bytes);
  for (const auto& [name, route] : routes) {
    SCOPED_TRACE(std::string(what) + " (" + std::to_string(bytes.size()) + " bytes), " + name);
    bool refused = false;
    const double cpu_start = vx::test::thread_cpu_seconds();
    const int64_t peak = vx::test::peak_growth_bytes([&] { refused = route(path, bytes); });
    const double cpu = vx::test::thread_cpu_seconds() - cpu_start;
    EXPECT_TRUE(refused);
    EXPECT_LT(cpu, 10.0);
    if (peak >= 0) {
      EXPECT_LT(peak, max_peak);
    }
  }
}

TEST_F(PdfContentBudget, LittleStoredDataMuchWorkIsRefusedOnEveryRoute) {
  const auto routes = budget_routes(dir_, false);
  for (const BudgetCase& c : kBudgetCases) {
    vx::pdf::PdfLimits limits;
    if (c.low) {
      limits.content_work_floor = 200'000;
      limits.content_work_per_byte = 2;
    }
    vx::pdf::pdf_limits_setting().set(limits);
    // Each parse kept a copy of its content for the whole call, and each
    // redrawn form was parsed again: seconds to minutes and gigabytes. The
    // sanitizers' quarantine holds up to 256 MB of freed blocks.
    expect_refused_on_every_route(routes, dir_ / "budget.pdf", c.what, c.make(), int64_t{400} << 20);
  }
}

TEST_F(PdfContentBudget, ALongDocumentDrawingOneFormOnEveryPageKeepsItsRoom) {
  // The form is parsed again on each page, beyond the floor (set low
  // here); what each page's own text stores pays for it.
  vx::pdf::PdfLimits limits;
  limits.content_work_floor = 100'000;
  vx::pdf::pdf_limits_setting().set(limits);
  BudgetNoise noise;
  std::string logo = "0 0 m\n";
  for (int i = 0; i < 1000; ++i) logo += std::to_string(noise.next() % 500) + " " + std::to_string(noise.next() % 90) + " l\n";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "",
      budget_flate_stream("/Type /XObject /Subtype /Form /BBox [0 0 500 90]", logo + "S\n"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  constexpr int kPages = 60;
  for (int page = 0; page < kPages; ++page) {
    std::string text = "q /Logo Do Q BT /F1 10 Tf 50 700 Td\n";
    for (int line = 0; line < 40; ++line) {
      text += "(";
      for (int word = 0; word < 8; ++word) text += "w" + std::to_string(noise.next() % 100000) + " ";
      text += ") Tj 0 -14 Td\n";
    }
    objects.push_back(budget_flate_stream("", text + "ET\n"));
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " +
                      std::to_string(objects.size()) +
                      " 0 R /Resources << /XObject << /Logo 3 0 R >> /Font << /F1 4 0 R >> >> >>");
    kids += " " + std::to_string(objects.size()) + " 0 R";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>";
  const std::string bytes = vx::test::raw_pdf_bytes(objects);
  const std::string path = dir_ / "letters.pdf";
  vx::test::write_bytes_file(path, bytes);
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(budget_u16(path), false), 0);
  ASSERT_EQ(pdf.GetPageCount(), kPages);
  for (int32_t page = 1; page <= kPages; ++page) {
    ASSERT_EQ(pdf.SelectPage(page), 0);
    EXPECT_TRUE(pdf.PageHasText()) << "page " << page;
    ASSERT_EQ(pdf.GetStat(), vx::image::kStatusOk) << "page " << page;
  }
  for (const vx::pdf::PdfaFailure& failure : vx::pdf::check_pdfa(bytes))
    EXPECT_NE(failure.rule, vx::pdf::kRuleSyntax) << failure.text;
}

}  // namespace

namespace {

TEST_F(PdfContentBudget, AJpeg2000ImageDrawnAgainIsReadOnceAPage) {
  // Its header (components and bits, which the image does not state) was
  // read from its whole stream at every draw: 20,000 draws of 1 MB. Each
  // read is charged to the document's budget, so a read per draw exhausts
  // it long before the last draw and the page is refused.
  const std::string bytes = budget_pages(
      1, "4 0 R", "<< /XObject << /I 5 0 R >> >>",
      {budget_flate_stream("", budget_repeated("q 1 0 0 1 0 0 cm /I Do Q\n", 20'000)),
       vx::test::raw_pdf_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /Filter /JPXDecode",
                                std::string(1u << 20, 'j'))});
  const std::string path = dir_ / "jpx.pdf";
  vx::test::write_bytes_file(path, bytes);
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(budget_u16(path), false), 0);
  ASSERT_EQ(pdf.SelectPage(1), 0);
  EXPECT_EQ(pdf.GetPageImageCount(), 20'000);
  EXPECT_EQ(pdf.GetStat(), vx::image::kStatusOk);
}

}  // namespace

namespace {

// ---- qpdf's own parse of the objects that are not content ----------------

// An array of `count` numbers, 0 and 1 in turn: the most objects a file
// can store in a byte.
std::string parse_numbers(size_t count) {
  std::string out = "[";
  out.reserve(2 * count + 2);
  for (size_t i = 0; i < count; ++i) out += i % 2 ? "1 " : "0 ";
  return out + "]";
}

// How parse_pdf lays out the objects: a cross-reference table (its trailer
// with `trailer_extra`) or stream (its dictionary with them), the objects
// numbered in `packed` in one compressed object stream (with a stream;
// `aliases` more object numbers of that stream name the first packed
// object's place), and a startxref that points at nothing with `broken`.
struct ParseLayout {
  bool xref_stream = false;
  std::set<size_t> packed;
  size_t aliases = 0;
  // Entries of the cross-reference stream past the objects, each naming an
  // object of an object stream that is not there.
  size_t more_entries = 0;
  std::string trailer_extra;
  bool broken = false;
};

std::string parse_pdf(const std::vector<std::string>& objects, const ParseLayout& layout) {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  const size_t n = objects.size();
  // Entries 1..n, then the object stream, then the cross-reference stream.
  std::vector<size_t> offsets(n + 3, 0);
  std::vector<size_t> index_in_stream(n + 1, 0);
  std::string header, body;
  size_t packed = 0;
  for (const size_t number : layout.packed) {
    header += std::to_string(number) + " " + std::to_string(body.size()) + " ";
    body += objects[number - 1] + "\n";
    index_in_stream[number] = packed++;
  }
  // The aliases follow the cross-reference stream's number.
  const size_t first_alias = n + 3;
  for (size_t i = 0; i < layout.aliases; ++i) {
    header += std::to_string(first_alias + i) + " 0 ";
    ++packed;
  }
  for (size_t i = 1; i <= n; ++i) {
    if (layout.packed.count(i)) continue;
    offsets[i] = out.size();
    out += std::to_string(i) + " 0 obj\n" + objects[i - 1] + "\nendobj\n";
  }
  const size_t stream_number = n + 1;
  if (packed > 0) {
    offsets[stream_number] = out.size();
    out += std::to_string(stream_number) + " 0 obj\n" +
           budget_flate_stream("/Type /ObjStm /N " + std::to_string(packed) + " /First " +
                                   std::to_string(header.size()),
                               header + body) +
           "\nendobj\n";
  }
  const size_t xref_at = out.size();
  if (!layout.xref_stream) {
    out += "xref\n0 " + std::to_string(n + 1) + "\n0000000000 65535 f \n";
    for (size_t i = 1; i <= n; ++i) {
      char line[32];
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[i]);
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(n + 1) + " /Root 1 0 R " + layout.trailer_extra + " >>\n";
  } else {
    const size_t xref_number = n + 2;
    offsets[xref_number] = xref_at;
    std::string entries;
    const auto entry = [&entries](int type, size_t field2, size_t field3) {
      entries += static_cast<char>(type);
      for (int shift = 24; shift >= 0; shift -= 8) entries += static_cast<char>((field2 >> shift) & 0xFF);
      entries += static_cast<char>((field3 >> 8) & 0xFF);
      entries += static_cast<char>(field3 & 0xFF);
    };
    entry(0, 0, 65535);
    for (size_t i = 1; i <= xref_number; ++i) {
      if (i <= n && layout.packed.count(i))
        entry(2, stream_number, index_in_stream[i]);
      else if (i == stream_number && packed == 0)
        entry(0, 0, 0);
      else
        entry(1, offsets[i], 0);
    }
    for (size_t i = 0; i < layout.aliases; ++i) entry(2, stream_number, layout.packed.size() + i);
    for (size_t i = 0; i < layout.more_entries; ++i) entry(2, 999'999, 0);
    out += std::to_string(xref_number) + " 0 obj\n" +
           budget_flate_stream("/Type /XRef /Size " +
                                   std::to_string(first_alias + layout.aliases + layout.more_entries) +
                                   " /W [1 4 2] /Root 1 0 R " + layout.trailer_extra,
                               entries) +
           "\nendobj\n";
  }
  out += "startxref\n" + std::to_string(layout.broken ? xref_at / 2 : xref_at) + "\n%%EOF\n";
  return out;
}

// A page that draws one 10 x 10 image whose dictionary ends with
// `image_extra`, its page dictionary with `page_extra`; `more` from object
// 6 on.
std::vector<std::string> parse_image_page(const std::string& image_extra, const std::string& page_extra = "",
                                          const std::vector<std::string>& more = {}) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /Im0 5 0 "
      "R >> >> " +
          page_extra + " >>",
      vx::test::raw_pdf_stream("", "q 100 0 0 100 0 0 cm /Im0 Do Q"),
      vx::test::raw_pdf_stream("/Type /XObject /Subtype /Image /Width 10 /Height 10 /ColorSpace /DeviceGray "
                               "/BitsPerComponent 8 " +
                                   image_extra,
                               std::string(100, '\x80'))};
  objects.insert(objects.end(), more.begin(), more.end());
  return objects;
}

// Arrays nested 400 deep, a number at every fourth level, `blocks` times.
std::string parse_nested_arrays(int blocks) {
  std::string out = "[";
  for (int block = 0; block < blocks; ++block) {
    for (int level = 0; level < 400; ++level) out += level % 4 == 0 ? "[1 " : "[";
    out += std::string(400, ']') + "\n";
  }
  return out + "]";
}

// `count` square annotations written in the page's /Annots.
std::string parse_annotations(int count) {
  std::string out = "/Annots [";
  for (int i = 0; i < count; ++i) out += "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /F 4 >>\n";
  return out + "]";
}

// Two object streams: the first's /Length is a reference to an object of
// the second, which also holds an array of 2 million numbers. Reading the
// first stream makes qpdf parse the whole second one.
std::string parse_chained_object_streams() {
  const std::string first_data = vx::test::flate_encoded("10 0 42\n");
  const std::string length = std::to_string(first_data.size()) + "\n";
  const std::string second_header = "7 0 8 " + std::to_string(length.size()) + " ";
  const std::string second_data = vx::test::flate_encoded(second_header + length + parse_numbers(2'000'000));
  const std::string content = "0 0 m 10 10 l S";
  std::map<int, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /VxExtra 10 0 R >>"},
      {4, vx::test::raw_pdf_stream("", content)},
      {5, "<< /Type /ObjStm /N 1 /First 5 /Filter /FlateDecode /Length 7 0 R >>\nstream\n" + first_data +
              "\nendstream"},
      {6, "<< /Type /ObjStm /N 2 /First " + std::to_string(second_header.size()) +
              " /Filter /FlateDecode /Length " + std::to_string(second_data.size()) + " >>\nstream\n" +
              second_data + "\nendstream"}};
  std::string out = "%PDF-1.7\n";
  std::map<int, size_t> offsets;
  for (const auto& [number, text] : objects) {
    offsets[number] = out.size();
    out += std::to_string(number) + " 0 obj\n" + text + "\nendobj\n";
  }
  const size_t xref_at = out.size();
  std::string entries;
  const auto entry = [&entries](int type, size_t field2, size_t field3) {
    entries += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8) entries += static_cast<char>((field2 >> shift) & 0xFF);
    entries += static_cast<char>((field3 >> 8) & 0xFF);
    entries += static_cast<char>(field3 & 0xFF);
  };
  entry(0, 0, 65535);
  for (int number = 1; number <= 10; ++number) {
    if (offsets.count(number))
      entry(1, offsets[number], 0);
    else if (number == 7 || number == 8)
      entry(2, 6, static_cast<size_t>(number - 7));
    else if (number == 9)
      entry(1, xref_at, 0);
    else
      entry(2, 5, 0);
  }
  out += "9 0 obj\n" + budget_flate_stream("/Type /XRef /Size 11 /W [1 4 2] /Root 1 0 R", entries) + "\nendobj\n";
  return out + "startxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
}

struct ParseCase {
  const char* what;
  std::function<std::string()> make;
  // The allowance set low (50,000 objects and 10 a kilobyte): at the
  // default one these take seconds of qpdf's parsing under the sanitizers
  // before they are refused.
  bool low = true;
};

const ParseCase kParseCases[] = {
    {"an image's /Decode of 300,000 numbers",
     [] { return parse_pdf(parse_image_page("/Decode " + parse_numbers(300'000)), {}); }},
    {"an image's /Decode of 2 million numbers in a compressed object stream",
     [] {
       ParseLayout layout;
       layout.xref_stream = true;
       layout.packed = {6};
       return parse_pdf(parse_image_page("/Decode 6 0 R", "", {parse_numbers(2'000'000)}), layout);
     },
     false},
    {"an image's /Decode of 3,000 numbers that 1,000 objects of its object stream name too",
     [] {
       ParseLayout layout;
       layout.xref_stream = true;
       layout.packed = {6};
       layout.aliases = 1000;
       return parse_pdf(parse_image_page("/Decode 6 0 R", "", {parse_numbers(3'000)}), layout);
     },
     false},
    {"an object stream whose /Length is an object of another object stream holding 2 million numbers",
     [] { return parse_chained_object_streams(); }, false},
    {"a cross-reference stream of 2 million entries",
     [] {
       ParseLayout layout;
       layout.xref_stream = true;
       layout.more_entries = 2'000'000;
       return parse_pdf(parse_image_page(""), layout);
     },
     false},
    {"an array of 300,000 numbers in the trailer",
     [] {
       ParseLayout layout;
       layout.trailer_extra = "/VxExtra " + parse_numbers(300'000);
       return parse_pdf(parse_image_page(""), layout);
     }},
    {"an array of 300,000 numbers in the cross-reference stream's dictionary",
     [] {
       ParseLayout layout;
       layout.xref_stream = true;
       layout.trailer_extra = "/VxExtra " + parse_numbers(300'000);
       return parse_pdf(parse_image_page(""), layout);
     }},
    {"an image's /Decode of 300,000 numbers in a file whose cross-reference qpdf rebuilds",
     [] {
       ParseLayout layout;
       layout.broken = true;
       return parse_pdf(parse_image_page("/Decode " + parse_numbers(300'000)), layout);
     }},
    {"arrays nested 400 deep in the page dictionary",
     [] { return parse_pdf(parse_image_page("", "/VxExtra " + parse_nested_arrays(400)), {}); }},
    {"30,000 annotations as direct dictionaries",
     [] { return parse_pdf(parse_image_page("", parse_annotations(30'000)), {}); }},
};

TEST_F(PdfContentBudget, QpdfsParseOfTheOtherObjectsIsBoundedOnEveryRoute) {
  const auto routes = budget_routes(dir_, true);
  for (const ParseCase& c : kParseCases) {
    vx::pdf::PdfLimits limits;
    if (c.low) {
      limits.parsed_objects_floor = 50'000;
      limits.parsed_objects_per_kilobyte = 10;
    }
    vx::pdf::pdf_limits_setting().set(limits);
    // qpdf held every object it parsed: some 300 bytes and a few
    // microseconds each (gigabytes and tens of seconds under the sanitizers
    // for the object stream's 2 million numbers).
    expect_refused_on_every_route(routes, dir_ / "parse.pdf", c.what, c.make(), int64_t{300} << 20);
  }
  // A document earns its allowance with its stored bytes: 1,000 pages of
  // some 37 objects each, twice the floor set here.
  vx::pdf::PdfLimits limits;
  limits.parsed_objects_floor = 20'000;
  vx::pdf::pdf_limits_setting().set(limits);
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  constexpr int kPages = 1000;
  for (int page = 0; page < kPages; ++page) {
    objects.push_back(vx::test::raw_pdf_stream("", "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(page) + ") Tj ET"));
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                      std::to_string(objects.size()) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    kids += " " + std::to_string(objects.size()) + " 0 R";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>";
  const std::string path = dir_ / "pages.pdf";
  vx::test::write_bytes_file(path, parse_pdf(objects, {}));
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(budget_u16(path), false), 0);
  for (int32_t page = 1; page <= kPages; ++page) {
    ASSERT_EQ(pdf.SelectPage(page), 0);
    EXPECT_TRUE(pdf.PageHasText()) << "page " << page;
    ASSERT_EQ(pdf.GetStat(), vx::image::kStatusOk) << "page " << page;
  }
}

TEST_F(PdfContentBudget, ADocumentPastItsParseAllowanceAnswers65ToEveryLaterCall) {
  // The image's dictionary is read when the page is first scanned, after
  // the open.
  vx::pdf::PdfLimits limits;
  limits.parsed_objects_floor = 50'000;
  limits.parsed_objects_per_kilobyte = 10;
  vx::pdf::pdf_limits_setting().set(limits);
  std::vector<std::string> messages;
  vx::image::library_message_hook_setting().set(
      [&messages](const std::string&, const std::string& text) { messages.push_back(text); });
  const std::string path = dir_ / "late.pdf";
  vx::test::write_bytes_file(path, parse_pdf(parse_image_page("/Decode " + parse_numbers(300'000)), {}));
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(budget_u16(path), false), 0);
  ASSERT_EQ(pdf.SelectPage(1), 0);
  pdf.GetPageImageCount();
  EXPECT_EQ(pdf.GetStat(), vx::image::kStatusMaxDocumentSizeReached);
  bool named = false;
  for (const std::string& text : messages) named = named || text.find("max_parsed_objects") != std::string::npos;
  EXPECT_TRUE(named) << "no message names the cap";
  // Nothing that qpdf did not read is given as the document's.
  EXPECT_EQ(pdf.SelectPage(1), vx::image::kStatusMaxDocumentSizeReached);
  pdf.GetPageCount();
  EXPECT_EQ(pdf.GetStat(), vx::image::kStatusMaxDocumentSizeReached);
  pdf.GetPageWidth();
  EXPECT_EQ(pdf.GetStat(), vx::image::kStatusMaxDocumentSizeReached);
  EXPECT_FALSE(pdf.PageHasText());
  EXPECT_EQ(pdf.GetStat(), vx::image::kStatusMaxDocumentSizeReached);
  EXPECT_EQ(pdf.RenderPageToGdPictureImage(18, true), 0);
  EXPECT_EQ(pdf.GetStat(), vx::image::kStatusMaxDocumentSizeReached);
  EXPECT_TRUE(pdf.GetPageText().empty());
  EXPECT_EQ(pdf.GetStat(), vx::image::kStatusMaxDocumentSizeReached);
}

}  // namespace
