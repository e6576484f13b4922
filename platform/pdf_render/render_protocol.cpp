// The render worker's frames (see render_protocol.h).
#include "platform/pdf_render/render_protocol.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/pdf_render/frame_receiver.h"

namespace vx::pdf_render {

namespace {

// Writes a frame's fields, or only counts their bytes.
class Writer {
 public:
  // The count_only form runs the same calls and adds up size_ without filling out_, so a counted
  // length and a written one come from a single field list.
  explicit Writer(bool count_only = false) : count_only_(count_only) {}
  template <class T>
  void put(T value) {
    // Fields are packed in the machine's own byte order with no padding between them, so a reader
    // must get the same types in the same order.
    if (!count_only_) out_.append(reinterpret_cast<const char*>(&value), sizeof value);
    size_ += sizeof value;
  }
  void put_bytes(const void* data, size_t size) {
    // The length goes first and counts bytes, not characters: a char16_t text of 3 units is
    // written as 8 bytes holding 6, then 6 bytes.
    put<uint64_t>(size);
    if (!count_only_) out_.append(static_cast<const char*>(data), size);
    size_ += size;
  }
  size_t size() const { return size_; }
  std::string take() { return std::move(out_); }

 private:
  const bool count_only_;
  std::string out_;
  size_t size_ = 0;
};

class Reader {
 public:
  // Keeps a reference only, so the frame must outlive the Reader.
  explicit Reader(const std::string& in) : in_(in) {}
  template <class T>
  bool get(T& value) {
    // at_ moves only after a check like this one, so it never passes in_.size() and the
    // subtraction cannot wrap.
    if (in_.size() - at_ < sizeof value) return false;
    std::memcpy(&value, in_.data() + at_, sizeof value);
    at_ += sizeof value;
    return true;
  }
  template <class String>
  bool get_string(String& value) {
    uint64_t size = 0;
    using Unit = typename String::value_type;
    // The length is compared with what is left, not added to at_, so a huge value cannot overflow,
    // and it is refused before resize allocates for it. A length that is no whole number of units,
    // such as 7 bytes for char16_t, fails too.
    if (!get(size) || size % sizeof(Unit) != 0 || size > in_.size() - at_) return false;
    value.resize(size / sizeof(Unit));
    std::memcpy(value.data(), in_.data() + at_, size);
    at_ += size;
    return true;
  }
  bool done() const { return at_ == in_.size(); }
  size_t left() const { return in_.size() - at_; }

 private:
  const std::string& in_;
  size_t at_ = 0;
};

// Sends `parts` whole, the descriptor with their first bytes.
bool write_all(int socket, iovec* parts, size_t count, int descriptor) {
  // Stays true until a sendmsg succeeds, so a retry after EINTR still carries the descriptor,
  // while the later pieces of a partial send do not send it again.
  bool first = true;
  while (count > 0) {
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = count;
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
    size_t done = static_cast<size_t>(sent);
    // Skips the parts that went out whole, then moves the next one forward. With parts of 4 and
    // 100 bytes and 30 sent, the first is dropped and the second starts 26 bytes in with 74 left.
    // The caller's iovec array is changed on the way. An empty part is skipped here as well.
    while (count > 0 && done >= parts->iov_len) {
      done -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<char*>(parts->iov_base) + done;
      parts->iov_len -= done;
    }
  }
  return true;
}

// The order here is the one decode_answer reads. The descriptor is not among the fields, since its
// number means nothing in the other process; send_frame passes it beside the bytes.
void write_answer(Writer& w, const RenderAnswer& answer) {
  w.put(answer.status);
  w.put(answer.pages);
  w.put(answer.width);
  w.put(answer.height);
  w.put(answer.stride);
  w.put(static_cast<uint8_t>(answer.pixels));
  w.put(answer.refused_bytes);
  w.put_bytes(answer.text.data(), answer.text.size() * sizeof(char16_t));
  w.put<uint64_t>(answer.words.size());
  for (const Word& word : answer.words) {
    w.put_bytes(word.text.data(), word.text.size() * sizeof(char16_t));
    w.put(word.rotation);
  }
  w.put<uint64_t>(answer.messages.size());
  for (const std::string& message : answer.messages) w.put_bytes(message.data(), message.size());
}

// Runs write_answer in counting mode, so a large text is measured without being copied.
size_t frame_bytes(const RenderAnswer& answer) {
  Writer w(true);
  write_answer(w, answer);
  return w.size();
}

// Must equal what put_bytes adds for one message, because bound_answer subtracts it from a counted
// frame: "abc" takes 8 + 3 = 11 bytes.
size_t message_bytes(const std::string& message) { return sizeof(uint64_t) + message.size(); }

}  // namespace

// Keep the order of these fields in step with decode_request. The descriptor is left out and goes
// through send_frame.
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
  w.put(request.max_answer_bytes);
  w.put(request.size);
  w.put_bytes(request.path.data(), request.path.size());
  return w.take();
}

