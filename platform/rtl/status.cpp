/*
 * Builds failed statuses and either renders them as text or publishes them to the thread's error
 * state.
 */
#include "platform/rtl/status.h"

#include "platform/rtl/last_error.h"

#include <cerrno>
#include <cstring>

namespace vx {

Status Status::Error(std::string operation, std::string path, int code) {
  Status s;
  s.operation_ = std::move(operation);
  s.path_ = std::move(path);
  s.code_ = code != 0 ? code : EIO;
  return s;
}

Status Status::FromErrno(std::string operation, std::string path) {
  // errno is read here, so nothing that may change it can run between the failed call and this
  // one.
  return Error(std::move(operation), std::move(path), errno);
}

std::string Status::ToString() const {
  if (ok()) return "OK";
  std::string text = operation_;
  if (!path_.empty()) text += (text.empty() ? "" : " ") + path_;
  return text.empty() ? std::strerror(code_) : text + ": " + std::strerror(code_);
}

bool Status::SetErrno() const {
  if (!ok()) {
    set_last_error(*this);
    // errno is set last, since recording the status may change it.
    errno = code_;
  }
  return ok();
}

}  // namespace vx
