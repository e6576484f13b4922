// TThreadSteps: which of the daemon's threads are busy and in which step,
// for the stop deadline's last lines (stop_deadline.h). A thread enters
// with a TThreadStepScope (the worker threads for their loop, the HTTP
// handlers for one request) and names its step as it goes; deeper code
// names the calling thread's step through SetThreadStep without knowing
// the registry. Internally locked; safe on any thread.
#pragma once

#include <list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class TThreadSteps {
 public:
  struct TBusyThread {
    std::u16string Name;
    std::u16string Step;
  };

  // The threads inside a scope now, oldest first.
  std::vector<TBusyThread> Busy() const;

 private:
  friend class TThreadStepScope;
  friend void SetThreadStep(std::u16string Step);
  struct TEntry {
    std::u16string Name;
    std::u16string Step;
  };
  mutable std::mutex lock_;
  std::list<TEntry> entries_;
};

// The calling thread is busy as Name while the scope lives; nested scopes
// of one thread are separate entries, the innermost one takes the steps.
// Belongs to the thread that made it.
class TThreadStepScope {
 public:
  TThreadStepScope(TThreadSteps& Steps, std::u16string Name, std::u16string Step = u"");
  ~TThreadStepScope();
  TThreadStepScope(const TThreadStepScope&) = delete;
  TThreadStepScope& operator=(const TThreadStepScope&) = delete;

 private:
  friend void SetThreadStep(std::u16string Step);
  TThreadSteps& steps_;
  std::list<TThreadSteps::TEntry>::iterator entry_;
  TThreadStepScope* outer_;
};

// Names the calling thread's step in its innermost scope; nothing outside
// a scope.
void SetThreadStep(std::u16string Step);
