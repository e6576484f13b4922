// TvxQueueManager: reading, testing and changing one document (see
// vx_queue_manager.h).
#include "foundation/vx_conversion.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_types.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/rtl/exception.h"
#include "platform/text/trim.h"
#include "queue/metadata_buffer.h"
#include "queue/queue_checksum.h"
#include "queue/queue_manager_internal.h"
#include "queue/queue_record_fill.h"
#include "queue/table_data_xml.h"
#include "queue/vx_queue_manager.h"
#include "runtime/vx_console_tools.h"

using namespace vx::queue_internal;

namespace {

// Every column but BLOBDATA, which a read takes only when asked.
constexpr char kColumnsWithoutData[] =
    "ID,SUBID,CREATIONDATE,CHANGEDATE,STACKID,STATE,TASK,RETRIES,RETRYDATE,CHECKSUM,KEYHASH,PRIORITY,USERNAME,CLIENT,"
    "APPLICATION,ORIGIN,PROJECT,DESTINATION,EXPORTTITLE,METADATA,METATABLEDATA,PROCESSLOG,EXPORTSERVICE,ENGINEBUFFER,"
    "CONVERTSCHEME,SCRIPTSCHEME,POSTSCRIPTSCHEME,EXPORTSCHEME,SCRIPTBUFFER,SUBJECT,MESSAGES,EXTENSION,MIMETYPE,"
    "BLOBNAME,BLOBPARTID,PARTITIONED,COMPRESSED,BLOBSIZE,BLOBLINK,DOCTYPE";

}  // namespace

// Fills the document-level fields from one row. GetQueueRecord calls it for the first row of a
// full read and for no other, because these columns belong to the row with SUBID 0. The select
// behind the row must name each column read here.
void TvxQueueManager::read_header(const vx::ResultSet& rows, size_t row, TDocumentQueueRecord& r) const {
  read_listed_columns(rows, row, r);
  r.StateStr = ansi_of(rows, row, "STATE");
  r.TaskStr = ansi_of(rows, row, "TASK");
  r.Project = rows.text(row, "PROJECT");
  r.Destination = rows.text(row, "DESTINATION");
  r.ExportTitle = rows.text(row, "EXPORTTITLE");
  r.CheckSum = ansi_of(rows, row, "CHECKSUM");
  r.KeyHash = ansi_of(rows, row, "KEYHASH");
  // The result set hands out UTF-16, while the XML buffers are kept in UTF-8. Both buffers stay
  // filled after parsing, so a later ModifyQueueRecord writes this XML text back as it was read
  // unless the caller empties it.
  r.MetaDataBuffer = vx::utf16_to_utf8(rows.text(row, "METADATA"));
  r.MetaTableDataBuffer = vx::utf16_to_utf8(rows.text(row, "METATABLEDATA"));
  r.ProcessLog = rows.text(row, "PROCESSLOG");
  r.ExportService = rows.text(row, "EXPORTSERVICE");
  r.EngineBuffer = rows.text(row, "ENGINEBUFFER");
  r.ScriptBuffer = rows.text(row, "SCRIPTBUFFER");
  r.ConvertScheme = rows.text(row, "CONVERTSCHEME");
  r.ScriptScheme = rows.text(row, "SCRIPTSCHEME");
  r.PostScriptScheme = rows.text(row, "POSTSCRIPTSCHEME");
  r.ExportScheme = rows.text(row, "EXPORTSCHEME");
  // Cleared first so that a row without metadata ends with no fields instead of those of an
  // earlier load. An empty buffer is not handed to the parser.
  r.MetaData.clear();
  if (!r.MetaDataBuffer.empty()) r.MetaData = MetaDataFromXML(r.MetaDataBuffer);
  if (!r.MetaTableDataBuffer.empty()) r.MetaTableData = MetaTableDataFromXML(r.MetaTableDataBuffer);
}

