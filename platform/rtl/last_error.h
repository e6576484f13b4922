// The reason of the last failure of an internal helper on this thread, kept
// beside errno: Status::SetErrno records it when it sets errno, so an
// interface that can only answer false still leaves its reason ("rename
// /a/b: File exists") for GetLastErrorMessage and, from the run-time layer
// on, the log pipeline. Per thread; safe on any thread.
#pragma once

#include <string>

#include "platform/rtl/status.h"

namespace vx {

// Records `status` as this thread's last failure (a success clears it).
void set_last_error(const Status& status);
// This thread's last recorded failure while errno still holds its code; else
// a Status with errno and no operation.
Status last_error();
// last_error().ToString() without the "OK" of a success: empty then.
std::string last_error_text();

}  // namespace vx
