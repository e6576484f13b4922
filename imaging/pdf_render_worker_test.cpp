// The PDF renderer's worker process: files whose pages make poppler work
// for minutes or take gigabytes end with status 65 on every route within
// the worker's bounds (set low here), a crashing worker gives its status,
// the next call works in a new worker, one worker serves a thread's
// documents, and no worker outlives its thread or the daemon's stop.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/sdk_hooks.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/image/image_registry.h"
#include "platform/image/library_messages.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/pdf_render/pdf_renderer.h"
#include "platform/pdf_render/render_limits.h"
#include "platform/pdf_render/render_worker_program.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"
#include "testing/cpu_time_test_util.h"
#include "testing/peak_memory_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

using namespace std::chrono_literals;
using vx::imaging_sdk::GdPicturePDF;
using vx::pdf_render::RenderDocument;

// The render workers among this process's children, zombies included.
int worker_children() {
  int count = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  const std::string parent = std::to_string(getpid());
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream file(std::string("/proc/") + entry->d_name + "/stat");
    std::string stat;
    std::getline(file, stat);
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == parent && stat.substr(open + 1, close - open - 1) == "vxpdfrender") ++count;
  }
  closedir(proc);
  return count;
}

std::string one_page_pdf(const std::string& media_box, const std::string& content, const std::string& resources,
                         const std::vector<std::string>& more = {}) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox " + media_box + " /Contents 4 0 R /Resources " + resources + " >>",
      vx::test::raw_pdf_stream("", content)};
  objects.insert(objects.end(), more.begin(), more.end());
  return vx::test::raw_pdf_bytes(objects);
}

// A function shading whose PostScript calculator function runs 200,000
// operators per sample; a few kilobytes stored.
std::string postscript_shading_pdf() {
  std::string program = "{ add";
  for (int i = 0; i < 100'000; ++i) program += " dup pop";
  program += " 2 div dup dup }";
  return one_page_pdf(
      "[0 0 200 200]", "/Sh0 sh\n", "<< /Shading << /Sh0 5 0 R >> >>",
      {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [200 0 0 200 0 0] /Function 6 0 R >>",
       vx::test::raw_pdf_stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Filter /FlateDecode",
                                vx::test::flate_encoded(program))});
}

// A page filled with a tiling pattern of a step of 0.01 points: 400 million
// cells.
std::string fine_tiling_pdf() {
  return one_page_pdf("[0 0 200 200]", "/Pattern cs /P0 scn 0 0 200 200 re f\n", "<< /Pattern << /P0 5 0 R >> >>",
                      {vx::test::raw_pdf_stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                                                "/BBox [0 0 0.01 0.01] /XStep 0.01 /YStep 0.01 /Resources << >>",
                                                "0 0 0.005 0.005 re f\n")});
}

// A page of 100 by 100 inches: at 100 dpi 400 MB of pixels, within the
// image layer's caps.
std::string large_page_pdf() { return one_page_pdf("[0 0 7200 7200]", "0 0 1 rg 0 0 100 100 re f\n", "<< >>"); }

class PdfRenderWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    vx::imaging::install_sdk_hooks();
    vx::image::library_message_hook_setting().set([this](const std::string& library, const std::string& text) {
      std::lock_guard<std::mutex> guard(lock_);
      messages_.push_back(library + ": " + text);
    });
  }
  void TearDown() override { vx::pdf_render::end_render_workers(); }

  // The messages so far that hold every one of `parts`.
  bool said(const std::vector<std::string>& parts) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const std::string& message : messages_) {
      bool all = true;
      for (const std::string& part : parts) all = all && message.find(part) != std::string::npos;
      if (all) return true;
    }
    return false;
  }
  std::string all_messages() {
    std::lock_guard<std::mutex> guard(lock_);
    std::string out;
    for (const std::string& message : messages_) out += message + "\n";
    return out;
  }
  void forget_messages() {
    std::lock_guard<std::mutex> guard(lock_);
    messages_.clear();
  }

  vx::test::TempDir dir_;
  vx::test::ProcessSettingsSaver saver_;
  std::mutex lock_;
  std::vector<std::string> messages_;
};

// The text of a small real document's first page, read on this thread.
std::u16string first_page_text(const std::string& bytes, vx::image::GdPictureStatus& status) {
  std::unique_ptr<RenderDocument> document;
  std::u16string text;
  status = RenderDocument::open_bytes(std::make_shared<const std::string>(bytes), document);
  if (status == vx::image::kStatusOk) status = document->text(0, text);
  return text;
}