// Appends one blob to r, built from the blob columns of the row. Without with_data the select
// lacks BLOBDATA, so that column must not be touched: BlobData stays empty and Compressed tells
// how the bytes are stored.
void TvxQueueManager::read_blob(const vx::ResultSet& rows, size_t row, TDocumentQueueRecord& r,
                                bool with_data) const {
  TvxBlob blob;
  blob.Extension = rows.text(row, "EXTENSION");
  blob.MimeType = rows.text(row, "MIMETYPE");
  blob.BlobName = rows.text(row, "BLOBNAME");
  blob.DocType = rows.text(row, "DOCTYPE");
  // A row without link has none; a stored link names its file in the blob folder.
  const std::u16string link = link_file_name(vx::trim_copy(rows.text(row, "BLOBLINK")));
  // The two parts are joined without a separator, so BlobPath has to end in "/": a folder
  // "store/blobs/" and the link "a.txt" give "store/blobs/a.txt". The row holds the name alone,
  // the record the whole path.
  if (!link.empty()) blob.BlobLink = BlobPath + link;
  blob.BlobSize = int_of(rows, row, "BLOBSIZE");
  blob.BlobPartId = int32_t(int_of(rows, row, "BLOBPARTID"));
  blob.Partitioned = TvxConversion::SingleByteStrToBool(rows.text(row, "PARTITIONED"));
  blob.Compressed = TvxConversion::SingleByteStrToBool(rows.text(row, "COMPRESSED"));
  blob.BlobDate = date_of(rows, row, "CREATIONDATE");
  if (with_data) {
    if (const std::string* bytes = rows.value(row, "BLOBDATA").bytes()) blob.BlobData = *bytes;
    // Callers send the bytes as content: expand what was stored compressed.
    if (blob.Compressed) {
      // The flag is reset together with the expansion, so that nobody expands the bytes a second
      // time. An exception from the expansion passes through to GetQueueRecord, which reports the
      // whole read as failed.
      blob.BlobData = TvxStrings::DecompressString(blob.BlobData);
      blob.Compressed = false;
    }
  }
  r.Blobs.push_back(std::move(blob));
}

