// vx::ThreadMessage: the result text of the last operation, kept per calling
// thread, so that a thread reads the text of its own operation while others
// use the same object. The engine manager's `Message` is one. Internally
// locked; safe on any thread.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace vx {

class ThreadMessage {
 public:
  ThreadMessage() = default;
  ThreadMessage(const ThreadMessage&) = delete;
  ThreadMessage& operator=(const ThreadMessage&) = delete;

  // The calling thread's text; empty before its first operation.
  std::u16string get() const;
  void set(std::u16string text);

  operator std::u16string() const { return get(); }
  ThreadMessage& operator=(std::u16string text) {
    set(std::move(text));
    return *this;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::thread::id, std::u16string> texts_;
};

}  // namespace vx
