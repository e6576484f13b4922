// TvxTULMManager: document states, deletion and blob changes (see
// vx_tulm_manager.h). Each statement runs on its own, without a
// transaction, except the batches of ChangeBlobs: what a failure
// interrupts stays half done, as the operations promise.
#include <algorithm>
#include <string>

#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_types.h"
#include "platform/db/connection.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "queue/vx_queue_tools.h"
#include "runtime/config_tools.h"
#include "tulm/tulm_documents_internal.h"
#include "tulm/tulm_paths.h"
#include "tulm/vx_tulm_manager.h"

using namespace vx::tulm_internal;

namespace {

// ChangeBlobs sends entry 0 alone and then up to this many entries at once.
constexpr size_t kChangeBlobsBatch = 100;

// Parses a config string of blob parameters; raises the parser's text.
void parse_blob_parameters(TvxConfigTools& config, const std::string& xml) {
  // The parser works on a copy, so the caller's XML stays as it was. A parse failure becomes an
  // exception here, which keeps the callers from walking a half-read list.
  std::string text = xml;
  std::u16string root;
  if (!config.ParseConfigString(text, root, false)) throw Exception(config.Message);
}

// Removes a blob's file when it is there.
void delete_blob_file(const std::u16string& path) {
  // A blob kept as bytes in the table has no file, and a repeated deletion can meet one that is
  // already gone; neither counts as an error.
  if (TvxFiles::FileExists(path)) TvxFiles::ForceDeleteFile(path);
}

}  // namespace

// Reports a failure through false and Message, where the deleting and changing methods below
// throw. An id that matches no row is no failure: both updates run without effect, the audit line
// is written and the result is true.
bool TvxTULMManager::SetQueueRecordState(const TIdType& Id, TvxQueueState State) {
  Message = u"";
  // Built outside the try block because the error text in the handler quotes it.
  const std::u16string state = vx::ansi_to_utf16(QueueStateToStr(State));
  try {
    // Both table names are resolved before the first UPDATE, so a name that is refused raises
    // while the blobs still have their old state.
    const std::string tacks = meta_table();
    const std::string blobs = blob_table();
    vx::PooledConnection connection = CreateMyADOConnection();
    CreateMyADOCommand(*connection, "UPDATE " + blobs + " SET STATE = :STATE WHERE TACKID = :ID")
        .bind("STATE", Variant(state))
        .bind("ID", id_value(Id))
        .execute();
    CreateMyADOCommand(*connection, "UPDATE " + tacks + " SET STATE = :STATE WHERE ID = :ID")
        .bind("STATE", Variant(state))
        .bind("ID", id_value(Id))
        .execute();
  } catch (const std::exception& e) {
    Message = u"error setting tulm queue state \"" + state + u"\" for record with id " + Id.text() + u" (" +
              vx::utf8_to_utf16(e.what()) + u")";
    return false;
  }
  // Reached only after both updates succeeded; a failed change leaves no such audit line.
  DocLog(vxLog_Modify, u"document state changed to " + state, Id, TIdType(), u"", u"", {});
  return true;
}

