// The result of an internal operation that can fail for an OS reason: ok, or
// the operation, the path and the errno it failed with. Internal helpers
// (file I/O first) return it; the Tvx* interfaces turn it into their own
// result (false, an exception) in one line and keep its text as the reason.
// A value type; safe to copy between threads.
#pragma once

#include <string>

namespace vx {

class Status {
 public:
  // Success.
  Status() = default;
  static Status Ok() { return Status(); }
  // A failure of `operation` ("open", "write", "rename", ...) on `path` with
  // the errno `code` (EIO when code is 0, so a failure never reads as ok).
  static Status Error(std::string operation, std::string path, int code);
  // The same with the current errno.
  static Status FromErrno(std::string operation, std::string path);

  bool ok() const { return code_ == 0; }
  explicit operator bool() const { return ok(); }
  int code() const { return code_; }
  const std::string& operation() const { return operation_; }
  const std::string& path() const { return path_; }

  // "OK", or "<operation> <path>: <strerror>" ("rename /a/b: File exists";
  // the strerror text alone without operation and path).
  std::string ToString() const;
  // When failed, records the status as this thread's last error
  // (last_error.h) and sets errno to code(); gives ok(). For interfaces that
  // answer with a Boolean and errno.
  bool SetErrno() const;

 private:
  std::string operation_;
  std::string path_;
  int code_ = 0;
};

}  // namespace vx
