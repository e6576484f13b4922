// The daemon's system log lines: see daemon_log.h.
#include "daemon/daemon_log.h"

#include "daemon/daemon_context.h"
#include "runtime/vx_console_tools.h"

namespace vx::daemon_internal {

void log_line(TDaemonContext& context, TvxLogInfoType type, const std::u16string& text, const std::u16string& address) {
  // ConsoleTools is used unchecked, so call this only between its creation and its reset.
  context.ConsoleTools->Log(type, text, address, 0, vxLOT_System);
}

void log_line_if_console(TDaemonContext& context, TvxLogInfoType type, const std::u16string& text) {
  // For callers that may run without console tools; they must stay in place until Log returns.
  if (context.ConsoleTools) context.ConsoleTools->Log(type, text, kLocalhost, 0, vxLOT_System);
}

}  // namespace vx::daemon_internal
