// The PDF renderer's worker process: every page reads and draws through
// the worker as poppler gives it in this process, files whose pages make
// poppler work for minutes or take gigabytes end with status 65 on every
// route within the worker's bounds (set low here), a crashing worker gives
// its status, the next call works in a new worker, one worker serves a
// thread's documents, and no worker outlives its thread or the daemon's
// stop.
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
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
#include "platform/pdf_render/render_protocol.h"
#include "platform/pdf_render/render_worker_program.h"
#include "platform/pdf_render/worker/render_engine.h"
#include "platform/process/child_process.h"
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

// A Type 3 font /F1 of the glyphs in `procedures` (name, content), for the
// codes from 'a' on, its glyphs free to show text in /F1 themselves; the
// page shows `shown` in it.
std::string type3_pdf(const std::vector<std::pair<std::string, std::string>>& procedures, const std::string& shown) {
  std::string char_procs, differences, widths;
  std::vector<std::string> more = {""};
  for (size_t i = 0; i < procedures.size(); ++i) {
    char_procs += " /" + procedures[i].first + " " + std::to_string(6 + i) + " 0 R";
    differences += " /" + procedures[i].first;
    widths += " 1000";
    more.push_back(vx::test::raw_pdf_stream("", procedures[i].second));
  }
  more[0] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs <<" +
            char_procs + " >> /Encoding << /Type /Encoding /Differences [97" + differences + "] >> /FirstChar 97 " +
            "/LastChar " + std::to_string(96 + procedures.size()) + " /Widths [" + widths +
            "] /Resources << /Font << /F1 5 0 R >> >> >>";
  return one_page_pdf("[0 0 200 200]", "BT /F1 12 Tf 10 100 Td (" + shown + ") Tj ET\n",
                      "<< /Font << /F1 5 0 R >> >>", more);
}

// A glyph that shows itself ten times.
std::string type3_recursive_pdf() {
  return type3_pdf({{"a", "1000 0 0 0 1000 1000 d1 BT /F1 100 Tf (aaaaaaaaaa) Tj ET\n"}}, "a");
}

// Nine glyphs, each showing the next ten times, the last a square: 10^8
// squares for one character. Coloured glyphs (d0), which poppler draws
// each time rather than from its glyph cache.
std::string type3_chain_pdf() {
  std::vector<std::pair<std::string, std::string>> procedures;
  for (char glyph = 'a'; glyph < 'i'; ++glyph)
    procedures.push_back(
        {std::string(1, glyph), "1000 0 d0 BT /F1 100 Tf (" + std::string(10, static_cast<char>(glyph + 1)) + ") Tj ET\n"});
  procedures.push_back({"i", "1000 0 d0 0 0 500 500 re f\n"});
  return type3_pdf(procedures, "a");
}

// A mesh shading of type 4 (free-form triangles) of `vertices` vertices or of
// type 6 (Coons patches) of `vertices` / 12 patches, one byte per flag,
// coordinate and colour component: megabytes of vertices that poppler
// holds at about 150 bytes each, from kilobytes stored.
std::string mesh_shading_pdf(int type, size_t vertices) {
  std::string data;
  if (type == 4) {
    data.reserve(vertices * 6);
    for (size_t i = 0; i < vertices; ++i) {
      const char vertex[6] = {0, static_cast<char>(i % 200), static_cast<char>(i * 7 % 200), static_cast<char>(i % 3),
                              0, 0};
      data.append(vertex, sizeof vertex);
    }
  } else {
    for (size_t i = 0; i < vertices / 12; ++i) {
      data += '\0';
      for (int point = 0; point < 12; ++point) {
        data += static_cast<char>((i + point * 13) % 200);
        data += static_cast<char>((i + point * 29) % 200);
      }
      for (int colour = 0; colour < 12; ++colour) data += static_cast<char>(colour);
    }
  }
  return one_page_pdf(
      "[0 0 200 200]", "/Sh0 sh\n", "<< /Shading << /Sh0 5 0 R >> >>",
      {vx::test::raw_pdf_stream("/ShadingType " + std::to_string(type) +
                                    " /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                                    "/BitsPerFlag 8 /Decode [0 200 0 200 0 1 0 1 0 1] /Filter /FlateDecode",
                                vx::test::flate_encoded(data))});
}

