// The page renderer and text reader of PDFs, on poppler-cpp, behind a
// narrow interface that can later move behind a process boundary: open a
// document from a path or from bytes, render a page at a resolution (the
// page's rotation applied) into a 32-bit buffer, read a page's text in
// reading order, and its words with their rotation. poppler's headers stay
// in this folder's .cpp file. poppler is set up once per process
// (initialise, before any thread renders) and its error lines go to the
// image layer's message hook within its caps. One thread at a time per
// document; documents on different threads are independent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/image_status.h"

namespace vx::pdf_render {

using vx::image::GdPictureStatus;

// poppler's global state and its error hook, once per process; every
// document calls it, and the program calls it at start.
void initialise();

// The pixels a page is rendered into.
enum class PagePixels {
  bgra,  // B G R A (a 32-bit ARGB word on a little-endian machine), opaque
  grey,  // one byte, 0 black: a quarter of the memory, for 1-bit results
};

// A rendered page: `height` rows of `width` pixels, `stride` bytes apart, on
// white paper.
struct RenderedPage {
  int32_t width = 0;
  int32_t height = 0;
  size_t stride = 0;
  PagePixels pixels = PagePixels::bgra;
  const uint8_t* data = nullptr;
  std::shared_ptr<const void> owner;  // keeps `data` alive
};

// One word of a page's text with the direction of its characters as
// displayed: 0 left to right, 1 top to bottom, 2 upside down, 3 bottom to
// top.
struct Word {
  std::u16string text;
  int32_t rotation = 0;
};

class RenderDocument {
 public:
  ~RenderDocument();
  RenderDocument(const RenderDocument&) = delete;
  RenderDocument& operator=(const RenderDocument&) = delete;

  // Opens with empty passwords. 10 a missing file, 502 a locked document,
  // 504 a file poppler refuses.
  static GdPictureStatus open_file(const std::string& path, std::unique_ptr<RenderDocument>& document);
  // The bytes are kept by the document.
  static GdPictureStatus open_bytes(std::shared_ptr<const std::string> bytes,
                                    std::unique_ptr<RenderDocument>& document);

  int32_t page_count() const;
  // Renders page `page` (from 0) at the resolutions in pixels per inch,
  // rotated as the page says. 2 for a bad page or resolution, 65 when the
  // page would exceed the image layer's pixel caps (counted as 32-bit
  // pixels whatever `pixels` says), 505 when poppler fails.
  GdPictureStatus render(int32_t page, double xres, double yres, RenderedPage& out,
                         PagePixels pixels = PagePixels::bgra);
  // The page's text in reading order, each line ending in CR LF.
  GdPictureStatus text(int32_t page, std::u16string& out);
  GdPictureStatus words(int32_t page, std::vector<Word>& out);

  struct Impl;

 private:
  explicit RenderDocument(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx::pdf_render
