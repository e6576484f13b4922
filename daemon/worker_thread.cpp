/*
 * Runs Execute on its own thread, turns what escapes it into text and then queues the end notice
 * for the owner.
 */
#include "daemon/worker_thread.h"

#include <exception>
#include <system_error>
#include <utility>

#include "daemon/synchronize_queue.h"
#include "foundation/thread_priority.h"
#include "platform/rtl/os_error.h"

TWorkerThread::TWorkerThread(std::string ClassName, TThreadPriority Priority)
    : class_name_(std::move(ClassName)), priority_(Priority) {}

TWorkerThread::~TWorkerThread() {
  Terminate();
  WaitFor();
}

void TWorkerThread::Start(TSynchronizeQueue& Queue, TEndNotice OnTerminate) {
  try {
    thread_ = std::thread([this, &Queue, OnTerminate = std::move(OnTerminate)] {
      (void)vx::apply_thread_priority(priority_);
      try {
        Execute();
      } catch (const std::exception& e) {
        ErrorMessage = e.what();
      } catch (...) {
        ErrorMessage = "unknown exception";
      }
      // Queued, not called here: the notice may destroy this object, whose destructor joins this
      // thread.
      if (OnTerminate) Queue.Queue([this, OnTerminate] { OnTerminate(*this); });
    });
  } catch (const std::system_error& e) {
    RaiseLastOSError(e.code().value());
  }
}

void TWorkerThread::WaitFor() {
  // A thread that joined itself would never end; after one join the thread is no longer joinable,
  // so a repeated call returns at once.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}
