// TvxTULMManager: the move of an EXPORT document of a move queue into its
// destination queue, inside the export run (see vx_tulm_manager.h). The run
// first claims the document (EXPORT to MOVING, one row changed, or another
// run has it and this one leaves it alone); then the files are copied,
// both rows move in one transaction, and the source files go. A failed
// copy or row move deletes the destination files this attempt created,
// gives the claim back (EXPORT) and ends the run; once the rows have moved
// the destination files are the document's and stay, and a source file
// that cannot be removed is only a warning.
#include <string>
#include <vector>

#include "foundation/text_search.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "platform/db/connection.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "queue/metadata_buffer.h"
#include "tulm/tulm_documents_internal.h"
#include "tulm/tulm_export_internal.h"
#include "tulm/tulm_paths.h"
#include "tulm/vx_tulm_manager.h"

using namespace vx::tulm_internal;

void TvxTULMManager::move_document(ExportRun& Run, const TvxTULMWorkQueue& Queue, const vx::ResultSet& Documents,
                                   size_t Row) {
  vx::Connection& connection = *Run.connection;
  const TIdType doc_id = id_of(Documents, Row, "ID");
  const std::u16string user = Documents.text(Row, "USERNAME");
  const std::u16string client = Documents.text(Row, "CLIENT");

  // 1. The destination texts with the document's field values.
  std::u16string destination = Queue.DestinationQueue;
  std::u16string destination_user = Queue.DestinationUser;
  if (destination.find(u'%') != std::u16string::npos || destination_user.find(u'%') != std::u16string::npos) {
    const TvxMetaData fields = MetaDataFromXML(bytes_of(Documents, Row, "METADATA"));
    for (const TvxMetaField& field : fields) {
      vx::replace_all(destination, u"%" + field.IntField, field.Value);
      vx::replace_all(destination_user, u"%" + field.IntField, field.Value);
    }
    destination = TvxStrings::CheckDefaultPlaceHolders(destination, user, client);
    destination_user = TvxStrings::CheckDefaultPlaceHolders(destination_user, user, client);
  }
  destination = vx::trim_copy(destination);
  destination_user = vx::trim_copy(destination_user);

  // 2. An unknown or inactive destination: the document goes back to IDLE.
  const std::u16string destination_id = vx::trim_copy(GetWorkQueueId(destination).text());
  if (destination_id.empty()) {
    Log(vxLog_Warning,
        u"destination queue " + destination + u" not found - removing export state on tack " + doc_id.text(),
        u"localhost", 0, vxLOT_System);
    CreateMyADOCommand(connection,
                       "UPDATE " + Run.tacks + " SET STATE = :NEWSTATE WHERE QUEUEID = :QUEUEID AND ID = :TACKID")
        .bind("NEWSTATE", Variant(u"IDLE"))
        .bind("QUEUEID", id_value(Queue.Id))
        .bind("TACKID", id_value(doc_id))
        .execute();
    return;
  }

  // 3. A destination a client works in waits for a later run.
  if (Queue.CheckAppAccess) {
    const Variant token =
        FConfigManager->GetConfigValue(kTulmQueuesNode + destination, u"SessionToken", Variant(u""), false);
    if (!vx::trim_copy(token.is_null() || token.is_empty() ? std::u16string() : token.to_string()).empty()) {
      Log(vxLog_Note, u"queue " + destination + u" is in use", u"localhost", 0, vxLOT_System);
      return;
    }
  }

  // The claim: only the run whose change finds the document still in EXPORT
  // in this queue moves it.
  const int64_t claimed =
      CreateMyADOCommand(connection, "UPDATE " + Run.tacks +
                                         " SET STATE = :CLAIMED WHERE QUEUEID = :QUEUEID AND ID = :TACKID AND STATE = "
                                         ":EXPORTSTATE")
          .bind("CLAIMED", Variant(kMovingState))
          .bind("QUEUEID", id_value(Queue.Id))
          .bind("TACKID", id_value(doc_id))
          .bind("EXPORTSTATE", Variant(u"EXPORT"))
          .execute();
  if (claimed != 1) {
    Log(vxLog_Debug, u"tack " + doc_id.text() + u" is no longer waiting for export - not moved", u"localhost", 0,
        vxLOT_System);
    return;
  }

  // 4. and 5.
  const std::u16string announce = u"moving record to queue " + destination + u" (" + destination_user + u")";
  Log(vxLog_Debug, announce, u"localhost", 0, vxLOT_System);
  DocLog(vxLog_Process, announce, doc_id, TIdType(), u"", u"", {});
  const vx::ResultSet blob_rows =
      CreateMyADODataSet(connection, "SELECT ID,QUEUEID,TACKID,EXTENSION FROM " + Run.blobs +
                                         " WHERE QUEUEID = :QUEUEID AND TACKID = :TACKID")
          .bind("QUEUEID", id_value(Queue.Id))
          .bind("TACKID", id_value(doc_id))
          .query();
  std::vector<std::u16string> sources;
  std::vector<std::u16string> destinations;
  // A destination that is the document's own queue keeps its files where
  // they are: a copy onto them would fail, and the rollback would then
  // delete the document's only files.
  const bool same_queue = destination_id == Queue.Id.text();
  for (size_t i = 0; i < blob_rows.row_count() && !same_queue; ++i) {
    const std::u16string id = blob_rows.text(i, "ID");
    const std::u16string extension = blob_rows.text(i, "EXTENSION");
    sources.push_back(vx::tulm_path(vx::TulmPath::blob_file, BlobPath, blob_rows.text(i, "QUEUEID"), id, extension));
    destinations.push_back(vx::tulm_path(vx::TulmPath::blob_file, BlobPath, destination_id, id, extension));
  }

  // The destination files this attempt made, and one that stopped its copy.
  std::vector<std::u16string> copied;
  std::u16string in_the_way;
  try {
    // 6. Copies, never over an existing file.
    if (!destinations.empty())
      TvxFiles::CreatePath(vx::tulm_path(vx::TulmPath::queue_folder, BlobPath, destination_id, u"", u""), false);
    for (size_t i = 0; i < sources.size(); ++i) {
      if (!TvxFiles::CopyFile32(sources[i], destinations[i])) {
        if (TvxFiles::FileExists(destinations[i]) && TvxFiles::FileExists(sources[i])) in_the_way = destinations[i];
        throw Exception(u"copy blob file from " + sources[i] + u" to " + destinations[i] + u" failed");
      }
      copied.push_back(destinations[i]);
    }
    // 7. Both rows move together.
    const Variant new_user(destination_user.empty() ? user : destination_user);
    connection.begin(true);
    CreateMyADOCommand(connection, "UPDATE " + Run.blobs +
                                       " SET QUEUEID = :NEWQUEUEIDB, USERNAME = :NEWUSERNAMEB WHERE QUEUEID = "
                                       ":QUEUEIDB AND TACKID = :TACKIDB")
        .bind("NEWQUEUEIDB", Variant(destination_id))
        .bind("NEWUSERNAMEB", new_user)
        .bind("QUEUEIDB", id_value(Queue.Id))
        .bind("TACKIDB", id_value(doc_id))
        .execute();
    const int64_t moved =
        CreateMyADOCommand(connection, "UPDATE " + Run.tacks +
                                           " SET QUEUEID = :NEWQUEUEIDM, STATE = :NEWSTATE, USERNAME = :NEWUSERNAMEM "
                                           "WHERE QUEUEID = :QUEUEIDM AND ID = :TACKIDM AND STATE = :CLAIMED")
            .bind("NEWQUEUEIDM", Variant(destination_id))
            .bind("NEWSTATE", Variant(u"IDLE"))
            .bind("NEWUSERNAMEM", new_user)
            .bind("QUEUEIDM", id_value(Queue.Id))
            .bind("TACKIDM", id_value(doc_id))
            .bind("CLAIMED", Variant(kMovingState))
            .execute();
    if (moved != 1) throw Exception(u"tack " + doc_id.text() + u" lost its move claim");
    connection.commit();
  } catch (const std::exception&) {
    // 9. The rows did not move (an open transaction is rolled back first):
    // this attempt's copies go and the document waits for export again. A
    // file that stopped the copy while its source was still there goes
    // too: under the claim no other run is moving this document, so it is
    // a leftover of an earlier attempt, which would stop every later one.
    if (connection.in_transaction()) {
      try {
        connection.rollback();
      } catch (const std::exception& rollback_failure) {
        Log(vxLog_Warning, u"rollback failed (" + vx::utf8_to_utf16(rollback_failure.what()) + u")", u"localhost", 0,
            vxLOT_System);
      }
    }
    Log(vxLog_Warning, u"transaction and file rollback", u"localhost", 0, vxLOT_System);
    if (!in_the_way.empty()) copied.push_back(in_the_way);
    for (const std::u16string& file : copied)
      if (TvxFiles::FileExists(file) && !TvxFiles::ForceDeleteFile(file))
        Log(vxLog_Warning, u"deleting blob file " + file + u" failed", u"localhost", 0, vxLOT_System);
    try {
      release_move_claim(connection, Run.tacks, Queue.Id, doc_id);
    } catch (const std::exception& release_failure) {
      // The next run's start gives it back.
      Log(vxLog_Warning, u"giving back the move claim failed (" + vx::utf8_to_utf16(release_failure.what()) + u")",
          u"localhost", 0, vxLOT_System);
    }
    throw;
  }

  // 8. The document now lives in the destination queue with its copies.
  for (const std::u16string& file : sources)
    if (TvxFiles::DeleteFile32(file, 0, false, false) == 0)
      Log(vxLog_Warning, u"deleting blob file " + file + u" failed", u"localhost", 0, vxLOT_System);
}
