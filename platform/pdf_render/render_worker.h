// One render worker process (vxpdfrender) seen from the daemon: started on
// the first call, given each call with the caps of the caller, and watched
// while the call runs: past the memory, processor-time or wall-clock bound
// of render_limits.h it is ended with SIGKILL, and so is a worker that does
// not answer as it should. Its answer is read as it arrives, between those
// looks, up to the answer limit. The next call starts a new process (a new
// generation); the documents of the old one are opened again by their
// owners. Calls hold lock(); end() may come from any thread at any time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/pdf_render/render_limits.h"
#include "platform/pdf_render/page_buffer.h"
#include "platform/pdf_render/render_protocol.h"
#include "platform/process/child_process.h"

namespace vx::pdf_render {

// How a call ended when it got no answer.
enum class WorkerEnd {
  answered,
  memory,       // past max_worker_memory
  cpu_time,     // past max_call_cpu
  wall_time,    // past max_call_wall
  died,         // crashed or ended
  broken,       // answered past its answer limit or the request's caps, or
                // with what does not decode: ended
  lost,         // killed from outside: the thread that started it ended
  not_started,  // no program found, it could not be started, or the
                // request is longer than the worker reads
};

class RenderWorker {
 public:
  RenderWorker();
  ~RenderWorker();
  RenderWorker(const RenderWorker&) = delete;
  RenderWorker& operator=(const RenderWorker&) = delete;

  std::mutex& lock() { return call_lock_; }
  // The process serving now: changes with every start; 0 before the first.
  uint64_t generation() const { return generation_; }
  // True while a process runs; one that has ended (killed with the thread
  // that started it, say) is reaped first.
  bool alive();

  // Sends `request` and waits for its answer under `limits`, starting a
  // process when none runs. Past a bound the process is ended. `detail`
  // says what happened when the result is not_started.
  WorkerEnd call(const RenderRequest& request, RenderAnswer& answer, const RenderLimits& limits,
                 std::string& detail);
  // A request that has no answer (closing a document).
  void send(const RenderRequest& request);

  // The buffer of a rendered page that its user let go of, kept mapped for
  // the next page (see page_buffer.h); any thread. take_spare_page gives an
  // empty one when there is none.
  void give_back_page(PageBuffer page);
  PageBuffer take_spare_page();

  // Kills the process now (any thread); `stop`: for the daemon's stop.
  void kill(bool stop = false);
  // Ends every worker of the process and reaps them (the daemon's stop).
  static void end_all();

 private:
  bool start(const RenderLimits& limits, std::string& detail);
  // Kills and reaps the process; its exit code (or 128 + signal).
  uint32_t finish(bool kill_first);
  uint64_t resident_bytes() const;

  std::mutex call_lock_;
  // Guards child_'s handle against kill() from other threads.
  mutable std::mutex handle_lock_;
  ChildProcess child_;
  int socket_ = -1;
  int statm_ = -1;
  clockid_t cpu_clock_{};
  uint64_t generation_ = 0;
  std::mutex spare_lock_;
  PageBuffer spare_page_;
  // end_all() killed the process: not "lost", the daemon stops.
  bool stopped_ = false;
};

}  // namespace vx::pdf_render
