// TvxTULMManager: tagging for export, the export run into the processing
// queue and the count of waiting documents (see vx_tulm_manager.h). Every
// id goes into the statements as a bound value. The run reads with
// statements fetched whole, so its connection holds no transaction while
// the queue manager writes (SQLite has one writer); its own writes (the
// leftover deletion, the finishing of a queue) are short transactions, and
// no audit line is written while one is open.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/db/connection.h"
#include "platform/files/file_lock.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "queue/document_uri.h"
#include "queue/queue_record_fill.h"
#include "queue/vx_queue_manager.h"
#include "runtime/config_tools.h"
#include "runtime/vx_velmo.h"
#include "tulm/tulm_documents_internal.h"
#include "tulm/tulm_export_internal.h"
#include "tulm/tulm_paths.h"
#include "tulm/vx_tulm_manager.h"

using namespace vx::tulm_internal;

namespace {

// Ids bound per statement at most; longer lists take several statements.
constexpr size_t kExportIdChunk = 500;
constexpr char16_t kExportApplication[] = u"VELMO TULM DAEMON";

// " IN (:P0,:P1,...)" for `count` values named prefix + number.
std::string export_placeholders(const std::string& prefix, size_t count) {
  std::string list = " IN (";
  for (size_t i = 0; i < count; ++i) list += (i ? ",:" : ":") + prefix + std::to_string(i);
  return list + ")";
}

// Runs `head` + IN-list + `tail` for the values in chunks, each value bound.
void export_run_in_chunks(vx::Connection& connection, const std::string& head, const std::string& tail,
                          const std::vector<std::u16string>& values,
                          const std::vector<std::pair<std::string, Variant>>& fixed) {
  for (size_t first = 0; first < values.size(); first += kExportIdChunk) {
    const size_t count = std::min(kExportIdChunk, values.size() - first);
    vx::Statement statement(connection, head + export_placeholders("V", count) + tail);
    for (size_t i = 0; i < count; ++i) statement.bind("V" + std::to_string(i), Variant(values[first + i]));
    for (const auto& [name, value] : fixed) statement.bind(name, value);
    statement.execute();
  }
}

// The file-name part of a stored link (after the last "/" or "\").
std::u16string export_link_file_name(const std::u16string& link) {
  const size_t slash = link.find_last_of(u"/\\");
  return slash == std::u16string::npos ? link : link.substr(slash + 1);
}

}  // namespace

void vx::tulm_internal::release_move_claim(vx::Connection& connection, const std::string& tacks,
                                           const TIdType& queue, const TIdType& doc_id) {
  vx::Statement(connection, "UPDATE " + tacks +
                                " SET STATE = :EXPORTSTATE WHERE QUEUEID = :QUEUEID AND ID = :TACKID AND STATE = "
                                ":CLAIMED")
      .bind("EXPORTSTATE", Variant(u"EXPORT"))
      .bind("QUEUEID", id_value(queue))
      .bind("TACKID", id_value(doc_id))
      .bind("CLAIMED", Variant(kMovingState))
      .execute();
}

// --- Tagging -----------------------------------------------------------------------------

void TvxTULMManager::TagQueueRecordsForExport(const std::u16string& Queue, const std::u16string& UserName,
                                              const std::string& XML) {
  const std::string tacks = meta_table();
  std::shared_ptr<const TvxTULMWorkQueues> snapshot;
  const int32_t index = find_work_queue(Queue, snapshot);
  const bool stack_form = index >= 0 && (*snapshot)[static_cast<size_t>(index)].StackProcessing;

  TvxConfigTools config;
  config.AllowMultiParams = true;
  std::string text = XML;
  std::u16string root;
  if (!config.ParseConfigString(text, root, false)) throw Exception(config.Message);
  std::vector<std::u16string> ids;
  for (const TvxConfigPart& part : config.ConfigList)
    if (part.Active) ids.push_back(TvxTypes::VarToStr(part.Value));
  if (ids.empty()) return;

  vx::PooledConnection connection = CreateMyADOConnection();
  connection->begin(true);
  if (stack_form) {
    CreateMyADOCommand(*connection, "UPDATE " + tacks +
                                        " SET STATE = :STATE, USERNAME = :USERNAME WHERE STACKID = (SELECT STACKID FROM " +
                                        tacks + " WHERE ID = :ID) AND STACKID <> ''")
        .bind("STATE", Variant(u"EXPORT"))
        .bind("USERNAME", Variant(UserName))
        .bind("ID", Variant(ids.front()))
        .execute();
  } else {
    const std::u16string stack_id = TvxTools::CreateId().text();
    export_run_in_chunks(*connection,
                         "UPDATE " + tacks + " SET STATE = :STATE, USERNAME = :USERNAME, STACKID = :STACKID WHERE ID",
                         "", ids,
                         {{"STATE", Variant(u"EXPORT")}, {"USERNAME", Variant(UserName)},
                          {"STACKID", Variant(stack_id)}});
  }
  connection->commit();
  for (const std::u16string& id : ids) UnlockTack(TIdType(id));
}