// On false the request may already be partly overwritten, so it must not be used. Bytes left over
// after the path make the frame invalid.
bool decode_request(const std::string& frame, RenderRequest& request) {
  Reader r(frame);
  uint8_t op = 0, pixels = 0;
  if (!r.get(op) || !r.get(request.document) || !r.get(request.page) || !r.get(request.xres) || !r.get(request.yres) ||
      !r.get(pixels) || !r.get(request.max_pixels) || !r.get(request.max_image_bytes) || !r.get(request.max_messages) ||
      !r.get(request.max_answer_bytes) || !r.get(request.size) || !r.get_string(request.path) || !r.done())
    return false;
  // The byte is checked before the cast: 0 and anything above crash (7) are refused. A new
  // operation after crash needs this upper bound moved.
  if (op < static_cast<uint8_t>(RenderOp::open_file) || op > static_cast<uint8_t>(RenderOp::crash)) return false;
  if (pixels > static_cast<uint8_t>(PagePixels::grey)) return false;
  request.op = static_cast<RenderOp>(op);
  request.pixels = static_cast<PagePixels>(pixels);
  return true;
}

std::string encode_answer(const RenderAnswer& answer) {
  Writer w;
  write_answer(w, answer);
  return w.take();
}

// Fills every field except descriptor, which the caller sets from the socket. On false the answer
// may be half filled.
bool decode_answer(const std::string& frame, RenderAnswer& answer) {
  Reader r(frame);
  uint8_t pixels = 0;
  uint64_t count = 0;
  if (!r.get(answer.status) || !r.get(answer.pages) || !r.get(answer.width) || !r.get(answer.height) ||
      !r.get(answer.stride) || !r.get(pixels) || pixels > static_cast<uint8_t>(PagePixels::grey) ||
      !r.get(answer.refused_bytes) || !r.get_string(answer.text) || !r.get(count))
    return false;
  answer.pixels = static_cast<PagePixels>(pixels);
  answer.words.clear();
  // Room for the words at once (each takes its text's length and its
  // rotation in the frame at least): a page's words are held once, not
  // while their vector doubles.
  constexpr size_t kLeastWordBytes = sizeof(uint64_t) + sizeof(Word::rotation);
  // The count comes from the frame and is not believed beyond what the remaining bytes could hold:
  // with 120 bytes left, at most 120 / 12 = 10 words are reserved, whatever the count says.
  answer.words.reserve(static_cast<size_t>(std::min<uint64_t>(count, r.left() / kLeastWordBytes)));
  for (uint64_t i = 0; i < count; ++i) {
    Word word;
    if (!r.get_string(word.text) || !r.get(word.rotation)) return false;
    answer.words.push_back(std::move(word));
  }
  answer.messages.clear();
  if (!r.get(count)) return false;
  // No reserve here; a count that is too high ends at the first length that cannot be read.
  for (uint64_t i = 0; i < count; ++i) {
    std::string message;
    if (!r.get_string(message)) return false;
    answer.messages.push_back(std::move(message));
  }
  return r.done();
}