// An image of 100 by 100 pixels whose JBIG2 data gives its page 60,000
// pixels square (450 MB as a bitmap) in 40 bytes: the page's information
// segment and its end.
std::string jbig2_huge_page_pdf() {
  const auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  const std::string segments = be32(0) + "\x30" + std::string(1, '\0') + "\x01" + be32(19) + be32(60'000) +
                               be32(60'000) + be32(0) + be32(0) + std::string(3, '\0') + be32(1) + "\x31" +
                               std::string(1, '\0') + "\x01" + be32(0);
  return one_page_pdf("[0 0 200 200]", "q 200 0 0 200 0 0 cm /Im0 Do Q\n", "<< /XObject << /Im0 5 0 R >> >>",
                      {vx::test::raw_pdf_stream("/Type /XObject /Subtype /Image /Width 100 /Height 100 "
                                                "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode",
                                                segments)});
}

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

TEST_F(PdfRenderWorker, WorkBeyondTheWorkersBoundsEndsWith65OnEveryRoute) {
  // Each route gives the status it ends with: 0 when the page was read or
  // drawn.
  using Route = std::function<int32_t(const std::string& path)>;
  constexpr int32_t k65 = vx::image::kStatusMaxDocumentSizeReached;
  // The object's last status; -1 for a failure that set none.
  const auto failed = [](const GdPicturePDF& pdf) { return pdf.GetStat() ? static_cast<int32_t>(pdf.GetStat()) : -1; };
  const auto first_page = [&](const std::string& path, const std::function<int32_t(GdPicturePDF&)>& call) -> int32_t {
    GdPicturePDF pdf;
    if (pdf.LoadFromFile(vx::utf8_to_utf16(path), false) != 0 || pdf.SelectPage(1) != 0) return failed(pdf);
    return call(pdf);
  };
  const Route text = [&](const std::string& path) {
    return first_page(path, [](GdPicturePDF& pdf) {
      const bool empty = pdf.GetPageText().empty();
      return pdf.GetStat() && !empty ? -1 : static_cast<int32_t>(pdf.GetStat());  // no text from a refused page
    });
  };
  const Route words = [&](const std::string& path) {
    return first_page(path, [](GdPicturePDF& pdf) {
      const int32_t rotation = pdf.GuessPageTextRotation();
      return pdf.GetStat() && rotation ? -1 : static_cast<int32_t>(pdf.GetStat());  // no rotation from a refused page
    });
  };
  const auto render = [&](float dpi) {
    return Route([&, dpi](const std::string& path) {
      return first_page(path, [&, dpi](GdPicturePDF& pdf) -> int32_t {
        const int32_t id = pdf.RenderPageToGdPictureImage(dpi, true);
        if (id) vx::image::ImageRegistry::instance().release(id);
        if (!id) return failed(pdf);
        return pdf.GetStat() ? -1 : 0;
      });
    });
  };
  const Route convert = [&](const std::string& path) -> int32_t {
    try {
      return TvxImaging::ConvertPDFtoTIFF(vx::utf8_to_utf16(path), vx::utf8_to_utf16(dir_ / "out.tif"), 18, false,
                                          false, 0, vxBM_Default, 80)
                 ? 0
                 : k65;
    } catch (const Exception& e) {
      return std::string(e.what()).find("max document size") != std::string::npos
                 ? k65
                 : -1;
    }
  };
  struct Case {
    const char* what;
    std::string bytes;
    vx::pdf_render::RenderLimits limits;
    const char* said;  // the bound the message names; null where the page is read within the bounds
    std::vector<std::pair<const char*, Route>> routes;
  };
  const auto limits = [](std::chrono::milliseconds cpu, std::chrono::milliseconds wall, uint64_t memory) {
    vx::pdf_render::RenderLimits l = vx::pdf_render::render_limits();
    l.max_call_cpu = cpu;
    l.max_call_wall = wall;
    if (memory) l.max_worker_memory = memory;
    return l;
  };
  const std::vector<std::pair<const char*, Route>> every_route = {
      {"text", text}, {"words", words}, {"rendering", render(18)}, {"ConvertPDFtoTIFF", convert}};
  // Processor time and memory far below what these pages take; the wall
  // limit far above what the bound needs, but for the case that tests it.
  const Case cases[] = {
      {"a PostScript function shading of 200,000 operators",
       postscript_shading_pdf(),
       limits(1s, 10min, 0),
       "processor time",
       every_route},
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
      // poppler refuses a glyph that shows itself; the text does not draw
      // glyphs.
      {"a Type 3 glyph that shows itself", type3_recursive_pdf(), limits(1s, 10min, 192u << 20), nullptr,
       every_route},
      // The processor time alone: poppler's memory grows with the glyphs
      // drawn as well (and faster under the sanitizers), so a low memory
      // bound could end the call first.
      {"Type 3 glyphs showing each other 10^8 times", type3_chain_pdf(), limits(1s, 10min, 0),
       "processor time", {{"rendering", render(18)}, {"ConvertPDFtoTIFF", convert}}},
      {"Type 3 glyphs showing each other 10^8 times, their text", type3_chain_pdf(), limits(1s, 10min, 192u << 20),
       nullptr, {{"text", text}, {"words", words}}},
      // poppler holds every vertex of a mesh before it draws or skips it.
      {"a free-form triangle mesh of 2 million vertices", mesh_shading_pdf(4, 2'000'000),
       limits(10min, 10min, 192u << 20), "memory", every_route},
      {"a Coons patch mesh of 150,000 patches", mesh_shading_pdf(6, 1'800'000), limits(10min, 10min, 192u << 20),
       "memory", every_route},
      // The text does not decode images.
      {"a JBIG2 image of a page 60,000 pixels square", jbig2_huge_page_pdf(), limits(10min, 10min, 192u << 20),
       "memory", {{"rendering", render(18)}, {"ConvertPDFtoTIFF", convert}}},
      {"a JBIG2 image of a page 60,000 pixels square, its text", jbig2_huge_page_pdf(),
       limits(10min, 10min, 192u << 20), nullptr, {{"text", text}, {"words", words}}},
  };
  const std::string small = vx::test::default_text_pdf_bytes();
  for (const Case& c : cases) {
    vx::pdf_render::render_limits_setting().set(c.limits);
    const std::string path = dir_ / "work.pdf";
    vx::test::write_bytes_file(path, c.bytes);
    for (const auto& [name, route] : c.routes) {
      SCOPED_TRACE(std::string(c.what) + " (" + std::to_string(c.bytes.size()) + " bytes), " + name);
      forget_messages();
      int32_t ended = -1;
      const double cpu_start = vx::test::thread_cpu_seconds();
      const int64_t peak = vx::test::peak_growth_bytes([&] { ended = route(path); });
      const double cpu = vx::test::thread_cpu_seconds() - cpu_start;
      if (c.said) {
        EXPECT_EQ(ended, k65);
        EXPECT_TRUE(said({"renderer: page 1: ", c.said})) << all_messages();
      } else {
        EXPECT_EQ(ended, 0) << all_messages();
      }
      // poppler's work is the worker's: this thread waits, and this
      // process holds no page.
      EXPECT_LT(cpu, 10.0);
      if (peak >= 0) {
        EXPECT_LT(peak, int64_t{100} << 20);
      }
      // The ended worker is gone; the next call starts another one. A
      // worker that read the page stays for the thread's next call.
      EXPECT_EQ(worker_children(), c.said ? 0 : 1);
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

// What poppler makes of one page: its text, its words with their
// rotations, and its pixels in the formats asked, each with its call's
// status.
struct PageImage {
  vx::image::GdPictureStatus status = vx::image::kStatusOk;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rows;  // the pixels of each row, without the padding up to the stride
};

// Each part present when it was asked for: its call's status, and the value.
struct PageReading {
  std::optional<vx::image::GdPictureStatus> text;
  std::u16string text_value;
  std::optional<vx::image::GdPictureStatus> words;
  std::optional<std::vector<std::pair<std::u16string, int32_t>>> words_value;
  std::optional<PageImage> grey;
  std::optional<PageImage> bgra;
};

template <class Document>
PageImage draw_page(Document& document, int32_t page, vx::pdf_render::PagePixels pixels) {
  PageImage image;
  vx::pdf_render::RenderedPage out;
  // Unequal resolutions, so that the two changing places shows.
  image.status = document.render(page, 24, 16, out, pixels);
  if (image.status != vx::image::kStatusOk) return image;
  image.width = out.width;
  image.height = out.height;
  const size_t row = static_cast<size_t>(out.width) * (pixels == vx::pdf_render::PagePixels::grey ? 1 : 4);
  if (!out.data || out.stride < row || out.pixels != pixels) {
    image.height = -1;  // no page to compare
    return image;
  }
  for (int32_t y = 0; y < out.height; ++y)
    image.rows.insert(image.rows.end(), out.data + y * out.stride, out.data + y * out.stride + row);
  return image;
}

// The parts of a page asked for.
struct Parts {
  bool text = false;
  bool words = false;
  bool grey = false;
  bool bgra = false;
};

template <class Document>
PageReading read_page(Document& document, int32_t page, Parts parts) {
  PageReading reading;
  if (parts.text) reading.text = document.text(page, reading.text_value);
  if (parts.words) {
    std::vector<vx::pdf_render::Word> words;
    reading.words = document.words(page, words);
    reading.words_value.emplace();
    for (const vx::pdf_render::Word& word : words) reading.words_value->emplace_back(word.text, word.rotation);
  }
  if (parts.grey) reading.grey = draw_page(document, page, vx::pdf_render::PagePixels::grey);
  if (parts.bgra) reading.bgra = draw_page(document, page, vx::pdf_render::PagePixels::bgra);
  return reading;
}

// The bytes in which two pages' pixels differ.
size_t differing_bytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t count = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) count += a[i] != b[i];
  return count;
}

// The worker's reading against poppler's here, in the parts the worker read.
void expect_same_page(const PageReading& worker, const PageReading& local) {
  if (worker.text) {
    EXPECT_EQ(worker.text, local.text);
    EXPECT_EQ(worker.text_value, local.text_value);
  }
  if (worker.words) {
    EXPECT_EQ(worker.words, local.words);
    EXPECT_EQ(worker.words_value, local.words_value);
  }
  const auto same_image = [](const char* name, const std::optional<PageImage>& w, const std::optional<PageImage>& l) {
    if (!w) return;
    SCOPED_TRACE(name);
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(w->status, l->status);
    EXPECT_EQ(w->width, l->width);
    EXPECT_EQ(w->height, l->height);
    EXPECT_EQ(differing_bytes(w->rows, l->rows), 0u);
  };
  same_image("grey", worker.grey, local.grey);
  same_image("BGRA", worker.bgra, local.bgra);
}

TEST_F(PdfRenderWorker, EveryPageReadsAndDrawsAsPopplerDoesInThisProcess) {
  // The documents made here (pages turned by /Rotate and text running
  // every way, scans, a form field, the page of a million drawing objects
  // that the content scan lets through) and every PDF among the test data,
  // damaged ones included, but for the reproducers of work without bound
  // ("regress-"), which poppler takes minutes over.
  std::string plot;
  uint32_t y = 1;
  for (int i = 0; i < 200'000; ++i) {
    y = y * 1103515245u + 12345u;
    plot += std::to_string(i % 595) + "." + std::to_string(i % 7) + " " + std::to_string((y >> 16) % 842) + " l\n";
  }
  const std::vector<std::pair<std::string, std::string>> made = {
      {"text.pdf", vx::test::default_text_pdf_bytes()},
      {"scan.pdf", vx::test::default_scan_pdf_bytes()},
      {"form.pdf", vx::test::form_pdf_bytes()},
      {"dense-drawing.pdf",
       one_page_pdf("[0 0 595 842]", "/Fm0 Do\n", "<< /XObject << /Fm0 5 0 R >> >>",
                    {vx::test::raw_pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Filter /FlateDecode",
                                              vx::test::flate_encoded("0 0 m\n" + plot + "S\n"))})},
  };
  // Pages that take poppler seconds to minutes to draw, even this small
  // (images of 10^10 pixels or of megabytes scaled down, 200,000 segments
  // each crossing the page): their text and words are compared.
  const std::vector<std::string> slow_to_draw = {"dense-drawing.pdf", "damaged-10-huge-image.pdf", "invalidPDF.pdf"};
  std::vector<std::string> paths;
  for (const auto& [name, bytes] : made) {
    paths.push_back(dir_ / name);
    vx::test::write_bytes_file(paths.back(), bytes);
  }
  const size_t made_count = paths.size();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(VX_SOURCE_DIR) + "/testdata"))
    if (entry.is_regular_file() && entry.path().extension() == ".pdf" &&
        entry.path().filename().string().rfind("regress-", 0) != 0)
      paths.push_back(entry.path().string());
  std::sort(paths.begin() + static_cast<std::ptrdiff_t>(made_count), paths.end());
  ASSERT_GT(paths.size(), made_count + 20);

  int32_t pages_compared = 0;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::string name = std::filesystem::path(path).filename().string();
    const bool draw = std::find(slow_to_draw.begin(), slow_to_draw.end(), name) == slow_to_draw.end();
    std::unique_ptr<vx::pdf_render::LocalDocument> local;
    const vx::image::GdPictureStatus local_status = vx::pdf_render::LocalDocument::open_file(path, local);
    std::string bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Both ways into the worker: a path it opens, bytes it maps.
    std::unique_ptr<RenderDocument> by_path, by_bytes;
    EXPECT_EQ(RenderDocument::open_file(path, by_path), local_status);
    EXPECT_EQ(RenderDocument::open_bytes(std::make_shared<const std::string>(bytes), by_bytes), local_status);
    if (!local || !by_path || !by_bytes) {
      EXPECT_TRUE(!local && !by_path && !by_bytes);
      continue;
    }
    ASSERT_EQ(by_path->page_count(), local->page_count());
    ASSERT_EQ(by_bytes->page_count(), local->page_count());
    for (int32_t page = 0; page < local->page_count(); ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      const PageReading expected = read_page(*local, page, {true, true, draw, draw});
      expect_same_page(read_page(*by_path, page, {.text = true, .grey = draw}), expected);
      expect_same_page(read_page(*by_bytes, page, {.words = true, .bgra = draw}), expected);
      ++pages_compared;
    }
  }
  EXPECT_GT(pages_compared, 60);
  EXPECT_EQ(worker_children(), 1);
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

