// The loading stage of the document pipeline (see document_pipeline.h): the
// select and claim of the header row, the checksum test, the record and its
// fields, the blob rows as temp files, the backup copy and the
// pre-processing scheme.
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include "daemon/daemon_context.h"
#include "daemon/document_pipeline.h"
#include "daemon/file_name_rules.h"
#include "daemon/job_loop.h"
#include "daemon/script_scheme_runner.h"
#include "engines/vx_engine_manager.h"
#include "foundation/document_blob_slots.h"
#include "foundation/text_search.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/work_copy.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/db/result_set.h"
#include "platform/files/file_io.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/system_reason.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "queue/metadata_buffer.h"
#include "queue/queue_checksum.h"
#include "queue/queue_record_fill.h"
#include "queue/queue_statements.h"
#include "queue/table_data_xml.h"
#include "queue/vx_queue_tools.h"
#include "runtime/vx_console_tools.h"

namespace {

constexpr char kHeaderSql[] =
    "SELECT * FROM vx_queue WHERE TASK = :TASK AND SUBID = 0 AND ID = :DOCID AND RETRIES < :RETRIES AND   ( STATE = "
    ":STATEIDLE OR STATE = :STATEERROR OR STATE = :STATEWARN )";
constexpr char kUndatedRowsSql[] = "SELECT COUNT(*) AS DATCOUNT FROM vx_queue WHERE CREATIONDATE IS NULL";
constexpr char kMergedBlobsByDateSql[] =
    "SELECT * FROM vx_queue WHERE ID IN (SELECT DISTINCT ID FROM vx_queue WHERE STACKID = :STACKID AND KEYHASH = "
    ":KEYHASH) ORDER BY CREATIONDATE,ID,SUBID";
constexpr char kMergedBlobsByIdSql[] =
    "SELECT * FROM vx_queue WHERE ID IN (SELECT DISTINCT ID FROM vx_queue WHERE STACKID = :STACKID AND KEYHASH = "
    ":KEYHASH) ORDER BY ID,SUBID";
constexpr char kDocumentBlobsSql[] = "SELECT * FROM vx_queue WHERE ID = :DOCID ORDER BY SUBID";

// Ids and stack ids are at most this long.
constexpr size_t kMaxIdLength = 32;

// ": " + the system's reason for a failed file step ("no space left on
// device"), so that the line tells a full volume from a missing right;
// empty when the step left none.
std::u16string reason_text(int error) {
  const std::string reason = vx::system_reason(error);
  return reason.empty() ? std::u16string() : u": " + vx::utf8_to_utf16(reason);
}

int64_t int_of(const vx::ResultSet& rows, size_t row, std::string_view column) {
  const Variant& value = rows.value(row, column);
  return value.is_null() ? 0 : value.to_int64();
}

TDateTime date_of(const vx::ResultSet& rows, size_t row, std::string_view column) {
  const std::u16string text = vx::trim_copy(rows.text(row, column));
  return text.empty() ? 0 : TvxDateTime::TimeStampStrToDateTime(text);
}

std::u16string trimmed(const vx::ResultSet& rows, std::string_view column) {
  return vx::trim_copy(rows.text(0, column));
}

std::string id_of(const vx::ResultSet& rows, std::string_view column) {
  std::string id = vx::utf16_to_ansi(vx::trim_copy(rows.text(0, column)));
  if (id.size() > kMaxIdLength) id.resize(kMaxIdLength);
  return id;
}

// The file-name part of a stored link (after its last "/" or "\").
std::u16string link_file_name(const std::u16string& link) {
  const size_t slash = link.find_last_of(u"/\\");
  return slash == std::u16string::npos ? link : link.substr(slash + 1);
}

std::u16string ascii_lower(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
  return text;
}

// "001", "002", ...: at least three digits.
std::u16string counter_text(int32_t counter) {
  std::string digits = std::to_string(counter);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return vx::utf8_to_utf16(digits);
}

// A document id as part of a file or folder name: without the characters
// a file name may not hold, and never empty, "." or ".." or hidden (a
// leading dot becomes "_").
std::u16string PipelineFileNameOfId(const std::u16string& Id) {
  std::u16string name = TvxFiles::ConvertToFileName(Id);
  for (char16_t& c : name) {
    if (c != u'.') break;
    c = u'_';
  }
  return name.empty() ? u"_" : name;
}

}  // namespace

// --- Steps 2 and 4.1 -----------------------------------------------------------------

