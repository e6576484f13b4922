/*
 * Turns an errno value into a thrown EOSError.
 */
#include "platform/rtl/os_error.h"

#include <cerrno>
#include <cstring>
#include <string>

void RaiseLastOSError() { RaiseLastOSError(errno); }

void RaiseLastOSError(int32_t LastError) {
  char buffer[256];
  // GNU strerror_r may return a static text and leave buffer untouched, so only its result is
  // used.
  const char* text = strerror_r(LastError, buffer, sizeof buffer);
  throw EOSError(LastError, "System Error.  Code: " + std::to_string(LastError) + ".\n" + text);
}