// Removes the document row and, depending on KeepBlobs, either loosens its blobs or deletes them
// with their files. Blobs is purely output: the ids of the blobs concerned and, when they are
// kept, their former sort numbers. The result is true or an exception, not false.
bool TvxTULMManager::DeleteQueueRecord(const TIdType& TackId, bool KeepBlobs, TvxBlobs& Blobs,
                                       const std::u16string& UserName) {
  Message = u"";
  // Emptied before the id is checked, so a refused call does not hand back the caller's old
  // entries.
  Blobs.clear();
  try {
    // Loose blobs carry an empty TACKID. Without this check an empty id would match them in the
    // statements below and take blobs that belong to no document.
    if (vx::trim_view(TackId.view()).empty()) throw Exception("empty queue record id not allowed");
    const std::string tacks = meta_table();
    const std::string blobs = blob_table();
    vx::PooledConnection connection = CreateMyADOConnection();
    if (KeepBlobs) {
      // Given back to the queue's stack after its highest sort number, in
      // their order; the files stay.
      const vx::ResultSet rows = CreateMyADODataSet(*connection, "SELECT ID,QUEUEID,TACKID,SORTID FROM " + blobs +
                                                                     " WHERE TACKID = :ID ORDER BY SORTID,CREATIONDATE")
                                     .bind("ID", id_value(TackId))
                                     .query();
      Blobs.resize(rows.row_count());
      if (!rows.empty()) {
        // Read once, before any row changes, and only when there is a row to take the queue from.
        // The document's own blobs still count: with a loose blob at 4 and its own at 5, 6 and 7
        // the highest is 7, and they move to 8, 9 and 10.
        const int32_t highest = GetMaxSortId(rows.text(0, "QUEUEID"));
        vx::Statement give_back = CreateMyADOCommand(
            *connection, "UPDATE " + blobs + " SET SORTID = :SORTID, TACKID = :TACKID WHERE ID = :ID");
        for (size_t n = 0; n < rows.row_count(); ++n) {
          Blobs[n].BlobRefId = vx::utf16_to_ansi(rows.text(n, "ID"));
          // Comes from the result set read before the updates, hence the old number and not the
          // one bound below.
          Blobs[n].SortId = static_cast<int32_t>(int_of(rows, n, "SORTID"));
          give_back.bind("SORTID", Variant(static_cast<int32_t>(highest + static_cast<int32_t>(n) + 1)));
          // The empty TACKID is what makes the blob loose. It also takes the row out of the reach
          // of a repeated call, which then finds just the blobs not yet given back.
          give_back.bind("TACKID", Variant(u"")).bind("ID", Variant(rows.text(n, "ID"))).execute();
        }
      }
    } else {
      const vx::ResultSet rows =
          CreateMyADODataSet(*connection, "SELECT ID,QUEUEID,BLOBLINK,EXTENSION FROM " + blobs + " WHERE TACKID = :ID")
              .bind("ID", id_value(TackId))
              .query();
      Blobs.resize(rows.row_count());
      for (size_t n = 0; n < rows.row_count(); ++n) {
        const std::u16string id = rows.text(n, "ID");
        // The path is put together from the row's queue id, blob id and extension, the same parts
        // CreateBlobRecord places the file by. The file therefore has to go while the row can
        // still be read.
        delete_blob_file(
            vx::tulm_path(vx::TulmPath::blob_file, BlobPath, rows.text(n, "QUEUEID"), id, rows.text(n, "EXTENSION")));
        Blobs[n].BlobRefId = vx::utf16_to_ansi(id);
        DocLog(vxLog_Delete, u"blob " + id + u" deleted from tulm queue", TackId, TIdType(), UserName, u"", {});
      }
      CreateMyADOCommand(*connection, "DELETE FROM " + blobs + " WHERE TACKID = :ID")
          .bind("ID", id_value(TackId))
          .execute();
    }
    // The document row goes last: if a blob step fails before it, the document is still there and
    // the call can be repeated with the same id.
    CreateMyADOCommand(*connection, "DELETE FROM " + tacks + " WHERE ID = :ID").bind("ID", id_value(TackId)).execute();
  } catch (const std::exception& e) {
    Message = u"error deleting queue record with id " + TackId.text() + u" (" + vx::utf8_to_utf16(e.what()) + u")";
    throw Exception(Message.get());
  }
  DocLog(vxLog_Delete, u"document deleted from tulm queue", TackId, TIdType(), UserName, u"", {});
  return true;
}

// Deletes the blobs too and drops the list of their ids.
bool TvxTULMManager::DeleteQueueRecord(const TIdType& TackId, const std::u16string& UserName) {
  TvxBlobs blobs;
  return DeleteQueueRecord(TackId, false, blobs, UserName);
}

std::string TvxTULMManager::GetDeleteQueueRecordXML(const TIdType& TackId, bool KeepBlobs,
                                                    const std::u16string& UserName) {
  TvxBlobs list;
  DeleteQueueRecord(TackId, KeepBlobs, list, UserName);
  std::string xml;
  // Taken after the deletion, so the shared FQueueTools is locked only while the XML is built and
  // not during database and file work.
  std::lock_guard<std::mutex> lock(FQueueToolsLock);
  FQueueTools->CreateBlobListXML(list, xml);
  return xml;
}

bool TvxTULMManager::DeleteBlob(const TIdType& Id) {
  Message = u"";
  try {
    // The id comes from clients: one that could leave the image folder or
    // act as a mask is refused before anything is deleted.
    const std::u16string images =
        vx::tulm_path(vx::TulmPath::page_image_prefix, BlobPath, u"", Id.text(), u"") + u"*.*";
    const std::string blobs = blob_table();
    vx::PooledConnection connection = CreateMyADOConnection();
    const vx::ResultSet rows =
        CreateMyADODataSet(*connection, "SELECT * FROM " + blobs + " WHERE ID = :ID").bind("ID", id_value(Id)).query();
    // Stays empty when no row matches, which the audit step below relies on.
    TIdType tack_id;
    for (size_t n = 0; n < rows.row_count(); ++n) {
      tack_id = id_of(rows, n, "TACKID");
      delete_blob_file(vx::tulm_path(vx::TulmPath::blob_file, BlobPath, rows.text(n, "QUEUEID"), rows.text(n, "ID"),
                                     rows.text(n, "EXTENSION")));
    }
    CreateMyADOCommand(*connection, "DELETE FROM " + blobs + " WHERE ID = :ID").bind("ID", id_value(Id)).execute();
    // A loose or unknown blob has no document to write the audit line for.
    if (!vx::trim_view(tack_id.view()).empty())
      DocLog(vxLog_Delete, u"blob " + Id.text() + u" deleted from document", tack_id, TIdType(), u"", u"", {});
    // Runs even when no row was found, so page images left behind by a vanished blob can be
    // cleared by its id alone.
    TvxFiles::DeleteFile32(images, 0, false, false);
  } catch (const std::exception& e) {
    Message = u"error deleting blob with id " + Id.text() + u" (" + vx::utf8_to_utf16(e.what()) + u")";
    throw Exception(Message.get());
  }
  return true;
}

