#include "platform/rtl/last_error.h"

#include <cerrno>
#include <exception>
#include <new>
#include <system_error>

#include "platform/rtl/exception.h"

namespace vx {
namespace {

thread_local Status t_last_error;

}  // namespace

void set_last_error(const Status& status) { t_last_error = status; }

Status last_error() {
  const int code = errno;
  if (!t_last_error.ok() && t_last_error.code() == code) return t_last_error;
  return code == 0 ? Status() : Status::Error("", "", code);
}

std::string last_error_text() {
  Status status = last_error();
  return status.ok() ? std::string() : status.ToString();
}

bool record_current_exception(const char* operation) {
  std::string text;
  int code = EIO;
  try {
    throw;
  } catch (const std::system_error& e) {
    // what() ends in the code's own text, which the record adds once.
    text = e.what();
    code = e.code().value();
    const std::string suffix = ": " + e.code().message();
    if (text.size() >= suffix.size() && text.ends_with(suffix)) text.resize(text.size() - suffix.size());
  } catch (const EInOutError& e) {
    text = e.what();
    code = e.ErrorCode;
  } catch (const std::bad_alloc& e) {
    text = e.what();
    code = ENOMEM;
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "unknown exception";
  }
  std::string what = operation;
  if (!text.empty()) what += (what.empty() ? "" : ": ") + text;
  Status::Error(std::move(what), "", code).SetErrno();
  return false;
}

}  // namespace vx
