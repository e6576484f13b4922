// The class library's OS-error exception: raised where an operation reports
// the last operating-system error (errno) to its caller. Stateless; safe on
// any thread.
#pragma once

#include <cstdint>

#include "platform/rtl/exception.h"

class EOSError : public Exception {
 public:
  EOSError(int32_t code, const std::string& message) : Exception(message), ErrorCode(code) {}
  int32_t ErrorCode;
};

// Raises EOSError for errno: "System Error.  Code: <n>.\n<strerror text>".
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(int32_t LastError);
