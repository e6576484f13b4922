/*
 * Maps each thread id to its latest text under one mutex.
 */
#include "engines/thread_message.h"

namespace vx {

std::u16string ThreadMessage::get() const {
  std::lock_guard lock(mutex_);
  // Uses find, so reading never adds an entry.
  auto found = texts_.find(std::this_thread::get_id());
  return found == texts_.end() ? std::u16string() : found->second;
}

void ThreadMessage::set(std::u16string text) {
  std::lock_guard lock(mutex_);
  texts_[std::this_thread::get_id()] = std::move(text);
}

}  // namespace vx
