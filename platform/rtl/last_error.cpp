/*
 * Pairs a per-thread Status with errno, which decides whether the stored one still applies.
 */
#include "platform/rtl/last_error.h"

#include <cerrno>

namespace vx {
namespace {

thread_local Status t_last_error;

}  // namespace

void set_last_error(const Status& status) { t_last_error = status; }

Status last_error() {
  const int code = errno;
  // Once errno has moved on the record is stale: recorded 17, errno now 2, gives a bare Status of
  // 2.
  if (!t_last_error.ok() && t_last_error.code() == code) return t_last_error;
  return code == 0 ? Status() : Status::Error("", "", code);
}

std::string last_error_text() {
  Status status = last_error();
  return status.ok() ? std::string() : status.ToString();
}

}  // namespace vx
