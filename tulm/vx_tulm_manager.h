// TvxTULMManager: the server side of the TULM work queues. One object holds
// what the TULM operations share: the Basics settings of "/velmo/Software/
// velmo tulm daemon/Basics", the work-queue list read from the
// configuration store, the in-memory document locks and the stack-id
// counter, the documents and blobs of the TULM tables with their files
// (creation, reading with the next-document rotation, update, states,
// deletion and blob changes), the connections of its operations (one per operation, from the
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
// FQueueToolsLock lets one operation at a time use the queue tools (the
// exchange formats), and no other lock is taken while it is held.
// Message is written by every operation and read whole; ConsoleTools is an
// atomic pointer. The other public fields are set at construction (or by
// the owner before it shares the manager) and only read afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "foundation/records_document.h"
#include "platform/datetime/date_time.h"
#include "platform/db/connection_pool.h"
#include "platform/db/statement.h"
#include "queue/queue_record.h"
#include "tulm/tulm_client_records.h"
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

  // --- Documents: creation (tulm_document_create.cpp) ------------------------------
  // Creation, update, deletion and the blob changes set Message and raise
  // an Exception with the same text on failure; they return true when
  // they return.
  //
  // Stores the document in the queue QueueName under a new Id (set first,
  // so a failure leaves it in the record), completing its metadata
  // buffers, subject, key hash and process log. Store mode places every
  // blob in the queue folder (or, with BlobDestination vxBD_Database, its
  // bytes in the table) under a new blob id; with JustLinkRefs the blobs
  // name existing blob rows by BlobRefId, which become the document's in
  // list order. The rows go in one transaction; a failure rolls it back,
  // moves moved files back, deletes created ones and raises "error
  // creating queue record (...)".
  bool CreateQueueRecord(TDocumentQueueRecord& DocQueueRecord, const std::u16string& QueueName, bool JustLinkRefs,
                         TvxTransferMode TransferMode, const std::u16string& Uploader);
  // The same for a document XML (text, or the path of an XML file), whose
  // blob references are resolved to files in store mode and stay blob ids
  // with JustLinkRefs; the document belongs to Uploader. DocId gets the new
  // id. An XML that does not load raises the queue tools' text.
  bool CreateQueueRecord(std::string& XML, const std::u16string& QueueName, TIdType& DocId, bool JustLinkRefs,
                         TvxTransferMode TransferMode, const std::u16string& Uploader);

  // --- Documents: update (tulm_document_update.cpp) ----------------------------------
  // Rewrites the changeable columns of the row DocQueueRecord.Id (none
  // when there is no such row), completing the record as creation does but
  // with the metadata buffer in its "Field"-element form and blanks left
  // as they are; appends an "update" line to the process log. Raises
  // "error updating tulm queue record with id <id> (...)".
  bool UpdateQueueRecord(TDocumentQueueRecord& DocQueueRecord, const std::u16string& Updater);
  // The same for a document XML; the row's USERNAME becomes Updater and
  // DocId gets the XML's document id.
  bool UpdateQueueRecord(std::string& XML, const std::u16string& Updater, TIdType& DocId);

  // --- Documents: reading (tulm_document_read.cpp, tulm_next_document.cpp) ---------
  // Everything here raises on failure; an unknown or inactive queue gives
  // an empty list.
  //
  // At most RecordCount IDLE documents of the queue in the order PRIORITY,
  // CREATIONDATE, ID, as headers: all of a single-instance queue; with
  // single-document validation the one document the session SessionId
  // receives next (after the one it held, whose lock it gives up; it then
  // holds the new one's lock); else those of the stack StackId when given,
  // else those of UserName. Filter (blanks at both ends and "*" removed)
  // keeps the subjects that contain it. Raises "invalid request - no
  // username provided" for an empty UserName outside a single-instance
  // queue, and SecureSQL's text for a filter it refuses.
  void GetQueueRecordHeaders(const std::u16string& QueueName, TDocumentQueueRecords& QueueList,
                             const std::u16string& UserName, const std::u16string& StackId, const TIdType& SessionId,
                             int32_t RecordCount, const std::u16string& Filter);
  // The headers as the "vxDocuments" XML.
  std::string GetQueueRecordHeadersXML(const std::u16string& QueueName, const std::u16string& UserName,
                                       const std::u16string& StackId, const TIdType& SessionId, int32_t RecordCount,
                                       const std::u16string& Filter);
  // The document Id with its metadata buffers (parsed with ParseMetaData)
  // and, with IncludeBlobs, its blobs in SORTID order, each with its file's
  // path in BlobLink and no bytes. With IncludeBlobs and GetPageCount a blob
  // whose page count is below 1 is counted (TvxImaging::GetPageCount, whose
  // exception passes on) and the count written back. Raises "queue record
  // with id <id> not found!".
  void GetQueueRecord(TDocumentQueueRecord& QueueItem, const TIdType& Id, bool IncludeBlobs, bool ParseMetaData,
                      bool GetPageCount);
  // The document as document XML with its options.
  std::string GetQueueRecordXML(const TIdType& Id, bool IncludeBlobs, bool GetPageCount);
  // The path of the blob's file: a stored link holding "/" or "\" as it
  // stands, else BlobPath + QUEUEID + "/" + ID + EXTENSION. Raises "blob
  // record with id <id> not found!".
  std::u16string GetBlobLink(const TIdType& BlobId);
  // The page image PageId of the blob (five digits at least), or for a
  // PageId below 0 the prefix every page image of the blob begins with; no
  // database access. Raises for an id that is no plain file-name part.
  std::u16string GetBlobAlternativeLink(const TIdType& BlobId, int32_t PageId);
  // The blobs of the queue in state BlobState (SORTID, CREATIONDATE order),
  // of the whole queue (single-instance or single-document queues), of the
  // stack StackId or of UserName: with Tacked those of the document TackId,
  // or of every IDLE document when TackId is empty; without Tacked the
  // loose ones (TACKID empty or NULL).
  void GetBlobList(const std::u16string& QueueName, TvxQueueState BlobState, bool Tacked, const std::u16string& TackId,
                   const std::u16string& UserName, const std::u16string& StackId, TvxBlobs& Blobs);
  // Every blob of that scope.
  void GetBlobList(const std::u16string& QueueName, const std::u16string& UserName, const std::u16string& StackId,
                   TvxBlobs& Blobs);
  // The lists as the "vxBlobs" XML.
  std::string GetBlobListXML(const std::u16string& QueueName, TvxQueueState BlobState, bool Tacked,
                             const std::u16string& TackId, const std::u16string& UserName,
                             const std::u16string& StackId);
  std::string GetBlobListXML(const std::u16string& QueueName, const std::u16string& UserName,
                             const std::u16string& StackId);

  // --- Documents: states, deletion, blob changes (tulm_blob_changes.cpp) -----------
  // Sets the state of the document and its blobs; false with Message on
  // failure.
  bool SetQueueRecordState(const TIdType& Id, TvxQueueState State);
  // Deletes the document: its blobs with their files, or with KeepBlobs
  // gives them back to the queue as loose blobs after its highest sort
  // number, in their order (files kept). Blobs lists the blob ids (with
  // their former sort numbers when kept). Raises "error deleting queue
  // record with id <id> (...)"; what was done before a failure stays done.
  bool DeleteQueueRecord(const TIdType& TackId, bool KeepBlobs, TvxBlobs& Blobs, const std::u16string& UserName);
  bool DeleteQueueRecord(const TIdType& TackId, const std::u16string& UserName);
  // DeleteQueueRecord's list as the "vxBlobs" XML.
  std::string GetDeleteQueueRecordXML(const TIdType& TackId, bool KeepBlobs, const std::u16string& UserName);
  // Deletes the blob's row and file and its page images. Raises "error
  // deleting blob with id <id> (...)", also for an id that is no plain
  // file-name part (nothing deleted then).
  bool DeleteBlob(const TIdType& Id);
  // DeleteBlob for the value of every parameter of the config string, in
  // order, until the first failure.
  void DeleteBlobsXML(const std::string& XML);
  // Sets the blob's sort number, document and state. Raises "error
  // updating blob with id <id> (...)".
  void ChangeBlob(const TIdType& Id, int32_t SortId, const TIdType& TackId, TvxQueueState State);
  // ChangeBlob for every entry, in batches (entry 0 alone, then up to 100
  // entries) each run as one transaction: a failed batch changes nothing,
  // the batches before it stay. Raises "blob update exception (...)".
  void ChangeBlobs(TvxTULMBlobs& BlobList);
  // ChangeBlobs for the config string's parameters: the value is the blob
  // id, "TId" the document, "SId" the sort number and "State" the state
  // (UNKNOWN when missing or unknown).
  void ChangeBlobsXML(const std::string& XML);

  // --- Client caches (tulm_client_cache.cpp, tulm_client_packages.cpp) ----------------
  // With ForceUpdate rebuilds the five caches from the store (its node cache
  // reset first) and puts them in place as a whole; the engine libraries and
  // their zips are written to the supply folder where their digests differ.
  // Without it does nothing. Rebuilds run one at a time; a failure raises and
  // the caches keep their content.
  void UpdateCache(bool ForceUpdate);
  // Look-ups in the current caches (names compared exactly); -1 when none.
  int32_t GetEngineIntId(const std::u16string& Engine, TvxOSPlatform OSPlatform);
  int32_t GetFieldSchemeIntId(const std::u16string& FieldScheme);
  // By application name or by id text.
  int32_t GetApplicationIntId(const std::u16string& AppName);
  int32_t GetRecognitionFormIntId(const std::u16string& Form);
  int32_t GetResourceIntId(const std::u16string& ScriptNode);
  // The packages' config strings; a name that is not cached raises "field
  // scheme ", "application " or "engine " + name + " not found - please
  // check your configuration!".
  std::string GetFieldSchemeXML(const std::u16string& FieldScheme);
  std::string GetApplicationPropertiesXML(const std::u16string& AppName);
  // "vxQueueInfo" of the active work queue AppName (name or id): Id, Name,
  // Description and the status counts of the manager's list.
  std::string GetApplicationInfoXML(const std::u16string& AppName);
  std::string GetEngineHash(const std::u16string& Engine, TvxOSPlatform OSPlatform);
  std::string GetEngineConfigXML(const std::u16string& Engine, TvxOSPlatform OSPlatform);
  // The bytes of the engine's zip file; empty when it cannot be read.
  std::string GetEngine(const std::u16string& Engine, TvxOSPlatform OSPlatform);
  // The resource package of the script node; empty when there is none.
  std::string GetResourceXML(const std::u16string& ScriptNode);
  // A copy of the current caches.
  std::shared_ptr<const TvxClientCaches> ClientCaches() const;

  // The pieces of a rebuild, working on its new lists (NewCaches).
  // The merged Pascal-syntax text of the script node (includes first, then
  // its own text; each unlocked, the whole locked under a fresh password),
  // its JavaScript text and its includes. A Redirect value leads to the
  // named node (at most ten times), whose merged text is taken alone.
  void LoadClientScript(const std::u16string& Node, int32_t Level, TvxClientScript& Script,
                        TvxIncludeScripts& Includes);
  // Makes sure NewCaches holds an active resource package of the node.
  void BuildResourcePackage(TvxClientCaches& NewCaches, const std::u16string& Node);
  int32_t FindResourcePackage(const TvxClientCaches& NewCaches, const std::u16string& Node);
  // The index of the form in NewCaches, loaded on first use; -1 when its
  // node cannot be read.
  int32_t LoadRecognitionForm(TvxClientCaches& NewCaches, const std::u16string& Form);

  // --- Training examples (tulm_training.cpp) ------------------------------------------
  // Replaces the stored examples of the project and key (leading zeros and
  // blanks of KeyValue removed) by the fields of TrainingXML in one
  // transaction; unless the queue trains internally, then writes the
  // document's pages as one TIFF and the processor's XML into the training
  // folder and starts the processor (or, while instant training is off,
  // leaves its command line in a ".cmd" file). Every failure raises.
  bool SaveTraining(const std::u16string& QueueName, const std::u16string& UserName, const TIdType& DocId,
                    const std::u16string& KeyValue, const std::string& TrainingXML, const std::string& DrevaProjectId);
  // "vxTrainingData" with the stored examples of the queue's project and the
  // key; empty for an unknown queue or an empty key.
  std::string GetTrainingXML(const std::u16string& QueueName, const std::u16string& KeyValue);

  // --- Hot folders (tulm_hot_folders.cpp) ------------------------------------------------
  // One pass over the hot folders of the active queues: every file found
  // becomes a document of its queue (its blob files moved into the queue
  // folder) and is deleted; a file that fails stays for the next pass.
  void ImportHotFolders();
  // The file of the document's cached Dreva result: the OCR cache folder, the
  // first two characters of the id, "/", the id and ".xml".
  std::u16string GetDrevaXMLCachePath(const std::u16string& DocId);

  // --- Loose blobs, export, moves and page images ---------------------------------
  // (tulm_blob_records.cpp, tulm_export.cpp, tulm_move.cpp, tulm_web_images.cpp)
  //
  // Stores Blobs in the queue QueueName without a document (TackId empty)
  // or for the document TackId: each blob's bytes or file go to the queue
  // folder as BlobRefId + Extension (or into the table with vxBD_Database),
  // and its row is inserted, or rewritten when it exists (always with
  // Update), with PAGECOUNT -1. A blob with SortId -1 takes the queue's
  // highest SORTID plus one. All rows go in one transaction (batches of 100
  // statements); with vxTM_Move the source files are deleted after the
  // commit. The stored blobs then join the worker's list while
  // WebImageGenerate is on. A failure leaves no row of the call and no file
  // it created, and raises "error creating tulm blob records (...)".
  void CreateBlobRecord(TvxBlobs& Blobs, const std::u16string& QueueName, const std::u16string& UserName,
                        const TIdType& TackId, TvxTransferMode TransferMode, TvxQueueState QueueState, bool Update,
                        const std::u16string& StackId);
  // Sets the documents whose ids are the parameter values of the config
  // string XML to EXPORT with UserName: with a new stack id shared by all
  // of them, or, for a queue with stack processing, every document of the
  // stack of the first listed document (stack ids kept). Then releases the
  // locks of the listed ids. Raises the config tools' text for an XML that
  // does not parse, and database failures (no lock released then).
  void TagQueueRecordsForExport(const std::u16string& Queue, const std::u16string& UserName, const std::string& XML);
  // One export run over the active queues: EXPORT documents of export and
  // Dreva queues become IMPORT documents of vx_queue, released (IDLE) and
  // removed from the TULM store when their queue is done; documents of move
  // queues go to their destination queue. A failure ends the run with the
  // line "process export records exception (...)"; the next run repeats
  // the rest. Runs of one manager follow one another; one run per database
  // works at a time (PostgreSQL advisory lock, or a lock file beside the
  // SQLite database), and a run that finds another manager's or process's
  // run at work skips its cycle. Never raises.
  void ProcessExportRecords();
  // The documents in state EXPORT, in all queues. Raises database failures.
  int32_t ExportRecordsAvailable();
  // Hands over the worker's list: appends it to AList and empties it.
  void GetBlobWorkList(TvxBlobs& AList);
  // Renders the blob's page images (see tulm_web_images.h); PageCount gets
  // the number written.
  bool GenerateAlternativeBlob(const TIdType& BlobId, int32_t& PageCount, const std::u16string& SourceFile,
                               bool Force);

  // --- Test seams --------------------------------------------------------------------
  // Refreshes of the work-queue list begun since construction.
  uint64_t RefreshCount() const { return FRefreshCount.load(); }
  // A copy of the lock table.
  TvxTackLocks TackLockSnapshot() const;
  // Rounds the worker has finished.
  uint64_t WorkerRounds() const;
  // Batches ChangeBlobs has run since construction.
  uint64_t ChangeBlobBatches() const { return FChangeBlobBatches.load(); }
  // Batches of 100 blob statements CreateBlobRecord has sent since construction.
  uint64_t BlobRecordBatches() const { return FBlobRecordBatches.load(); }
  // Entries waiting in the worker's list.
  size_t BlobWorkListSize();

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
  // The same from Address.
  bool DocLog(TvxLogInfoType LogType, const std::u16string& Msg, const TIdType& DocId, const TIdType& StackId,
              const std::u16string& Address, const std::u16string& User, const std::u16string& Application,
              const TvxMetaData& MetaData);
  // MetaTableName and BlobTableName for statement text; raises "invalid
  // table name" for a name that is no plain identifier.
  std::string meta_table() const;
  std::string blob_table() const;
  // The index of QueueName in Snapshot (the current list when null), with a
  // refresh and a second look in the new list when nothing matched;
  // Snapshot is the list the index belongs to.
  int32_t find_work_queue(const std::u16string& QueueName, std::shared_ptr<const TvxTULMWorkQueues>& Snapshot);
  TvxTULMWorkQueues read_work_queues();
  // The steps of a cache rebuild (tulm_client_cache.cpp, tulm_client_packages.cpp).
  void build_engine_packages(TvxClientCaches& NewCaches, const TvxClientCaches& Current);
  void build_application_packages(TvxClientCaches& NewCaches);
  void build_field_scheme_packages(TvxClientCaches& NewCaches);
  void collect_resources(const std::u16string& Node, TvxScriptResources& Resources,
                         std::vector<std::u16string>& Visited);
  // The first package of the engine in the current caches; raises the
  // getters' "engine ... not found" text.
  TvxEnginePackage find_engine_package(const std::u16string& Engine, TvxOSPlatform OSPlatform);
  void set_work_queues(std::shared_ptr<const TvxTULMWorkQueues> list);

  // The manager's fields, in their original order.
  std::u16string FConnectionString;
  std::shared_ptr<vx::ConnectionPool> FConnectionPool;
  std::mutex FJobLock;
  mutable std::shared_mutex FConfigLock;
  std::shared_ptr<const TvxTULMWorkQueues> FWorkQueues;
  std::unique_ptr<TvxConfigManager> FConfigManager;
  std::unique_ptr<TvxConsoleTools> FConsoleTools;
  std::unique_ptr<TvxQueueTools> FQueueTools;
  // The queue tools keep their Message: one user at a time.
  std::mutex FQueueToolsLock;
  std::u16string FTempPath;
  std::u16string FPubTempPath;
  std::u16string FPubSupplyFolder;
  // Cleared for the rest of the manager's life when the processor is missing.
  std::atomic<bool> FInstantTraining{true};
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
  std::atomic<uint64_t> FChangeBlobBatches{0};
  // The client caches: one snapshot, replaced as a whole (FConfigLock
  // guards the swap); rebuilds run one at a time (FCacheRebuildLock).
  std::shared_ptr<const TvxClientCaches> FClientCaches;
  std::mutex FCacheRebuildLock;
  // Runs between building the new caches and putting them in place (tests).
  std::function<void()> FBeforeCacheSwap;

  std::atomic<uint64_t> FBlobRecordBatches{0};
  // Export runs of this manager follow one another.
  std::mutex FExportLock;
  struct ExportRun;
  // The move of one EXPORT document of a move queue (tulm_move.cpp).
  void move_document(ExportRun& Run, const TvxTULMWorkQueue& Queue, const vx::ResultSet& Documents, size_t Row);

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
