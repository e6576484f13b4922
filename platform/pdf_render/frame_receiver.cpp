// Reading one frame as it arrives (see frame_receiver.h).
#include "platform/pdf_render/frame_receiver.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vx::pdf_render {

namespace {

// The first room made for a frame's bytes; it doubles as they come.
constexpr size_t kFirstRoom = 64u << 10;

}  // namespace

FrameReceiver::~FrameReceiver() {
  if (descriptor_ >= 0) close(descriptor_);
}

int FrameReceiver::take_descriptor() {
  // Clearing the field hands ownership over: the destructor then leaves the descriptor open.
  const int descriptor = descriptor_;
  descriptor_ = -1;
  return descriptor;
}

// Each pass asks for the rest of the four length bytes or for body bytes, not both; the fields
// keep the position, so a later call resumes in mid-frame.
FrameReceiver::Progress FrameReceiver::read_some(int socket) {
  for (;;) {
    const bool in_length = length_got_ < sizeof length_;
    if (!in_length && got_ == size_) return Progress::done;
    iovec part{};
    if (in_length) {
      part = {length_ + length_got_, sizeof length_ - length_got_};
    } else {
      // Room grows once the received bytes fill it: 64, 128, then 200 KiB for a 200 KiB frame. The
      // cap at size_ keeps the next frame's bytes in the socket.
      if (got_ == frame_.size()) frame_.resize(std::min<size_t>(size_, std::max(kFirstRoom, 2 * got_)));
      part = {frame_.data() + got_, frame_.size() - got_};
    }
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Progress::more;
    // The part asked for is not empty here, so 0 means the peer closed.
    if (got <= 0) return Progress::ended;
    // A descriptor comes with the frame's first bytes; any other is closed.
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
      const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int fd;
        std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
        // length_got_ is not yet advanced for this read, so 0 marks the first one.
        if (descriptor_ < 0 && length_got_ == 0) {
          descriptor_ = fd;
        } else {
          close(fd);
        }
      }
    }
    if (in_length) {
      length_got_ += static_cast<size_t>(got);
      if (length_got_ == sizeof length_) {
        std::memcpy(&size_, length_, sizeof size_);
        // Checked before frame_ gets any room; a length of 0 passes and the next pass returns
        // done.
        if (size_ > max_bytes_) return Progress::broken;
      }
    } else {
      got_ += static_cast<size_t>(got);
    }
  }
}

}  // namespace vx::pdf_render