bool refused(GdPicturePDF& pdf) { return pdf.GetStat() == vx::image::kStatusMaxDocumentSizeReached; }

TEST_F(PdfRenderWorker, WorkBeyondTheWorkersBoundsEndsWith65OnEveryRoute) {
  using Route = std::function<bool(const std::string& path)>;
  const auto first_page = [](const std::string& path, const std::function<bool(GdPicturePDF&)>& call) {
    GdPicturePDF pdf;
    return pdf.LoadFromFile(vx::utf8_to_utf16(path), false) == 0 && pdf.SelectPage(1) == 0 && call(pdf);
  };
  const Route text = [&](const std::string& path) {
    return first_page(path, [](GdPicturePDF& pdf) { return pdf.GetPageText().empty() && refused(pdf); });
  };
  const Route words = [&](const std::string& path) {
    return first_page(path, [](GdPicturePDF& pdf) { return pdf.GuessPageTextRotation() == 0 && refused(pdf); });
  };
  const auto render = [&](float dpi) {
    return Route([&, dpi](const std::string& path) {
      return first_page(path, [dpi](GdPicturePDF& pdf) {
        const int32_t id = pdf.RenderPageToGdPictureImage(dpi, true);
        if (id) vx::image::ImageRegistry::instance().release(id);
        return id == 0 && refused(pdf);
      });
    });
  };
  const Route convert = [&](const std::string& path) {
    try {
      return !TvxImaging::ConvertPDFtoTIFF(vx::utf8_to_utf16(path), vx::utf8_to_utf16(dir_ / "out.tif"), 18, false,
                                           false, 0, vxBM_Default, 80);
    } catch (const Exception& e) {
      return std::string(e.what()).find("max document size") != std::string::npos;
    }
  };
  struct Case {
    const char* what;
    std::string bytes;
    vx::pdf_render::RenderLimits limits;
    const char* said;  // the bound the message names
    std::vector<std::pair<const char*, Route>> routes;
  };
  const auto limits = [](std::chrono::milliseconds cpu, std::chrono::milliseconds wall, uint64_t memory) {
    vx::pdf_render::RenderLimits l = vx::pdf_render::render_limits();
    l.max_call_cpu = cpu;
    l.max_call_wall = wall;
    if (memory) l.max_worker_memory = memory;
    return l;
  };
  // Processor time and memory far below what these pages take; the wall
  // limit far above what the bound needs, but for the case that tests it.
  const Case cases[] = {
      {"a PostScript function shading of 200,000 operators",
       postscript_shading_pdf(),
       limits(1s, 10min, 0),
       "processor time",
       {{"text", text}, {"words", words}, {"rendering", render(18)}, {"ConvertPDFtoTIFF", convert}}},
      {"a tiling pattern with a step of 0.01",
       fine_tiling_pdf(),
       limits(1s, 10min, 0),
       "processor time",
       {{"rendering", render(18)}, {"ConvertPDFtoTIFF", convert}}},
      {"a tiling pattern with a step of 0.01, past the wall time",
       fine_tiling_pdf(),
       limits(10min, 2s, 0),
       "time limit of 2 s",
       {{"rendering", render(18)}}},
      {"a page of 400 MB at 100 dpi", large_page_pdf(), limits(10min, 10min, 192u << 20), "memory", {{"rendering", render(100)}}},
  };
  const std::string small = vx::test::default_text_pdf_bytes();
  for (const Case& c : cases) {
    vx::pdf_render::render_limits_setting().set(c.limits);
    const std::string path = dir_ / "work.pdf";
    vx::test::write_bytes_file(path, c.bytes);
    for (const auto& [name, route] : c.routes) {
      SCOPED_TRACE(std::string(c.what) + " (" + std::to_string(c.bytes.size()) + " bytes), " + name);
      forget_messages();
      bool was_refused = false;
      const double cpu_start = vx::test::thread_cpu_seconds();
      const int64_t peak = vx::test::peak_growth_bytes([&] { was_refused = route(path); });
      const double cpu = vx::test::thread_cpu_seconds() - cpu_start;
      EXPECT_TRUE(was_refused);
      EXPECT_TRUE(said({"renderer: page 1: ", c.said})) << all_messages();
      // poppler's work is the worker's: this thread waits, and this
      // process holds no page.
      EXPECT_LT(cpu, 10.0);
      if (peak >= 0) {
        EXPECT_LT(peak, int64_t{100} << 20);
      }
      // The ended worker is gone; the next call starts another one.
      EXPECT_EQ(worker_children(), 0);
      vx::image::GdPictureStatus status;
      EXPECT_NE(first_page_text(small, status).find(u"Seite 1 Zeile 1"), std::u16string::npos);
      EXPECT_EQ(status, vx::image::kStatusOk);
      EXPECT_EQ(worker_children(), 1);
    }
  }
}

