// TvxTULMManager: document creation (see vx_tulm_manager.h). The record is
// completed first; in store mode every blob file is then placed (moved,
// copied, renamed or written) before the writing transaction opens, so no
// file work runs while SQLite's write lock is held. The blob rows (or, in
// link mode, the re-assigned blob rows) and the document row go in one
// transaction. The audit lines of the call are collected and written
// after the commit, because the audit log writes through connections of
// its own and SQLite has one writer; a failure's error line follows the
// rollback.
#include <limits.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/files/file_io.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "queue/metadata_buffer.h"
#include "queue/queue_record_fill.h"
#include "queue/table_data_xml.h"
#include "queue/vx_queue_tools.h"
#include "tulm/tulm_documents_internal.h"
#include "tulm/tulm_paths.h"
#include "tulm/vx_tulm_manager.h"

using namespace vx::tulm_internal;

namespace {

// In bytes, 5 * 1024 * 1024. The test is a strict "greater than", so data of exactly 5242880 bytes
// is stored as it is and 5242881 bytes are compressed.
constexpr size_t kCreateCompressAbove = 5242880;
constexpr uint32_t kCreateFreeNameTries = 99999999;

// An audit line of a creation, written after the commit.
struct CreationAuditLine {
  TvxLogInfoType type;
  std::u16string text;
};

// A source file moved (or renamed) into the queue folder: moved back when
// the creation fails.
struct CreationMovedFile {
  // Rollback moves target back to source, so an entry may be added only once the move or rename
  // has succeeded.
  std::u16string source;
  std::u16string target;
};

// The real path of a folder ("" when it cannot be resolved).
std::string creation_real_folder(const std::u16string& folder) {
  // realpath with a caller's buffer needs room for PATH_MAX bytes.
  char resolved[PATH_MAX];
  // A bare file name has no folder part; it then counts as lying in the current directory.
  const std::string path = vx::utf16_to_utf8(folder.empty() ? u"." : folder);
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// A file whose folder is the queue folder itself, compared by real paths.
bool creation_lies_in_folder(const std::u16string& file, const std::string& real_queue_folder) {
  // An unresolved folder also yields "", so without this test two unresolvable paths would compare
  // as equal and the file would be taken as already in place.
  if (real_queue_folder.empty()) return false;
  // The file's folder is resolved, not the file itself: a symbolic link is judged by where the
  // link stands, and a file in a subfolder of the queue folder does not match.
  return creation_real_folder(vx::extract_file_path(file)) == real_queue_folder;
}

}  // namespace

// Completes DocQueueRecord in place, so the caller gets back the new IDs, the derived fields and
// the changed blob links. Success returns true; a std::exception on the way is turned into an
// Exception whose text is also left in Message, so there is no false result to test for.
bool TvxTULMManager::CreateQueueRecord(TDocumentQueueRecord& DocQueueRecord, const std::u16string& QueueName,
                                       bool JustLinkRefs, TvxTransferMode TransferMode,
                                       const std::u16string& Uploader) {
  TDocumentQueueRecord& r = DocQueueRecord;
  // Taken once, so the process log entry, the blob rows and both dates of the document row carry
  // the same moment.
  const TDateTime t = Now();
  const std::u16string link_refs = JustLinkRefs ? u"True" : u"False";
  Message = u"";
  // These lists and the storing flag stand outside the try block because the handler needs them to
  // undo the file work.
  std::vector<CreationMovedFile> moved_files;
  std::vector<std::u16string> created_files;
  std::vector<CreationAuditLine> audit_lines;
  bool storing = false;
  try {
    const std::string tacks = meta_table();
    const std::string blobs = blob_table();
    // Replaces an ID the caller may have set; the document row, the blob rows and the audit lines
    // all hang on this one.
    r.Id = TvxTools::CreateId();

    // --- Preparation: nothing is written to the tables before it ends.
    const TIdType queue_id = GetWorkQueueId(QueueName);
    // A blank ID means the queue name is unknown. This must stop here, since the folder path below
    // is built from the ID.
    if (vx::trim_view(queue_id.view()).empty()) throw Exception(u"tulm work queue " + QueueName + u" not found");
    const std::u16string queue_folder = vx::tulm_path(vx::TulmPath::queue_folder, BlobPath, queue_id.text(), u"", u"");
    // The folder has to exist before its real path is taken further down; an unresolved queue
    // folder would make files already lying in it go the move or copy way.
    TvxFiles::CreatePath(queue_folder, false);
    Log(vxLog_Debug, u"creating tack with id " + r.Id.text() + u" (LinkRefs=" + link_refs + u")", u"localhost", 0,
        vxLOT_System);
    // A buffer filled by the caller wins over MetaData; the XML is built only when the buffer is
    // blank.
    if (vx::trim_view(r.MetaDataBuffer).empty()) {
      try {
        r.MetaDataBuffer = MetaDataToXML(r.MetaData);
      } catch (const std::exception& e) {
        throw Exception(u"build metadata exception (" + vx::utf8_to_utf16(e.what()) + u")");
      }
    }
    // Unlike the metadata, a table without rows is not serialised, and its buffer stays blank.
    if (vx::trim_view(r.MetaTableDataBuffer).empty() && !r.MetaTableData.Rows.empty()) {
      try {
        r.MetaTableDataBuffer = MetaTableDataToXML(r.MetaTableData);
      } catch (const std::exception& e) {
        throw Exception(u"build metatabledata exception (" + vx::utf8_to_utf16(e.what()) + u")");
      }
    }
    // A subject made of blanks counts as given and is kept, while a blank KeyHash is calculated
    // anew. Both derivations need metadata fields.
    if (r.Subject.empty() && !r.MetaData.empty()) r.Subject = metadata_subject(r.MetaData, SubjectLength, true);
    if (vx::trim_view(r.KeyHash.view()).empty() && !r.MetaData.empty()) r.KeyHash = CalcQueueRecordKeyHash(r.MetaData);
    r.ProcessLog = process_log_with(r.ProcessLog, u"upload", u"document uploaded to tulm queue (" + Uploader + u")", t);

    // --- Blobs and rows; from here on a failure is rolled back.
    storing = true;
    const std::u16string tack_id = r.Id.text();
    if (!JustLinkRefs) {
      // Completed, and their target names checked, before any file moves.
      std::vector<std::u16string> targets;
      for (TvxBlob& blob : r.Blobs) {
        blob.BlobRefId = TvxTools::CreateId().str();
        blob.Id = blob.BlobRefId;
        // Type and extension fill each other in. With only ".pdf" given, the lookup gets the file
        // name "dummy.pdf"; with only a type given, the next step derives the extension and puts
        // the dot in front. If both are blank, both stay blank.
        if (vx::trim_view(blob.MimeType).empty() && !vx::trim_view(blob.Extension).empty())
          blob.MimeType = TvxFiles::GetMIMEType(u"dummy" + blob.Extension, u"");
        if (vx::trim_view(blob.Extension).empty() && !vx::trim_view(blob.MimeType).empty())
          blob.Extension = u"." + LowerCaseCopy(TvxFiles::GetExtensionFromMimeType(blob.MimeType));
        // Has to happen before the placing loop, which overwrites or clears BlobLink and with it
        // the original file name.
        if (blob.BlobName.empty()) blob.BlobName = TvxFiles::ExtractPureFileName(blob.BlobLink);
        targets.push_back(vx::tulm_path(vx::TulmPath::blob_file, BlobPath, queue_id.text(),
                                        vx::utf8_to_utf16(blob.BlobRefId), blob.Extension));
      }
      const std::string real_queue_folder =
          BlobDestination == vxBD_FileSystem ? creation_real_folder(queue_folder) : std::string();
      for (size_t i = 0; i < r.Blobs.size(); ++i) {
        TvxBlob& blob = r.Blobs[i];
        if (BlobDestination == vxBD_FileSystem) {
          // The link is a source only when no data is in memory. If both are set, the data is
          // written and the linked file stays untouched, even with vxTM_Move. If both are empty,
          // the other branch writes an empty file.
          if (!blob.BlobLink.empty() && blob.BlobData.empty()) {
            if (!TvxFiles::FileExists(blob.BlobLink))
              throw Exception(u"sourcefile " + blob.BlobLink + u" does not exists!");
            // TransferMode is not asked in this branch: a file already in the queue folder is
            // renamed for a copy request as well.
            if (creation_lies_in_folder(blob.BlobLink, real_queue_folder)) {
              // Renamed in place to the name readers look for.
              if (!vx::rename_no_replace(vx::utf16_to_utf8(blob.BlobLink), vx::utf16_to_utf8(targets[i])))
                throw Exception(u"error moving sourcefile to " + targets[i]);
              moved_files.push_back({blob.BlobLink, targets[i]});
              blob.BlobLink = targets[i];
            } else {
              const std::u16string target =
                  TvxFiles::GetFreeFileName(targets[i], kCreateFreeNameTries, u"-", false, false);
              if (TransferMode == vxTM_Move) {
                if (!TvxFiles::MoveFile32(blob.BlobLink, target))
                  throw Exception(u"error moving sourcefile to " + target);
                moved_files.push_back({blob.BlobLink, target});
              } else {
                if (!TvxFiles::CopyFile32(blob.BlobLink, target))
                  throw Exception(u"error copying sourcefile to " + target);
                // A copy leaves its source where it was, so undoing it means deleting the target,
                // not moving it back.
                created_files.push_back(target);
              }
              blob.BlobLink = target;
            }
          } else {
            const std::u16string target =
                TvxFiles::GetFreeFileName(targets[i], kCreateFreeNameTries, u"-", false, false);
            blob.BlobLink = target;
            // Files in the queue folder hold the plain bytes. The flag must go along with the
            // unpacking, because it is what the COMPRESSED column is filled from.
            if (blob.Compressed) {
              blob.BlobData = TvxStrings::DecompressString(blob.BlobData);
              blob.Compressed = false;
            }
            // Never over a file that appeared meanwhile.
            if (!vx::write_exclusive_file(vx::utf16_to_utf8(target), blob.BlobData, 0666))
              throw Exception(u"error streaming blob to file " + target);
            created_files.push_back(target);
          }
          // The content now lives in the file; clearing it keeps the bytes out of the BLOBDATA
          // column bound below.
          blob.BlobData.clear();
          blob.Compressed = false;
        } else {
          // When the blobs go into the database, the linked file is just read; it is not moved or
          // deleted, whatever TransferMode says.
          if (blob.BlobData.empty()) {
            if (!TvxFiles::LoadFileToString(blob.BlobLink, blob.BlobData))
              throw Exception(u"error streaming blob " + blob.BlobLink + u" to memory");
            blob.BlobLink.clear();
          }
          // Data that arrives compressed is left alone, since a second pass would need two
          // unpackings while the flag records one.
          if (!blob.Compressed && blob.BlobData.size() > kCreateCompressAbove) {
            blob.BlobData = TvxStrings::CompressString(blob.BlobData);
            blob.Compressed = true;
          }
        }
      }
    }

    // Declared inside the try block on purpose: it is released before the handler runs and before
    // the audit lines after the block are written. Moved further out, it would still hold the
    // transaction when DocLog writes.
    vx::PooledConnection connection = CreateMyADOConnection();
    connection->begin(true);
    if (JustLinkRefs) {
      // Prepared once and bound anew per blob. The position in r.Blobs becomes SORTID, so the
      // caller's order is the stored order.
      vx::Statement link =
          CreateMyADOCommand(*connection, "UPDATE " + blobs + " SET TACKID = :TACKID, SORTID = :SORTID WHERE ID = :ID");
      for (size_t i = 0; i < r.Blobs.size(); ++i) {
        const std::u16string blob_id = vx::ansi_to_utf16(r.Blobs[i].BlobRefId);
        link.bind("TACKID", Variant(tack_id)).bind("SORTID", Variant(static_cast<int32_t>(i)));
        link.bind("ID", Variant(blob_id)).execute();
        audit_lines.push_back({vxLog_Debug, u"assigning blob " + blob_id + u" to tack"});
      }
      vx::Statement count =
          CreateMyADODataSet(*connection, "SELECT COUNT(*) AS BLOBCOUNT FROM " + blobs + " WHERE TACKID = :TACKID");
      // The tack ID is new, so the count covers just the rows linked above. An unknown blob ID
      // updates nothing and a repeated one updates the same row twice: three blobs with one
      // unknown, or one listed twice, give 2 instead of 3, and the whole creation is rolled back.
      const int64_t linked = count.bind("TACKID", Variant(tack_id)).query().value(0, 0).to_int64();
      if (linked != static_cast<int64_t>(r.Blobs.size()))
        throw Exception(u"only " + number_text(linked) + u" row(s) updated!");
    } else {
      vx::Statement insert = CreateMyADOCommand(
          *connection, "INSERT INTO " + blobs +
                           " (ID,SORTID,TACKID,QUEUEID,STACKID,STATE,CREATIONDATE,USERNAME,EXTENSION,MIMETYPE,"
                           "BLOBNAME,BLOBSIZE,BLOBDATA,BLOBLINK,PAGECOUNT,COMPRESSED) VALUES (:ID,:SORTID,:TACKID,"
                           ":QUEUEID,:STACKID,:STATE,:CREATIONDATE,:USERNAME,:EXTENSION,:MIMETYPE,:BLOBNAME,:BLOBSIZE,"
                           ":BLOBDATA,:BLOBLINK,:PAGECOUNT,:COMPRESSED)");
      for (size_t i = 0; i < r.Blobs.size(); ++i) {
        const TvxBlob& blob = r.Blobs[i];
        const std::u16string blob_id = vx::ansi_to_utf16(blob.BlobRefId);
        insert.bind("ID", Variant(blob_id)).bind("SORTID", Variant(static_cast<int32_t>(i)));
        insert.bind("TACKID", Variant(tack_id)).bind("QUEUEID", id_value(queue_id));
        insert.bind("STACKID", id_value(r.StackId)).bind("STATE", state_value(r.State));
        insert.bind("CREATIONDATE", date_value(t)).bind("USERNAME", Variant(r.UserName));
        insert.bind("EXTENSION", Variant(blob.Extension)).bind("MIMETYPE", Variant(blob.MimeType));
        insert.bind("BLOBNAME", Variant(blob.BlobName)).bind("BLOBSIZE", Variant(blob.BlobSize));
        // The link column gets the ID plus extension, such as the ID followed by ".pdf", and not
        // the full path that BlobLink holds in memory.
        insert.bind("BLOBDATA", Variant::FromBytes(blob.BlobData)).bind("BLOBLINK", Variant(blob_id + blob.Extension));
        insert.bind("PAGECOUNT", Variant(blob.PageCount)).bind("COMPRESSED", Variant(blob.Compressed ? u"1" : u"0"));
        insert.execute();
        Log(vxLog_Debug, u"assigning blob " + blob_id + u" to tack " + tack_id, u"localhost", 0, vxLOT_System);
        audit_lines.push_back({vxLog_Debug, u"blob " + blob_id + u" assigned to tack"});
      }
    }
    vx::Statement document = CreateMyADOCommand(
        *connection, "INSERT INTO " + tacks +
                         " (ID,QUEUEID,STACKID,STATE,KEYHASH,CREATIONDATE,CHANGEDATE,PRIORITY,USERNAME,CLIENT,"
                         "APPLICATION,SUBJECT,METADATA,METATABLEDATA,PROCESSLOG,MESSAGES) VALUES (:ID,:QUEUEID,"
                         ":STACKID,:STATE,:KEYHASH,:CREATIONDATE,:CHANGEDATE,:PRIORITY,:USERNAME,:CLIENT,:APPLICATION,"
                         ":SUBJECT,:METADATA,:METATABLEDATA,:PROCESSLOG,:MESSAGES)");
    document.bind("ID", Variant(tack_id)).bind("QUEUEID", id_value(queue_id)).bind("STACKID", id_value(r.StackId));
    document.bind("STATE", state_value(r.State)).bind("KEYHASH", id_value(r.KeyHash));
    document.bind("CREATIONDATE", date_value(t)).bind("CHANGEDATE", date_value(t));
    document.bind("PRIORITY", Variant(r.Priority)).bind("USERNAME", Variant(r.UserName));
    document.bind("CLIENT", Variant(r.Client)).bind("APPLICATION", Variant(r.Application));
    document.bind("SUBJECT", Variant(r.Subject)).bind("METADATA", Variant::FromBytes(r.MetaDataBuffer));
    document.bind("METATABLEDATA", Variant::FromBytes(r.MetaTableDataBuffer));
    document.bind("PROCESSLOG", Variant(r.ProcessLog)).bind("MESSAGES", Variant(r.Messages));
    document.execute();
    // Last step of the try block. Nothing after it can reach the handler, so the files of a
    // committed document are not undone when a later audit line fails.
    connection->commit();
  } catch (const std::exception& e) {
    const std::u16string reason = vx::utf8_to_utf16(e.what());
    if (storing) {
      // The transaction ended when the connection went back to the pool
      // (rolled back); then the error line and the files.
      DocLog(
          vxLog_Error,
          u"create tack exception (LinkRefs=" + link_refs + u") (" + exception_class_name(e) + u" - " + reason + u")",
          r.Id, r.StackId, u"", u"", TvxMetaData());
      // A file that cannot be moved back is logged and the loop goes on, so the remaining files
      // still return to their sources.
      for (const CreationMovedFile& file : moved_files)
        if (!TvxFiles::MoveFile32(file.target, file.source))
          Log(vxLog_Error, u"error moving " + file.target + u" back to " + file.source, u"localhost", 0, vxLOT_System);
      for (const std::u16string& file : created_files) TvxFiles::ForceDeleteFile(file);
    }
    Message = u"error creating queue record (" + reason + u")";
    throw Exception(Message.get());
  }

  for (const CreationAuditLine& line : audit_lines) DocLog(line.type, line.text, r.Id, r.StackId, u"", u"", {});
  for (const TvxMetaField& field : r.MetaData)
    DocLog(vxLog_Meta, field.IntField + u" [" + field.Value + u"] " + TvxTypes::GetVarTypeStr(field.VarType), r.Id,
           r.StackId, u"", u"", {});
  for (const TvxBlob& blob : r.Blobs)
    DocLog(vxLog_Blob,
           blob.BlobLink + u" [" + blob.BlobName + u"] " + number_text(blob.BlobSize) + u" byte, " + blob.MimeType,
           r.Id, r.StackId, u"", u"", {});
  DocLog(vxLog_Subject, r.Subject, r.Id, r.StackId, u"", u"", {});
  // Among the success lines, this is the one that carries client, user, application and the
  // metadata.
  DocLog(vxLog_Create, u"document created in tulm queue (LinkRefs=" + link_refs + u")", r.Id, r.StackId, r.Client,
         r.UserName, r.Application, r.MetaData);
  Message = u"";
  return true;
}

// Reads the XML into a record and hands it to the overload above, which does the storing. Failures
// come out as exceptions, and DocId is then left as the caller passed it.
bool TvxTULMManager::CreateQueueRecord(std::string& XML, const std::u16string& QueueName, TIdType& DocId,
                                       bool JustLinkRefs, TvxTransferMode TransferMode,
                                       const std::u16string& Uploader) {
  TDocumentQueueRecord record;
  {
    // FQueueTools is a shared member, so parsing and reading its Message both happen under the
    // lock. The inner block ends before the creation starts, so file and database work do not hold
    // up other users of the parser.
    std::lock_guard<std::mutex> lock(FQueueToolsLock);
    if (!FQueueTools->LoadDocumentXML(record, XML, false, !JustLinkRefs, false)) throw Exception(FQueueTools->Message);
  }
  // Overrides a user name read from the XML, so the rows and the closing audit line name the
  // uploader.
  record.UserName = Uploader;
  const bool result = CreateQueueRecord(record, QueueName, JustLinkRefs, TransferMode, Uploader);
  DocId = record.Id;
  return result;
}
