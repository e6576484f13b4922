// poppler's side of the PDF renderer, in the process that calls it: open a
// document from a path or from bytes, render a page (the page's rotation
// applied) into grey or BGRA pixels, read a page's text in reading order and
// its words with their rotation. The render worker (vxpdfrender) serves the
// daemon's calls with it (render_session.h); the pdf_open fuzz target drives
// it directly. poppler's headers stay in this file's .cpp. poppler is set up
// once per process (initialise_engine) and its error lines go to the image
// layer's message hook within its caps. One thread at a time per document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pdf_render/render_values.h"

namespace vx::pdf_render {

// poppler's global state and its error hook, once per process.
void initialise_engine();

class LocalDocument {
 public:
  ~LocalDocument();
  LocalDocument(const LocalDocument&) = delete;
  LocalDocument& operator=(const LocalDocument&) = delete;

  // Opens with empty passwords. 10 a missing file, 502 a locked document,
  // 504 a file poppler refuses.
  static GdPictureStatus open_file(const std::string& path, std::unique_ptr<LocalDocument>& document);
  // `data` stays valid while `keeper` lives; the document keeps it.
  static GdPictureStatus open_data(const char* data, size_t size, std::shared_ptr<const void> keeper,
                                   std::unique_ptr<LocalDocument>& document);

  int32_t page_count() const;
  // As RenderDocument's calls of the same names (pdf_renderer.h); the
  // image layer's caps are those of this process.
  GdPictureStatus render(int32_t page, double xres, double yres, RenderedPage& out, PagePixels pixels);
  GdPictureStatus text(int32_t page, std::u16string& out);
  GdPictureStatus words(int32_t page, std::vector<Word>& out);

  struct Impl;

 private:
  explicit LocalDocument(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx::pdf_render
