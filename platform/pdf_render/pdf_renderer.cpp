// The PDF renderer's daemon side: each document lives in the render worker
// of the thread that opened it (see pdf_renderer.h, render_worker.h).
#include "platform/pdf_render/pdf_renderer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>

#include "platform/image/image_limits.h"
#include "platform/image/library_messages.h"
#include "platform/pdf_render/render_limits.h"
#include "platform/pdf_render/render_protocol.h"
#include "platform/pdf_render/render_worker.h"

namespace vx::pdf_render {

using namespace vx::image;

namespace {

std::atomic<uint32_t> document_numbers{0};

// The worker of this thread, made on its first use; it ends with the thread
// and its last document.
std::shared_ptr<RenderWorker> thread_worker() {
  thread_local std::shared_ptr<RenderWorker> worker;
  if (!worker) worker = std::make_shared<RenderWorker>();
  return worker;
}

std::string limit_text(const std::chrono::milliseconds& limit) {
  const auto ms = limit.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::string bytes_text(uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// What the caller is told when the worker gave no answer: the status, and
// the message naming the bound and the page (or the open).
GdPictureStatus report_end(WorkerEnd end, const RenderLimits& limits, const std::string& what,
                           const std::string& detail, GdPictureStatus died) {
  std::string message;
  GdPictureStatus status = kStatusMaxDocumentSizeReached;
  switch (end) {
    case WorkerEnd::answered:
      return kStatusOk;
    case WorkerEnd::memory:
      message = what + ": the renderer passed its memory limit of " +
                std::to_string(limits.max_worker_memory >> 20) + " MiB and was ended";
      break;
    case WorkerEnd::cpu_time:
      message = what + ": the renderer passed its processor time limit of " + limit_text(limits.max_call_cpu) +
                " a call and was ended";
      break;
    case WorkerEnd::wall_time:
      message = what + ": the renderer passed its time limit of " + limit_text(limits.max_call_wall) +
                " a call and was ended";
      break;
    case WorkerEnd::died:
    case WorkerEnd::lost:
      message = what + ": the renderer ended unexpectedly";
      status = died;
      break;
    case WorkerEnd::broken:
      message = what + ": the renderer sent a broken answer and was ended";
      status = died;
      break;
    case WorkerEnd::not_started:
      message = what + ": " + detail;
      status = died;
      break;
  }
  report_library_message("renderer", message);
  return status;
}

}  // namespace

void initialise() { install_library_message_handlers(); }

void end_render_workers() { RenderWorker::end_all(); }

struct RenderDocument::Impl {
  std::shared_ptr<RenderWorker> worker;
  uint32_t number = 0;
  uint64_t generation = 0;  // the worker process the document is open in
  std::string path;         // a document opened from a file
  int memfd = -1;           // one opened from bytes
  uint64_t size = 0;
  int32_t pages = 0;

  ~Impl() {
    if (worker) {
      std::lock_guard<std::mutex> guard(worker->lock());
      if (worker->alive() && worker->generation() == generation) {
        RenderRequest request;
        request.op = RenderOp::close;
        request.document = number;
        worker->send(request);
      }
    }
    if (memfd >= 0) close(memfd);
  }

  // A request carrying the caller's image caps.
  RenderRequest request(RenderOp op) const {
    RenderRequest r;
    r.op = op;
    r.document = number;
    const ImageLimits limits = image_limits();
    r.max_pixels = limits.max_pixels;
    r.max_image_bytes = limits.max_image_bytes;
    r.max_messages = limits.max_messages_per_call;
    return r;
  }

  // One call, made again once in a new worker when the worker was killed
  // from outside before it answered (the thread that started it ended:
  // PR_SET_PDEATHSIG), which is no fault of the document's.
  WorkerEnd call(const RenderRequest& r, RenderAnswer& answer, const RenderLimits& limits, std::string& detail) {
    WorkerEnd end = worker->call(r, answer, limits, detail);
    if (end == WorkerEnd::lost && open(limits, kStatusPdfRenderingError) == kStatusOk)
      end = worker->call(r, answer, limits, detail);
    return end;
  }

  // Opens the document in the worker (the worker's lock held).
  GdPictureStatus open(const RenderLimits& limits, GdPictureStatus died) {
    RenderRequest r = request(memfd >= 0 ? RenderOp::open_bytes : RenderOp::open_file);
    r.path = path;
    r.size = size;
    r.descriptor = memfd;
    RenderAnswer answer;
    std::string detail;
    WorkerEnd end = worker->call(r, answer, limits, detail);
    if (end == WorkerEnd::lost) end = worker->call(r, answer, limits, detail);
    if (end != WorkerEnd::answered) return report_end(end, limits, "opening the document", detail, died);
    for (const std::string& message : answer.messages) report_library_message("poppler", message);
    if (answer.status == kStatusOk) {
      generation = worker->generation();
      pages = answer.pages;
    }
    return static_cast<GdPictureStatus>(answer.status);
  }

  // One page call, in a new worker when the last one was ended.
  GdPictureStatus page_call(RenderRequest& r, RenderAnswer& answer) {
    const RenderLimits limits = render_limits();
    std::lock_guard<std::mutex> guard(worker->lock());
    if (!worker->alive() || worker->generation() != generation) {
      const GdPictureStatus opened = open(limits, kStatusPdfRenderingError);
      if (opened != kStatusOk) return opened == kStatusMaxDocumentSizeReached ? opened : kStatusPdfRenderingError;
    }
    if (limits.crash_on_page_call) r.op = RenderOp::crash;
    std::string detail;
    const WorkerEnd end = call(r, answer, limits, detail);
    const std::string page = "page " + std::to_string(r.page + 1);
    if (end != WorkerEnd::answered) return report_end(end, limits, page, detail, kStatusPdfRenderingError);
    for (const std::string& message : answer.messages) report_library_message("poppler", message);
    if (answer.refused_bytes > 0) {
      const bool words = r.op == RenderOp::words;
      report_library_message(
          "renderer", page + ": its " + (words ? "words" : "text") + " (" + bytes_text(answer.refused_bytes) +
                          ") passed the renderer's answer limit of " + bytes_text(limits.max_answer_bytes) + " and " +
                          (words ? "were" : "was") + " not sent");
    }
    return static_cast<GdPictureStatus>(answer.status);
  }
};

RenderDocument::RenderDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RenderDocument::~RenderDocument() = default;

namespace {

GdPictureStatus open_in_worker(std::unique_ptr<RenderDocument::Impl> impl, std::unique_ptr<RenderDocument>& document,
                               std::unique_ptr<RenderDocument> (*make)(std::unique_ptr<RenderDocument::Impl>)) {
  impl->worker = thread_worker();
  impl->number = ++document_numbers;
  GdPictureStatus status;
  {
    std::lock_guard<std::mutex> guard(impl->worker->lock());
    status = impl->open(render_limits(), kStatusPdfCannotOpen);
  }
  if (status == kStatusOk) document = make(std::move(impl));
  return status;
}

}  // namespace

GdPictureStatus RenderDocument::open_file(const std::string& path, std::unique_ptr<RenderDocument>& document) {
  initialise();
  LibraryMessageScope scope;
  document.reset();
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return kStatusFileNotFound;
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  return open_in_worker(std::move(impl), document, [](std::unique_ptr<Impl> i) {
    return std::unique_ptr<RenderDocument>(new RenderDocument(std::move(i)));
  });
}

GdPictureStatus RenderDocument::open_bytes(std::shared_ptr<const std::string> bytes,
                                           std::unique_ptr<RenderDocument>& document) {
  initialise();
  LibraryMessageScope scope;
  document.reset();
  if (!bytes || bytes->empty() || bytes->size() > static_cast<size_t>(INT32_MAX)) return kStatusPdfCannotOpen;
  auto impl = std::make_unique<Impl>();
  impl->memfd = memfd_create("vx-pdf", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (impl->memfd < 0) return kStatusPdfCannotOpen;
  size_t written = 0;
  while (written < bytes->size()) {
    const ssize_t got = write(impl->memfd, bytes->data() + written, bytes->size() - written);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return kStatusPdfCannotOpen;
    written += static_cast<size_t>(got);
  }
  // The worker reads what was given, and nothing can change it after.
  fcntl(impl->memfd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
  impl->size = bytes->size();
  return open_in_worker(std::move(impl), document, [](std::unique_ptr<Impl> i) {
    return std::unique_ptr<RenderDocument>(new RenderDocument(std::move(i)));
  });
}

int32_t RenderDocument::page_count() const { return impl_->pages; }

GdPictureStatus RenderDocument::render(int32_t page, double xres, double yres, RenderedPage& out,
                                       PagePixels pixels) {
  out = RenderedPage{};
  if (page < 0 || page >= impl_->pages || !(xres > 0) || !(yres > 0) || !std::isfinite(xres) || !std::isfinite(yres))
    return kStatusInvalidParameter;
  LibraryMessageScope scope;
  RenderRequest r = impl_->request(RenderOp::render);
  r.page = page;
  r.xres = xres;
  r.yres = yres;
  r.pixels = pixels;
  PageBuffer buffer = impl_->worker->take_spare_page();
  r.descriptor = buffer.fd();  // sent for reuse; the buffer keeps its own
  RenderAnswer answer;
  const GdPictureStatus status = impl_->page_call(r, answer);
  const int fd = answer.descriptor;
  if (status != kStatusOk || fd < 0 || answer.width <= 0 || answer.height <= 0 ||
      answer.stride < static_cast<uint64_t>(answer.width) * (pixels == PagePixels::grey ? 1 : 4)) {
    if (fd >= 0) close(fd);
    return status != kStatusOk ? status : kStatusPdfRenderingError;
  }
  const size_t bytes = answer.stride * static_cast<size_t>(answer.height);
  // The worker's answer is usually the buffer sent, whose mapping stays.
  const void* data = buffer.adopt(fd) ? buffer.map(bytes, false) : nullptr;
  if (!data) return kStatusPdfRenderingError;
  out.width = answer.width;
  out.height = answer.height;
  out.stride = answer.stride;
  out.pixels = pixels;
  out.data = static_cast<const uint8_t*>(data);
  // When the caller lets go of the page, its buffer goes back to the worker
  // for the next page.
  std::weak_ptr<RenderWorker> worker = impl_->worker;
  out.owner = std::shared_ptr<PageBuffer>(new PageBuffer(std::move(buffer)), [worker](PageBuffer* kept_page) {
    if (const std::shared_ptr<RenderWorker> kept = worker.lock()) kept->give_back_page(std::move(*kept_page));
    delete kept_page;
  });
  return kStatusOk;
}

GdPictureStatus RenderDocument::text(int32_t page, std::u16string& out) {
  out.clear();
  if (page < 0 || page >= impl_->pages) return kStatusInvalidParameter;
  LibraryMessageScope scope;
  RenderRequest r = impl_->request(RenderOp::text);
  r.page = page;
  RenderAnswer answer;
  const GdPictureStatus status = impl_->page_call(r, answer);
  if (status == kStatusOk) out = std::move(answer.text);
  return status;
}

GdPictureStatus RenderDocument::words(int32_t page, std::vector<Word>& out) {
  out.clear();
  if (page < 0 || page >= impl_->pages) return kStatusInvalidParameter;
  LibraryMessageScope scope;
  RenderRequest r = impl_->request(RenderOp::words);
  r.page = page;
  RenderAnswer answer;
  const GdPictureStatus status = impl_->page_call(r, answer);
  if (status == kStatusOk) out = std::move(answer.words);
  return status;
}

}  // namespace vx::pdf_render

// fontconfig keeps 288 bytes of its parsed configuration where the leak
// checker cannot see them, once per process: the programs that render
// also find fonts through it in their own process (the PDF writer's
// fonts, the PDF/A conversion's substitutes). Weak, as the worker's own
// (worker/render_engine.cpp); sanitizer builds only.
#if defined(__SANITIZE_ADDRESS__)
#define VX_RENDER_CLIENT_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_RENDER_CLIENT_WITH_ASAN 1
#endif
#endif

#if defined(VX_RENDER_CLIENT_WITH_ASAN)
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
