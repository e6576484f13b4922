// The document pipeline: ProcessJobRecord processes one entry of the job the
// job loop took: it claims the header row, loads the document and its blobs
// into temp files, runs the pre-processing scheme, replaces the field
// placeholders, converts, exports, marks the row POSTSCRIPT, runs the
// post-processing scheme and deletes the document; a failure leaves the row
// ERROR, a refusal WARNING. TDocumentPipeline holds the working state of one
// such run. Runs only in the processing thread (tests run it on their own
// thread); the engine, queue and script managers it calls guard themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "daemon/process_queue_records.h"
#include "daemon/working_file_notes.h"
#include "foundation/enumerations.h"
#include "foundation/records_document.h"
#include "platform/datetime/date_time.h"
#include "queue/queue_record.h"

class TDaemonContext;
struct TDaemonSettings;
namespace vx {
class ResultSet;
struct WorkCopy;
}

// Runs the pipeline on Job.Records[Index]; every failure of the document
// becomes state ERROR; only a failure of that handler itself reaches the
// caller. May clear Active of later entries of Job.
void ProcessJobRecord(TDaemonContext& Context, TProcessQueueEntry& Job, int32_t Index);

// Field placeholders: (internal name, text) of every metadata field of the
// record, longest names first, names of equal length in metadata order.
using TPlaceholderList = std::vector<std::pair<std::u16string, std::u16string>>;
TPlaceholderList BuildPlaceholderList(const TDocumentQueueRecord& Record);
// Replaces every "%" + name of the list in Text by its text (list order,
// case-sensitive, replaced text not scanned again), then the default
// placeholders with the record's UserName and Client; trims Text.
void ReplacePlaceholders(const TPlaceholderList& List, const TDocumentQueueRecord& Record, std::u16string& Text);

// The working state of one run of the pipeline on one entry of a job: one
// object per document, Run called once.
class TDocumentPipeline {
 public:
  TDocumentPipeline(TDaemonContext& Context, TProcessQueueEntry& Job, int32_t Index);
  ~TDocumentPipeline();
  TDocumentPipeline(const TDocumentPipeline&) = delete;
  TDocumentPipeline& operator=(const TDocumentPipeline&) = delete;

  // The whole run (what ProcessJobRecord does).
  void Run();

  // Changes the header row of the document: STATE and CHANGEDATE always;
  // with LogText one line appended to PROCESSLOG (read and written in one
  // write transaction); the buffers and ExportService when not empty;
  // RETRYDATE when RetryDate is above 0; RETRIES when Retries is 0 or more.
  // Raises the database's failure.
  void UpdateQueueRecordState(TvxQueueState State, const std::u16string& LogText, TvxLogInfoType LogType,
                              const std::u16string& EngineBuffer, const std::u16string& ScriptBuffer,
                              TDateTime RetryDate, int32_t Retries, const std::u16string& ExportService);
  // Post-processing, deletion and bookkeeping of an exported document.
  void FinishDocument(const std::string& DocId, const std::string& StackId, const std::string& KeyHash);
  // Deletes the files of TempFileList (unless All, not those whose origin
  // is the file system); false when the loop stopped on an exception.
  bool DeleteTempBlobFiles(bool All);

  // Test hook: runs between the select of the header row and its claim.
  std::function<void()> AfterSelect;

  // --- Working state of the document ---------------------------------------------
  TDocumentQueueRecord Record;
  TvxDocumentFields Fields;
  TvxDocumentBlobs Blobs;
  TvxDocumentBlobs TempFileList;
  uint64_t StartTick = 0;
  int64_t ProcessedBytes = 0;
  bool ContinueProcessing = true;
  bool DeleteFromQueue = false;
  bool RetriesChanged = false;
  bool RetryDateChanged = false;
  std::u16string ScriptMessage;
  std::u16string ErrorMessage;

 private:
  // Steps of the run (document_pipeline*.cpp).
  bool SelectHeaderRow();
  bool ClaimHeaderRow();
  void LoadDocument();
  void ReadHeaderColumns();
  void LoadBlobs();
  void WriteTableBlob(std::string_view Data, const std::u16string& Extension, int32_t Counter,
                      const std::u16string& BlobName, const std::u16string& DocType);
  void CopyReferencedBlob(const std::u16string& BlobLink, const std::u16string& BlobName,
                          const std::u16string& DocType);
  void WriteBackup();
  void RunPreProcessing();
  void AdvanceRetries();
  void HandleRefusal();
  void ApplyPlaceholders();
  void RunConversion();
  void WriteIndexLog();
  void Export();
  void MarkExported();
  void HandleFailure(const std::u16string& Message);
  // The job waits its retry time before it is queued again (its row's
  // state could not be written).
  void HoldBackJob();
  void AddStatistics(uint64_t Elapsed, bool WithData);

  bool MergeApplies() const;
  bool IsStackEnd() const;
  uint64_t ElapsedMsecs() const;
  void Log(TvxLogInfoType Type, const std::u16string& Text) const;
  void Audit(TvxLogInfoType Type, const std::u16string& Text) const;
  void Audit(TvxLogInfoType Type, const std::u16string& Text, const std::string& StackId,
             const TvxMetaData& MetaData) const;
  void AddTempFile(const TvxDocumentBlob& Blob);
  void AddLoadedBlob(const std::u16string& File, const std::u16string& BlobName, const std::u16string& DocType,
                     TvxDataOrigin Origin, const vx::WorkCopy* Copy);

  TDaemonContext& context_;
  TProcessQueueEntry& job_;
  const int32_t index_;
  std::shared_ptr<const TDaemonSettings> settings_;
  std::string doc_id_;
  std::string key_hash_;
  bool claimed_ = false;
  // The header row as selected (kept until the run ends).
  std::shared_ptr<vx::ResultSet> header_;
  // Names the run's files in the temp folder until it ends, for the next
  // start after a kill.
  TWorkingFileNote working_note_;
};
