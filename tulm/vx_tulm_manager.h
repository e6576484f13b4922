// TvxTULMManager: the server side of the TULM work queues. One object holds
// what the TULM operations share: the Basics settings of "/velmo/Software/
// velmo tulm daemon/Basics", the work-queue list read from the
// configuration store, the in-memory document locks and the stack-id
// counter, the connections of its operations (one per operation, from the
// process's pool for the system database), its own configuration store,
// console tools for document audit lines and queue tools, and a worker
// thread that runs from construction to destruction. The daemon keeps one
// from start-up to shutdown; the script document object makes one on first
// use.
//
// Shared by several threads at once. The work-queue list is an immutable
// snapshot replaced as a whole by a refresh (FConfigLock guards only the
// swap); an operation takes one snapshot at its start and does all its
// look-ups in it. Refreshes run one at a time (FRefreshLock). FTackLock
// guards the lock table, FJobLock the stack-id counter, FBlobListLock the
// blob work list; none of these three is held while another is taken.
// Message is written by every operation and read whole; ConsoleTools is an
// atomic pointer. The other public fields are set at construction (or by
// the owner before it shares the manager) and only read afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "foundation/records_document.h"
#include "platform/datetime/date_time.h"
#include "platform/db/connection_pool.h"
#include "platform/db/statement.h"
#include "tulm/tulm_records.h"

class TvxConfigManager;
class TvxConsoleTools;
class TvxQueueTools;
namespace vx {
class CheckTickSource;
}

// The manager's text of the last failure: each read and write is whole.
class TvxTULMMessage {
 public:
  TvxTULMMessage& operator=(std::u16string Text);
  std::u16string get() const;
  operator std::u16string() const { return get(); }

 private:
  mutable std::mutex mutex_;
  std::u16string text_;
};

class TvxTULMManager {
 public:
  // The worker thread (tulm_worker_thread.h).
  class TvxTULMWorkerThread;

  // Reads the settings, creates the folders, reads the work-queue list and
  // starts the worker, whose round waits last 100 ms each and end at once
  // when it is asked to stop. Raises on any failure (what was built is
  // freed again).
  TvxTULMManager();
  // The same with the worker's waits taken from RoundTicks, one tick per
  // 100 ms wait (tests drive them with vx::DrivenCheckTicks).
  explicit TvxTULMManager(std::shared_ptr<vx::CheckTickSource> RoundTicks);
  // Stops the worker (a wait ends at once) and joins it, then frees what
  // the manager owns. ConsoleTools is not freed.
  ~TvxTULMManager();
  TvxTULMManager(const TvxTULMManager&) = delete;
  TvxTULMManager& operator=(const TvxTULMManager&) = delete;

  // --- Connections --------------------------------------------------------------
  // A connection of its own for one operation, opened, without command
  // time-out; given back to the pool when the caller lets it go (an open
  // transaction rolled back, a broken connection closed). Raises
  // EDatabaseError.
  vx::PooledConnection CreateMyADOConnection();
  // A query (data set) or a command on that connection.
  vx::Statement CreateMyADODataSet(vx::Connection& Connection, std::string SQL);
  vx::Statement CreateMyADOCommand(vx::Connection& Connection, std::string SQL);

  // --- Work-queue list (tulm_work_queues.cpp) -----------------------------------
  // Reads the list anew from the store and puts it in place; on failure
  // Message holds the text, the exception passes on and the old list stays.
  void RefreshWorkQueueList();
  // The index of the active queue whose name or id is QueueName (a leading
  // "/TULM" stripped) in the manager's list, -1 when none; a name that meets
  // nothing costs one refresh and a second look.
  int32_t GetWorkQueueListId(const std::u16string& QueueName);
  // The same look-up in WorkQueues, without refresh.
  int32_t GetWorkQueueListId(const std::u16string& QueueName, TvxTULMWorkQueues& WorkQueues);
  // The queue's id, empty when none.
  TIdType GetWorkQueueId(const std::u16string& QueueName);
  // The SAP work queue of the user (upper-cased) and logical system; never
  // refreshes.
  int32_t GetSAPWorkQueueListId(const std::u16string& User, const std::u16string& LogicalSystem);
  TIdType GetSAPWorkQueueId(const std::u16string& User, const std::u16string& LogicalSystem);
  // The current list (empty before the first refresh).
  std::shared_ptr<const TvxTULMWorkQueues> WorkQueueList() const;

  // --- Reports (tulm_queue_reports.cpp) -----------------------------------------
  // Database failures pass to the caller.
  // Fills Status of every entry: documents (IDLE and ONHOLD) and loose
  // blobs (IDLE ones for StackBlobCount, the others for ReserveBlobCount),
  // over all users for single-instance and single-document queues, else
  // those of User (compared without case).
  void GetWorkQueueSizes(const std::u16string& User, TvxTULMWorkQueues& WorkQueues);
  // Config string "vxStacks": one "Stack" per non-blank stack id of the
  // queue's IDLE blobs, ordered.
  std::string GetActiveStacksXML(const std::u16string& QueueName);
  // The permission-object list XML with the attributes of the active queue
  // each parameter names; parameters that name none are left out.
  std::string ExtendOWYPermObjectsXML(const std::string& XML, const std::u16string& User,
                                      const std::u16string& LangCode);
  // The queue's highest SORTID; 1 for a queue without blobs.
  int32_t GetMaxSortId(const std::u16string& QueueName);
  // The sub-select of a queue's next SORTID, the id as a quoted literal.
  std::u16string GetMaxSortIdStatement(const TIdType& QueueId);

