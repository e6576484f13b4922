// Fuzz target: a PDF loaded from memory under low caps, as the imaging SDK's
// PDF object reads it: the page count, the first page's content scan and
// images, its text and its words, a rendering at 18 dpi, the embedded files
// listed and extracted, the XMP and the PDF/A claim, and the structural
// checker over the same bytes. Every call ends with a status or a value;
// what was found holds to the caps. The pages are read and rendered by the
// render worker's serving code in this process, so the fuzzer sees poppler.
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "fuzz/fuzz_target.h"
#include "platform/image/image.h"
#include "platform/image/image_limits.h"
#include "platform/image/library_messages.h"
#include "platform/pdf/pdf_document.h"
#include "platform/pdf/pdf_limits.h"
#include "platform/pdf/pdfa_check.h"
#include "platform/pdf_render/worker/render_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool configured = [] {
    vx::image::ImageLimits limits;  // small enough for many runs a second
    limits.max_pixels = 4'000'000;
    limits.max_image_bytes = 32u << 20;
    limits.max_messages_per_call = 5;
    vx::image::image_limits_setting().set(limits);
    vx::pdf::PdfLimits pdf_limits;
    pdf_limits.max_pages = 1000;
    pdf_limits.max_stream_bytes = 8u << 20;
    pdf_limits.parsed_objects_floor = 100'000;
    vx::pdf::pdf_limits_setting().set(pdf_limits);
    vx::image::library_message_hook_setting().set([](const std::string&, const std::string&) {});
    vx::pdf_render::initialise_engine();
    return true;
  }();
  (void)configured;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The first page is rendered as the PDF object renders it: not when it
  // draws an image above the pixel cap (the renderer would decode it), and
  // neither rendered nor read for text when its content is beyond the caps.
  bool renderable = true;
  bool content_parsed = true;
  std::unique_ptr<vx::pdf::Document> document;
  const vx::image::GdPictureStatus status = vx::pdf::Document::open_bytes(bytes, document);
  fuzz_check((status == vx::image::kStatusOk) == (document != nullptr), "a document or a status");
  if (document) {
    fuzz_check(document->page_count() >= 0 && document->page_count() <= 1000, "pages within the cap");
    if (document->page_count() > 0) {
      const vx::pdf::PdfRect box = document->page_box(0);
      fuzz_check(box.width() > 0 && box.height() > 0, "a page box");
      vx::pdf::PdfPageContent content;
      // Content beyond the nesting or object cap is refused unparsed, and
      // the PDF object does not render it either.
      const vx::image::GdPictureStatus scanned = document->scan_page(0, content);
      fuzz_check(scanned == vx::image::kStatusOk || scanned == vx::image::kStatusMaxDocumentSizeReached,
                 "the first page scans or is beyond the content caps");
      if (scanned != vx::image::kStatusOk) renderable = content_parsed = false;
      for (const vx::pdf::PdfImageUse& use : content.images)
        if (static_cast<uint64_t>(use.width) * static_cast<uint64_t>(use.height) > 4'000'000) renderable = false;
      for (size_t i = 0; i < content.images.size() && i < 4; ++i) {
        std::unique_ptr<vx::image::Image> image;
        bool render_alone = false;
        const auto decoded = document->decode_image(content.images[i], 72, 72, image, render_alone);
        fuzz_check((decoded == vx::image::kStatusOk) == (image != nullptr), "an image or a status");
        if (image)
          fuzz_check(static_cast<uint64_t>(image->width()) * image->height() <= 4'000'000, "within the pixel cap");
      }
    }
    for (int32_t i = 0; i < static_cast<int32_t>(document->embedded_files().size()) && i < 8; ++i) {
      std::string file;
      if (document->embedded_file_bytes(i, file) == vx::image::kStatusOk)
        fuzz_check(file.size() <= (8u << 20), "a file within the stream cap");
    }
    document->xmp();
    document->pdfa_claim();
  }
  // The worker's calls as the daemon makes them: the bytes in a memfd.
  using vx::pdf_render::RenderOp;
  vx::pdf_render::RenderSession session;
  const auto request = [](RenderOp op) {
    vx::pdf_render::RenderRequest r;
    r.op = op;
    r.document = 1;
    r.max_pixels = 4'000'000;
    r.max_image_bytes = 32u << 20;
    r.max_messages = 5;
    return r;
  };
  vx::pdf_render::RenderRequest open = request(RenderOp::open_bytes);
  open.descriptor = memfd_create("pdf", MFD_CLOEXEC);
  open.size = size;
  fuzz_check(open.descriptor >= 0 && write(open.descriptor, data, size) == static_cast<ssize_t>(size),
             "the bytes in a memfd");
  const vx::pdf_render::RenderAnswer opened = session.handle(open);
  if (opened.status == vx::image::kStatusOk && opened.pages > 0) {
    if (content_parsed) {
      vx::pdf_render::RenderRequest text = request(RenderOp::text);
      session.handle(text);
      vx::pdf_render::RenderRequest words = request(RenderOp::words);
      session.handle(words);
    }
    vx::pdf_render::RenderRequest render = request(RenderOp::render);
    render.xres = render.yres = 18;
    if (renderable) {
      const vx::pdf_render::RenderAnswer page = session.handle(render);
      if (page.status == vx::image::kStatusOk) {
        fuzz_check(page.width > 0 && page.height > 0 && page.descriptor >= 0, "a rendered page");
        const size_t bytes = page.stride * static_cast<size_t>(page.height);
        void* pixels = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, page.descriptor, 0);
        fuzz_check(pixels != MAP_FAILED, "the page's pixels");
        munmap(pixels, bytes);
        close(page.descriptor);
      }
    }
  }
  vx::pdf::check_pdfa(bytes);
  return 0;
}