// The worker checks at its start that it speaks the daemon's protocol
// version: another version (a worker of another build) or none ends it at
// once with exit code 2; with its own version it serves its socket, here
// one whose other end is closed, and ends with 0.
TEST_F(PdfRenderWorker, AWorkerOfAnotherProtocolVersionEndsAtItsStart) {
  std::vector<std::string> looked_at;
  const std::string worker = vx::pdf_render::find_render_worker(looked_at);
  ASSERT_FALSE(worker.empty());
  const std::string own = std::to_string(vx::pdf_render::kRenderProtocolVersion);
  const std::string other = std::to_string(vx::pdf_render::kRenderProtocolVersion + 1);
  const std::string self = std::to_string(getpid());
  const struct {
    std::vector<std::string> argv;
    uint32_t exit_code;
  } cases[] = {
      {{worker, self, "0", other}, 2},
      {{worker, self, "0"}, 2},
      {{worker, self, "0", own}, 0},
  };
  for (const auto& c : cases) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    vx::SpawnOptions options;
    options.std_handles = vx::StdHandles::null;
    options.pass_descriptor = pair[1];
    vx::ChildProcess child;
    const bool started = vx::start_process(c.argv, options, child);
    close(pair[0]);
    close(pair[1]);
    ASSERT_TRUE(started) << c.argv.size();
    uint32_t code = 99;
    ASSERT_TRUE(child.wait(std::chrono::milliseconds(30000), code)) << c.argv.size();
    EXPECT_EQ(code, c.exit_code) << c.argv.size();
  }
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