// --- Count -------------------------------------------------------------------------------

int32_t TvxTULMManager::ExportRecordsAvailable() {
  const std::string tacks = meta_table();
  vx::PooledConnection connection = CreateMyADOConnection();
  return CreateMyADODataSet(*connection, "SELECT COUNT(*) FROM " + tacks + " WHERE STATE = :STATE")
      .bind("STATE", Variant(u"EXPORT"))
      .query()
      .value(0, 0)
      .to_int32();
}

// --- Export run --------------------------------------------------------------------------

namespace {

// One export run per database at a time: a run that finds another run's
// lock skips its cycle. On PostgreSQL the lock is a session advisory lock
// of the run's connection, on SQLite a lock file beside the database file
// (flock); both go with the connection or process, so a run that is killed
// leaves no lock behind. Managers of one process and of other processes
// exclude each other alike.
class ExportRunExclusion {
 public:
  ExportRunExclusion() = default;
  ExportRunExclusion(const ExportRunExclusion&) = delete;
  ExportRunExclusion& operator=(const ExportRunExclusion&) = delete;
  ~ExportRunExclusion() { release(); }

  // True when this run now holds the database's export lock.
  bool take(vx::Connection& connection) {
    if (connection.engine() == vx::DbEngine::postgresql) {
      const bool taken = vx::Statement(connection, "SELECT CASE WHEN pg_try_advisory_lock(" + key() +
                                                       ") THEN 1 ELSE 0 END AS TAKEN")
                             .query()
                             .value(0, 0)
                             .to_int32() == 1;
      if (taken) advisory_ = &connection;
      return taken;
    }
    const std::u16string database =
        vx::Statement(connection, "SELECT file FROM pragma_database_list WHERE name = 'main'").query().text(0, "file");
    // A private in-memory database: no other run can reach it.
    if (database.empty()) return true;
    const std::string lock_file = vx::utf16_to_utf8(database) + "-tulm-export.lock";
    const vx::Status status = vx::try_lock_file_exclusive(lock_file, file_);
    if (!status) throw Exception("export lock " + status.ToString());
    return file_.valid();
  }

