// The values both sides of the PDF renderer use: the daemon's interface
// (pdf_renderer.h), the messages between the daemon and its render worker
// (render_protocol.h) and the worker's poppler side (worker/): the pixels
// of a page, a rendered page, a word with its rotation and the status of a
// call. Below the daemon-side interface, so that the worker's folder does
// not include it. Plain values; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/image/image_status.h"

namespace vx::pdf_render {

using vx::image::GdPictureStatus;

// The pixels a page is rendered into.
enum class PagePixels : uint8_t {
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

}  // namespace vx::pdf_render
