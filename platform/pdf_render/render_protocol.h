// The messages between the daemon and its PDF render worker (the program
// vxpdfrender, platform/pdf_render/worker/): one request, one answer, each a
// frame of a 4-byte length and the fields, over a stream socket pair. A
// document given as bytes travels once as a memfd; a rendered page comes
// back as a memfd holding its pixels, which the daemon maps. Each side
// reads frames up to a length: a request up to kMaxRequestFrame, an answer
// up to the answer limit the request carries. Both sides link this file;
// stateless.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pdf_render/render_limits.h"
#include "platform/pdf_render/render_values.h"

namespace vx::pdf_render {

// The worker's exit code when an allocation fails (its memory limit).
inline constexpr int kWorkerOutOfMemoryExit = 86;

// The version of these messages: the daemon gives it to the worker on its
// command line, and a worker built for another version ends at its start
// (exit code 2) instead of misreading the frames. Raised with every change
// of a frame's fields.
inline constexpr uint32_t kRenderProtocolVersion = 1;

// The longest request: a few numbers and a path.
inline constexpr size_t kMaxRequestFrame = 1 << 20;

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
  // The longest answer the worker may send (see answer_frame_limit).
  uint64_t max_answer_bytes = kDefaultMaxAnswerBytes;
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
  // When a page's text or words were left out for the answer limit (the
  // status is then 65): the length the answer would have had without the
  // renderer's lines; else 0.
  uint64_t refused_bytes = 0;
};

std::string encode_request(const RenderRequest& request);
bool decode_request(const std::string& frame, RenderRequest& request);
std::string encode_answer(const RenderAnswer& answer);
bool decode_answer(const std::string& frame, RenderAnswer& answer);

// The length of an answer frame that the worker never passes and the
// daemon never reads past, for a request's max_answer_bytes: that many
// bytes, and never less than the room of an answer without text, words or
// messages.
size_t answer_frame_limit(uint64_t max_answer_bytes);
// The worker's side of that limit: the text or words of an answer whose
// frame would pass `limit` are left out, and the status is 65 with that
// length in refused_bytes; then the renderer's lines that do not fit are
// left out, the last first.
void bound_answer(RenderAnswer& answer, size_t limit);
// True when `answer` is one the worker may give to `request`: a descriptor
// only with a rendered page, whose size and pixels are within the
// request's caps. A worker that answers otherwise is broken.
bool answer_fits_request(const RenderRequest& request, const RenderAnswer& answer);

// Sends one frame and, when `descriptor` >= 0, that descriptor with it.
// False when the peer is gone (no SIGPIPE is raised).
bool send_frame(int socket, const std::string& frame, int descriptor);
// Receives one frame (at most `max_bytes`), waiting as long as it takes,
// and the descriptor sent with it (-1 when none; a descriptor received is
// close-on-exec). False at the peer's end or on a broken frame. The
// worker's reading of requests; the daemon reads answers with a
// FrameReceiver (frame_receiver.h) between its looks at the worker.
bool receive_frame(int socket, size_t max_bytes, std::string& frame, int& descriptor);

}  // namespace vx::pdf_render
