// The export stage of the document pipeline (see document_pipeline.h): the
// export through a service or a scheme, the POSTSCRIPT marker, the
// post-processing, the deletion, the statistics and the temp files.
#include <string>

#include "daemon/daemon_context.h"
#include "daemon/document_pipeline.h"
#include "daemon/exception_text.h"
#include "daemon/job_loop.h"
#include "daemon/script_scheme_runner.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_files.h"
#include "foundation/vx_registry.h"
#include "foundation/vx_types.h"
#include "foundation/work_copy.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/test_seams.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "queue/vx_queue_manager.h"
#include "runtime/vx_console_tools.h"

namespace {

constexpr char kMarkDocumentSql[] =
    "UPDATE vx_queue SET STATE = :STATE, CHANGEDATE = :CHANGEDATE WHERE ID = :ID AND SUBID = 0";
constexpr char kMarkGroupSql[] =
    "UPDATE vx_queue SET STATE = :STATE, CHANGEDATE = :CHANGEDATE WHERE STACKID = :STACKID AND KEYHASH = :KEYHASH "
    "AND SUBID = 0";

std::u16string msecs_text(uint64_t msecs) { return vx::utf8_to_utf16(std::to_string(msecs)); }

}  // namespace

// --- Step 10 ------------------------------------------------------------------------

void TDocumentPipeline::Export() {
  TvxEngineManager& engines = *context_.EngineManager;
  const std::u16string subject = Record.ExportTitle.empty() ? Record.Subject : Record.ExportTitle;
  const bool stack_start = index_ == 0;
  const bool stack_end = IsStackEnd();
  if (Record.ExportScheme.empty()) {
    if (!engines.DownloadEngine(Record.ExportService, vxET_ExportService, context_.EngineFolder, true,
                                Record.Application))
      throw Exception(u"error downloading exportservice (" + Record.ExportService + u") - engine manager returned: " +
                      engines.Message.get());
    const int32_t engine_id = engines.GetEngineIntId(vxET_ExportService, Record.ExportService);
    if (!engines.ExecuteExport(engine_id, Fields, Blobs, Record.MetaTableData, Record.Destination, subject, false, true,
                               Record.EngineBuffer, job_.StackId, stack_start, stack_end, doc_id_))
      throw Exception(u"error during document processing - engine manager returned: " + engines.Message.get());
  } else {
    // On failure the step names the export service at which the scheme
    // stopped; the next attempt resumes there.
    std::u16string step = Record.ExportService;
    if (!engines.ExecuteExportScheme(Record.ExportScheme, step, Fields, Blobs, Record.MetaTableData, Record.Destination,
                                     subject, false, true, Record.EngineBuffer, job_.StackId, stack_start, stack_end,
                                     doc_id_)) {
      const std::u16string message = engines.Message.get();
      UpdateQueueRecordState(vxQS_Error, u"export scheme processing failed - saving process state", vxLog_Error,
                             Record.EngineBuffer, Record.ScriptBuffer, Record.RetryDate, Record.Retries, step);
      throw Exception(u"error during export scheme document processing - engine manager returned: " + message);
    }
  }
  MarkExported();
  FinishDocument(doc_id_, job_.StackId, key_hash_);
}

// The row (under the merge: every row of the group) is POSTSCRIPT from the
// export on, so that a process that ends before the deletion never leads to
// a second export. The update is a transaction of its own (autocommit),
// the first write after the engine manager's call: a process that ends
// before its commit leaves the row PROCESSING, and the document is exported
// again after the restart (at least once). It does not come earlier, inside
// the call: an engine may complete the export only in its last calls
// (engine buffer, stack end), and a marker before them would lose the
// export of a process ending there. A failed marker leaves the row
// PROCESSING and the document is finished all the same.
void TDocumentPipeline::MarkExported() {
  vx::test_pause_point("pipeline.before_mark");
  try {
    const std::shared_ptr<TDaemonConnection> connection = context_.Connections.PRAdoConnection.Get();
    if (!connection) throw Exception(u"no database connection");
    const bool group = MergeApplies();
    connection->Use([&](vx::Connection& c) {
      vx::Statement mark(c, group ? kMarkGroupSql : kMarkDocumentSql);
      mark.bind("STATE", Variant(vx::utf8_to_utf16(QueueStateToStr(vxQS_PostScript))))
          .bind("CHANGEDATE", Variant(vx::utf8_to_utf16(TvxDateTime::DateTimeToTimeStampStr(Now(), false))));
      if (group)
        mark.bind("STACKID", Variant(vx::ansi_to_utf16(job_.StackId)))
            .bind("KEYHASH", Variant(vx::ansi_to_utf16(key_hash_)));
      else
        mark.bind("ID", Variant(vx::ansi_to_utf16(doc_id_)));
      return mark.execute();
    });
    vx::test_pause_point("pipeline.after_export");
  } catch (const std::exception& error) {
    Log(vxLog_Error, u"unable to mark queue record with id " + vx::ansi_to_utf16(doc_id_) + u" as exported (" +
                         ExceptionMessage(error) + u")");
  }
}

