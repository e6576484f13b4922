// TvxQueueManager: creating a document (see vx_queue_manager.h). The blobs
// are prepared (files written or read) before the transaction, so no file
// work runs while SQLite's write lock is held; the rows go in one
// transaction in batches of at most 100, the final state with them; moved
// sources and audit entries follow the commit.
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_types.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/statement.h"
#include "platform/files/file_io.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/system_reason.h"
#include "platform/rtl/test_seams.h"
#include "platform/text/trim.h"
#include "queue/metadata_buffer.h"
#include "queue/queue_blob_files.h"
#include "queue/queue_checksum.h"
#include "queue/queue_manager_internal.h"
#include "queue/queue_record_fill.h"
#include "queue/table_data_xml.h"
#include "queue/vx_queue_manager.h"
#include "runtime/vx_console_tools.h"

using namespace vx::queue_internal;

namespace {

// The 41 columns of the header row and 14 for each of 99 blob rows make 1427 parameters in a full
// first batch, well below PostgreSQL's limit of 65535 per statement.
constexpr size_t kBatchRows = 100;
// 5 MiB (5 * 1024 * 1024); applies only to blobs stored in the database.
constexpr size_t kCompressAbove = 5242880;

// Drives the text of every INSERT below. A column added here also needs a value in
// RowBinder::bind, and an entry in blob_row_column if blob rows are to carry it.
constexpr std::string_view kHeaderColumns[] = {
    "ID", "SUBID", "CREATIONDATE", "CHANGEDATE", "STACKID", "STATE", "TASK", "RETRIES", "RETRYDATE", "CHECKSUM",
    "KEYHASH", "PRIORITY", "USERNAME", "CLIENT", "APPLICATION", "ORIGIN", "PROJECT", "DESTINATION", "EXPORTTITLE",
    "METADATA", "METATABLEDATA", "PROCESSLOG", "EXPORTSERVICE", "ENGINEBUFFER", "CONVERTSCHEME", "SCRIPTSCHEME",
    "POSTSCRIPTSCHEME", "EXPORTSCHEME", "SCRIPTBUFFER", "SUBJECT", "MESSAGES", "EXTENSION", "MIMETYPE", "BLOBNAME",
    "BLOBPARTID", "PARTITIONED", "COMPRESSED", "BLOBSIZE", "BLOBDATA", "BLOBLINK", "DOCTYPE"};
// The columns a blob row fills; the others keep the table's defaults.
bool blob_row_column(std::string_view column) {
  // Must name exactly the columns that RowBinder::bind sets outside its header branch; otherwise a
  // blob row has a parameter without a value or a value without a parameter.
  return column == "ID" || column == "SUBID" || column == "CREATIONDATE" || column == "CHANGEDATE" ||
         column == "EXTENSION" || column == "MIMETYPE" || column == "BLOBNAME" || column == "BLOBPARTID" ||
         column == "PARTITIONED" || column == "COMPRESSED" || column == "BLOBSIZE" || column == "BLOBDATA" ||
         column == "BLOBLINK" || column == "DOCTYPE";
}

std::string column_list() {
  std::string list;
  for (std::string_view column : kHeaderColumns) list.append(list.empty() ? "" : ",").append(column);
  return list;
}

// "(:ID<n>,:SUBID<n>,...)": a header row, or a blob row with DEFAULT for the
// columns it does not fill (PostgreSQL's multi-row form).
std::string row_values(const std::string& suffix, bool header) {
  // For suffix "7" and a blob row this gives
  // "(:ID7,:SUBID7,:CREATIONDATE7,:CHANGEDATE7,DEFAULT,...)". The suffix keeps the parameter names
  // of several rows in one statement apart.
  std::string values = "(";
  for (std::string_view column : kHeaderColumns) {
    if (values.size() > 1) values += ",";
    if (header || blob_row_column(column)) values.append(":").append(column).append(suffix);
    else values += "DEFAULT";
  }
  return values + ")";
}

// "(ID,SUBID,...) VALUES (:ID,:SUBID,...)" of the blob-row columns alone.
std::string blob_row_insert(const std::string& table) {
  // SQLite knows no DEFAULT inside VALUES, so the unfilled columns are left out of the list, which
  // gives them the same table defaults.
  std::string columns, values;
  for (std::string_view column : kHeaderColumns) {
    if (!blob_row_column(column)) continue;
    columns.append(columns.empty() ? "" : ",").append(column);
    values.append(values.empty() ? ":" : ",:").append(column);
  }
  return "INSERT INTO " + table + " (" + columns + ") VALUES (" + values + ")";
}

// Binds one record's rows to either form of INSERT. Id, date and checksum are the same for the
// whole record and are converted once, so the record must be complete before the binder is built.
class RowBinder {
 public:
  RowBinder(const TDocumentQueueRecord& record, TDateTime t, const TIdType& checksum)
      : record_(record), id_(id_value(record.Id)), date_(queue_date(t)), checksum_(checksum) {}

