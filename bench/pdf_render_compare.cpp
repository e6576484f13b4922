// pdf_render_compare: reads and draws every page of the PDFs named on the
// command line (or one path a line on standard input) twice, through the
// render worker (RenderDocument, as the daemon does) and with poppler in
// this process (LocalDocument), and says per file whether the open
// statuses, page counts, text, words with their rotations and pixels (grey
// and BGRA at a low resolution) are the same, with each side's time.
// A check run by hand over outside PDFs; not a benchmark of `make bench`.
//
//   pdf_render_compare [--dpi N] file.pdf...
//
// Exits 1 when any page differs or the worker refuses a page (a status
// other than 0) that poppler reads or draws here.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/image_status.h"
#include "platform/image/library_messages.h"
#include "platform/pdf_render/pdf_renderer.h"
#include "platform/pdf_render/worker/render_engine.h"

namespace {

using vx::image::GdPictureStatus;
using vx::pdf_render::LocalDocument;
using vx::pdf_render::PagePixels;
using vx::pdf_render::RenderDocument;

// One rendering in the form the two sides are compared in. The defaulted equality takes in the
// status and both dimensions as well as the bytes, so two renderings that fail with the same
// status are equal, both with empty rows.
struct Image {
  GdPictureStatus status = vx::image::kStatusOk;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rows;
  bool operator==(const Image&) const = default;
};

// Everything taken from one page by one route. The words keep the order the document gives them
// in, and that order is part of the comparison.
struct Page {
  GdPictureStatus text_status = vx::image::kStatusOk;
  std::u16string text;
  GdPictureStatus words_status = vx::image::kStatusOk;
  std::vector<std::pair<std::u16string, int32_t>> words;
  Image grey, bgra;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Works on either document class, as both offer the same render call, so the worker's and the
// local pixels pass through identical code.
template <class Document>
Image draw(Document& document, int32_t page, double dpi, PagePixels pixels) {
  Image image;
  vx::pdf_render::RenderedPage out;
  // The two resolutions differ on purpose of the call: at the default of 36 the second is 24, so
  // the drawing is scaled unequally along its two axes.
  image.status = document.render(page, dpi, dpi * 2 / 3, out, pixels);
  if (image.status != vx::image::kStatusOk) return image;
  image.width = out.width;
  image.height = out.height;
  // Bytes of real pixels in a row, one a pixel for grey and four for BGRA: a width of 100 gives
  // 100 or 400. The cast comes first so that the product is formed in size_t.
  const size_t row = static_cast<size_t>(out.width) * (pixels == PagePixels::grey ? 1 : 4);
  // Without data, or with a stride shorter than a row, the copy below would read outside the rows.
  // The height of -1 keeps such a result unequal to an image whose rows were copied, though its
  // status is OK.
  if (!out.data || out.stride < row) {
    image.height = -1;
    return image;
  }
  // Only the pixel bytes of each row are copied and the padding up to the stride is left behind,
  // so two sides with different strides or padding can still compare equal.
  for (int32_t y = 0; y < out.height; ++y)
    image.rows.insert(image.rows.end(), out.data + y * out.stride, out.data + y * out.stride + row);
  return image;
}

// Makes the four requests for a page one after another. A failure of one is kept in its own status
// and does not stop the others, so a page whose text fails is still drawn both ways.
template <class Document>
Page read(Document& document, int32_t page, double dpi) {
  Page p;
  p.text_status = document.text(page, p.text);
  std::vector<vx::pdf_render::Word> words;
  p.words_status = document.words(page, words);
  // Only the text and the rotation are carried over; whatever else a word holds takes no part in
  // the comparison.
  for (const auto& word : words) p.words.emplace_back(word.text, word.rotation);
  p.grey = draw(document, page, dpi, PagePixels::grey);
  p.bgra = draw(document, page, dpi, PagePixels::bgra);
  return p;
}

// What differs between the worker's page and this process's, empty when
// nothing does.
std::string differences(const Page& w, const Page& l) {
  std::string out;
  // Appends a label to the list when its comparison failed, with a comma before all but the first.
  const auto add = [&](bool same, const std::string& what) {
    if (!same) out += (out.empty() ? "" : ", ") + what;
  };
  add(w.text_status == l.text_status,
      "text status " + std::to_string(w.text_status) + " vs " + std::to_string(l.text_status));
  add(w.text == l.text, "text");
  add(w.words_status == l.words_status,
      "words status " + std::to_string(w.words_status) + " vs " + std::to_string(l.words_status));
  add(w.words == l.words, "words");
  add(w.grey.status == l.grey.status,
      "grey status " + std::to_string(w.grey.status) + " vs " + std::to_string(l.grey.status));
  // Equality of the images includes the status, so differing statuses are named twice, as in "grey
  // status 1 vs 0, grey pixels".
  add(w.grey == l.grey, "grey pixels");
  add(w.bgra.status == l.bgra.status,
      "BGRA status " + std::to_string(w.bgra.status) + " vs " + std::to_string(l.bgra.status));
  add(w.bgra == l.bgra, "BGRA pixels");
  return out;
}

// True when at least one of the four requests failed; a page that gave its text but could not be
// drawn counts too.
bool refused(const Page& p) {
  return p.text_status != vx::image::kStatusOk || p.words_status != vx::image::kStatusOk ||
         p.grey.status != vx::image::kStatusOk || p.bgra.status != vx::image::kStatusOk;
}

}  // namespace

int main(int argc, char** argv) {
  double dpi = 36;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    // The option may stand anywhere among the file names, and the last one given holds for the
    // whole run.
    if (std::strcmp(argv[i], "--dpi") == 0 && i + 1 < argc) {
      dpi = std::stod(argv[++i]);
    } else {
      files.push_back(argv[i]);
    }
  }
  // Standard input is read only when the command line names no file; blank lines are skipped.
  if (files.empty())
    for (std::string line; std::getline(std::cin, line);)
      if (!line.empty()) files.push_back(line);
  vx::pdf_render::initialise();
  // The hook below holds this counter by reference and stays set until the program ends, so the
  // counter has to live in main and not in an inner scope.
  size_t messages = 0;
  // poppler's lines are counted; the worker's own (a bound reached, a
  // crash) are shown.
  vx::image::library_message_hook_setting().set([&](const std::string& library, const std::string& text) {
    ++messages;
    if (library == "renderer") std::fprintf(stderr, "renderer: %s\n", text.c_str());
  });