void TDocumentPipeline::FinishDocument(const std::string& DocId, const std::string& StackId,
                                       const std::string& KeyHash) {
  // 1: the flags of the post-processing scripts have no effect.
  if (!Record.PostScriptScheme.empty()) {
    bool allow = false, remove = false, retries = false, retry_date = false;
    std::u16string message, error;
    if (!ExecuteScriptScheme(context_, Record.PostScriptScheme, job_.StackId, JobRecordCount(job_),
                             JobRecordIndex(job_, TIdType(DocId)), Record, Fields, Blobs, allow, remove, retries,
                             retry_date, message, error))
      throw Exception(u"post script scheme (" + Record.PostScriptScheme + u") processing exception (" + error + u")");
  }
  // 2
  TvxQueueManager& queue = *context_.QueueManager;
  bool deleted = false;
  if (settings_->StackProcessing && settings_->MergeIdenticalDocuments && !vx::trim_view(KeyHash).empty() &&
      !vx::trim_view(StackId).empty()) {
    deleted = queue.DeleteQueueRecord(StackId, KeyHash, u"");
    for (TvxJobRecordEntry& entry : job_.Records)
      if (entry.Active && entry.KeyHash.str() == KeyHash) entry.Active = false;
  } else {
    deleted = queue.DeleteQueueRecord(DocId, u"");
  }
  // 3 and 4
  DeleteTempBlobFiles(true);
  const uint64_t elapsed = ElapsedMsecs();
  AddStatistics(elapsed, true);
  const std::u16string id = vx::ansi_to_utf16(DocId);
  if (deleted) {
    context_.UnfinishedDocId.clear();
    Log(vxLog_Success, u"job successfully processed (" + msecs_text(elapsed) + u"ms)");
    TvxMetaData fields;
    for (const TvxDocumentField& field : Fields) {
      TvxMetaField& meta = fields.emplace_back();
      meta.IntField = field.Name;
      meta.ExtField = field.Name;
      meta.Value = TvxTypes::VarToStrExt(field.Value);
      meta.VarValue = field.Value;
      meta.VarType = field.VarType;
    }
    Audit(vxLog_Success, u"document successfully processed", job_.StackId, fields);
    return;
  }
  context_.UnfinishedDocId = DocId;
  Variant value(id);
  TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, context_.InstanceRegistryKey(), u"UnfinishedDocId", value, false);
  Log(vxLog_Error, u"unable to delete queue record with id " + id + u" (" + queue.Message + u")");
  Log(vxLog_Warning, u"job finished with errors (" + msecs_text(elapsed) + u"ms)");
  Audit(vxLog_Warning, u"job finished with errors", "", {});
}

// Refusals and deletions by script count with their time as well, so the
// average stays the time of a document.
void TDocumentPipeline::AddStatistics(uint64_t Elapsed, bool WithData) {
  const uint64_t total = context_.TotalProcessTime.fetch_add(Elapsed) + Elapsed;
  const uint64_t documents = context_.ProcessedDocuments.fetch_add(1) + 1;
  if (WithData && ProcessedBytes > 0) context_.ProcessedData.fetch_add(static_cast<uint64_t>(ProcessedBytes));
  context_.AverageProcessTime = total / documents;
}

bool TDocumentPipeline::DeleteTempBlobFiles(bool All) {
  try {
    for (const TvxDocumentBlob& file : TempFileList) {
      if (file.FileName.empty() || (!All && file.Origin == vxDO_FileSystem)) continue;
      if (!vx::remove_work_file(file.FileName)) Log(vxLog_Warning, u"unable to delete blobfile " + file.FileName);
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}
