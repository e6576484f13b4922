// TvxQueueManager: the data access of the processing queue table vx_queue.
// One object owns one connection to the system database (opened from the
// installation's link file), the blob folder, two locks and a
// connection-check thread; it writes, reads, changes, lists and removes
// documents (one header row with SUBID 0 and one row per further blob) and
// claims a document for processing. Each user creates its own manager: the
// daemon keeps one from start to stop, the script document objects and the
// TULM export create their own, and several managers (in one process, on
// one host, on several machines with PostgreSQL) work on one table at once.
// Any thread may call a manager: DatabaseLock (re-entrant) serialises its
// database work, CheckLock its status test; managers share nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/enum_names.h"
#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "queue/queue_record.h"

namespace vx {
class CheckTickSource;
class Connection;
class QueueCheckThread;
class ResultSet;
class Statement;
namespace test {
struct QueueManagerSeam;
}
}  // namespace vx
class TvxConsoleTools;

// The table generation found by the probe at creation.
#define VX_MEMBERS_TvxQueueTableType(X) X(vxQTT_V1) X(vxQTT_V2) X(vxQTT_V3)
VX_ENUM(TvxQueueTableType, VX_MEMBERS_TvxQueueTableType)

class TvxQueueManager {
 public:
  // Reads the link file, the database type and the blob folder (the
  // configuration value "BlobPath" of "/velmo/Software/velmo kesp
  // daemon/Basics"), creates the blob folder, opens the connection (10 s
  // connect, 120 s command time-out), probes the table and starts the check
  // thread on 1000 ms ticks. Raises when the store or the connection raises.
  TvxQueueManager();
  // The same with the check thread counting the ticks of `Ticks`.
  explicit TvxQueueManager(std::shared_ptr<vx::CheckTickSource> Ticks);
  // Stops and joins the check thread before anything else goes.
  ~TvxQueueManager();
  TvxQueueManager(const TvxQueueManager&) = delete;
  TvxQueueManager& operator=(const TvxQueueManager&) = delete;

  // --- Table and connection -------------------------------------------------------
  // vxQTT_V3 with ORIGIN, vxQTT_V2 with DOCTYPE, MESSAGES and SUBJECT only,
  // else vxQTT_V1. Never raises.
  TvxQueueTableType GetTableStructureType();
  // True when the connection is up (Message untouched) or was rebuilt
  // ("database connection to <provider> successful restored").
  bool CheckADOConnection();
  // True when the connection's status is "1".
  bool IsConnected();
  // The check thread's call-back: CheckADOConnection.
  void WStringCheckCallBackProc();

  // --- Creating and claiming --------------------------------------------------------
  // Writes a new document (a POSTSCRIPT state is queued as IDLE): rows in
  // one transaction, in batches of at most 100 rows; blobs to new files in
  // the blob folder or into the table (compressed above 5 MiB). After a
  // failure no row of the document and no file the call created is left.
  bool CreateQueueRecord(TDocumentQueueRecord& DocQueueRecord, TvxBlobDestination BlobDestination,
                         TvxTransferMode TransferMode, const std::u16string& Uploader);
  // Marks an IDLE, ERROR or WARNING export document with fewer than
  // MaxRetries retries as PROCESSING; true when this manager got it, false
  // with an empty Message when another took it or it changed or went.
  bool ClaimQueueRecord(const TIdType& Id, int32_t MaxRetries);

  // --- Reading and changing ---------------------------------------------------------
  // SubId below 0 reads the whole document, else the one row; with BlobData
  // the blob bytes, expanded when stored compressed.
  bool GetQueueRecord(TDocumentQueueRecord& QueueItem, const TIdType& Id, int32_t SubId, bool BlobData);
  bool QueueRecordExists(const std::string& Id);
  bool ModifyQueueRecord(TDocumentQueueRecord& DocQueueRecord, const std::u16string& UserName);
  bool SetScriptBuffer(const std::string& Id, const std::u16string& BufferData);

  // --- Lists and counts -------------------------------------------------------------
  // Header rows matching the filter (SearchValue not counted); -1 on failure.
  int32_t GetQueueRecordCount(const TvxQueueFilter& Filter);
  // Matching headers in queue order (priority first, then oldest), from
  // Start on, at most RecordCount.
  bool GetQueueRecordHeader(TDocumentQueueRecords& QueueList, int32_t Start, int32_t RecordCount,
                            const TvxQueueFilter& Filter);
  // At most RecordCount IDLE headers of the tasks (every task when empty).
  bool GetQueueRecordHeader(TDocumentQueueRecords& QueueList, int32_t RecordCount, const TvxQueueTasks& QueueTasks);
  // The status pages' HTML table of a header list (cell texts escaped).
  std::string CreateWebQueueTable(TDocumentQueueRecords& QueueList, const std::string& RootFolder,
                                  const std::string& StyleFolder);