bool TDocumentPipeline::SelectHeaderRow() {
  header_ = std::make_shared<vx::ResultSet>(
      context_.Connections.PRAdoQuery.Open(kHeaderSql, {{"TASK", Variant(u"EXPORT")},
                                                        {"DOCID", Variant(vx::ansi_to_utf16(doc_id_))},
                                                        {"RETRIES", Variant(int64_t(settings_->ExportRetries))},
                                                        {"STATEIDLE", Variant(u"IDLE")},
                                                        {"STATEERROR", Variant(u"ERROR")},
                                                        {"STATEWARN", Variant(u"WARNING")}}));
  if (header_->empty()) {
    Log(vxLog_Warning, u"record not found in database - possible state problem");
    return false;
  }
  // A failure before the record is filled still counts from the row's retries.
  Record.Retries = static_cast<int32_t>(int_of(*header_, 0, "RETRIES"));
  return true;
}

// Of several instances that selected the row, only one gets it.
bool TDocumentPipeline::ClaimHeaderRow() {
  const std::shared_ptr<TDaemonConnection> connection = context_.Connections.PRAdoConnection.Get();
  if (!connection) throw Exception(u"no database connection");
  const int32_t retries = settings_->ExportRetries;
  claimed_ = connection->Use(
      [&](vx::Connection& c) { return vx::claim_queue_record(c, "vx_queue", TIdType(doc_id_), retries); });
  return claimed_;
}

// --- Step 4 ---------------------------------------------------------------------------

void TDocumentPipeline::LoadDocument() {
  const vx::ResultSet& row = *header_;
  // 4.2: the digest over id and metadata as the queue manager wrote it.
  const TIdType expected =
      vx::queue_record_checksum(TIdType(vx::utf16_to_ansi(row.text(0, "ID"))), row.text(0, "METADATA"));
  if (expected.str() != vx::utf16_to_ansi(row.text(0, "CHECKSUM"))) {
    Log(vxLog_Warning, u"record checksum mismatch");
    Audit(vxLog_Warning, u"record checksum mismatch");
  }
  // 4.3
  TvxEngineManager& engines = *context_.EngineManager;
  engines.SetDefaultBlobNameTemplate(settings_->DefaultBlobNameTemplate);
  engines.SetDefaultBlobViewNameTemplate(settings_->DefaultBlobViewNameTemplate);
  // 4.4 and 4.5
  ReadHeaderColumns();
  for (const TvxMetaField& field : Record.MetaData)
    engines.AddIndex(Fields, field.ExtField, field.VarValue, field.VarType, field.Confidence, field.Page, field.Zone);
  // 4.6 to 4.8
  LoadBlobs();
  if (settings_->CreateBackup) WriteBackup();
  RunPreProcessing();
}

void TDocumentPipeline::ReadHeaderColumns() {
  const vx::ResultSet& row = *header_;
  InitQueueRecord(Record);
  Record.Task = vxQT_Export;
  Record.State = vxQS_Idle;
  Record.Id = TIdType(id_of(row, "ID"));
  Record.StackId = TIdType(id_of(row, "STACKID"));
  Record.Retries = static_cast<int32_t>(int_of(row, 0, "RETRIES"));
  Record.Priority = static_cast<int32_t>(int_of(row, 0, "PRIORITY"));
  Record.RetryDate = date_of(row, 0, "RETRYDATE");
  Record.CreationDate = date_of(row, 0, "CREATIONDATE");
  Record.ChangeDate = date_of(row, 0, "CHANGEDATE");
  Record.ProcessLog = trimmed(row, "PROCESSLOG");
  Record.ScriptBuffer = trimmed(row, "SCRIPTBUFFER");
  Record.EngineBuffer = trimmed(row, "ENGINEBUFFER");
  Record.UserName = trimmed(row, "USERNAME");
  Record.Application = trimmed(row, "APPLICATION");
  Record.Client = trimmed(row, "CLIENT");
  Record.Project = trimmed(row, "PROJECT");
  Record.Origin = trimmed(row, "ORIGIN");
  Record.ConvertScheme = trimmed(row, "CONVERTSCHEME");
  Record.ScriptScheme = trimmed(row, "SCRIPTSCHEME");
  Record.PostScriptScheme = trimmed(row, "POSTSCRIPTSCHEME");
  Record.Destination = trimmed(row, "DESTINATION");
  Record.ExportTitle = trimmed(row, "EXPORTTITLE");
  Record.ExportService = trimmed(row, "EXPORTSERVICE");
  Record.ExportScheme = trimmed(row, "EXPORTSCHEME");
  Record.Subject = trimmed(row, "SUBJECT");
  Record.Messages = trimmed(row, "MESSAGES");
  Record.MetaDataBuffer = vx::utf16_to_utf8(row.text(0, "METADATA"));
  Record.MetaTableDataBuffer = vx::utf16_to_utf8(row.text(0, "METATABLEDATA"));
  Record.MetaData = MetaDataFromXML(Record.MetaDataBuffer);
  if (!vx::trim_view(Record.MetaTableDataBuffer).empty())
    Record.MetaTableData = MetaTableDataFromXML(Record.MetaTableDataBuffer);
  ProcessedBytes += static_cast<int64_t>(Record.MetaDataBuffer.size() + Record.MetaTableDataBuffer.size());
}