// Loads a document or a single blob of it. A negative SubId reads all rows, header fields
// included; a SubId of 0 or more reads that row's blob alone and leaves the header fields as
// InitQueueRecord set them. False means either no matching row or an exception, and Message tells
// which.
bool TvxQueueManager::GetQueueRecord(TDocumentQueueRecord& QueueItem, const TIdType& Id, int32_t SubId,
                                     bool BlobData) {
  std::lock_guard<std::recursive_timed_mutex> lock(DatabaseLock);
  Message.clear();
  InitQueueRecord(QueueItem);
  QueueItem.Id = Id;
  try {
    const std::string select =
        std::string("SELECT ") + kColumnsWithoutData + (BlobData ? ",BLOBDATA" : "") + " FROM " + table();
    // ORDER BY SUBID makes row 0 the header row, which the loop below relies on, and keeps the
    // blobs in their stored order. The :SUBID marker exists in the second text only, hence the
    // conditional bind.
    vx::Statement statement(*ADOConnection, SubId < 0 ? select + " WHERE ID = :JOBID ORDER BY SUBID"
                                                      : select + " WHERE ID = :JOBID AND SUBID = :SUBID");
    statement.bind("JOBID", id_value(Id));
    if (SubId >= 0) statement.bind("SUBID", Variant(int64_t(SubId)));
    const vx::ResultSet rows = statement.query();
    for (size_t row = 0; row < rows.row_count(); ++row) {
      if (row == 0 && SubId < 0) read_header(rows, row, QueueItem);
      // A document without blobs still has its header row, with BLOBSIZE 0, and must not yield an
      // empty blob. Blobs therefore holds just the rows with a size, so an index in it need not
      // equal the SUBID.
      if (int_of(rows, row, "BLOBSIZE") > 0) read_blob(rows, row, QueueItem, BlobData);
    }
    if (rows.empty()) {
      Message = u"queue item with id " + Id.text() + u" not found!";
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    fail(u"loading queue record exception (", e);
    return false;
  }
}

// Looks for the header row, so a document counts once however many blob rows it has. False is also
// the answer when the query fails; a caller that must tell the two apart checks Message, which is
// empty for a plain miss.
bool TvxQueueManager::QueueRecordExists(const std::string& Id) {
  std::lock_guard<std::recursive_timed_mutex> lock(DatabaseLock);
  Message.clear();
  try {
    const vx::ResultSet rows =
        vx::Statement(*ADOConnection, "SELECT COUNT(*) AS RECORDCOUNT FROM " + table() + " WHERE ID = :ID AND SUBID = 0")
            .bind("ID", ansi_value(Id))
            .query();
    return int_of(rows, 0, "RECORDCOUNT") > 0;
  } catch (const std::exception& e) {
    fail(u"error checking record existence (", e);
    return false;
  }
}

// Writes the document-level fields back to the row with SUBID 0. Blobs, StackId and the creation
// date are not part of the update, so changes to them in the record are not stored. The record
// itself is changed too: empty XML buffers are filled and ProcessLog gains a line.
bool TvxQueueManager::ModifyQueueRecord(TDocumentQueueRecord& DocQueueRecord, const std::u16string& UserName) {
  TDocumentQueueRecord& r = DocQueueRecord;
  ensure_connected();
  Message.clear();
  if (r.Id.empty()) {
    Message = u"empty record id detected";
    return false;
  }
  std::lock_guard<std::recursive_timed_mutex> lock(DatabaseLock);
  try {
    const std::string& tbl = table();
    // An UPDATE that matches no row is no error to the database, so a missing id is looked for
    // beforehand and turned into an exception, which the handler below puts into Message.
    if (vx::Statement(*ADOConnection, "SELECT ID FROM " + tbl + " WHERE ID = :KEYNAME AND SUBID = 0")
            .bind("KEYNAME", id_value(r.Id))
            .query()
            .empty())
      throw Exception("record with id " + r.Id.str() + " not found in database!");
    // A buffer that is not blank wins over the parsed fields. After changing MetaData or
    // MetaTableData, a caller has to empty the matching buffer, or the old XML is stored again.
    if (vx::trim_view(r.MetaDataBuffer).empty()) r.MetaDataBuffer = MetaDataToXML(r.MetaData);
    if (vx::trim_view(r.MetaTableDataBuffer).empty() && !r.MetaTableData.Rows.empty())
      r.MetaTableDataBuffer = MetaTableDataToXML(r.MetaTableData);
    const std::u16string line = TvxConsoleTools::CreateLogTextW(vxLog_Modify, u"document modified (" + UserName + u")",
                                                                Now(), u"localhost", false);
    // Trailing blanks go before the new line is joined on: "first line  " becomes "first line", CR
    // LF and the new entry. An empty log starts with the entry, without a leading line break.
    r.ProcessLog = r.ProcessLog.empty() ? line : vx::trim_copy(r.ProcessLog) + u"\r\n" + line;

    vx::Statement update(
        *ADOConnection,
        "UPDATE " + tbl +
            " SET STATE = :STATE, TASK = :TASK, RETRIES = :RETRIES, CHANGEDATE = :CHANGEDATE, RETRYDATE = :RETRYDATE, "
            "CHECKSUM = :CHECKSUM, KEYHASH = :KEYHASH, PRIORITY = :PRIORITY, USERNAME = :USERNAME, "
            "CLIENT = :CLIENT, APPLICATION = :APPLICATION, ORIGIN = :ORIGIN, PROJECT = :PROJECT, DESTINATION = "
            ":DESTINATION, EXPORTTITLE = :EXPORTTITLE, METADATA = :METADATA, METATABLEDATA = :METATABLEDATA, "
            "PROCESSLOG = :PROCESSLOG, EXPORTSERVICE = :EXPORTSERVICE, ENGINEBUFFER = :ENGINEBUFFER, CONVERTSCHEME = "
            ":CONVERTSCHEME, SCRIPTSCHEME = :SCRIPTSCHEME, POSTSCRIPTSCHEME = :POSTSCRIPTSCHEME, EXPORTSCHEME = "
            ":EXPORTSCHEME, SCRIPTBUFFER = :SCRIPTBUFFER, SUBJECT = :SUBJECT, MESSAGES = :MESSAGES "
            "WHERE ID = :ID AND SUBID = :SUBID");
    // The columns come from the State and Task values; StateStr and TaskStr, which read_header
    // fills, have no effect here. CHECKSUM and KEYHASH are computed anew, the first from the id
    // and the XML text, the second from the MetaData fields.
    update.bind("STATE", ansi_value(QueueStateToStr(r.State)))
        .bind("TASK", ansi_value(QueueTaskToStr(r.Task)))
        .bind("RETRIES", Variant(int64_t(r.Retries)))
        .bind("CHANGEDATE", queue_date(Now()))
        .bind("RETRYDATE", queue_date(r.RetryDate))
        .bind("CHECKSUM", id_value(vx::queue_record_checksum(r.Id, r.MetaDataBuffer)))
        .bind("KEYHASH", id_value(CalcQueueRecordKeyHash(r.MetaData)))
        .bind("PRIORITY", Variant(int64_t(r.Priority)))
        .bind("USERNAME", Variant(r.UserName))
        .bind("CLIENT", Variant(r.Client))
        .bind("APPLICATION", Variant(r.Application))
        .bind("ORIGIN", Variant(r.Origin))
        .bind("PROJECT", Variant(r.Project))
        .bind("DESTINATION", Variant(r.Destination))
        .bind("EXPORTTITLE", Variant(r.ExportTitle))
        .bind("METADATA", utf8_value(r.MetaDataBuffer))
        .bind("METATABLEDATA", utf8_value(r.MetaTableDataBuffer))
        .bind("PROCESSLOG", Variant(r.ProcessLog))
        .bind("EXPORTSERVICE", Variant(r.ExportService))
        .bind("ENGINEBUFFER", Variant(r.EngineBuffer))
        .bind("CONVERTSCHEME", Variant(r.ConvertScheme))
        .bind("SCRIPTSCHEME", Variant(r.ScriptScheme))
        .bind("POSTSCRIPTSCHEME", Variant(r.PostScriptScheme))
        .bind("EXPORTSCHEME", Variant(r.ExportScheme))
        .bind("SCRIPTBUFFER", Variant(r.ScriptBuffer))
        .bind("SUBJECT", Variant(r.Subject))
        .bind("MESSAGES", Variant(r.Messages))
        .bind("ID", id_value(r.Id))
        .bind("SUBID", Variant(int64_t(0)))
        .execute();
  } catch (const std::exception& e) {
    fail(u"error modifying queue record (", e);
    return false;
  }
  // The audit entries follow the update, so a failed change, which has returned by now, leaves
  // none. Metadata and subject are logged as SYSTEM; the final entry carries the calling user, who
  // is not necessarily the r.UserName stored in the row.
  for (const TvxMetaField& field : r.MetaData)
    audit(vxLog_Meta, field.IntField + u" [" + field.Value + u"] " + TvxTypes::GetVarTypeStr(field.VarType), r.Id,
          r.StackId, u"localhost", u"SYSTEM", u"", {});
  audit(vxLog_Subject, r.Subject, r.Id, r.StackId, u"localhost", u"SYSTEM", u"", {});
  audit(vxLog_Modify, u"document modified in processing queue", r.Id, r.StackId, u"localhost", UserName,
        r.Application, r.MetaData);
  return true;
}

// Replaces the script buffer by the document's id, without loading the record. True means that the
// statement ran, not that a row had this id. Neither the change date nor the process log is
// touched.
bool TvxQueueManager::SetScriptBuffer(const std::string& Id, const std::u16string& BufferData) {
  std::lock_guard<std::recursive_timed_mutex> lock(DatabaseLock);
  Message.clear();
  try {
    vx::Statement(*ADOConnection, "UPDATE " + table() + " SET SCRIPTBUFFER = :BUFFERDATA WHERE ID = :KEYNAME")
        .bind("BUFFERDATA", Variant(BufferData))
        .bind("KEYNAME", ansi_value(Id))
        .execute();
    return true;
  } catch (const std::exception& e) {
    fail(u"error setting scriptbuffer data (", e);
    return false;
  }
}
