// TThreadSteps: see thread_steps.h.
#include "daemon/thread_steps.h"

namespace {

// The calling thread's innermost scope.
thread_local TThreadStepScope* current_scope = nullptr;

}  // namespace

// Copies the texts under the lock, so the result stays valid when a scope ends and erases its
// entry.
std::vector<TThreadSteps::TBusyThread> TThreadSteps::Busy() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<TBusyThread> busy;
  busy.reserve(entries_.size());
  for (const TEntry& entry : entries_) busy.push_back(TBusyThread{entry.Name, entry.Step});
  return busy;
}

TThreadStepScope::TThreadStepScope(TThreadSteps& Steps, std::u16string Name, std::u16string Step)
    : steps_(Steps), outer_(current_scope) {
  std::lock_guard<std::mutex> guard(steps_.lock_);
  // Appending keeps the oldest entry first; a list iterator stays valid while other threads insert
  // and erase.
  entry_ = steps_.entries_.insert(steps_.entries_.end(), TThreadSteps::TEntry{std::move(Name), std::move(Step)});
  current_scope = this;
}

TThreadStepScope::~TThreadStepScope() {
  // The outer scope takes the steps again, so a thread's scopes must end in reverse order.
  current_scope = outer_;
  std::lock_guard<std::mutex> guard(steps_.lock_);
  steps_.entries_.erase(entry_);
}

void SetThreadStep(std::u16string Step) {
  TThreadStepScope* scope = current_scope;
  if (!scope) return;
  // The scope pointer is thread-local and needs no lock; the step does, since Busy() may be
  // copying it.
  std::lock_guard<std::mutex> guard(scope->steps_.lock_);
  scope->entry_->Step = std::move(Step);
}