  int files_same = 0, files_differing = 0, pages = 0, pages_differing = 0, pages_refused = 0;
  double local_seconds = 0, worker_seconds = 0;
  for (const std::string& path : files) {
    std::string bytes;
    {
      // The bytes are read before either clock starts, so this read is in neither side's time. A
      // file that cannot be opened leaves them empty.
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<LocalDocument> local;
    const GdPictureStatus local_status = LocalDocument::open_file(path, local);
    double local_time = seconds_since(start);
    start = std::chrono::steady_clock::now();
    // The worker is tried by both of its routes, from a path and from bytes in memory. The bytes
    // are moved into the second and cannot be used after it.
    std::unique_ptr<RenderDocument> by_path, by_bytes;
    const GdPictureStatus path_status = RenderDocument::open_file(path, by_path);
    const GdPictureStatus bytes_status =
        RenderDocument::open_bytes(std::make_shared<const std::string>(std::move(bytes)), by_bytes);
    // The clock covered two openings, so half of it is the time of one route: 0.4 s for both is
    // reported as 0.2 s.
    double worker_time = seconds_since(start) / 2;
    std::string report;
    int file_pages = 0, file_differing = 0;
    // Both routes have to give the status poppler gave here. If all three fail alike there is no
    // local document, no branch below is taken, and the file counts as the same with 0 pages.
    if (path_status != local_status || bytes_status != local_status) {
      report = "open status " + std::to_string(path_status) + "/" + std::to_string(bytes_status) + " vs " +
               std::to_string(local_status);
    } else if (local && (by_path->page_count() != local->page_count() ||
                         by_bytes->page_count() != local->page_count())) {
      report = "page count " + std::to_string(by_path->page_count()) + " vs " + std::to_string(local->page_count());
    } else if (local) {
      // Pages are numbered from 0 in these calls and from 1 in the report.
      for (int32_t page = 0; page < local->page_count(); ++page) {
        start = std::chrono::steady_clock::now();
        const Page expected = read(*local, page, dpi);
        local_time += seconds_since(start);
        start = std::chrono::steady_clock::now();
        const Page from_path = read(*by_path, page, dpi);
        const Page from_bytes = read(*by_bytes, page, dpi);
        worker_time += seconds_since(start) / 2;
        ++file_pages;
        std::string diff = differences(from_path, expected);
        // The second route is compared only when the first agrees, so a page is reported and
        // counted once even when both differ.
        if (diff.empty()) diff = differences(from_bytes, expected);
        if (!diff.empty()) {
          ++file_differing;
          report += (report.empty() ? "" : "; ") + ("page " + std::to_string(page + 1) + ": " + diff);
        }
        // Counted only where all four requests succeeded here. Such a page has a differing status
        // as well, so it is also among the differing pages.
        if ((refused(from_path) || refused(from_bytes)) && !refused(expected)) ++pages_refused;
      }
    }
    pages += file_pages;
    pages_differing += file_differing;
    local_seconds += local_time;
    worker_seconds += worker_time;
    (report.empty() ? files_same : files_differing)++;
    std::printf("%-6s open %3d pages %3d  here %7.3f s  worker %7.3f s  %s  %s\n", report.empty() ? "same" : "DIFFER",
                local_status, file_pages, local_time, worker_time, path.c_str(), report.c_str());
  }
  // The documents of each file were released at the end of its round of the loop, so this loop
  // leaves none open when the workers are ended.
  vx::pdf_render::end_render_workers();
  std::printf("%d files (%d same, %d differing), %d pages (%d differing, %d refused by the worker only), "
              "here %.2f s, worker %.2f s (each route), %zu renderer messages, %.0f dpi\n",
              files_same + files_differing, files_same, files_differing, pages, pages_differing, pages_refused,
              local_seconds, worker_seconds, messages, dpi);
  return files_differing || pages_refused ? 1 : 0;
}
