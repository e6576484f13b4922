// DeleteUnfinishedQueueRecord: see job_loop.h. The queue manager is shared
// with the HTTP connection threads, so its DatabaseLock (re-entrant) is held
// from the existence test to the last read of its Message.
#include <mutex>
#include <string>

#include "daemon/daemon_context.h"
#include "daemon/daemon_log.h"
#include "daemon/job_loop.h"
#include "foundation/vx_registry.h"
#include "platform/text/text_convert.h"
#include "queue/vx_queue_manager.h"
#include "runtime/vx_console_tools.h"

namespace {

using vx::daemon_internal::log_line;

void audit(TDaemonContext& context, TvxLogInfoType type, const std::u16string& text, const std::string& id) {
  context.ConsoleTools->DocLog(type, text, TIdType(id), TIdType(), u"localhost", u"SYSTEM", u"", {});
}

// The pending deletion is over: the line and its audit line are written,
// the registry value and the context's id go.
void forget(TDaemonContext& context, TvxLogInfoType type, const std::u16string& text, const std::string& id) {
  log_line(context, type, text);
  audit(context, type, text, id);
  TvxRegistry::DeleteValue(HKEY_LOCAL_MACHINE, context.InstanceRegistryKey(), u"UnfinishedDocId", false);
  context.UnfinishedDocId.clear();
}

}  // namespace

bool DeleteUnfinishedQueueRecord(TDaemonContext& Context) {
  if (Context.UnfinishedDocId.empty()) return true;
  const std::string id = Context.UnfinishedDocId;
  log_line(Context, vxLog_Note, u"deleting unfinished queue record with id " + vx::ansi_to_utf16(id));
  audit(Context, vxLog_Info, u"deleting unfinished queue record", id);

  TvxQueueManager& queue = *Context.QueueManager;
  std::unique_lock<std::recursive_timed_mutex> lock(queue.DatabaseLock);
  const bool exists = queue.QueueRecordExists(id);
  // A failed existence test (a message) is a failed deletion, not a
  // missing record: the id is kept and tried again.
  if (exists || !queue.Message.empty()) {
    if (exists && queue.DeleteQueueRecord(id, u"")) {
      lock.unlock();
      forget(Context, vxLog_Success, u"queue record successfully finished and deleted from database", id);
      return true;
    }
    const std::u16string message = queue.Message;
    lock.unlock();
    log_line(Context, vxLog_Error, u"cannot delete document from processing queue (" + message + u")");
    return false;
  }
  lock.unlock();
  forget(Context, vxLog_Info, u"unfinished queue record not found in database", id);
  return true;
}
