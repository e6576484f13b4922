// The flow of one run of the document pipeline (see document_pipeline.h):
// start, the failure handler, the refusal of the pre-processing scheme,
// placeholders, conversion and the index log.
#include "daemon/document_pipeline.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "daemon/daemon_context.h"
#include "daemon/thread_steps.h"
#include "daemon/exception_text.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_files.h"
#include "foundation/vx_types.h"
#include "platform/datetime/clock.h"
#include "platform/db/result_set.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "queue/vx_queue_manager.h"
#include "runtime/doc_log_connection.h"
#include "runtime/vx_console_tools.h"

namespace {

// The longest value text the process log shows of a field.
constexpr size_t kMaxLoggedValue = 200;

std::u16string number_text(uint64_t value) { return vx::utf8_to_utf16(std::to_string(value)); }

// Milliseconds of the steady tick of the process's clock, 64 bits wide.
uint64_t steady_msecs() {
  if (const std::shared_ptr<const vx::Clock> clock = vx::installed_clock()) return clock->boot_msecs();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

void ProcessJobRecord(TDaemonContext& Context, TProcessQueueEntry& Job, int32_t Index) {
  TDocumentPipeline pipeline(Context, Job, Index);
  pipeline.Run();
}

TDocumentPipeline::TDocumentPipeline(TDaemonContext& Context, TProcessQueueEntry& Job, int32_t Index)
    : context_(Context), job_(Job), index_(Index), settings_(Context.Settings.Get()), working_note_(Context.TempPath) {}

TDocumentPipeline::~TDocumentPipeline() = default;

void TDocumentPipeline::Run() {
  const TvxJobRecordEntry& entry = job_.Records.at(static_cast<size_t>(index_));
  doc_id_ = entry.DocId.str();
  key_hash_ = entry.KeyHash.str();

  // The audit connection is checked at the document's first line, not at
  // every one (a failed line still closes it).
  const vx::AuditCheckScope audit_check;
  // Step 1: the working state is the object's own, fresh for this document.
  StartTick = steady_msecs();
  Log(vxLog_Process, u"processing queue record with id " + entry.DocId.text());
  // The calling thread's step, as the stop deadline names it.
  const std::u16string step = u"document " + entry.DocId.text() + u": ";
  SetThreadStep(step + u"selecting");
  Audit(vxLog_Process, u"processing document");

  // Step 2; the header row stays with the run until it ends (step 12), and
  // so does the note of its files.
  if (!SelectHeaderRow()) return;
  struct CloseHeader {
    std::shared_ptr<vx::ResultSet>& header;
    TWorkingFileNote& note;
    ~CloseHeader() {
      header.reset();
      note.Remove();
    }
  } close_header{header_, working_note_};

  try {
    if (AfterSelect) AfterSelect();
    if (!ClaimHeaderRow()) {
      Log(vxLog_Warning, u"record not found in database - possible state problem");
      return;
    }
    // Step 4 with its end (step 5), also after a failure of the loading.
    SetThreadStep(step + u"loading");
    try {
      LoadDocument();
    } catch (...) {  // the retry counters advance for every failure; rethrown
      AdvanceRetries();
      throw;
    }
    AdvanceRetries();

    if (!ContinueProcessing) {
      HandleRefusal();
      return;
    }
    ApplyPlaceholders();
    SetThreadStep(step + u"conversion");
    RunConversion();
    WriteIndexLog();
    SetThreadStep(step + u"export");
    Export();
  } catch (const std::exception& error) {
    SetThreadStep(step + u"failure handling");
    HandleFailure(ExceptionMessage(error));
  }
}

// --- Small helpers ------------------------------------------------------------------

uint64_t TDocumentPipeline::ElapsedMsecs() const { return steady_msecs() - StartTick; }

void TDocumentPipeline::Log(TvxLogInfoType Type, const std::u16string& Text) const {
  if (context_.ConsoleTools) context_.ConsoleTools->Log(Type, Text, u"localhost", 0, vxLOT_System);
}

void TDocumentPipeline::Audit(TvxLogInfoType Type, const std::u16string& Text) const {
  Audit(Type, Text, job_.StackId, {});
}

void TDocumentPipeline::Audit(TvxLogInfoType Type, const std::u16string& Text, const std::string& StackId,
                              const TvxMetaData& MetaData) const {
  if (context_.ConsoleTools)
    context_.ConsoleTools->DocLog(Type, Text, TIdType(doc_id_), TIdType(StackId), u"localhost", u"SYSTEM", u"",
                                  MetaData);
}

void TDocumentPipeline::AddTempFile(const TvxDocumentBlob& Blob) {
  if (Blob.FileName.empty()) return;
  working_note_.Add(Blob.FileName);
  for (const TvxDocumentBlob& held : TempFileList)
    if (held.FileName == Blob.FileName) return;
  TvxDocumentBlob file;
  file.Active = true;
  file.FileName = Blob.FileName;
  file.Name = Blob.Name;
  file.DocType = Blob.DocType;
  file.Origin = Blob.Origin;
  TempFileList.push_back(std::move(file));
}

// The whole group of the key hash is exported as this document and deleted
// with it: the merge gathers its blobs only then.
bool TDocumentPipeline::MergeApplies() const {
  return settings_->MergeIdenticalDocuments && settings_->StackProcessing && !vx::trim_view(key_hash_).empty() &&
         !vx::trim_view(job_.StackId).empty();
}

// No later entry of the job will be processed: none is active, not counting
// those merged into this document (deleted with it).
bool TDocumentPipeline::IsStackEnd() const {
  const bool merge = MergeApplies();
  for (size_t i = static_cast<size_t>(index_) + 1; i < job_.Records.size(); ++i) {
    const TvxJobRecordEntry& later = job_.Records[i];
    if (!later.Active) continue;
    if (merge && later.KeyHash.str() == key_hash_) continue;
    return false;
  }
  return true;
}

// --- Step 5: the retry counters ---------------------------------------------------

void TDocumentPipeline::AdvanceRetries() {
  if (!RetriesChanged) ++Record.Retries;
  if (!RetryDateChanged && settings_->RetryTime >= 1) Record.RetryDate = IncMinute(Now(), settings_->RetryTime);
}

// --- Step 6: the pre-processing scheme did not allow processing ----------------------

void TDocumentPipeline::HandleRefusal() {
  AddStatistics(ElapsedMsecs(), false);
  if (DeleteFromQueue) {
    const std::u16string text = u"script defined deletion (" + ScriptMessage + u")";
    Log(vxLog_Note, text);
    Audit(vxLog_Note, text);
    TvxQueueManager& queue = *context_.QueueManager;
    if (!queue.DeleteQueueRecord(doc_id_, u""))
      Log(vxLog_Error,
          u"unable to delete queue record with id " + vx::ansi_to_utf16(doc_id_) + u" (" + queue.Message + u")");
    DeleteTempBlobFiles(true);
    return;
  }
  const std::u16string text = u"script defined abort (" + ScriptMessage + u")";
  Log(vxLog_Note, text);
  Audit(vxLog_Note, text);
  try {
    UpdateQueueRecordState(vxQS_Warning, text, vxLog_Note, Record.EngineBuffer, Record.ScriptBuffer, Record.RetryDate,
                           Record.Retries, u"");
  } catch (...) {  // the temp files go also when the row cannot be written; rethrown
    DeleteTempBlobFiles(false);
    throw;
  }
  DeleteTempBlobFiles(false);
}

// --- Step 7: placeholders -----------------------------------------------------------

void TDocumentPipeline::ApplyPlaceholders() {
  const TPlaceholderList list = BuildPlaceholderList(Record);
  for (std::u16string* text :
       {&Record.Project, &Record.ConvertScheme, &Record.ScriptScheme, &Record.PostScriptScheme, &Record.Destination,
        &Record.ExportTitle, &Record.ExportService, &Record.ExportScheme, &Record.Subject})
    ReplacePlaceholders(list, Record, *text);
}

// --- Step 8: conversion -------------------------------------------------------------

void TDocumentPipeline::RunConversion() {
  if (Record.ConvertScheme.empty()) return;
  TvxEngineManager& engines = *context_.EngineManager;
  Log(vxLog_Debug, u"processing conversion scheme " + Record.ConvertScheme);
  // The engines write their results into a folder of the document's own,
  // noted before the call: a kill during the conversion leaves nothing the
  // next start does not remove. Where it cannot be made, the temp folder.
  std::u16string out_path = working_note_.MakeFolder();
  if (out_path.empty()) out_path = context_.TempPath;
  if (!engines.ExecuteConversionScheme(Record.ConvertScheme, out_path, u"", Fields, Record.MetaTableData,
                                       Blobs, index_ == 0, IsStackEnd(), settings_->AllowNoBlobsConversion))
    throw Exception(u"exception during conversion (" + engines.Message.get() + u")");
  Log(vxLog_Debug, engines.Message.get());
  engines.CondenseBlobList(Blobs);
  for (const TvxDocumentBlob& blob : Blobs) AddTempFile(blob);
}

// --- Step 9: the index log ----------------------------------------------------------

void TDocumentPipeline::WriteIndexLog() {
  if (!settings_->IndexLog) return;
  const std::string stack_id = Record.StackId.str();
  for (const TvxDocumentField& field : Fields) {
    if (field.Name.empty()) continue;
    const std::u16string value = TvxTypes::VarToStrExt(field.Value);
    const std::u16string type = TvxTypes::GetVarTypeStr(field.VarType);
    if (value.size() > kMaxLoggedValue)
      Log(vxLog_Meta, field.Name + u" [" + value.substr(0, kMaxLoggedValue) + u"...] " + type);
    else
      Log(vxLog_Meta, field.Name + u" [" + value + u"] " + type);
    if (context_.ConsoleTools)
      context_.ConsoleTools->DocLog(vxLog_Meta, field.Name + u" [" + value + u"] " + type, Record.Id, Record.StackId,
                                    u"localhost", u"SYSTEM", u"", {});
  }
  for (const TvxDocumentBlob& blob : Blobs) {
    if (!blob.Active) continue;
    const std::u16string text = vx::extract_file_name(blob.FileName) + u" [" + blob.Name + u"] (" +
                                number_text(static_cast<uint64_t>(TvxFiles::GetFileSize(blob.FileName))) + u" byte)";
    Log(vxLog_Blob, text);
    if (context_.ConsoleTools)
      context_.ConsoleTools->DocLog(vxLog_Blob, text, Record.Id, Record.StackId, u"localhost", u"SYSTEM", u"", {});
  }
}

// --- Step 11: the failure handler ---------------------------------------------------

// The row's new state and retry date could not be written: without them the
// row would be due again at the next filling, so the job is not queued
// before its retry time has passed.
void TDocumentPipeline::HoldBackJob() {
  const TDateTime until = IncMinute(Now(), std::max<int32_t>(settings_->RetryTime, 1));
  std::lock_guard<TDaemonLock> guard(context_.ProcessQueueLock);
  context_.HeldBackJobs[job_.JobId] = until;
}

void TDocumentPipeline::HandleFailure(const std::u16string& Message) {
  Log(vxLog_Error, Message);
  Audit(vxLog_Error, Message);
  // The claim itself failed: the row keeps its state and retry date.
  if (!claimed_) HoldBackJob();
  try {
    // A row this run did not claim belongs to whoever did.
    if (claimed_)
      UpdateQueueRecordState(vxQS_Error, Message, vxLog_Error, Record.EngineBuffer, Record.ScriptBuffer,
                             Record.RetryDate, Record.Retries, u"");
  } catch (...) {  // the temp files go also when the row cannot be written; rethrown
    HoldBackJob();
    DeleteTempBlobFiles(false);
    throw;
  }
  DeleteTempBlobFiles(false);
  context_.Connections.CheckDatabaseConnection(context_.Connections.PRAdoConnection);
}
