// UpdateQueueRecordState (see document_pipeline.h): the state change of the
// header row with its process-log line.
#include <string>

#include "daemon/daemon_context.h"
#include "daemon/daemon_internal.h"
#include "daemon/document_pipeline.h"
#include "foundation/vx_date_time.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/db/result_set.h"
#include "platform/db/statement.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "runtime/vx_console_tools.h"

namespace {

using vx::daemon_internal::queue_date;

}  // namespace

// Builds one UPDATE for the document's header row from the arguments that carry a value: an empty
// text, a RetryDate of 0 or negative Retries leaves its column untouched, while STATE and
// CHANGEDATE are written each time. Without log text the update runs alone; with it, the stored
// log is read first and written back one line longer.
void TDocumentPipeline::UpdateQueueRecordState(TvxQueueState State, const std::u16string& LogText,
                                               TvxLogInfoType LogType, const std::u16string& EngineBuffer,
                                               const std::u16string& ScriptBuffer, TDateTime RetryDate, int32_t Retries,
                                               const std::u16string& ExportService) {
  const std::shared_ptr<TDaemonConnection> connection = context_.Connections.PRAdoConnection.Get();
  if (!connection) throw Exception(u"no database connection");
  // Taken once, so that CHANGEDATE and the new log line carry the same time.
  const TDateTime now = Now();
  const Variant id(vx::ansi_to_utf16(doc_id_));
  std::string sql = "UPDATE vx_queue SET STATE = :STATE, CHANGEDATE = :CHANGEDATE";
  // Each optional column is tested here for the SQL text and again below for its bind; the two
  // tests must stay alike, or placeholders and bound values no longer match.
  if (!LogText.empty()) sql += ", PROCESSLOG = :PROCESSLOG";
  if (!EngineBuffer.empty()) sql += ", ENGINEBUFFER = :ENGINEBUFFER";
  if (!ScriptBuffer.empty()) sql += ", SCRIPTBUFFER = :SCRIPTBUFFER";
  if (!ExportService.empty()) sql += ", EXPORTSERVICE = :EXPORTSERVICE";
  if (RetryDate > 0) sql += ", RETRYDATE = :RETRYDATE";
  // 0 is a real value here, since a script may reset the count, so only a negative number means
  // "leave as is".
  if (Retries >= 0) sql += ", RETRIES = :RETRIES";
  sql += " WHERE ID = :ID AND SUBID = 0";

  connection->Use([&](vx::Connection& c) {
    vx::Statement update(c, sql);
    update.bind("STATE", Variant(vx::utf8_to_utf16(QueueStateToStr(State)))).bind("CHANGEDATE", queue_date(now));
    if (!EngineBuffer.empty()) update.bind("ENGINEBUFFER", Variant(EngineBuffer));
    if (!ScriptBuffer.empty()) update.bind("SCRIPTBUFFER", Variant(ScriptBuffer));
    if (!ExportService.empty()) update.bind("EXPORTSERVICE", Variant(ExportService));
    if (RetryDate > 0) update.bind("RETRYDATE", queue_date(RetryDate));
    if (Retries >= 0) update.bind("RETRIES", Variant(int64_t(Retries)));
    update.bind("ID", id);
    if (LogText.empty()) return update.execute();

    // The process log is read and written in one write transaction, so no
    // other writer's line gets lost in between.
    c.begin(true);
    try {
      // A plain SELECT takes no row lock on PostgreSQL; FOR UPDATE makes a second writer wait for
      // this commit before it reads the log.
      const std::string lock = c.engine() == vx::DbEngine::postgresql ? " FOR UPDATE" : "";
      const vx::ResultSet rows = vx::Statement(c, "SELECT PROCESSLOG FROM vx_queue WHERE ID = :ID AND SUBID = 0" + lock)
                                     .bind("ID", id)
                                     .query();
      const std::u16string log = rows.empty() ? u"" : rows.text(0, "PROCESSLOG");
      // A stored log "A" becomes "A", a line break and the new line; an empty log yields a text
      // that starts with the break.
      update.bind("PROCESSLOG", Variant(vx::trim_copy(log) + u"\r\n" +
                                        TvxConsoleTools::CreateLogTextW(LogType, LogText, now, u"localhost", false)));
      const int64_t changed = update.execute();
      c.commit();
      return changed;
    } catch (const std::exception&) {
      // The failure of the update is the one to report, not that of its
      // rollback on a connection that may be gone.
      try {
        c.rollback();
      } catch (const std::exception&) {
      }
      // Rethrows the update's exception, as the inner handler has ended by now.
      throw;
    }
  });
}