TEST_F(PdfRenderWorker, ACrashingWorkerGivesItsStatusAndTheNextCallOnTheDocumentWorks) {
  std::unique_ptr<RenderDocument> document;
  ASSERT_EQ(RenderDocument::open_bytes(std::make_shared<const std::string>(vx::test::default_text_pdf_bytes()),
                                       document),
            vx::image::kStatusOk);
  std::u16string before;
  ASSERT_EQ(document->text(0, before), vx::image::kStatusOk);
  vx::pdf_render::RenderLimits limits = vx::pdf_render::render_limits();
  const std::vector<std::pair<const char*, std::function<vx::image::GdPictureStatus()>>> calls = {
      {"text",
       [&] {
         std::u16string text;
         return document->text(0, text);
       }},
      {"words",
       [&] {
         std::vector<vx::pdf_render::Word> words;
         return document->words(0, words);
       }},
      {"render",
       [&] {
         vx::pdf_render::RenderedPage page;
         return document->render(0, 18, 18, page);
       }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    forget_messages();
    limits.crash_on_page_call = true;
    vx::pdf_render::render_limits_setting().set(limits);
    EXPECT_EQ(call(), vx::image::kStatusPdfRenderingError);
    EXPECT_TRUE(said({"renderer: page 1: ", "ended unexpectedly"})) << all_messages();
    EXPECT_EQ(worker_children(), 0);
    // This process lives on, and the same document answers in a new worker.
    limits.crash_on_page_call = false;
    vx::pdf_render::render_limits_setting().set(limits);
    EXPECT_EQ(call(), vx::image::kStatusOk);
    EXPECT_EQ(worker_children(), 1);
  }
  std::u16string after;
  ASSERT_EQ(document->text(0, after), vx::image::kStatusOk);
  EXPECT_EQ(after, before);
  vx::pdf_render::RenderedPage page;
  ASSERT_EQ(document->render(0, 36, 36, page), vx::image::kStatusOk);
  EXPECT_GT(page.width, 0);
  EXPECT_NE(page.data, nullptr);
}

TEST_F(PdfRenderWorker, OneWorkerServesAThreadsDocumentsAndNoneOutlivesItsThreadOrTheStop) {
  const std::string bytes = vx::test::default_text_pdf_bytes();
  std::vector<std::unique_ptr<RenderDocument>> documents(3);
  for (auto& document : documents)
    ASSERT_EQ(RenderDocument::open_bytes(std::make_shared<const std::string>(bytes), document), vx::image::kStatusOk);
  EXPECT_EQ(worker_children(), 1);
  std::thread other([&] {
    std::unique_ptr<RenderDocument> document;
    ASSERT_EQ(RenderDocument::open_bytes(std::make_shared<const std::string>(bytes), document), vx::image::kStatusOk);
    std::u16string text;
    EXPECT_EQ(document->text(0, text), vx::image::kStatusOk);
    EXPECT_EQ(worker_children(), 2);
  });
  other.join();
  EXPECT_EQ(worker_children(), 1);
  // Rendered pages stay readable after the worker is gone: they are the
  // caller's shared memory.
  vx::pdf_render::RenderedPage page;
  ASSERT_EQ(documents[0]->render(0, 18, 18, page), vx::image::kStatusOk);
  const std::vector<uint8_t> pixels(page.data, page.data + page.stride * static_cast<size_t>(page.height));
  vx::pdf_render::end_render_workers();
  EXPECT_EQ(worker_children(), 0);
  EXPECT_EQ(std::vector<uint8_t>(page.data, page.data + pixels.size()), pixels);
  // A document outlives its worker: the next call opens it in a new one.
  std::u16string text;
  EXPECT_EQ(documents[2]->text(0, text), vx::image::kStatusOk);
  EXPECT_NE(text.find(u"Seite 1 Zeile 1"), std::u16string::npos);
  EXPECT_EQ(worker_children(), 1);
  // A document whose thread has ended, and with it the worker it was open
  // in, answers on this thread.
  std::unique_ptr<RenderDocument> orphan;
  std::thread opener([&] {
    EXPECT_EQ(RenderDocument::open_bytes(std::make_shared<const std::string>(bytes), orphan), vx::image::kStatusOk);
  });
  opener.join();
  ASSERT_NE(orphan, nullptr);
  for (int i = 0; i < 3; ++i) {
    std::u16string orphan_text;
    EXPECT_EQ(orphan->text(0, orphan_text), vx::image::kStatusOk);
    EXPECT_NE(orphan_text.find(u"Seite 1 Zeile 1"), std::u16string::npos);
  }
  EXPECT_EQ(worker_children(), 2);
}

TEST_F(PdfRenderWorker, AMissingWorkerFailsTheOpenNamingThePath) {
  vx::pdf_render::end_render_workers();
  const std::string missing = dir_ / "no-such-vxpdfrender";
  vx::pdf_render::render_worker_program_setting().set(missing);
  std::unique_ptr<RenderDocument> document;
  EXPECT_EQ(RenderDocument::open_bytes(std::make_shared<const std::string>(vx::test::default_text_pdf_bytes()),
                                       document),
            vx::image::kStatusPdfCannotOpen);
  EXPECT_EQ(document, nullptr);
  EXPECT_TRUE(said({"renderer: opening the document: ", missing})) << all_messages();
  // Where no path is set, the build tree's worker is found.
  std::vector<std::string> looked_at;
  vx::pdf_render::render_worker_program_setting().set("");
  EXPECT_FALSE(vx::pdf_render::find_render_worker(looked_at).empty());
}

// Pages of very different sizes, rendered one after another on one worker
// while some are still held: each keeps its own pixels though the worker and
// this side reuse their page buffers (grown, cut down, or new while the last
// one is still read).
TEST_F(PdfRenderWorker, EachPageKeepsItsPixelsWhilePageBuffersAreReused) {
  struct Sheet {
    int points;
    const char* fill;
    uint8_t bgr[3];
  };
  const Sheet sheets[] = {{200, "1 0 0", {0, 0, 255}}, {600, "0 1 0", {0, 255, 0}}, {50, "0 0 1", {255, 0, 0}}};
  std::vector<std::unique_ptr<RenderDocument>> documents(3);
  for (size_t i = 0; i < documents.size(); ++i) {
    const std::string side = std::to_string(sheets[i].points);
    const std::string bytes = one_page_pdf("[0 0 " + side + " " + side + "]",
                                           std::string(sheets[i].fill) + " rg -10 -10 " + std::to_string(sheets[i].points + 20) +
                                               " " + std::to_string(sheets[i].points + 20) + " re f\n",
                                           "<< >>");
    ASSERT_EQ(RenderDocument::open_bytes(std::make_shared<const std::string>(bytes), documents[i]),
              vx::image::kStatusOk);
  }
  // Every pixel of the page in its sheet's colour; grey pages in its grey.
  const auto filled = [&](size_t sheet, const vx::pdf_render::RenderedPage& page) {
    const bool grey = page.pixels == vx::pdf_render::PagePixels::grey;
    if (page.width != sheets[sheet].points || page.height != sheets[sheet].points) return false;
    uint8_t expected = 0;
    for (int y = 0; y < page.height; ++y) {
      const uint8_t* row = page.data + page.stride * static_cast<size_t>(y);
      for (int x = 0; x < page.width; ++x) {
        if (grey) {
          if (x == 0 && y == 0) expected = row[0];
          if (row[x] != expected || expected == 255) return false;
        } else if (row[4 * x] != sheets[sheet].bgr[0] || row[4 * x + 1] != sheets[sheet].bgr[1] ||
                   row[4 * x + 2] != sheets[sheet].bgr[2]) {
          return false;
        }
      }
    }
    return true;
  };
  const auto render = [&](size_t sheet, vx::pdf_render::RenderedPage& page,
                          vx::pdf_render::PagePixels pixels = vx::pdf_render::PagePixels::bgra) {
    return documents[sheet]->render(0, 72, 72, page, pixels) == vx::image::kStatusOk && filled(sheet, page);
  };
  vx::pdf_render::RenderedPage small, large, tiny;
  EXPECT_TRUE(render(0, small));
  small = {};
  EXPECT_TRUE(render(1, large));  // grows the buffer given back
  EXPECT_TRUE(render(2, tiny));   // a new one: the large page is still read
  EXPECT_TRUE(filled(1, large));
  tiny = {};
  large = {};
  EXPECT_TRUE(render(0, small));  // the large page's buffer, cut down
  small = {};
  EXPECT_TRUE(render(1, large));
  large = {};
  EXPECT_TRUE(render(2, tiny, vx::pdf_render::PagePixels::grey));
  EXPECT_TRUE(render(0, small));
  EXPECT_TRUE(filled(2, tiny));
  EXPECT_EQ(worker_children(), 1);
}

}  // namespace
