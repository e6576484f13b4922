// The content budget of a PDF document: files that store little and make
// our qpdf scan work much (a form drawn again and again, pages sharing one
// stream, idle bytes beside packed objects, deep nesting, chains of forms)
// are refused on every route that scans a page, within a bounded amount of
// processor time and memory, while real content keeps its room.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/sdk_hooks.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/image/image_registry.h"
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

bool budget_each_page(const std::string& path, const std::function<bool(GdPicturePDF&, int32_t)>& refused) {
  GdPicturePDF pdf;
  if (pdf.LoadFromFile(budget_u16(path), false) != 0) return false;
  for (int32_t page = 1; page <= pdf.GetPageCount(); ++page) {
    if (pdf.SelectPage(page) != 0) return false;
    if (refused(pdf, page)) return true;
  }
  return false;
}

TEST_F(PdfContentBudget, LittleStoredDataMuchWorkIsRefusedOnEveryRoute) {
  const std::pair<const char*, BudgetRoute> routes[] = {
      {"page facts",
       [](const std::string& path, const std::string&) {
         return budget_each_page(path, [](GdPicturePDF& pdf, int32_t) {
           pdf.PageHasText();
           return pdf.GetStat() == vx::image::kStatusMaxDocumentSizeReached;
         });
       }},
      {"page text",
       [](const std::string& path, const std::string&) {
         return budget_each_page(path, [](GdPicturePDF& pdf, int32_t) {
           const std::u16string text = pdf.GetPageText();
           return text.empty() && pdf.GetStat() == vx::image::kStatusMaxDocumentSizeReached;
         });
       }},
      {"rendering",
       [](const std::string& path, const std::string&) {
         return budget_each_page(path, [](GdPicturePDF& pdf, int32_t) {
           const int32_t id = pdf.RenderPageToGdPictureImage(18, true);
           if (id) vx::image::ImageRegistry::instance().release(id);
           return id == 0 && pdf.GetStat() == vx::image::kStatusMaxDocumentSizeReached;
         });
       }},
      {"a page drawn into a tagged document",
       [](const std::string& path, const std::string&) {
         GdPicturePDF tagged;
         if (tagged.NewPDF_3(1) != 0 || tagged.NewPage(100, 100) != 0) return false;
         return budget_each_page(path, [&](GdPicturePDF& pdf, int32_t page) {
           return tagged.DrawPage(pdf, page, 0, 0, 100, 100) ==
                  vx::image::kStatusMaxDocumentSizeReached;
         });
       }},
      {"ConvertPDFtoTIFF",
       [this](const std::string& path, const std::string&) {
         try {
           return !TvxImaging::ConvertPDFtoTIFF(budget_u16(path), budget_u16(dir_ / "out.tif"), 18, false, false, 0,
                                                vxBM_Default, 80);
         } catch (const Exception& e) {
           return std::string(e.what()).find("max document size") != std::string::npos;
         }
       }},
      {"the PDF/A conversion",
       [this](const std::string& path, const std::string&) {
         GdPicturePDF pdf;
         if (pdf.LoadFromFile(budget_u16(path), false) != 0) return false;
         return pdf.ConvertToPDFA(budget_u16(dir_ / "out.pdf"), 5, true, true) != 0;
       }},
      {"the PDF/A checker",
       [](const std::string&, const std::string& bytes) {
         for (const vx::pdf::PdfaFailure& failure : vx::pdf::check_pdfa(bytes))
           if (failure.rule == vx::pdf::kRuleSyntax && !failure.pages.empty()) return true;
         return false;
       }},
  };
  for (const BudgetCase& c : kBudgetCases) {
    vx::pdf::PdfLimits limits;
    if (c.low) {
      limits.content_work_floor = 200'000;
      limits.content_work_per_byte = 2;
    }
    vx::pdf::pdf_limits_setting().set(limits);
    const std::string bytes = c.make();
    const std::string path = dir_ / "budget.pdf";
    vx::test::write_bytes_file(path, bytes);
    for (const auto& [name, route] : routes) {
      SCOPED_TRACE(std::string(c.what) + " (" + std::to_string(bytes.size()) + " bytes), " + name);
      bool refused = false;
      const double cpu_start = vx::test::thread_cpu_seconds();
      const int64_t peak = vx::test::peak_growth_bytes([&] { refused = route(path, bytes); });
      const double cpu = vx::test::thread_cpu_seconds() - cpu_start;
      EXPECT_TRUE(refused);
      // Each parse kept a copy of its content for the whole call, and each
      // redrawn form was parsed again: seconds to minutes and gigabytes.
      // The sanitizers' quarantine holds up to 256 MB of freed blocks.
      EXPECT_LT(cpu, 10.0);
      if (peak >= 0) {
        EXPECT_LT(peak, int64_t{400} << 20);
      }
    }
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
