// The log lines of the hot-folder import: see hot_folder_log.h.
#include "daemon/hot_folder_log.h"

#include "daemon/daemon_context.h"
#include "daemon/daemon_log.h"
#include "runtime/vx_console_tools.h"

namespace {

using vx::daemon_internal::kLocalhost;

}  // namespace

void LogHotFolder(TDaemonContext& Context, TvxLogInfoType Type, const std::u16string& Text) {
  if (Context.ConsoleTools) Context.ConsoleTools->Log(Type, Text, kLocalhost, 0, vxLOT_System);
}

void LogHotFolder(TDaemonContext& Context, const std::u16string& Text) {
  if (Context.ConsoleTools) Context.ConsoleTools->Log(u"hot folder", Text, kLocalhost, 0, vxLOT_System);
}
