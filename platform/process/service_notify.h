// The readiness protocol of the service manager: state lines such as
// "READY=1" or "STOPPING=1" sent as one datagram to the socket named by
// $NOTIFY_SOCKET (a path, or an abstract name written with a leading "@").
// Without the variable nothing is sent. The daemon reports its start-up and
// shutdown through it. Stateless; safe on any thread.
#pragma once

#include <string_view>

namespace vx {

// Sends `state` to $NOTIFY_SOCKET. True when it was sent; false when the
// variable is unset or empty (not under a service manager that asks for it)
// or the name is unusable or sending failed (errno set).
bool notify_service_manager(std::string_view state);

}  // namespace vx
