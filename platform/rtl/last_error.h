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

// For the catch-all handler of an interface whose errors give a default
// (false, 0, an empty value): records the exception being handled as this
// thread's last error, as "<operation>: <exception text>" with the errno the
// exception carries (a std::system_error's or EInOutError's code, ENOMEM for
// std::bad_alloc, else EIO), sets errno to it and gives false. Call it only
// inside a catch block.
bool record_current_exception(const char* operation);

}  // namespace vx
