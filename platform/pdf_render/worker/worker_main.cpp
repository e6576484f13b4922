// vxpdfrender: the PDF render worker. The daemon starts it with one end of
// a socket pair as descriptor 3 and serves the PDF renderer's calls through
// it (render_protocol.h), one request and one answer at a time, so that
// poppler's work on an outside PDF runs under bounds of its own: the daemon
// watches its memory and processor time and ends it past them, and a crash
// of poppler ends this process only.
//   vxpdfrender <daemon's process id> <memory limit in bytes, 0 none>
//               <protocol version>
// A process id other than its parent's or another protocol version than
// its own ends it at once with exit code 2.
// It ends at the end of file on its socket and when the thread that started
// it ends.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/image/image_limits.h"
#include "platform/image/library_messages.h"
#include "platform/pdf_render/render_protocol.h"
#include "platform/pdf_render/worker/render_session.h"
#include "platform/process/heap_policy.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VX_WORKER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VX_WORKER_SANITIZED 1
#endif
#endif

namespace {

constexpr int kSocket = 3;

std::vector<std::string>* pending_messages = nullptr;

[[noreturn]] void out_of_memory() { _exit(vx::pdf_render::kWorkerOutOfMemoryExit); }

}  // namespace

int main(int argc, char** argv) {
  using namespace vx::pdf_render;
  // The daemon's heap policy: a page's buffers (tens of megabytes) are
  // reused from page to page rather than mapped and faulted in again.
  vx::keep_freed_heap_for_reuse();
  // Killed with the thread that started it, whatever else happens; a
  // parent that ended before this took effect leaves it with another one.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc != 4 || getppid() != static_cast<pid_t>(std::atol(argv[1])) ||
      std::string(argv[3]) != std::to_string(kRenderProtocolVersion))
    return 2;
  const uint64_t memory = std::strtoull(argv[2], nullptr, 10);
#if !defined(VX_WORKER_SANITIZED)
  // The sanitizers reserve terabytes of address space; there the daemon's
  // watch of the resident memory is the bound.
  if (memory > 0) {
    const rlimit limit{memory, memory};
    setrlimit(RLIMIT_AS, &limit);
  }
#else
  (void)memory;
#endif
  std::set_new_handler(out_of_memory);

  // The daemon applies its own caps to the messages it is given; here only
  // the per-call cap the request carries counts.
  vx::image::ImageLimits limits = vx::image::image_limits();
  limits.max_messages_per_process = UINT64_MAX;
  vx::image::image_limits_setting().set(limits);
  std::vector<std::string> messages;
  pending_messages = &messages;
  vx::image::library_message_hook_setting().set([](const std::string&, const std::string& text) {
    if (pending_messages) pending_messages->push_back(text);
  });
  initialise_engine();

  RenderSession session;
  std::string frame;
  for (;;) {
    int descriptor = -1;
    if (!receive_frame(kSocket, kMaxRequestFrame, frame, descriptor)) return 0;
    RenderRequest request;
    if (!decode_request(frame, request)) return 3;
    request.descriptor = descriptor;
    if (request.op == RenderOp::crash) {
      // As a crash of poppler ends the process, without a sanitizer's report.
      signal(SIGSEGV, SIG_DFL);
      raise(SIGSEGV);
    }
    messages.clear();
    RenderAnswer answer = session.handle(request);
    if (request.op == RenderOp::close) continue;
    answer.messages = std::move(messages);
    // The daemon reads no longer answer: a page's text or words beyond it
    // are refused here with 65.
    bound_answer(answer, answer_frame_limit(request.max_answer_bytes));
    const bool sent = send_frame(kSocket, encode_answer(answer), answer.descriptor);
    if (answer.descriptor >= 0) close(answer.descriptor);
    if (!sent) return 0;
  }
}
