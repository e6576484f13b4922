// TvxTULMManager::CreateBlobRecord (see vx_tulm_manager.h). Every blob is
// completed and its target name checked before a file is placed; the files
// are placed before the writing transaction opens (no file work while
// SQLite's write lock is held); all rows of the call go in that one
// transaction, so a failure leaves none of them. The audit lines are
// written after the commit (the audit log writes through connections of
// its own), the source files of a move deleted after it, and the blobs
// handed to the page-image worker last.
#include <string>
#include <utility>
#include <vector>

#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "tulm/tulm_documents_internal.h"
#include "tulm/tulm_paths.h"
#include "tulm/vx_tulm_manager.h"

using namespace vx::tulm_internal;

namespace {

constexpr size_t kBlobRecordBatch = 100;
constexpr size_t kBlobRecordCompressAbove = 5242880;

}  // namespace

void TvxTULMManager::CreateBlobRecord(TvxBlobs& Blobs, const std::u16string& QueueName,
                                      const std::u16string& UserName, const TIdType& TackId,
                                      TvxTransferMode TransferMode, TvxQueueState QueueState, bool Update,
                                      const std::u16string& StackId) {
  Message = u"";
  const TDateTime t = Now();
  std::vector<std::u16string> created_files;
  std::vector<std::u16string> source_files;
  std::vector<std::u16string> work_links;  // the file the worker renders, per blob
  std::u16string application;
  bool storing = false;
  try {
    const std::string blobs = blob_table();
    if (Blobs.empty()) throw Exception("bloblist is empty");
    std::shared_ptr<const TvxTULMWorkQueues> snapshot;
    const int32_t index = find_work_queue(QueueName, snapshot);
    if (index < 0 || vx::trim_view((*snapshot)[static_cast<size_t>(index)].Id.view()).empty())
      throw Exception(u"tulm work queue " + QueueName + u" not found");
    const TvxTULMWorkQueue& queue = (*snapshot)[static_cast<size_t>(index)];
    application = queue.Name;
    const std::u16string queue_id = queue.Id.text();
    const std::u16string queue_folder = vx::tulm_path(vx::TulmPath::queue_folder, BlobPath, queue_id, u"", u"");

    // Ids and names first: a blob id or extension that is no plain file-name
    // part fails the call before any file or row is written.
    std::vector<std::u16string> targets;
    targets.reserve(Blobs.size());
    for (TvxBlob& blob : Blobs) {
      if (blob.BlobRefId.empty()) blob.BlobRefId = TvxTools::CreateId().str();
      if (vx::trim_view(blob.MimeType).empty() && !vx::trim_view(blob.Extension).empty())
        blob.MimeType = TvxFiles::GetMIMEType(u"dummy" + blob.Extension, u"");
      if (vx::trim_view(blob.Extension).empty() && !vx::trim_view(blob.MimeType).empty())
        blob.Extension = u"." + LowerCaseCopy(TvxFiles::GetExtensionFromMimeType(blob.MimeType));
      if (blob.BlobName.empty()) blob.BlobName = TvxFiles::ExtractPureFileName(blob.BlobLink);
      targets.push_back(
          vx::tulm_path(vx::TulmPath::blob_file, BlobPath, queue_id, vx::ansi_to_utf16(blob.BlobRefId), blob.Extension));
    }
    TvxFiles::CreatePath(queue_folder, false);

    // --- Files; from here on a failure removes what the call created.
    storing = true;
    for (size_t i = 0; i < Blobs.size(); ++i) {
      TvxBlob& blob = Blobs[i];
      const std::u16string& target = targets[i];
      if (BlobDestination == vxBD_FileSystem) {
        if (!blob.BlobLink.empty() && blob.BlobData.empty()) {
          if (!TvxFiles::FileExists(blob.BlobLink))
            throw Exception(u"sourcefile " + blob.BlobLink + u" does not exists!");
          if (!TvxFiles::CopyFile32(blob.BlobLink, target, uint32_t{0}))
            throw Exception(u"error copying sourcefile to " + target);
          created_files.push_back(target);
          if (!TvxFiles::FileExists(target)) throw Exception(u"blob copy failed " + target);
          Log(vxLog_Debug, u"blob copied to " + target, u"localhost", 0, vxLOT_System);
          source_files.push_back(blob.BlobLink);
          blob.BlobLink = target;
        } else {
          if (blob.Compressed) {
            blob.BlobData = TvxStrings::DecompressString(blob.BlobData);
            blob.Compressed = false;
          }
          if (!TvxFiles::SaveStringToFile(target, blob.BlobData, false, false, ""))
            throw Exception(u"error streaming blob to file " + target);
          created_files.push_back(target);
        }
        blob.BlobData.clear();
        blob.Compressed = false;
      } else {
        if (blob.BlobData.empty()) {
          if (!TvxFiles::LoadFileToString(blob.BlobLink, blob.BlobData))
            throw Exception(u"error streaming blob " + blob.BlobLink + u" to memory");
          source_files.push_back(blob.BlobLink);
          blob.BlobLink.clear();
        }
        if (!blob.Compressed && blob.BlobData.size() > kBlobRecordCompressAbove) {
          blob.BlobData = TvxStrings::CompressString(blob.BlobData);
          blob.Compressed = true;
        }
      }
      // The placed file; with the bytes in the table there is none, and the
      // worker finds no file (page count 0).
      work_links.push_back(target);
    }

    // --- Rows: one transaction, statements in batches of 100 blobs.
    vx::PooledConnection connection = CreateMyADOConnection();
    connection->begin(true);
    vx::Statement exists =
        CreateMyADODataSet(*connection, "SELECT COUNT(*) AS BLOBCOUNT FROM " + blobs + " WHERE ID = :ID");
    const std::string columns =
        "INSERT INTO " + blobs +
        " (ID,SORTID,TACKID,QUEUEID,STACKID,STATE,CREATIONDATE,USERNAME,EXTENSION,MIMETYPE,BLOBNAME,BLOBSIZE,BLOBDATA,"
        "BLOBLINK,COMPRESSED,PAGECOUNT) VALUES (:ID,";
    const std::string values =
        ",:TACKID,:QUEUEID,:STACKID,:STATE,:CREATIONDATE,:USERNAME,:EXTENSION,:MIMETYPE,:BLOBNAME,:BLOBSIZE,:BLOBDATA,"
        ":BLOBLINK,:COMPRESSED,:PAGECOUNT)";
    // Each statement sees the rows inserted before it: three blobs without
    // sort number in one call get consecutive numbers.
    vx::Statement insert_next = CreateMyADOCommand(
        *connection, columns + "(SELECT COALESCE(MAX(SORTID)+1,1) FROM " + blobs + " WHERE QUEUEID = :SORTQID)" + values);
    vx::Statement insert_sorted = CreateMyADOCommand(*connection, columns + ":SORTID" + values);
    vx::Statement update = CreateMyADOCommand(
        *connection, "UPDATE " + blobs +
                         " SET TACKID = :TACKID,QUEUEID = :QUEUEID,STACKID = :STACKID,EXTENSION = :EXTENSION,"
                         "MIMETYPE = :MIMETYPE,BLOBNAME = :BLOBNAME,BLOBSIZE = :BLOBSIZE,BLOBDATA = :BLOBDATA,"
                         "BLOBLINK = :BLOBLINK,COMPRESSED = :COMPRESSED,USERNAME = :USERNAME,PAGECOUNT = :PAGECOUNT "
                         "WHERE ID = :ID");
    for (size_t i = 0; i < Blobs.size(); ++i) {
      const TvxBlob& blob = Blobs[i];
      const std::u16string blob_id = vx::ansi_to_utf16(blob.BlobRefId);
      bool as_update = Update;
      if (!as_update) as_update = exists.bind("ID", Variant(blob_id)).query().value(0, 0).to_int64() > 0;
      vx::Statement* statement = &update;
      if (!as_update) {
        if (blob.SortId == -1) {
          statement = &insert_next;
          statement->bind("SORTQID", Variant(queue_id));
        } else {
          statement = &insert_sorted;
          statement->bind("SORTID", Variant(blob.SortId));
        }
        statement->bind("STATE", state_value(QueueState)).bind("CREATIONDATE", date_value(t));
      }
      statement->bind("ID", Variant(blob_id)).bind("TACKID", id_value(TackId)).bind("QUEUEID", Variant(queue_id));
      statement->bind("STACKID", Variant(StackId)).bind("USERNAME", Variant(UserName));
      statement->bind("EXTENSION", Variant(blob.Extension)).bind("MIMETYPE", Variant(blob.MimeType));
      statement->bind("BLOBNAME", Variant(blob.BlobName)).bind("BLOBSIZE", Variant(blob.BlobSize));
      statement->bind("BLOBDATA", Variant::FromBytes(blob.BlobData));
      statement->bind("BLOBLINK", Variant(blob_id + blob.Extension));
      statement->bind("COMPRESSED", Variant(blob.Compressed ? u"1" : u"0")).bind("PAGECOUNT", Variant(int32_t{-1}));
      statement->execute();
      if ((i + 1) % kBlobRecordBatch == 0 || i + 1 == Blobs.size()) {
        ++FBlobRecordBatches;
        if (i == 0 && exists.bind("ID", Variant(blob_id)).query().value(0, 0).to_int64() > 0)
          Log(vxLog_Debug, u"blob " + blob_id + u" successful stored to database", u"localhost", 0, vxLOT_System);
        Log(vxLog_Debug, u"blob(s) successful stored to database", u"localhost", 0, vxLOT_System);
      }
    }
    connection->commit();
  } catch (const std::exception& e) {
    const std::u16string reason = vx::utf8_to_utf16(e.what());
    if (storing) {
      // The transaction was rolled back when its connection went back to
      // the pool; the sources stay.
      DocLog(vxLog_Error, u"adding blobs failed (" + reason + u")", TackId, TIdType(StackId), u"", UserName,
             application, TvxMetaData());
      for (const std::u16string& file : created_files) TvxFiles::ForceDeleteFile(file);
    }
    Message = u"error creating tulm blob records (" + reason + u")";
    throw Exception(Message.get());
  }

  for (const TvxBlob& blob : Blobs) {
    const std::u16string blob_id = vx::ansi_to_utf16(blob.BlobRefId);
    DocLog(vxLog_Modify, u"adding blob " + blob_id, TackId, TIdType(StackId), u"", UserName, application, {});
    DocLog(vxLog_Blob,
           blob.BlobLink + u" [" + blob.BlobName + u"] " + number_text(blob.BlobSize) + u" byte, " + blob.MimeType,
           TackId, TIdType(StackId), u"", UserName, application, {});
  }
  if (TransferMode == vxTM_Move)
    for (const std::u16string& file : source_files)
      if (!TvxFiles::ForceDeleteFile(file))
        Log(vxLog_Warning, u"deleting source file " + file + u" failed", u"localhost", 0, vxLOT_System);
  // While page images are off the page-count pass takes these blobs up
  // (PAGECOUNT -1) once they are on; the list does not grow meanwhile.
  if (WebImageGenerate) {
    std::lock_guard<std::mutex> lock(FBlobListLock);
    for (size_t i = 0; i < Blobs.size(); ++i) {
      TvxBlob entry = Blobs[i];
      entry.BlobLink = work_links[i];
      FBlobWorkList.push_back(std::move(entry));
    }
  }
}

void TvxTULMManager::GetBlobWorkList(TvxBlobs& AList) {
  std::lock_guard<std::mutex> lock(FBlobListLock);
  AList.insert(AList.end(), FBlobWorkList.begin(), FBlobWorkList.end());
  FBlobWorkList.clear();
}

size_t TvxTULMManager::BlobWorkListSize() {
  std::lock_guard<std::mutex> lock(FBlobListLock);
  return FBlobWorkList.size();
}