  // --- Document locks and stack ids (tulm_tack_locks.cpp) -------------------------
  // True when the lock was taken; false when the document is locked already
  // (by any session, the caller's own included).
  bool LockTack(const TIdType& QueueId, const TIdType& TackId, const TIdType& SessionId);
  // Releases the document's lock (the lowest entry); unknown ids do nothing.
  void UnlockTack(const TIdType& TackId);
  // Releases the session's lowest lock only.
  void UnlockSessionTacks(const TIdType& SessionId);
  // Heartbeat of the session's lowest lock only.
  void UpdateTackLock(const TIdType& SessionId);
  // Releases the lowest lock whose heartbeat is more than 20 minutes old,
  // with a warning line; one per call.
  void CheckTackLocks();
  // The next stack id; the counter is written to the store first (a failed
  // write raises, and that number is skipped).
  std::u16string GetStackId();

  // --- Test seams --------------------------------------------------------------------
  // Refreshes of the work-queue list begun since construction.
  uint64_t RefreshCount() const { return FRefreshCount.load(); }
  // A copy of the lock table.
  TvxTackLocks TackLockSnapshot() const;
  // Rounds the worker has finished.
  uint64_t WorkerRounds() const;

 private:
  friend struct TvxTULMManagerSeam;

  void create(std::shared_ptr<vx::CheckTickSource> round_ticks);
  void read_settings();
  // Passes the line to ConsoleTools; dropped (and "" returned) while none is set.
  std::u16string Log(TvxLogInfoType Typ, const std::u16string& Msg, const std::u16string& Address, TDateTime TimeStamp,
                     TvxLogOriginType Origin);
  // A document audit line through the manager's own console tools, from
  // "localhost", by User or else "SYSTEM".
  bool DocLog(TvxLogInfoType LogType, const std::u16string& Msg, const TIdType& DocId, const TIdType& StackId,
              const std::u16string& User, const std::u16string& Application, const TvxMetaData& MetaData);
  // MetaTableName and BlobTableName for statement text; raises "invalid
  // table name" for a name that is no plain identifier.
  std::string meta_table() const;
  std::string blob_table() const;
  // The index of QueueName in Snapshot (the current list when null), with a
  // refresh and a second look in the new list when nothing matched;
  // Snapshot is the list the index belongs to.
  int32_t find_work_queue(const std::u16string& QueueName, std::shared_ptr<const TvxTULMWorkQueues>& Snapshot);
  TvxTULMWorkQueues read_work_queues();
  void set_work_queues(std::shared_ptr<const TvxTULMWorkQueues> list);

  // The fields of the Part's manager, in their order.
  std::u16string FConnectionString;
  std::shared_ptr<vx::ConnectionPool> FConnectionPool;
  std::mutex FJobLock;
  mutable std::shared_mutex FConfigLock;
  std::shared_ptr<const TvxTULMWorkQueues> FWorkQueues;
  std::unique_ptr<TvxConfigManager> FConfigManager;
  std::unique_ptr<TvxConsoleTools> FConsoleTools;
  std::unique_ptr<TvxQueueTools> FQueueTools;
  std::u16string FTempPath;
  std::u16string FPubTempPath;
  std::u16string FPubSupplyFolder;
  bool FInstantTraining = true;
  std::u16string FTrainingPath;
  std::u16string FOCRCachePath;
  TvxTackLocks FTackLocks;
  mutable std::shared_mutex FTackLock;
  int32_t FStackIdCounter = 0;
  std::u16string FStackIdTemplate;
  int32_t FStackIdNumLength = 6;
  std::unique_ptr<TvxTULMWorkerThread> FWorkerThread;
  TvxBlobs FBlobWorkList;
  std::mutex FBlobListLock;
  // Refreshes run one after the other.
  std::mutex FRefreshLock;
  std::atomic<uint64_t> FRefreshCount{0};

 public:
  TvxTULMMessage Message;
  std::string Version = "3.0.0";
  // The log target of operational lines; set by the owner, never freed here.
  std::atomic<TvxConsoleTools*> ConsoleTools{nullptr};
  std::u16string MetaTableName = u"vx_tulm_tacks";
  std::u16string BlobTableName = u"vx_tulm_blobs";
  // Root folder of the blob files, ending with "/".
  std::u16string BlobPath;
  TvxBlobDestination BlobDestination = vxBD_FileSystem;
  int32_t SubjectLength = 100;
  bool StackIdAuto = true;
  std::u16string StackIdRegEx;
  int32_t WebImageDPI = 200;
  int32_t WebImageCompression = 75;
  bool WebImageGenerate = false;
  // The values of "/velmo/Classes/Style/OEM/Quarnel" as a config string.
  std::string OEMXML;
};
