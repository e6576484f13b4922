// The render worker's frames (see render_protocol.h).
#include "platform/pdf_render/render_protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vx::pdf_render {

namespace {

class Writer {
 public:
  template <class T>
  void put(T value) {
    out_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void put_bytes(const void* data, size_t size) {
    put<uint64_t>(size);
    out_.append(static_cast<const char*>(data), size);
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(const std::string& in) : in_(in) {}
  template <class T>
  bool get(T& value) {
    if (in_.size() - at_ < sizeof value) return false;
    std::memcpy(&value, in_.data() + at_, sizeof value);
    at_ += sizeof value;
    return true;
  }
  template <class String>
  bool get_string(String& value) {
    uint64_t size = 0;
    using Unit = typename String::value_type;
    if (!get(size) || size % sizeof(Unit) != 0 || size > in_.size() - at_) return false;
    value.resize(size / sizeof(Unit));
    std::memcpy(value.data(), in_.data() + at_, size);
    at_ += size;
    return true;
  }
  bool done() const { return at_ == in_.size(); }

 private:
  const std::string& in_;
  size_t at_ = 0;
};

bool write_all(int socket, const char* data, size_t size, int descriptor) {
  bool first = true;
  while (size > 0) {
    iovec part{const_cast<char*>(data), size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (first && descriptor >= 0) {
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      cmsghdr* header = CMSG_FIRSTHDR(&message);
      header->cmsg_level = SOL_SOCKET;
      header->cmsg_type = SCM_RIGHTS;
      header->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
    }
    const ssize_t sent = sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    first = false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

// Reads exactly `size` bytes; the first read may bring a descriptor.
bool read_all(int socket, char* data, size_t size, int* descriptor) {
  while (size > 0) {
    iovec part{data, size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (descriptor) {
      message.msg_control = control;
      message.msg_controllen = sizeof control;
    }
    const ssize_t got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (descriptor) {
      for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
          int fd;
          std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
          if (*descriptor < 0) {
            *descriptor = fd;
          } else {
            close(fd);
          }
        }
      }
      // A descriptor comes with a frame's first bytes only.
      descriptor = nullptr;
    }
    data += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

std::string encode_request(const RenderRequest& request) {
  Writer w;
  w.put(static_cast<uint8_t>(request.op));
  w.put(request.document);
  w.put(request.page);
  w.put(request.xres);
  w.put(request.yres);
  w.put(static_cast<uint8_t>(request.pixels));
  w.put(request.max_pixels);
  w.put(request.max_image_bytes);
  w.put(request.max_messages);
  w.put(request.size);
  w.put_bytes(request.path.data(), request.path.size());
  return w.take();
}

bool decode_request(const std::string& frame, RenderRequest& request) {
  Reader r(frame);
  uint8_t op = 0, pixels = 0;
  if (!r.get(op) || !r.get(request.document) || !r.get(request.page) || !r.get(request.xres) ||
      !r.get(request.yres) || !r.get(pixels) || !r.get(request.max_pixels) || !r.get(request.max_image_bytes) ||
      !r.get(request.max_messages) || !r.get(request.size) || !r.get_string(request.path) || !r.done())
    return false;
  if (op < static_cast<uint8_t>(RenderOp::open_file) || op > static_cast<uint8_t>(RenderOp::crash)) return false;
  if (pixels > static_cast<uint8_t>(PagePixels::grey)) return false;
  request.op = static_cast<RenderOp>(op);
  request.pixels = static_cast<PagePixels>(pixels);
  return true;
}

std::string encode_answer(const RenderAnswer& answer) {
  Writer w;
  w.put(answer.status);
  w.put(answer.pages);
  w.put(answer.width);
  w.put(answer.height);
  w.put(answer.stride);
  w.put(static_cast<uint8_t>(answer.pixels));
  w.put_bytes(answer.text.data(), answer.text.size() * sizeof(char16_t));
  w.put<uint64_t>(answer.words.size());
  for (const Word& word : answer.words) {
    w.put_bytes(word.text.data(), word.text.size() * sizeof(char16_t));
    w.put(word.rotation);
  }
  w.put<uint64_t>(answer.messages.size());
  for (const std::string& message : answer.messages) w.put_bytes(message.data(), message.size());
  return w.take();
}

bool decode_answer(const std::string& frame, RenderAnswer& answer) {
  Reader r(frame);
  uint8_t pixels = 0;
  uint64_t count = 0;
  if (!r.get(answer.status) || !r.get(answer.pages) || !r.get(answer.width) || !r.get(answer.height) ||
      !r.get(answer.stride) || !r.get(pixels) || pixels > static_cast<uint8_t>(PagePixels::grey) ||
      !r.get_string(answer.text) || !r.get(count))
    return false;
  answer.pixels = static_cast<PagePixels>(pixels);
  answer.words.clear();
  for (uint64_t i = 0; i < count; ++i) {
    Word word;
    if (!r.get_string(word.text) || !r.get(word.rotation)) return false;
    answer.words.push_back(std::move(word));
  }
  answer.messages.clear();
  if (!r.get(count)) return false;
  for (uint64_t i = 0; i < count; ++i) {
    std::string message;
    if (!r.get_string(message)) return false;
    answer.messages.push_back(std::move(message));
  }
  return r.done();
}

bool send_frame(int socket, const std::string& frame, int descriptor) {
  std::string out;
  out.reserve(4 + frame.size());
  const uint32_t size = static_cast<uint32_t>(frame.size());
  out.append(reinterpret_cast<const char*>(&size), sizeof size);
  out += frame;
  return frame.size() <= UINT32_MAX && write_all(socket, out.data(), out.size(), descriptor);
}

bool receive_frame(int socket, size_t max_bytes, std::string& frame, int& descriptor) {
  descriptor = -1;
  uint32_t size = 0;
  bool ok = read_all(socket, reinterpret_cast<char*>(&size), sizeof size, &descriptor) && size <= max_bytes;
  if (ok) {
    frame.resize(size);
    ok = read_all(socket, frame.data(), size, nullptr);
  }
  if (!ok && descriptor >= 0) {
    close(descriptor);
    descriptor = -1;
  }
  return ok;
}

}  // namespace vx::pdf_render
