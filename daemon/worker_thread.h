// TWorkerThread: the thread of one of the daemon's worker loops, a small
// wrapper over std::thread with a terminate request, a priority and an end
// notice. The thread runs Execute and, as its last act, queues its end
// notice into the main thread's synchronize queue; the main loop runs the
// notice (TClientManager::ThreadTerminated), which joins and destroys the
// thread object there. TWorkerThreadRef is the context's reference to one
// such thread: the main thread alone sets and clears the object, while
// the "exists" flag may be read from any thread (the status command).
// Terminate and Terminated are safe on any thread; Start and the
// destructor belong to the owner (the main thread).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "foundation/enumerations.h"

class TSynchronizeQueue;

class TWorkerThread {
 public:
  using TEndNotice = std::function<void(TWorkerThread& Sender)>;

  TWorkerThread(std::string ClassName, TThreadPriority Priority);
  // Asks the thread to terminate and waits for it.
  virtual ~TWorkerThread();
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;

  // Starts the thread. When Execute has returned (or raised: the exception
  // is kept in ErrorMessage) the thread queues OnTerminate for itself into
  // Queue. Raises the system's error when no thread can be made.
  void Start(TSynchronizeQueue& Queue, TEndNotice OnTerminate);
  // The terminate request, tested by the loop at the top of each cycle.
  void Terminate() { terminated_.store(true); }
  bool Terminated() const { return terminated_.load(); }
  // Waits until a started thread has ended; at once otherwise.
  void WaitFor();
  // The class name shown in the end line ("TProcessThread").
  const std::string& ClassName() const { return class_name_; }
  TThreadPriority Priority() const { return priority_; }
  // What escaped Execute, when anything did; read after WaitFor.
  std::string ErrorMessage;

 protected:
  virtual void Execute() = 0;

 private:
  std::string class_name_;
  TThreadPriority priority_;
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};

struct TWorkerThreadRef {
  // Set before the thread starts, cleared by its end notice.
  std::atomic<bool> Exists{false};
  // Main thread only.
  std::unique_ptr<TWorkerThread> Thread;
};