// A page of `lines` lines of 100 one-letter words in a standard font: as
// they travel to the daemon its text takes about 4 bytes a word, its words
// about 14.
std::string many_words_pdf(int lines) {
  std::string line = "(";
  for (int i = 0; i < 100; ++i) line += std::string(1, static_cast<char>('a' + i % 26)) + " ";
  line += ") '\n";
  std::string content = "BT /F1 4 Tf 6 TL 4 Tw 10 1990 Td\n";
  for (int i = 0; i < lines; ++i) content += line;
  content += "ET\n";
  return one_page_pdf("[0 0 2000 2000]", content, "<< /Font << /F1 5 0 R >> >>",
                      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

TEST_F(PdfRenderWorker, TextOrWordsBeyondTheAnswerLimitGive65AndTheWorkerServesOn) {
  std::unique_ptr<RenderDocument> document;
  ASSERT_EQ(RenderDocument::open_bytes(std::make_shared<const std::string>(many_words_pdf(100)), document),
            vx::image::kStatusOk);
  std::u16string full_text;
  std::vector<vx::pdf_render::Word> full_words;
  ASSERT_EQ(document->text(0, full_text), vx::image::kStatusOk);
  ASSERT_EQ(document->words(0, full_words), vx::image::kStatusOk);
  ASSERT_GT(full_text.size(), 15'000u);
  ASSERT_EQ(full_words.size(), 10'000u);
  struct Case {
    uint64_t limit;
    const char* said;  // the limit as the message names it
    vx::image::GdPictureStatus text, words;
  };
  const Case cases[] = {
      {16u << 10, "16 KiB", vx::image::kStatusMaxDocumentSizeReached, vx::image::kStatusMaxDocumentSizeReached},
      {96u << 10, "96 KiB", vx::image::kStatusOk, vx::image::kStatusMaxDocumentSizeReached},
      {1u << 20, "1 MiB", vx::image::kStatusOk, vx::image::kStatusOk},
  };
  const vx::pdf_render::RenderLimits defaults = vx::pdf_render::render_limits();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    vx::pdf_render::RenderLimits limits = defaults;
    limits.max_answer_bytes = c.limit;
    vx::pdf_render::render_limits_setting().set(limits);
    const auto check = [&](const char* what, vx::image::GdPictureStatus status, vx::image::GdPictureStatus expected,
                           bool empty) {
      SCOPED_TRACE(what);
      EXPECT_EQ(status, expected);
      const bool refused = expected != vx::image::kStatusOk;
      EXPECT_EQ(empty, refused);
      EXPECT_EQ(said({"renderer: page 1: ", what, std::string("answer limit of ") + c.said}), refused)
          << all_messages();
      // The worker answered the limit and was not ended for it.
      EXPECT_FALSE(said({"ended"})) << all_messages();
      EXPECT_EQ(worker_children(), 1);
    };
    forget_messages();
    std::u16string text;
    const vx::image::GdPictureStatus text_status = document->text(0, text);
    check("text", text_status, c.text, text.empty());
    if (c.text == vx::image::kStatusOk) {
      EXPECT_EQ(text, full_text);
    }
    forget_messages();
    std::vector<vx::pdf_render::Word> words;
    const vx::image::GdPictureStatus words_status = document->words(0, words);
    check("words", words_status, c.words, words.empty());
    if (c.words == vx::image::kStatusOk) {
      EXPECT_EQ(words.size(), full_words.size());
    }
    // The next call within the limit gets the whole page.
    vx::pdf_render::render_limits_setting().set(defaults);
    text.clear();
    EXPECT_EQ(document->text(0, text), vx::image::kStatusOk);
    EXPECT_EQ(text, full_text);
  }
}

// A stand-in for the worker (a shell script set as the worker's program):
// it answers the open as the worker does, then writes `page_answer` for
// the page call (or for the open, when `on_open`), and then keeps the
// socket open without writing (`trickle` empty) or writes `trickle` a
// byte at a time.
std::string fake_worker(const vx::test::TempDir& dir, const std::string& page_answer, bool on_open,
                        bool trickle) {
  const auto octal = [](const std::string& bytes) {
    std::string out;
    for (const unsigned char c : bytes) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    }
    return out;
  };
  const auto framed = [](const std::string& frame) {
    const uint32_t size = static_cast<uint32_t>(frame.size());
    return std::string(reinterpret_cast<const char*>(&size), sizeof size) + frame;
  };
  vx::pdf_render::RenderAnswer opened;
  opened.pages = 1;
  std::string script = "#!/bin/sh\n";
  if (!on_open) script += "printf '" + octal(framed(vx::pdf_render::encode_answer(opened))) + "' >&3\n";
  script += "printf '" + octal(page_answer) + "' >&3\n";
  script += trickle ? "while :; do printf x >&3 || exit 0; sleep 0.05; done\n" : "exec sleep 600\n";
  const std::string path = dir / "fake-worker";
  vx::test::write_bytes_file(path, script);
  chmod(path.c_str(), 0755);
  return path;
}

TEST_F(PdfRenderWorker, AWorkerThatOverrunsOrBreaksOffItsAnswerIsEndedWithinItsBounds) {
  const auto length = [](uint32_t size) { return std::string(reinterpret_cast<const char*>(&size), sizeof size); };
  constexpr uint64_t kLimit = 64u << 10;
  struct Case {
    const char* what;
    std::string answer;  // what the stand-in writes for the call
    bool on_open;
    bool trickle;
    std::chrono::milliseconds wall;
    vx::image::GdPictureStatus expected;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"a length beyond the answer limit", length(kLimit + 1), false, false, 10min,
       vx::image::kStatusPdfRenderingError, {"renderer: page 1: ", "broken answer"}},
      {"a length beyond the answer limit, on the open", length(kLimit + 1), true, false, 10min,
       vx::image::kStatusPdfCannotOpen, {"renderer: opening the document: ", "broken answer"}},
      {"a length only", length(1000), false, false, 1s, vx::image::kStatusMaxDocumentSizeReached,
       {"renderer: page 1: ", "time limit of 1 s"}},
      {"a length and part of the frame", length(1000) + std::string(10, 'x'), false, false, 1s,
       vx::image::kStatusMaxDocumentSizeReached, {"renderer: page 1: ", "time limit of 1 s"}},
      {"the frame a byte at a time", length(1000), false, true, 1s, vx::image::kStatusMaxDocumentSizeReached,
       {"renderer: page 1: ", "time limit of 1 s"}},
  };
  const std::string pdf = dir_ / "text.pdf";
  vx::test::write_bytes_file(pdf, vx::test::default_text_pdf_bytes());
  const vx::pdf_render::RenderLimits defaults = vx::pdf_render::render_limits();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vx::pdf_render::end_render_workers();
    forget_messages();
    vx::pdf_render::RenderLimits limits = defaults;
    limits.max_answer_bytes = kLimit;
    limits.max_call_wall = c.wall;
    vx::pdf_render::render_limits_setting().set(limits);
    vx::pdf_render::render_worker_program_setting().set(fake_worker(dir_, c.answer, c.on_open, c.trickle));
    std::unique_ptr<RenderDocument> document;
    // The call runs on a thread of its own, so that one that waits for
    // ever fails here instead of holding the test.
    const auto started = std::chrono::steady_clock::now();
    std::future<vx::image::GdPictureStatus> call = std::async(std::launch::async, [&] {
      vx::image::GdPictureStatus status = RenderDocument::open_file(pdf, document);
      if (status != vx::image::kStatusOk || c.on_open) return status;
      std::u16string text;
      return document->text(0, text);
    });
    if (call.wait_for(60s) != std::future_status::ready) {
      ADD_FAILURE() << "the call still waits after 60 s";
      vx::pdf_render::end_render_workers();
    }
    EXPECT_EQ(call.get(), c.expected);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    EXPECT_TRUE(said(c.said)) << all_messages();
    // The next call works in a real worker.
    vx::pdf_render::render_worker_program_setting().set("");
    vx::pdf_render::render_limits_setting().set(defaults);
    std::u16string text;
    if (!document) {
      ASSERT_EQ(RenderDocument::open_file(pdf, document), vx::image::kStatusOk);
    }
    EXPECT_EQ(document->text(0, text), vx::image::kStatusOk);
    EXPECT_NE(text.find(u"Seite 1 Zeile 1"), std::u16string::npos);
  }
}