  // --- Deleting and state changes ---------------------------------------------------
  // Deletes one document and its blob files; up to 100 tries 250 ms apart.
  bool DeleteQueueRecord(const std::string& Id, const std::u16string& UserName);
  // Deletes every document with a row of that stack id and key hash.
  bool DeleteQueueRecord(const std::string& StackId, const std::string& KeyHash, const std::u16string& UserName);
  bool DeleteAllQueueRecords(const std::u16string& UserName);
  // Deletes the files directly in BlobPath that no row of the queue links
  // and that came into the folder MinAgeSecs or more ago (a file an import
  // copied before its rows were committed, left by a crash in between), and
  // the hidden temp files of killed copies and writes there (see
  // vx::is_write_temp_name) already once they are TempMinAgeMsecs old. The
  // age is that of the file's status change, not of its last write, which
  // a copy takes from its source. `Deleted` counts them. A linked file is
  // never touched. False with Message on a failure.
  bool DeleteUnlinkedBlobFiles(int64_t MinAgeSecs, int64_t TempMinAgeMsecs, int32_t& Deleted);
  // Header rows not in PROCESSING or POSTSCRIPT (exported, its post-processing
  // and deletion pending) become IDLE (retries 0) or ONHOLD.
  bool ResetAllQueueRecords(const std::u16string& UserName);
  bool SuspendAllQueueRecords(const std::u16string& UserName);
  bool ResetQueueRecord(const std::string& Id, const std::u16string& UserName);
  // ONHOLD with retries 0 and the retry date Days days from now.
  bool SuspendQueueRecord(const std::string& Id, int32_t Days, const std::u16string& UserName);
  bool SetQueueRecordState(const std::string& Id, TvxQueueState State);
  bool SetStackRecordsState(const std::string& StackId, TvxQueueState State);

  // Row batches sent by CreateQueueRecord since creation.
  uint64_t BatchesSent() const { return batches_sent_.load(); }

  std::u16string Message;              // last error, empty after success
  std::string Version = "4.0.2";
  std::recursive_timed_mutex DatabaseLock;  // serialises all database work of this manager
  std::string QueueTableName = "vx_queue";  // a plain SQL identifier
  std::u16string BlobPath;             // blob folder, ending with "/"
  TvxQueueTableType QueueTableType = vxQTT_V1;

 private:
  friend struct vx::test::QueueManagerSeam;
  // The queue table name checked for statement text; raises
  // "invalid queue table name (<name>)".
  const std::string& table();
  // Runs CheckADOConnection first when IsConnected is false.
  void ensure_connected();
  // Message = prefix + text + ")" and the connection check.
  void fail(const std::u16string& prefix, const std::exception& error);
  void audit(TvxLogInfoType Type, const std::u16string& Text, const TIdType& DocId, const TIdType& StackId,
             const std::u16string& Address, const std::u16string& User, const std::u16string& Application,
             const TvxMetaData& MetaData);
  // Fills the header fields or a blob of one row of a read.
  void read_header(const vx::ResultSet& rows, size_t row, TDocumentQueueRecord& record) const;
  void read_blob(const vx::ResultSet& rows, size_t row, TDocumentQueueRecord& record, bool with_data) const;
  // The blob files of a document as a read of the whole record gives them
  // (rows with a size and a link), without reading the rest of it; false
  // (Message set as that read sets it) when it has no rows or the read fails.
  bool blob_files_of(const TIdType& id, std::vector<std::u16string>& files);
  bool change_state(const std::u16string& failure, const std::string& sql,
                    const std::initializer_list<std::pair<const char*, Variant>>& params);
  // Fills QueueList with at most RecordCount headers of the select's rows
  // from Start on.
  bool read_headers(TDocumentQueueRecords& QueueList, vx::Statement& select, int32_t Start, int32_t RecordCount);

  std::u16string ConnectionString;
  std::unique_ptr<vx::Connection> ADOConnection;
  std::mutex CheckLock;
  TvxDatabaseType DatabaseType = vxDBT_Unknown;
  std::unique_ptr<TvxConsoleTools> ConsoleTools;
  std::atomic<uint64_t> batches_sent_{0};
  std::unique_ptr<vx::QueueCheckThread> HelperThread;  // last: stopped first
};