// 4.6: every blob row with data becomes a file in the temp folder.
void TDocumentPipeline::LoadBlobs() {
  TDaemonDataSet& query = context_.Connections.FLAdoQuery;
  vx::ResultSet rows;
  if (MergeApplies()) {
    const vx::ResultSet undated = query.Open(kUndatedRowsSql, {});
    const TDataSetParams group = {{"STACKID", Variant(vx::ansi_to_utf16(job_.StackId))},
                                  {"KEYHASH", Variant(vx::ansi_to_utf16(key_hash_))}};
    rows = query.Open(int_of(undated, 0, "DATCOUNT") < 1 ? kMergedBlobsByDateSql : kMergedBlobsByIdSql, group);
  } else {
    rows = query.Open(kDocumentBlobsSql, {{"DOCID", Variant(vx::ansi_to_utf16(doc_id_))}});
  }
  int32_t counter = 0;
  for (size_t row = 0; row < rows.row_count(); ++row) {
    const int64_t size = int_of(rows, row, "BLOBSIZE");
    if (size <= 0) continue;
    ProcessedBytes += size;
    const std::u16string link = vx::trim_copy(rows.text(row, "BLOBLINK"));
    const std::u16string name = rows.text(row, "BLOBNAME");
    const std::u16string doc_type = rows.text(row, "DOCTYPE");
    if (!link.empty()) {
      CopyReferencedBlob(link, name, doc_type);
      continue;
    }
    // The bytes are written from the row itself; only an expanded copy is made.
    const std::string* bytes = rows.value(row, "BLOBDATA").bytes();
    std::string_view data = bytes ? std::string_view(*bytes) : std::string_view();
    std::string expanded;
    const std::u16string compressed = vx::trim_copy(rows.text(row, "COMPRESSED"));
    if (compressed == u"1" || compressed == u"X" || compressed == u"x") {
      expanded = TvxStrings::DecompressString(std::string(data));
      data = expanded;
    }
    WriteTableBlob(data, rows.text(row, "EXTENSION"), ++counter, name, doc_type);
  }
}

void TDocumentPipeline::WriteTableBlob(std::string_view Data, const std::u16string& Extension, int32_t Counter,
                                       const std::u16string& BlobName, const std::u16string& DocType) {
  // The extension is stored with its dot; one that is no plain extension
  // (it comes with the upload) is left off.
  std::u16string extension = ascii_lower(vx::trim_copy(Extension));
  if (!IsPlainExtension(extension)) extension.clear();
  const std::u16string token = context_.ConsoleTools ? vx::ansi_to_utf16(context_.ConsoleTools->InstanceToken) : u"";
  const std::u16string file = context_.TempPath + token + u"-" + PipelineFileNameOfId(vx::ansi_to_utf16(doc_id_)) +
                              u"-" + counter_text(Counter) + extension;
  // A file of an earlier run that ended early makes room for the new one.
  if (TvxFiles::FileExists(file)) TvxFiles::ForceDeleteFile(file);
  working_note_.Add(file);
  if (const vx::Status written = vx::write_exclusive_file(vx::utf16_to_utf8(file), Data, 0600); !written)
    throw Exception(u"streaming object to " + file + u" failed" + reason_text(written.code()));
  AddLoadedBlob(file, BlobName, DocType, vxDO_Database, nullptr);
}