  // Binds the row's values under the names with `suffix`, in column order.
  void bind(vx::Statement& statement, size_t row, const std::string& suffix, TDateTime t) const {
    // Row 0 carries the document's header together with its first blob; row n carries blob n
    // alone. A record without blobs still gets row 0, with empty blob columns.
    const bool header = row == 0;
    const TvxBlob* blob = row < record_.Blobs.size() ? &record_.Blobs[row] : nullptr;
    auto set = [&](std::string_view column, Variant value) {
      name_.assign(column).append(suffix);
      statement.bind(name_, std::move(value));
    };
    set("ID", id_);
    set("SUBID", Variant(int64_t(row)));
    set("CREATIONDATE", date_);
    set("CHANGEDATE", date_);
    // The header goes in as IMPORT whatever the record's state is; CreateQueueRecord sets the
    // final state before the commit. RETRYDATE starts before the creation time, so it already lies
    // in the past.
    if (header) {
      const TDocumentQueueRecord& r = record_;
      set("STACKID", id_value(r.StackId));
      set("STATE", Variant(u"IMPORT"));
      set("TASK", ansi_value(QueueTaskToStr(r.Task)));
      set("RETRIES", Variant(int64_t(0)));
      set("RETRYDATE", queue_date(t - 1));
      set("CHECKSUM", id_value(checksum_));
      set("KEYHASH", id_value(r.KeyHash));
      set("PRIORITY", Variant(int64_t(r.Priority)));
      // Pairs of name and pointer avoid a copy of each string in the list; METADATA and
      // METATABLEDATA stand between the two loops to keep the column order.
      for (auto [column, value] :
           {std::pair<std::string_view, const std::u16string*>{"USERNAME", &r.UserName}, {"CLIENT", &r.Client},
            {"APPLICATION", &r.Application}, {"ORIGIN", &r.Origin}, {"PROJECT", &r.Project},
            {"DESTINATION", &r.Destination}, {"EXPORTTITLE", &r.ExportTitle}})
        set(column, Variant(*value));
      set("METADATA", utf8_value(r.MetaDataBuffer));
      set("METATABLEDATA", utf8_value(r.MetaTableDataBuffer));
      for (auto [column, value] :
           {std::pair<std::string_view, const std::u16string*>{"PROCESSLOG", &r.ProcessLog},
            {"EXPORTSERVICE", &r.ExportService}, {"ENGINEBUFFER", &r.EngineBuffer},
            {"CONVERTSCHEME", &r.ConvertScheme}, {"SCRIPTSCHEME", &r.ScriptScheme},
            {"POSTSCRIPTSCHEME", &r.PostScriptScheme}, {"EXPORTSCHEME", &r.ExportScheme},
            {"SCRIPTBUFFER", &r.ScriptBuffer}, {"SUBJECT", &r.Subject}, {"MESSAGES", &r.Messages}})
        set(column, Variant(*value));
    }
    set("EXTENSION", Variant(blob ? blob->Extension : u""));
    set("MIMETYPE", Variant(blob ? blob->MimeType : u""));
    set("BLOBNAME", Variant(blob ? blob->BlobName : u""));
    set("BLOBPARTID", Variant(int64_t(blob ? blob->BlobPartId : 0)));
    set("PARTITIONED", Variant(blob ? (blob->Partitioned ? u"1" : u"0") : u""));
    set("COMPRESSED", Variant(blob ? (blob->Compressed ? u"1" : u"0") : u""));
    set("BLOBSIZE", Variant(int64_t(blob ? blob->BlobSize : 0)));
    set("BLOBDATA", Variant::FromBytes(blob ? blob->BlobData : std::string()));
    set("BLOBLINK", Variant(blob ? link_file_name(blob->BlobLink) : u""));
    set("DOCTYPE", Variant(blob ? blob->DocType : u""));
  }

