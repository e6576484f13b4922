// One frame of the render worker's protocol (render_protocol.h) read as it
// arrives, without waiting: the daemon reads a worker's answer between its
// looks at the worker's bounds, so a worker that stops in the middle of an
// answer, or sends it a byte at a time, holds the calling thread no longer
// than the call's wall-clock bound. The frame grows with the bytes that
// came, never to a length the sender only announced. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vx::pdf_render {

class FrameReceiver {
 public:
  enum class Progress {
    more,    // the socket holds nothing more for now
    done,    // frame() and take_descriptor() hold the frame
    ended,   // the peer closed the socket, or it failed
    broken,  // the frame's length is beyond `max_bytes`
  };

  explicit FrameReceiver(size_t max_bytes) : max_bytes_(max_bytes) {}
  ~FrameReceiver();
  FrameReceiver(const FrameReceiver&) = delete;
  FrameReceiver& operator=(const FrameReceiver&) = delete;

  // Reads what the socket holds of the frame, up to its end and no
  // further (the next frame stays in the socket).
  Progress read_some(int socket);

  std::string& frame() { return frame_; }
  // The descriptor sent with the frame (close-on-exec), -1 when none; the
  // caller closes it. One that is not taken is closed with the receiver.
  int take_descriptor();

 private:
  const size_t max_bytes_;
  unsigned char length_[4] = {};
  size_t length_got_ = 0;
  uint32_t size_ = 0;
  std::string frame_;
  size_t got_ = 0;
  int descriptor_ = -1;
};

}  // namespace vx::pdf_render
