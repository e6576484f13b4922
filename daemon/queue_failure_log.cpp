// The failure report of the queue thread's database work: see
// queue_failure_log.h.
#include "daemon/queue_failure_log.h"

#include "daemon/daemon_context.h"
#include "daemon/exception_text.h"
#include "platform/db/db_error.h"
#include "runtime/vx_console_tools.h"

void LogQueueDatabaseFailure(TDaemonContext& Context, const std::exception& Error, const std::u16string& ConflictPrefix,
                             const std::u16string& ErrorPrefix) {
  const std::u16string message = ExceptionMessage(Error);
  const auto* database_error = dynamic_cast<const vx::EDatabaseError*>(&Error);
  const bool conflict =
      (database_error && database_error->lock_conflict()) || message.find(u"deadlock") != std::u16string::npos;
  if (Context.ConsoleTools)
    Context.ConsoleTools->Log(conflict ? vxLog_Debug : vxLog_Error,
                              (conflict ? ConflictPrefix : ErrorPrefix) + message + u")", u"localhost", 0,
                              vxLOT_System);
  Context.Connections.CheckDatabaseConnection(Context.Connections.QUAdoConnection);
}