 private:
  // "vxtulmex" as a number: the key of the advisory lock.
  static std::string key() { return std::to_string(int64_t{0x7678'746C'6D65'78}); }
  void release() noexcept {
    file_.close();
    if (!advisory_) return;
    try {
      // A run that failed inside its finishing transaction left it open.
      if (advisory_->in_transaction()) advisory_->rollback();
      vx::Statement(*advisory_, "SELECT pg_advisory_unlock(" + key() + ")").query();
    } catch (const std::exception&) {
      // A connection that fails here has lost its session, and the lock
      // with it.
    }
    advisory_ = nullptr;
  }

  vx::Connection* advisory_ = nullptr;
  vx::UniqueFd file_;
};

// The working lists of one work queue within a run.
struct ExportQueueLists {
  std::vector<std::u16string> stacks;
  std::vector<std::u16string> documents;
  std::vector<std::u16string> blob_files;
  std::vector<std::u16string> page_images;
};

}  // namespace

void TvxTULMManager::ProcessExportRecords() {
  std::lock_guard<std::mutex> one_run(FExportLock);
  try {
    const std::shared_ptr<const TvxTULMWorkQueues> queues = WorkQueueList();
    ExportRun run{CreateMyADOConnection(), meta_table(), blob_table()};
    vx::Connection& connection = *run.connection;
    // Released before the connection goes back to the pool.
    ExportRunExclusion exclusion;
    if (!exclusion.take(connection)) {
      Log(vxLog_Note, u"another export run on this database is in progress - run skipped", u"localhost", 0,
          vxLOT_System);
      return;
    }
    // Under the lock no other run is moving a document: a claim still held
    // is one a run that ended without its rollback left behind.
    const bool moves = std::any_of(queues->begin(), queues->end(),
                                   [](const TvxTULMWorkQueue& queue) { return queue.Active && queue.Task == vxQT_Move; });
    if (moves) {
      const int64_t released = CreateMyADOCommand(connection, "UPDATE " + run.tacks +
                                                                  " SET STATE = :EXPORTSTATE WHERE STATE = :CLAIMED")
                                   .bind("EXPORTSTATE", Variant(u"EXPORT"))
                                   .bind("CLAIMED", Variant(kMovingState))
                                   .execute();
      if (released > 0)
        Log(vxLog_Warning, number_text(released) + u" unfinished move" + TvxStrings::SpsW(static_cast<int32_t>(released)) +
                               u" waiting for export again",
            u"localhost", 0, vxLOT_System);
    }
    auto queue_manager = std::make_unique<TvxQueueManager>();
    const std::u16string daemon_blob_path = TvxVelmo::GetBlobPath();
    int64_t run_count = 0;

    // Deletes the IMPORT rows an earlier run left of stack S, with the
    // files of all their rows.
    auto leftover_check = [&](const std::u16string& stack, const TIdType& doc_id) {
      const Variant import(u"IMPORT");
      const int64_t bad =
          vx::Statement(connection,
                        "SELECT COUNT(*) AS BADRECORDCOUNT FROM vx_queue WHERE STATE = :STATE AND STACKID = :STACKID "
                        "AND SUBID = 0")
              .bind("STATE", import)
              .bind("STACKID", Variant(stack))
              .query()
              .value(0, 0)
              .to_int64();
      if (bad == 0) return;
      Log(vxLog_Warning, u"found unfinished import task for stack with id " + stack + u" - deleting bad records",
          u"localhost", 0, vxLOT_System);
      DocLog(vxLog_Warning, u"found unfinished import task", doc_id, TIdType(stack), u"", u"", {});
      const vx::ResultSet links =
          vx::Statement(connection,
                        "SELECT BLOBLINK FROM vx_queue WHERE ID IN (SELECT ID FROM vx_queue WHERE STATE = :STATE AND "
                        "STACKID = :STACKID AND SUBID = 0)")
              .bind("STATE", import)
              .bind("STACKID", Variant(stack))
              .query();
      for (size_t i = 0; i < links.row_count(); ++i) {
        const std::u16string name = export_link_file_name(links.text(i, "BLOBLINK"));
        if (!name.empty()) TvxFiles::ForceDeleteFile(daemon_blob_path + name);
      }
      vx::Statement(connection,
                    "DELETE FROM vx_queue WHERE ID IN (SELECT ID FROM vx_queue WHERE STATE = :STATE AND STACKID = "
                    ":STACKID AND SUBID = 0)")
          .bind("STATE", import)
          .bind("STACKID", Variant(stack))
          .execute();
      Log(vxLog_Warning, number_text(bad) + u" record" + TvxStrings::SpsW(static_cast<int32_t>(bad)) + u" deleted",
          u"localhost", 0, vxLOT_System);
    };

    for (const TvxTULMWorkQueue& queue : *queues) {
      if (!queue.Active) continue;
      ExportQueueLists lists;
      int64_t queue_count = 0;
      const vx::ResultSet documents =
          CreateMyADODataSet(connection, "SELECT * FROM " + run.tacks +
                                             " WHERE STATE = :STATE AND QUEUEID = :QUEUEID ORDER BY PRIORITY "
                                             "DESC,STACKID,CREATIONDATE")
              .bind("STATE", Variant(u"EXPORT"))
              .bind("QUEUEID", id_value(queue.Id))
              .query();
      for (size_t row = 0; row < documents.row_count(); ++row) {
        const uint32_t started = TvxTools::GetTickCount();
        const TIdType doc_id = id_of(documents, row, "ID");
        const std::u16string stack = documents.text(row, "STACKID");
        Log(vxLog_Process, u"processing record with id " + doc_id.text(), u"localhost", 0, vxLOT_System);
        DocLog(vxLog_Process, u"processing document", doc_id, TIdType(), u"", u"", {});
        if (std::find(lists.stacks.begin(), lists.stacks.end(), stack) == lists.stacks.end()) {
          lists.stacks.push_back(stack);
          leftover_check(stack, doc_id);
        }
        if (queue.Task == vxQT_Export || queue.Task == vxQT_Dreva) {
          TDocumentQueueRecord r;
          InitQueueRecord(r);
          r.Id = doc_id;
          r.StackId = TIdType(stack);
          r.Version = 1;
          r.State = vxQS_Import;
          r.Task = queue.Task;
          r.Retries = 0;
          r.CreationDate = date_of(documents, row, "CREATIONDATE");
          r.ChangeDate = date_of(documents, row, "CHANGEDATE");
          r.CheckSum = TIdType();
          r.KeyHash = TIdType(documents.text(row, "KEYHASH").substr(0, 32));
          r.Priority = queue.Priority;
          r.UserName = documents.text(row, "USERNAME");
          r.Client = documents.text(row, "CLIENT");
          r.Application = kExportApplication;
          r.Origin = JoinUrlPath(u"VXTULM", vx::trim_copy(queue.Name.substr(queue.Name.starts_with(u"/") ? 1 : 0)));
          r.Project = queue.Project;
          r.Destination = queue.ExportDestination;
          r.ExportTitle = queue.ExportSubject;
          r.ExportService = queue.ExportService;
          r.ConvertScheme = queue.ConversionScheme;
          r.ScriptScheme = queue.PreScriptScheme;
          r.PostScriptScheme = queue.PostScriptScheme;
          r.ExportScheme = queue.ExportScheme;
          r.EngineBuffer.clear();
          r.ScriptBuffer.clear();
          r.Repository.clear();
          r.Language.clear();
          r.ProcessLog = documents.text(row, "PROCESSLOG");
          r.Subject = documents.text(row, "SUBJECT");
          r.Messages = documents.text(row, "MESSAGES");
          r.MetaDataBuffer = bytes_of(documents, row, "METADATA");
          r.MetaTableDataBuffer = bytes_of(documents, row, "METATABLEDATA");

          const vx::ResultSet blob_rows =
              CreateMyADODataSet(connection, "SELECT * FROM " + run.blobs +
                                                 " WHERE TACKID = :TACKID ORDER BY SORTID,CREATIONDATE")
                  .bind("TACKID", id_value(doc_id))
                  .query();
          std::vector<std::u16string> blob_ids;
          for (size_t b = 0; b < blob_rows.row_count(); ++b) {
            const std::u16string blob_id = blob_rows.text(b, "ID");
            const std::u16string file = vx::tulm_path(vx::TulmPath::blob_file, BlobPath, blob_rows.text(b, "QUEUEID"),
                                                      blob_id, blob_rows.text(b, "EXTENSION"));
            AddQueueRecordBlob(r, file, blob_rows.text(b, "BLOBNAME"), std::string(), blob_rows.text(b, "MIMETYPE"),
                               blob_rows.text(b, "EXTENSION"), false, u"", u"", std::string(), -1, 0, vxCM_None);
            lists.blob_files.push_back(file);
            lists.page_images.push_back(GetBlobAlternativeLink(TIdType(blob_id), -1));
            blob_ids.push_back(blob_id);
          }
          for (const std::u16string& blob_id : blob_ids)
            DocLog(vxLog_Debug, u"blob " + blob_id, doc_id, TIdType(), u"", u"", {});
          if (!queue_manager->CreateQueueRecord(r, vxBD_FileSystem, vxTM_Copy, kExportApplication))
            throw Exception(queue_manager->Message);
          DocLog(vxLog_Process, u"kesp queue record created (" + number_text(static_cast<int64_t>(blob_ids.size())) +
                                    u" blob(s))",
                 doc_id, TIdType(), u"", u"", {});
        } else if (queue.Task == vxQT_Move) {
          move_document(run, queue, documents, row);
        } else {
          throw Exception("unknown record processing task");
        }
        lists.documents.push_back(doc_id.text());  // each row is another document
        ++queue_count;
        ++run_count;
        Log(vxLog_Success,
            u"record " + number_text(queue_count) + u" successfully processed (" +
                number_text(static_cast<int64_t>(TvxTools::GetTickCount() - started)) + u"ms)",
            u"localhost", 0, vxLOT_System);
        DocLog(vxLog_Success, u"document successfully processed", doc_id, TIdType(), u"", u"", {});
      }
      if ((queue.Task == vxQT_Export || queue.Task == vxQT_Dreva) && queue_count > 0) {
        // The release of the new documents and the removal of the TULM rows
        // go together: either the documents are handed over or nothing is.
        connection.begin(true);
        export_run_in_chunks(connection, "UPDATE vx_queue SET STATE = :IDLE WHERE STACKID",
                             " AND STATE = :IMPORT AND SUBID = 0", lists.stacks,
                             {{"IDLE", Variant(u"IDLE")}, {"IMPORT", Variant(u"IMPORT")}});
        export_run_in_chunks(connection, "DELETE FROM " + run.tacks + " WHERE ID", "", lists.documents, {});
        export_run_in_chunks(connection, "DELETE FROM " + run.blobs + " WHERE TACKID", "", lists.documents, {});
        connection.commit();
        for (const std::u16string& file : lists.blob_files) TvxFiles::ForceDeleteFile(file);
        for (const std::u16string& prefix : lists.page_images) TvxFiles::DeleteFile32(prefix + u"*.*", 0, false, false);
      }
    }
    Log(vxLog_Info,
        number_text(run_count) + u" queue record" + TvxStrings::SpsW(static_cast<int32_t>(run_count)) + u" processed",
        u"localhost", 0, vxLOT_System);
  } catch (const std::exception& e) {
    Log(vxLog_Error, u"process export records exception (" + vx::utf8_to_utf16(e.what()) + u")", u"localhost", 0,
        vxLOT_System);
  }
}
