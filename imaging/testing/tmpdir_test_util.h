// TMPDIR pointed at a test's own folder for the life of the object, so that
// every temporary file of a call shows there; the value it had (or its
// absence) comes back when the object goes. Test-only; one object per
// test, not shared between threads.
#pragma once

#include <stdlib.h>

#include <string>

namespace vx::test {

class TmpdirOverride {
 public:
  explicit TmpdirOverride(const std::string& folder) {
    const char* old = ::getenv("TMPDIR");
    had_tmpdir_ = old != nullptr;
    if (old) saved_tmpdir_ = old;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TmpdirOverride() { had_tmpdir_ ? ::setenv("TMPDIR", saved_tmpdir_.c_str(), 1) : ::unsetenv("TMPDIR"); }
  TmpdirOverride(const TmpdirOverride&) = delete;
  TmpdirOverride& operator=(const TmpdirOverride&) = delete;

 private:
  bool had_tmpdir_ = false;
  std::string saved_tmpdir_;
};

}  // namespace vx::test