 private:
  // Held by reference: the record must outlive the binder and stay unchanged while rows are bound.
  const TDocumentQueueRecord& record_;
  Variant id_;
  Variant date_;
  TIdType checksum_;
  // Scratch buffer for the parameter names, reused by each bind call; because of it one binder
  // must not be used by two threads at once.
  mutable std::string name_;
};

std::u16string u16(std::string_view text) { return vx::utf8_to_utf16(text); }

// ": " + the system's reason for a failed blob file step ("no space left
// on device"); empty when the step left none.
std::u16string reason_text(const vx::Status& status) {
  const std::string reason = vx::system_reason(status.code());
  return reason.empty() ? std::u16string() : u": " + u16(reason);
}

}  // namespace

// Completes the record in place (ids, subject, key hash, log, blob names and links), so the caller
// sees the values that were stored. Returns false with the reason in Message when a step up to the
// commit throws; what follows the commit can no longer undo the document.
bool TvxQueueManager::CreateQueueRecord(TDocumentQueueRecord& DocQueueRecord, TvxBlobDestination BlobDestination,
                                        TvxTransferMode TransferMode, const std::u16string& Uploader) {
  TDocumentQueueRecord& r = DocQueueRecord;
  ensure_connected();
  // Declared outside the try block because both ways out need them: `created_files` are this
  // call's own copies, deleted on failure, and `source_files` are the caller's originals, removed
  // only after a commit in move mode.
  std::vector<std::u16string> source_files, created_files;
  std::lock_guard<std::recursive_timed_mutex> lock(DatabaseLock);
  // Comes after ensure_connected(), so the note of a successful reconnect does not remain as the
  // message of this call.
  Message.clear();
  const TDateTime t = Now();
  vx::Connection& connection = *ADOConnection;
  bool in_transaction = false;
  try {
    const std::string& tbl = table();
    if (vx::trim_view(r.StackId.view()).empty()) r.StackId = TvxStrings::CreateId();
    if (r.Id.empty()) r.Id = TvxStrings::CreateId();
    // A buffer the caller has filled wins over the field list; the XML is formed from the fields
    // only when the buffer is blank.
    if (vx::trim_view(r.MetaDataBuffer).empty()) r.MetaDataBuffer = MetaDataToXML(r.MetaData);
    if (vx::trim_view(r.MetaTableDataBuffer).empty()) r.MetaTableDataBuffer = MetaTableDataToXML(r.MetaTableData);
    // The way back, from buffer to fields, is taken only if the subject or the key hash has to be
    // derived, so a record that brings both is not parsed.
    auto complete_meta_data = [&r] {
      if (r.MetaData.empty() && !r.MetaDataBuffer.empty()) r.MetaData = MetaDataFromXML(r.MetaDataBuffer);
    };
    if (r.Subject.empty()) {
      complete_meta_data();
      r.Subject = BuildQueueSubject(r);
    }
    if (vx::trim_view(r.KeyHash.view()).empty()) {
      complete_meta_data();
      r.KeyHash = CalcQueueRecordKeyHash(r.MetaData);
    }
    // Tested before any blob file is written, so an ordinary duplicate costs no file work. A
    // writer that inserts the same id after this query is caught by the primary key instead.
    if (!vx::Statement(connection, "SELECT ID FROM " + tbl + " WHERE ID = :KEYNAME")
             .bind("KEYNAME", id_value(r.Id))
             .query()
             .empty())
      throw Exception("duplicate document id (" + r.Id.str() + ") detected - upload cancelled");
    const std::u16string line = TvxConsoleTools::CreateLogTextW(
        u"upload", u"document uploaded to processing queue (" + Uploader + u")", Now(), u"localhost", false);
    // The existing log is trimmed so that a trailing line break does not leave an empty line
    // before the new entry.
    r.ProcessLog = r.ProcessLog.empty() ? line : vx::trim_copy(r.ProcessLog) + u"\r\n" + line;

    // Blobs: completed, then written to the blob folder or read into memory.
    for (TvxBlob& blob : r.Blobs) {
      // The lookup wants a file name, so ".pdf" is passed as "dummy.pdf". Type and extension each
      // fill the other when only one is given, and the extension has to be settled before the name
      // is cut below.
      if (vx::trim_view(blob.MimeType).empty() && !vx::trim_view(blob.Extension).empty())
        blob.MimeType = TvxFiles::GetMIMEType(u"dummy" + blob.Extension, u"");
      if (vx::trim_view(blob.Extension).empty() && !vx::trim_view(blob.MimeType).empty())
        blob.Extension = u"." + TvxFiles::GetExtensionFromMimeType(blob.MimeType);
      if (blob.BlobName.empty()) blob.BlobName = TvxStrings::CreateId().text();
      const std::u16string name_ext = vx::extract_file_ext(blob.BlobName);
      // The name is kept without its extension, as the file name is formed from both:
      // "invoice.pdf" with ".pdf" becomes "invoice" here and "invoice.pdf" again below, not
      // "invoice.pdf.pdf".
      if (TvxStrings::EqualsW(name_ext, blob.Extension, false, true))
        blob.BlobName.resize(blob.BlobName.size() - name_ext.size());
      if (BlobDestination == vxBD_Database) {
        // Bytes already in memory are used as they are; only without them is the linked file read.
        // Only a file read here counts as a source that a move may delete, and its link is cleared
        // because the row then holds the content.
        if (blob.BlobData.empty()) {
          if (!vx::read_whole_file(vx::utf16_to_utf8(blob.BlobLink), blob.BlobData))
            throw Exception(u"error streaming blob " + blob.BlobLink + u" to memory");
          source_files.push_back(blob.BlobLink);
          blob.BlobLink.clear();
        }
        // Data that arrives compressed is stored as it is, never compressed twice.
        if (!blob.Compressed && blob.BlobData.size() > kCompressAbove) {
          blob.BlobData = TvxStrings::CompressString(blob.BlobData);
          blob.Compressed = true;
        }
        continue;
      }
      std::u16string target;
      // A link is copied only when no bytes are in memory; otherwise the bytes are written out,
      // even if a link is set as well.
      if (!blob.BlobLink.empty() && blob.BlobData.empty()) {
        if (!TvxFiles::FileExists(blob.BlobLink))
          throw Exception(u"sourcefile " + blob.BlobLink + u" does not exists!");
        // A file that already lies in the blob folder is used where it is. It enters neither list,
        // so a failure does not delete it and a move does not remove the file the new row points
        // to.
        if (!TvxStrings::EqualsW(vx::extract_file_path(blob.BlobLink), BlobPath, false, true)) {
          if (const vx::Status copied =
                  vx::copy_blob_at_free_name(blob.BlobLink, BlobPath + vx::extract_file_name(blob.BlobLink), target);
              !copied)
            throw Exception(u"error copying sourcefile to " + target + reason_text(copied));
          // Listed at once, so an exception in a later blob or in the database part removes this
          // copy too.
          created_files.push_back(target);
          source_files.push_back(blob.BlobLink);
          blob.BlobLink = target;
        }
      } else {
        // Files in the blob folder hold plain bytes, so compressed data is unpacked first.
        const std::string bytes = blob.Compressed ? TvxStrings::DecompressString(blob.BlobData) : blob.BlobData;
        blob.Compressed = false;
        if (const vx::Status written = vx::write_blob_at_free_name(
                BlobPath + TvxFiles::ConvertToFileName(blob.BlobName + blob.Extension), bytes, target);
            !written)
          throw Exception(u"error streaming blob to file " + target + reason_text(written));
        created_files.push_back(target);
        blob.BlobLink = target;
      }
      // The content now lives in the file: the row gets empty BLOBDATA, the file's name as its
      // link and "0" for COMPRESSED.
      blob.BlobData.clear();
      blob.Compressed = false;
    }

    // Rows: one transaction, batches of at most 100 rows.
    const RowBinder binder(r, t, vx::queue_record_checksum(r.Id, r.MetaDataBuffer));
    const size_t rows = std::max<size_t>(r.Blobs.size(), 1);
    connection.begin(true);
    // Set after begin() has returned, so a begin that throws is not followed by a rollback.
    in_transaction = true;
    if (connection.engine() == vx::DbEngine::postgresql) {
      // One statement per batch: one round trip.
      for (size_t first = 0; first < rows; first += kBatchRows) {
        // With 250 blobs the batches are rows 0-99, 100-199 and 200-249. Only the first contains
        // the header row, and the suffix is the row's index in the whole record, not in the batch.
        const size_t last = std::min(rows, first + kBatchRows);
        std::string sql = "INSERT INTO " + tbl + " (" + column_list() + ") VALUES ";
        for (size_t row = first; row < last; ++row)
          sql += (row > first ? "," : "") + row_values(std::to_string(row), row == 0);
        vx::Statement batch(connection, std::move(sql));
        for (size_t row = first; row < last; ++row) binder.bind(batch, row, std::to_string(row), t);
        batch.execute();
        ++batches_sent_;
      }
    } else {
      // Two statements serve all rows, one for the header and one for the blob rows; being
      // executed one row at a time, they need no suffix.
      vx::Statement header(connection, "INSERT INTO " + tbl + " (" + column_list() + ") VALUES " + row_values("", true));
      vx::Statement blob_row(connection, blob_row_insert(tbl));
      for (size_t row = 0; row < rows; ++row) {
        vx::Statement& statement = row == 0 ? header : blob_row;
        binder.bind(statement, row, "", t);
        statement.execute();
        // Counts as the PostgreSQL branch does: 250 rows add 3, after rows 100, 200 and 250, and
        // exactly 100 rows add 1.
        if ((row + 1) % kBatchRows == 0 || row + 1 == rows) ++batches_sent_;
      }
    }
    // POSTSCRIPT marks an exported document whose post-processing and
    // deletion are pending, and the maintenance deletes such rows without
    // exporting them; a new document has not been exported, so it is queued
    // as IDLE whatever its exchange file or upload said.
    if (r.State == vxQS_PostScript) r.State = vxQS_Idle;
    // The header was stored as IMPORT, so only another state needs the update. It names no SUBID
    // and therefore sets the blob rows as well; being in the same transaction, it never lets other
    // connections see the interim state.
    if (r.State != vxQS_Import)
      vx::Statement(connection, "UPDATE " + tbl + " SET STATE = :STATE WHERE ID = :KEYNAME")
          .bind("STATE", ansi_value(QueueStateToStr(r.State)))
          .bind("KEYNAME", id_value(r.Id))
          .execute();
    vx::test_pause_point("queue.before_commit");
    connection.commit();
    // Cleared only once commit() has returned; a commit that throws still leads to the rollback
    // below.
    in_transaction = false;
  } catch (const std::exception& e) {
    if (in_transaction) {
      try {
        // A rollback that fails as well is ignored, so that the first error is the one reported.
        connection.rollback();
      } catch (const std::exception&) {
      }
    }
    // No committed row points to these copies, and the originals are still in place, since they
    // are removed only after a commit.
    for (const std::u16string& file : created_files) TvxFiles::ForceDeleteFile(file);
    const auto* db_error = dynamic_cast<const vx::EDatabaseError*>(&e);
    // The same id was inserted by someone else after the early test; the caller gets the same text
    // in both cases.
    if (db_error && db_error->primary_key_violation())
      fail(u"error creating process queue record (",
           Exception("duplicate document id (" + r.Id.str() + ") detected - upload cancelled"));
    else
      fail(u"error creating process queue record (", e);
    return false;
  }

  // Waits for the commit, so a failed upload never costs the caller the original. The result is
  // not looked at: a source that cannot be deleted leaves the document valid.
  if (TransferMode == vxTM_Move)
    for (const std::u16string& file : source_files) ::unlink(vx::utf16_to_utf8(file).c_str());
  // The audit entries follow the commit, and audit() swallows its exceptions, so none of them can
  // turn a stored document into a failure.
  for (const TvxMetaField& field : r.MetaData)
    audit(vxLog_Meta, field.IntField + u" [" + field.Value + u"] " + TvxTypes::GetVarTypeStr(field.VarType), r.Id,
          r.StackId, u"localhost", u"SYSTEM", u"", {});
  for (const TvxBlob& blob : r.Blobs)
    audit(vxLog_Blob,
          blob.BlobLink + u" [" + blob.BlobName + u"] [" + blob.DocType + u"] " + u16(std::to_string(blob.BlobSize)) +
              u" byte, " + blob.MimeType,
          r.Id, r.StackId, u"localhost", u"SYSTEM", u"", {});
  audit(vxLog_Subject, r.Subject, r.Id, r.StackId, u"localhost", u"SYSTEM", u"", {});
  // Only this closing entry carries the record's own client, user, application and metadata; those
  // before it are written as SYSTEM on localhost.
  audit(vxLog_Create, u"document created in processing queue", r.Id, r.StackId, r.Client, r.UserName, r.Application,
        r.MetaData);
  return true;
}