bool send_frame(int socket, const std::string& frame, int descriptor) {
  // The length field has four bytes, so a longer frame would be announced with a truncated length.
  if (frame.size() > UINT32_MAX) return false;
  uint32_t size = static_cast<uint32_t>(frame.size());
  // The length and the frame go out as they are, without a copy joining them.
  iovec parts[] = {{&size, sizeof size}, {const_cast<char*>(frame.data()), frame.size()}};
  return write_all(socket, parts, std::size(parts), descriptor);
}

size_t answer_frame_limit(uint64_t max_answer_bytes) {
  // An empty answer takes 57 bytes: 33 for the numbers up to refused_bytes, then three 8-byte
  // counts. A max_answer_bytes of 0 therefore gives 57, which leaves room to report a refusal.
  static const size_t least = frame_bytes(RenderAnswer{});
  return static_cast<size_t>(std::clamp<uint64_t>(max_answer_bytes, least, UINT32_MAX));
}

void bound_answer(RenderAnswer& answer, size_t limit) {
  size_t messages = 0;
  for (const std::string& message : answer.messages) messages += message_bytes(message);
  size_t size = frame_bytes(answer);
  // The frame without the messages' bytes, so that long messages alone never cost the caller the
  // text or words.
  const size_t page = size - messages;
  if (page > limit && (!answer.text.empty() || !answer.words.empty())) {
    answer.status = vx::image::kStatusMaxDocumentSizeReached;
    answer.refused_bytes = page;
    answer.text = std::u16string();
    answer.words = std::vector<Word>();
    // Counted again with the messages still in it. For example, a limit of 1000 and a text of 600
    // units give a page of 57 + 1200 = 1257; the text goes, refused_bytes is 1257, and the size
    // drops to 57 plus the messages.
    size = frame_bytes(answer);
  }
  while (size > limit && !answer.messages.empty()) {
    size -= message_bytes(answer.messages.back());
    answer.messages.pop_back();
  }
}

bool answer_fits_request(const RenderRequest& request, const RenderAnswer& answer) {
  // Any other operation, and a render that failed, must come without a descriptor.
  if (request.op != RenderOp::render || answer.status != vx::image::kStatusOk) return answer.descriptor < 0;
  if (answer.descriptor < 0 || answer.width <= 0 || answer.height <= 0 || answer.pixels != request.pixels)
    return false;
  const uint64_t width = static_cast<uint64_t>(answer.width), height = static_cast<uint64_t>(answer.height);
  const uint64_t row = width * (answer.pixels == PagePixels::grey ? 1 : 4);
  // Both sides are positive int32_t values, so their product fits in 64 bits. The stride is
  // compared by division because stride * height could overflow: a bgra page of 100 x 50 needs a
  // stride of at least 400, and with max_image_bytes of 20000 at most 20000 / 50 = 400.
  return width * height <= request.max_pixels && answer.stride >= row &&
         answer.stride <= request.max_image_bytes / height;
}

bool receive_frame(int socket, size_t max_bytes, std::string& frame, int& descriptor) {
  descriptor = -1;
  FrameReceiver receiver(max_bytes);
  for (;;) {
    switch (receiver.read_some(socket)) {
      case FrameReceiver::Progress::more: {
        pollfd ready{socket, POLLIN, 0};
        // An interrupted wait is no failure; the loop just tries to read again.
        if (poll(&ready, 1, -1) < 0 && errno != EINTR) return false;
        break;
      }
      case FrameReceiver::Progress::done:
        frame = std::move(receiver.frame());
        // Ownership of the descriptor passes to the caller here; on each false return it stays -1.
        descriptor = receiver.take_descriptor();
        return true;
      case FrameReceiver::Progress::ended:
      case FrameReceiver::Progress::broken:
        return false;
    }
  }
}

}  // namespace vx::pdf_render
