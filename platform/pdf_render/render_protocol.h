// The messages between the daemon and its PDF render worker (the program
// vxpdfrender, platform/pdf_render/worker/): one request, one answer, each a
// frame of a 4-byte length and the fields, over a stream socket pair. A
// document given as bytes travels once as a memfd; a rendered page comes
// back as a memfd holding its pixels, which the daemon maps. Both sides
// link this file; stateless.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pdf_render/pdf_renderer.h"

namespace vx::pdf_render {

// The worker's exit code when an allocation fails (its memory limit).
inline constexpr int kWorkerOutOfMemoryExit = 86;

enum class RenderOp : uint8_t {
  open_file = 1,  // path
  open_bytes,     // descriptor (a memfd) and size
  close,          // no answer
  render,         // page, resolutions, pixels
  text,           // page
  words,          // page
  crash,          // ends the worker by a segmentation fault (tests)
};

struct RenderRequest {
  RenderOp op = RenderOp::open_file;
  uint32_t document = 0;  // the caller's number for the document
  int32_t page = 0;
  double xres = 0;
  double yres = 0;
  PagePixels pixels = PagePixels::bgra;
  // The caller's image layer caps that the worker applies to this call.
  uint64_t max_pixels = 0;
  uint64_t max_image_bytes = 0;
  uint32_t max_messages = 0;
  std::string path;
  uint64_t size = 0;
  // open_bytes: the document's memfd; render: the memfd of an earlier page
  // to fill again, or -1.
  int descriptor = -1;
};

struct RenderAnswer {
  int32_t status = 0;
  int32_t pages = 0;                  // open
  int32_t width = 0, height = 0;      // render
  uint64_t stride = 0;
  PagePixels pixels = PagePixels::bgra;
  int descriptor = -1;                // render: a memfd of height * stride bytes
  std::u16string text;                // text
  std::vector<Word> words;            // words
  std::vector<std::string> messages;  // the renderer's error lines of the call
};

std::string encode_request(const RenderRequest& request);
bool decode_request(const std::string& frame, RenderRequest& request);
std::string encode_answer(const RenderAnswer& answer);
bool decode_answer(const std::string& frame, RenderAnswer& answer);

// Sends one frame and, when `descriptor` >= 0, that descriptor with it.
// False when the peer is gone (no SIGPIPE is raised).
bool send_frame(int socket, const std::string& frame, int descriptor);
// Receives one frame (at most `max_bytes`) and the descriptor sent with it
// (-1 when none; a descriptor received is close-on-exec). False at the
// peer's end or on a broken frame.
bool receive_frame(int socket, size_t max_bytes, std::string& frame, int& descriptor);

}  // namespace vx::pdf_render
