// The daemon's side of one render worker (see render_worker.h).
#include "platform/pdf_render/render_worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "platform/pdf_render/frame_receiver.h"
#include "platform/pdf_render/render_worker_program.h"

namespace vx::pdf_render {

namespace {

using Clock = std::chrono::steady_clock;

// How often the daemon looks at a working worker's memory and processor
// time: the worker grows by at most what it allocates in this time beyond
// its bound.
constexpr std::chrono::milliseconds kWatchEvery{10};

// Shared by all workers, so no two started processes get the same number, even in different
// RenderWorker objects. The increment comes first, which keeps 0 for a worker not yet started.
std::atomic<uint64_t> generations{0};

// Guards the set below. It is taken before a worker's call_lock_ in end_all, so code holding a
// call_lock_ must not wait for it.
std::mutex registry_lock;
std::set<RenderWorker*>& registry() {
  static std::set<RenderWorker*> workers;
  return workers;
}

// Gives -1 when the clock cannot be read, for instance once its process is gone; call() then skips
// the processor-time check.
int64_t cpu_nanoseconds(clockid_t clock) {
  timespec now{};
  if (clock_gettime(clock, &now) != 0) return -1;
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

RenderWorker::RenderWorker() {
  std::lock_guard<std::mutex> guard(registry_lock);
  registry().insert(this);
}

RenderWorker::~RenderWorker() {
  {
    std::lock_guard<std::mutex> guard(registry_lock);
    // Leaves the registry before the rest is torn down, so end_all cannot reach a worker that is
    // being destroyed. The registry lock is released before call_lock_ is awaited.
    registry().erase(this);
  }
  std::lock_guard<std::mutex> guard(call_lock_);
  if (child_.valid()) finish(true);
}

void RenderWorker::give_back_page(PageBuffer page) {
  std::lock_guard<std::mutex> guard(spare_lock_);
  // One buffer is held at a time; a page given back later takes the place of the earlier one.
  spare_page_ = std::move(page);
}

PageBuffer RenderWorker::take_spare_page() {
  std::lock_guard<std::mutex> guard(spare_lock_);
  return std::move(spare_page_);
}

bool RenderWorker::start(const RenderLimits& limits, std::string& detail) {
  std::vector<std::string> looked_at;
  const std::string program = find_render_worker(looked_at);
  if (program.empty()) {
    detail = "the PDF render worker was not found at";
    for (size_t i = 0; i < looked_at.size(); ++i) detail += (i ? ", " : " ") + looked_at[i];
    return false;
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    detail = "no socket pair for the PDF render worker";
    return false;
  }
  SpawnOptions options;
  options.pass_descriptor = pair[1];
  ChildProcess child;
  const bool started = start_process({program, std::to_string(getpid()), std::to_string(limits.max_worker_memory),
                                      std::to_string(kRenderProtocolVersion)},
                                     options, child);
  // Saved at once, since the close calls below may change errno.
  const int start_error = errno;
  // The daemon's copy of the worker's end must go, started or not: while it stayed open, the
  // worker's death would not show as the end of the stream.
  close(pair[1]);
  if (!started) {
    close(pair[0]);
    detail = "the PDF render worker " + program + " could not be started (errno " + std::to_string(start_error) + ")";
    return false;
  }
  const std::string proc = "/proc/" + std::to_string(child.pid());
  statm_ = open((proc + "/statm").c_str(), O_RDONLY | O_CLOEXEC);
  // Without the process's own clock, elapsed time stands in for processor time.
  if (clock_getcpuclockid(child.pid(), &cpu_clock_) != 0) cpu_clock_ = CLOCK_MONOTONIC;
  socket_ = pair[0];
  {
    // kill() may look at child_ from another thread, so the handle and its stopped_ flag change
    // together under the lock.
    std::lock_guard<std::mutex> guard(handle_lock_);
    child_ = std::move(child);
    stopped_ = false;
  }
  generation_ = ++generations;
  return true;
}

uint32_t RenderWorker::finish(bool kill_first) {
  // Comes before handle_lock_ is taken below, because kill() locks it itself and the mutex is not
  // recursive.
  if (kill_first) kill();
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
  if (statm_ >= 0) close(statm_);
  statm_ = -1;
  uint32_t code = 0;
  ChildProcess ended;
  {
    std::lock_guard<std::mutex> guard(handle_lock_);
    // Moved out under the lock, so the wait below runs without it and a kill() meanwhile finds no
    // process in child_.
    ended = std::move(child_);
  }
  // A worker that lost its socket ends at once; one that does not is
  // killed.
  if (!ended.wait(std::chrono::milliseconds(2000), code) && ended.valid()) {
    kill_child(ended);
    ended.wait(std::chrono::milliseconds(-1), code);
  }
  return code;
}

uint64_t RenderWorker::resident_bytes() const {
  if (statm_ < 0) return 0;
  char text[128];
  // Reading at offset 0 gives fresh figures from the same open file each time. One byte of the
  // buffer is kept for the terminating zero.
  const ssize_t got = pread(statm_, text, sizeof text - 1, 0);
  if (got <= 0) return 0;
  text[got] = 0;
  char* end = nullptr;
  std::strtoull(text, &end, 10);  // the size of the address space
  // The second field is the resident size in pages: "5000 1200 ..." with pages of 4096 bytes gives
  // 4,915,200.
  const uint64_t pages = std::strtoull(end, nullptr, 10);
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

bool RenderWorker::alive() {
  if (!child_.valid()) return false;
  pollfd ended{child_.pidfd(), POLLIN, 0};
  // A pidfd becomes readable when its process ends, so a zero timeout asks without waiting.
  if (poll(&ended, 1, 0) == 0) return true;
  finish(false);
  return false;
}

void RenderWorker::send(const RenderRequest& request) {
  // The result is dropped on purpose: there is no answer to wait for, and a lost worker shows at
  // the next alive() or call().
  if (socket_ >= 0) (void)send_frame(socket_, encode_request(request), request.descriptor);
}

WorkerEnd RenderWorker::call(const RenderRequest& request, RenderAnswer& answer, const RenderLimits& limits,
                             std::string& detail) {
  answer = RenderAnswer{};
  // The copy carries the limit from `limits`, so the worker and the receiver below work out the
  // same answer length.
  RenderRequest sent = request;
  sent.max_answer_bytes = limits.max_answer_bytes;
  const std::string frame = encode_request(sent);
  // Checked before start(), so a request that is too long neither starts a process nor ends a
  // running one.
  if (frame.size() > kMaxRequestFrame) {
    detail = "the request is longer than the PDF render worker reads";
    return WorkerEnd::not_started;
  }
  if (!child_.valid() && !start(limits, detail)) return WorkerEnd::not_started;
  // The clock counts the process's whole life, so each call is measured from its own starting
  // value.
  const int64_t cpu_start = cpu_nanoseconds(cpu_clock_);
  const Clock::time_point deadline = Clock::now() + limits.max_call_wall;
  // Holds for a failed send, a failed poll and the end of the stream.
  WorkerEnd end = WorkerEnd::died;
  // The answer is read as it comes, so that the bounds below hold while a
  // worker takes its time over sending it too.
  FrameReceiver receiver(answer_frame_limit(sent.max_answer_bytes));
  if (send_frame(socket_, frame, request.descriptor)) {
    for (;;) {
      // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning on a zero timeout. The
      // clamp turns 500 ms left into 10 and a deadline already passed into 0.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd ready{socket_, POLLIN, 0};
      const int rc = poll(&ready, 1, static_cast<int>(std::clamp(left, std::chrono::milliseconds(0), kWatchEvery).count()));
      if (rc < 0 && errno != EINTR) break;
      if (rc > 0) {
        const FrameReceiver::Progress progress = receiver.read_some(socket_);
        if (progress == FrameReceiver::Progress::ended) break;
        if (progress == FrameReceiver::Progress::broken) {
          end = WorkerEnd::broken;
          break;
        }
        if (progress == FrameReceiver::Progress::done) {
          // Taken before decoding, so the descriptor can be closed if the answer is refused. After
          // an accepted answer it is the caller's, and the process stays up for the next call.
          answer.descriptor = receiver.take_descriptor();
          if (decode_answer(receiver.frame(), answer) && answer_fits_request(sent, answer)) return WorkerEnd::answered;
          if (answer.descriptor >= 0) close(answer.descriptor);
          end = WorkerEnd::broken;
          break;
        }
      }
      // Reached after a partial read as well as after a quiet wait. When several bounds are passed
      // at once, the first one tested names the result.
      const int64_t cpu_now = cpu_nanoseconds(cpu_clock_);
      if (cpu_start >= 0 && cpu_now >= 0 &&
          cpu_now - cpu_start > std::chrono::duration_cast<std::chrono::nanoseconds>(limits.max_call_cpu).count()) {
        end = WorkerEnd::cpu_time;
        break;
      }
      if (limits.max_worker_memory > 0 && resident_bytes() > limits.max_worker_memory) {
        end = WorkerEnd::memory;
        break;
      }
      if (Clock::now() >= deadline) {
        end = WorkerEnd::wall_time;
        break;
      }
    }
  }
  // A worker that ended by itself is not killed first, so its own exit code can tell the reason.
  const uint32_t code = finish(end != WorkerEnd::died);
  if (end == WorkerEnd::died && code == static_cast<uint32_t>(kWorkerOutOfMemoryExit)) end = WorkerEnd::memory;
  bool stopped;
  {
    std::lock_guard<std::mutex> guard(handle_lock_);
    stopped = stopped_;
  }
  // 137 (128 + 9) means SIGKILL; it counts as lost only if end_all did not mark the process as
  // stopped.
  if (end == WorkerEnd::died && code == 128u + SIGKILL && !stopped) end = WorkerEnd::lost;
  answer = RenderAnswer{};
  return end;
}

// Does not take call_lock_, which a running call holds; that is how it can interrupt one.
void RenderWorker::kill(bool stop) {
  std::lock_guard<std::mutex> guard(handle_lock_);
  if (stop && child_.valid()) stopped_ = true;
  kill_child(child_);
}

void RenderWorker::end_all() {
  // Held to the end, so no worker can be added or destroyed while the two loops walk the set.
  std::lock_guard<std::mutex> guard(registry_lock);
  // Killed first, so that a call in progress on another thread ends at
  // once; then each is reaped once its caller has let go.
  for (RenderWorker* worker : registry()) worker->kill(true);
  for (RenderWorker* worker : registry()) {
    std::lock_guard<std::mutex> call(worker->call_lock_);
    // Checked again under the call lock, since the interrupted call may have reaped its process
    // already.
    if (worker->child_.valid()) worker->finish(true);
  }
}

}  // namespace vx::pdf_render
