// The render worker's calls (see render_session.h).
#include "platform/pdf_render/worker/render_session.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/image/image_limits.h"

namespace vx::pdf_render {

namespace {

// A read-only mapping of a document's memfd, unmapped with its last user.
std::shared_ptr<const void> map_document(int descriptor, uint64_t size) {
  struct stat info;
  // Touching a mapped page beyond the file's end raises SIGBUS, so a descriptor holding fewer
  // bytes than the request claims is refused here. mmap rejects a zero length, so an empty
  // document fails too.
  if (fstat(descriptor, &info) != 0 || static_cast<uint64_t>(info.st_size) < size || size == 0) return nullptr;
  void* data = mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0);
  if (data == MAP_FAILED) return nullptr;
  // The deleter carries the size because munmap needs the length. A mapping outlives its
  // descriptor, so handle can close that while the document still reads these bytes.
  return std::shared_ptr<const void>(data, [size](const void* p) { munmap(const_cast<void*>(p), size); });
}

}  // namespace

int RenderSession::page_memfd(const RenderedPage& page, int reuse) {
  const size_t bytes = page.stride * static_cast<size_t>(page.height);
  // A memfd given back is the one of an earlier page (usually this
  // session's own, still mapped); without one the caller still reads the
  // last page and this one gets a new memfd.
  if (reuse >= 0 ? !page_.adopt(reuse) : !page_.create(bytes)) return -1;
  void* data = page_.map(bytes, true);
  if (!data) return -1;
  std::memcpy(data, page.data, bytes);
  // The answer gets a duplicate, so the caller can close it while page_ keeps its own descriptor
  // for the next page.
  return fcntl(page_.fd(), F_DUPFD_CLOEXEC, 0);
}

LocalDocument* RenderSession::document(uint32_t number) {
  const auto found = documents_.find(number);
  return found == documents_.end() ? nullptr : found->second.get();
}

RenderAnswer RenderSession::handle(RenderRequest& request) {
  RenderAnswer answer;
  // From here the local variable is the descriptor's one owner: an operation either passes it on
  // and resets it to -1, or the close at the end releases it.
  int descriptor = request.descriptor;
  request.descriptor = -1;
  // Starting from the limits in force keeps the fields a request does not carry, such as the
  // per-process message cap the worker sets at start.
  vx::image::ImageLimits limits = vx::image::image_limits();
  limits.max_pixels = request.max_pixels;
  limits.max_image_bytes = request.max_image_bytes;
  limits.max_messages_per_call = request.max_messages;
  vx::image::image_limits_setting().set(limits);
  // This status stands when a render, text or words call names a document number that is not open.
  answer.status = vx::image::kStatusInvalidParameter;
  switch (request.op) {
    case RenderOp::open_file:
    case RenderOp::open_bytes: {
      std::unique_ptr<LocalDocument> opened;
      if (request.op == RenderOp::open_file) {
        answer.status = LocalDocument::open_file(request.path, opened);
      } else if (std::shared_ptr<const void> bytes = map_document(descriptor, request.size)) {
        answer.status = LocalDocument::open_data(static_cast<const char*>(bytes.get()), request.size, bytes, opened);
      } else {
        answer.status = vx::image::kStatusPdfCannotOpen;
      }
      if (opened) {
        answer.pages = opened->page_count();
        // A number already in use gets the new document and the earlier one is destroyed; a failed
        // open leaves the earlier one in place.
        documents_[request.document] = std::move(opened);
      }
      break;
    }
    case RenderOp::close:
      documents_.erase(request.document);
      break;
    case RenderOp::render:
      if (LocalDocument* d = document(request.document)) {
        RenderedPage page;
        answer.status = d->render(request.page, request.xres, request.yres, page, request.pixels);
        if (answer.status == vx::image::kStatusOk) {
          answer.descriptor = page_memfd(page, descriptor);
          // page_memfd has taken over the descriptor even when it fails, so it is cleared before
          // the result is looked at; otherwise it would be closed twice. After a failed render it
          // is still held and closed below.
          descriptor = -1;
          if (answer.descriptor < 0) {
            answer.status = vx::image::kStatusPdfRenderingError;
          } else {
            answer.width = page.width;
            answer.height = page.height;
            answer.stride = page.stride;
            answer.pixels = page.pixels;
          }
        }
      }
      break;
    case RenderOp::text:
      if (LocalDocument* d = document(request.document)) answer.status = d->text(request.page, answer.text);
      break;
    case RenderOp::words:
      if (LocalDocument* d = document(request.document)) answer.status = d->words(request.page, answer.words);
      break;
    // The worker's loop raises the signal before it calls handle, so only a direct caller gets
    // here, and it receives the invalid parameter status.
    case RenderOp::crash:
      break;
  }
  if (descriptor >= 0) close(descriptor);
  return answer;
}

}  // namespace vx::pdf_render