// DeleteBlob throws, so the first failing id ends the loop: blobs before it stay deleted, those
// after it are not touched.
void TvxTULMManager::DeleteBlobsXML(const std::string& XML) {
  TvxConfigTools config;
  parse_blob_parameters(config, XML);
  const int32_t count = config.GetListSize();
  Log(vxLog_Debug, u"deleting " + number_text(count) + u" blob" + TvxStrings::SpsW(count), u"localhost", 0,
      vxLOT_System);
  for (const TvxConfigPart& part : config.ConfigList)
    if (part.Active) DeleteBlob(TIdType(TvxTypes::VarToStr(part.Value)));
}

// Writes all three columns at once; a caller that wants to change one must pass the current values
// of the other two. An id without a row passes silently.
void TvxTULMManager::ChangeBlob(const TIdType& Id, int32_t SortId, const TIdType& TackId, TvxQueueState State) {
  Message = u"";
  try {
    const std::string blobs = blob_table();
    vx::PooledConnection connection = CreateMyADOConnection();
    CreateMyADOCommand(*connection,
                       "UPDATE " + blobs + " SET SORTID=:SORTID, TACKID=:TACKID, STATE=:STATE WHERE ID = :ID")
        .bind("SORTID", Variant(SortId))
        .bind("TACKID", id_value(TackId))
        .bind("STATE", state_value(State))
        .bind("ID", id_value(Id))
        .execute();
  } catch (const std::exception& e) {
    Message = u"error updating blob with id " + Id.text() + u" (" + vx::utf8_to_utf16(e.what()) + u")";
    throw Exception(Message.get());
  }
}

void TvxTULMManager::ChangeBlobs(TvxTULMBlobs& BlobList) {
  Message = u"";
  try {
    const std::string blobs = blob_table();
    vx::PooledConnection connection = CreateMyADOConnection();
    vx::Statement change = CreateMyADOCommand(
        *connection, "UPDATE " + blobs + " SET SORTID = :SORTID, TACKID = :TACKID, STATE = :STATE WHERE ID = :ID");
    // Batches: entry 0 alone, then 1 to 100, 101 to 200, ...; each one
    // transaction, so a batch changes all its blobs or none.
    size_t first = 0;
    while (first < BlobList.size()) {
      // For 102 entries the ranges are 0 to 1, 1 to 101 and 101 to 102, the end excluded: three
      // batches. An empty list skips the loop and changes nothing.
      const size_t last = first == 0 ? 1 : std::min(BlobList.size(), first + kChangeBlobsBatch);
      // There is no explicit rollback: an exception leaves the loop with the transaction open, and
      // it is undone when the connection returns to the pool.
      connection->begin(true);
      for (size_t i = first; i < last; ++i) {
        const TvxTULMBlob& blob = BlobList[i];
        change.bind("SORTID", Variant(blob.SortId)).bind("TACKID", id_value(blob.TackId));
        change.bind("STATE", state_value(blob.State)).bind("ID", id_value(blob.Id)).execute();
      }
      connection->commit();
      // Counted after the commit, so a failed batch does not show in the counter.
      ++FChangeBlobBatches;
      first = last;
    }
  } catch (const std::exception& e) {
    Message = u"blob update exception (" + vx::utf8_to_utf16(e.what()) + u")";
    Log(vxLog_Error, Message, u"localhost", 0, vxLOT_System);
    throw Exception(Message.get());
  }
}

// Reads every entry into a list before the first write, so XML that does not parse changes no
// blob.
void TvxTULMManager::ChangeBlobsXML(const std::string& XML) {
  TvxConfigTools config;
  parse_blob_parameters(config, XML);
  const int32_t count = config.GetListSize();
  Log(vxLog_Process, u"updating " + number_text(count) + u" blob" + TvxStrings::SpsW(count), u"localhost", 0,
      vxLOT_System);
  TvxTULMBlobs list;
  // Walks by index because GetAttribute finds an entry's attributes by its slot number; skipped
  // inactive entries must still advance it.
  for (size_t slot = 0; slot < config.ConfigList.size(); ++slot) {
    if (!config.ConfigList[slot].Active) continue;
    const int32_t id = static_cast<int32_t>(slot);
    TvxTULMBlob blob;
    blob.Id = TIdType(TvxTypes::VarToStr(config.ConfigList[slot].Value));
    // A missing "TId" gives an empty document id, which takes the blob out of its document instead
    // of leaving it there.
    blob.TackId = TIdType(TvxTypes::VarToStr(config.GetAttribute(id, u"TId", Variant(u""), true)));
    blob.SortId = TvxTypes::VarToInteger(config.GetAttribute(id, u"SId", Variant(int32_t{0}), false));
    // Without "State" the default 1 reads as no state text: UNKNOWN.
    blob.State = StrToQueueState(TvxTypes::VarToStr(config.GetAttribute(id, u"State", Variant(int32_t{1}), false)),
                                 vxQS_Unknown);
    list.push_back(blob);
  }
  ChangeBlobs(list);
}