// What the worker sends stays within what the daemon reads: an answer
// bounded to a limit encodes to no more than it, a page's text or words
// that do not fit are refused with 65 and the renderer's lines that do not
// fit are left out; and the daemon takes a rendered page only within the
// caps of its request.
TEST(RenderProtocol, AnswersStayWithinTheLimitsTheDaemonReads) {
  using vx::pdf_render::RenderAnswer;
  const auto words = [](size_t count, size_t length) {
    std::vector<vx::pdf_render::Word> out(count);
    for (auto& word : out) word.text.assign(length, u'w');
    return out;
  };
  struct Bounded {
    const char* what;
    std::u16string text;
    std::vector<vx::pdf_render::Word> words;
    size_t messages;  // lines of 100 bytes
    size_t limit;
    bool refused;
    size_t messages_kept;
  };
  const Bounded bounded[] = {
      {"a text that fits", std::u16string(1000, u't'), {}, 3, 4096, false, 3},
      {"a text beyond the limit", std::u16string(3000, u't'), {}, 3, 4096, true, 3},
      {"words beyond the limit, their text within it", {}, words(300, 1), 0, 4096, true, 0},
      {"lines beyond the room the text leaves", std::u16string(1900, u't'), {}, 10, 4096, false, 2},
      {"a limit below an empty answer's", u"x", {}, 1, 0, true, 0},
  };
  for (const Bounded& c : bounded) {
    SCOPED_TRACE(c.what);
    RenderAnswer answer;
    answer.text = c.text;
    answer.words = c.words;
    answer.messages.assign(c.messages, std::string(100, 'm'));
    const size_t limit = vx::pdf_render::answer_frame_limit(c.limit);
    vx::pdf_render::bound_answer(answer, limit);
    const std::string frame = vx::pdf_render::encode_answer(answer);
    EXPECT_LE(frame.size(), limit);
    EXPECT_EQ(answer.status, c.refused ? vx::image::kStatusMaxDocumentSizeReached : vx::image::kStatusOk);
    EXPECT_EQ(answer.refused_bytes > c.limit, c.refused);
    EXPECT_EQ(answer.text.empty() && answer.words.empty(), c.refused);
    EXPECT_EQ(answer.messages.size(), c.messages_kept);
    RenderAnswer decoded;
    ASSERT_TRUE(vx::pdf_render::decode_answer(frame, decoded));
    EXPECT_EQ(decoded.refused_bytes, answer.refused_bytes);
    EXPECT_EQ(decoded.text, answer.text);
  }

  vx::pdf_render::RenderRequest render;
  render.op = vx::pdf_render::RenderOp::render;
  render.pixels = vx::pdf_render::PagePixels::grey;
  render.max_pixels = 1'000'000;
  render.max_image_bytes = 2'000'000;
  const auto page = [](int32_t width, int32_t height, uint64_t stride, int descriptor = 7,
                       vx::pdf_render::PagePixels pixels = vx::pdf_render::PagePixels::grey) {
    RenderAnswer answer;
    answer.width = width;
    answer.height = height;
    answer.stride = stride;
    answer.descriptor = descriptor;
    answer.pixels = pixels;
    return answer;
  };
  vx::pdf_render::RenderRequest text = render;
  text.op = vx::pdf_render::RenderOp::text;
  RenderAnswer refused_page = page(0, 0, 0, -1);
  refused_page.status = vx::image::kStatusMaxDocumentSizeReached;
  struct Fits {
    const char* what;
    const vx::pdf_render::RenderRequest& request;
    RenderAnswer answer;
    bool fits;
  };
  const Fits fits[] = {
      {"a page within the caps", render, page(1000, 1000, 1000), true},
      {"a page at the byte cap", render, page(1000, 1000, 2000), true},
      {"more pixels than the cap", render, page(1001, 1000, 1004), false},
      {"rows beyond the byte cap", render, page(1000, 1000, 2001), false},
      {"rows whose bytes wrap around", render, page(1000, 8, uint64_t{1} << 62), false},
      {"rows shorter than the page", render, page(1000, 1000, 999), false},
      {"no pixels", render, page(1000, 1000, 1000, -1), false},
      {"pixels other than asked", render, page(100, 100, 400, 7, vx::pdf_render::PagePixels::bgra), false},
      {"no page", render, page(0, 1000, 1000), false},
      {"a refused page", render, refused_page, true},
      {"a text", text, page(0, 0, 0, -1), true},
      {"a descriptor with a text", text, page(0, 0, 0, 7), false},
  };
  for (const Fits& c : fits) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vx::pdf_render::answer_fits_request(c.request, c.answer), c.fits);
  }
}

