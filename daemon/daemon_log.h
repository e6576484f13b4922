// The system lines that many of the daemon's sources write to the log:
// through the context's console tools, origin system, address "localhost"
// unless given. Internal to daemon/; safe on any thread (the console tools
// lock themselves).
#pragma once

#include <string>

#include "foundation/enumerations.h"

class TDaemonContext;

namespace vx::daemon_internal {

inline constexpr char16_t kLocalhost[] = u"localhost";

// Needs the context's console tools.
void log_line(TDaemonContext& context, TvxLogInfoType type, const std::u16string& text,
              const std::u16string& address = kLocalhost);
// Writes nothing when the context has no console tools.
void log_line_if_console(TDaemonContext& context, TvxLogInfoType type, const std::u16string& text);

}  // namespace vx::daemon_internal