// The copy takes the first free name in the temp folder and is dated now
// as it is made (vx::copy_to_free_name): the source's existence comes from
// its open, the free name from the rename, the blob's size and permission
// bits from the copy. A name no plain file can have (a pattern) takes the
// general functions.
void TDocumentPipeline::CopyReferencedBlob(const std::u16string& BlobLink, const std::u16string& BlobName,
                                           const std::u16string& DocType) {
  const std::u16string name = link_file_name(BlobLink);
  const std::u16string source = settings_->BlobPath + name;
  const bool plain = vx::is_plain_work_name(source);
  if (name.empty() || name == u"." || name == u".." || (!plain && !TvxFiles::FileExists(source)))
    throw Exception(u"referenced file " + BlobLink + u" not found");
  if (!plain) {
    const std::u16string target = TvxFiles::GetFreeFileName(context_.TempPath + name, 99999999, u"-", false, false);
    working_note_.Add(target);
    errno = 0;
    if (!TvxFiles::CopyFile32(source, target)) {
      const int error = errno;
      throw Exception(u"unable to copy referenced file " + source + u" to temp folder (" + target + u")" +
                      reason_text(error));
    }
    AddLoadedBlob(target, BlobName, DocType, vxDO_TempData, nullptr);
    return;
  }
  const std::u16string target = context_.TempPath + name;
  vx::WorkCopy copy;
  switch (vx::copy_to_free_name(source, target, [&](const std::u16string& file) { working_note_.Add(file); }, copy)) {
    case vx::WorkCopyResult::copied:
      break;
    case vx::WorkCopyResult::source_missing:
      throw Exception(u"referenced file " + BlobLink + u" not found");
    case vx::WorkCopyResult::failed: {
      const int error = errno;  // kept by the copy
      throw Exception(u"unable to copy referenced file " + source + u" to temp folder (" + target + u")" +
                      reason_text(error));
    }
  }
  AddLoadedBlob(copy.file, BlobName, DocType, vxDO_TempData, &copy);
}

// A file written or copied for a blob: into the temp list at once (a later
// failure still deletes it), then into the blob list, its date set to now
// (a copy made by vx::copy_to_free_name, `Copy`, is described and dated
// already).
void TDocumentPipeline::AddLoadedBlob(const std::u16string& File, const std::u16string& BlobName,
                                      const std::u16string& DocType, TvxDataOrigin Origin, const vx::WorkCopy* Copy) {
  TvxDocumentBlob temp;
  temp.FileName = File;
  temp.Name = BlobName;
  temp.DocType = DocType;
  temp.Origin = Origin;
  AddTempFile(temp);
  if (Copy) {
    vx::add_described_blob(Blobs, File, BlobName, DocType, Origin, Copy->size, Copy->mode);
    if (!Copy->dated) Log(vxLog_Warning, u"unable to set last write date on file " + File);
    return;
  }
  context_.EngineManager->AddBlob(Blobs, File, BlobName, DocType, "", Origin);
  if (!TvxFiles::TouchFile(File)) Log(vxLog_Warning, u"unable to set last write date on file " + File);
}

// 4.7: the document XML and copies of its blobs in the backup folder. The
// record is written from a copy, since writing the XML fills some of its
// fields.
void TDocumentPipeline::WriteBackup() {
  const std::u16string id = PipelineFileNameOfId(Record.Id.text());
  std::u16string folder = settings_->BackupPath;
  vx::replace_all(folder, u"%docid", id);
  folder = TvxFiles::CheckPathExt(TvxStrings::CheckDefaultPlaceHolders(folder, Record.UserName, Record.Client));
  TvxFiles::CreatePath(folder, true);
  TDocumentQueueRecord backup = Record;
  for (const TvxDocumentBlob& blob : Blobs) {
    if (blob.FileName.empty()) continue;
    AddQueueRecordBlob(backup, blob.FileName, blob.Name, "", u"", u"", true, folder, blob.DocType, "", -1, 0,
                       vxCM_None);
  }
  TvxQueueTools tools;
  std::u16string file = folder + id + u".xml";
  if (!tools.SaveDocumentXML(file, false, backup, true)) throw Exception(tools.Message);
}

// 4.8: processing goes on only when a script allows it.
void TDocumentPipeline::RunPreProcessing() {
  if (Record.ScriptScheme.empty()) return;
  bool allow = false;
  if (!ExecuteScriptScheme(context_, Record.ScriptScheme, job_.StackId, JobRecordCount(job_),
                           JobRecordIndex(job_, TIdType(doc_id_)), Record, Fields, Blobs, allow, DeleteFromQueue,
                           RetriesChanged, RetryDateChanged, ScriptMessage, ErrorMessage))
    throw Exception(u"pre script scheme (" + Record.ScriptScheme + u") processing exception (" + ErrorMessage + u")");
  ContinueProcessing = allow;
}