// A frame of megabytes, read as it trickles through a small socket buffer,
// arrives whole with the descriptor sent with it and nothing of the next
// frame, which arrives after it without one.
TEST(RenderProtocol, AFrameArrivesWholeWithItsDescriptorAndTheNextAfterIt) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const int small = 4096;
  setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::string first(3u << 20, '\0');
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>(i * 7 + i / 251);
  const std::string second = "next";
  int sent_descriptor[2];
  ASSERT_EQ(pipe(sent_descriptor), 0);
  std::thread sender([&] {
    EXPECT_TRUE(vx::pdf_render::send_frame(pair[0], first, sent_descriptor[1]));
    EXPECT_TRUE(vx::pdf_render::send_frame(pair[0], second, -1));
  });
  std::string frame;
  int descriptor = -1;
  EXPECT_TRUE(vx::pdf_render::receive_frame(pair[1], first.size(), frame, descriptor));
  EXPECT_TRUE(frame == first);
  ASSERT_GE(descriptor, 0);
  // The descriptor received is the pipe's writing end.
  EXPECT_EQ(write(descriptor, "x", 1), 1);
  char byte = 0;
  EXPECT_EQ(read(sent_descriptor[0], &byte, 1), 1);
  close(descriptor);
  EXPECT_TRUE(vx::pdf_render::receive_frame(pair[1], first.size(), frame, descriptor));
  EXPECT_EQ(frame, second);
  EXPECT_EQ(descriptor, -1);
  sender.join();
  close(sent_descriptor[0]);
  close(sent_descriptor[1]);
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
