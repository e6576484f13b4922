// Clears a trigger flag of the daemon context when the scope that serves
// the trigger ends, also by an exception; used by the worker threads'
// cycles, each for the flag that only it clears.
#pragma once

#include <atomic>

class TTriggerReset {
 public:
  explicit TTriggerReset(std::atomic<bool>& Flag) : flag_(Flag) {}
  ~TTriggerReset() { flag_ = false; }
  TTriggerReset(const TTriggerReset&) = delete;
  TTriggerReset& operator=(const TTriggerReset&) = delete;

 private:
  std::atomic<bool>& flag_;
};
