// ImportHotFolderDocument: see hot_folder_import.h. The file is claimed
// (renamed to its claimed name) before the record is created and deleted
// right after the commit, so a process that ends in between leaves a
// claimed file that the next start settles by the id in its name instead
// of importing the file a second time. Every name derived from the file
// (the ZUV folder, the backup) uses its original name.
#include <mutex>
#include <string>

#include "daemon/daemon_context.h"
#include "daemon/daemon_internal.h"
#include "daemon/document_upload.h"
#include "daemon/hot_folder_claim.h"
#include "daemon/hot_folder_import.h"
#include "daemon/hot_folder_log.h"
#include "daemon/stop_queue_lock.h"
#include "foundation/vx_files.h"
#include "platform/datetime/clock.h"
#include "platform/db/database_waits.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/test_seams.h"
#include "platform/sysutils/date_time_format.h"
#include "queue/vx_queue_manager.h"
#include "queue/vx_queue_tools.h"

namespace {

constexpr uint32_t kMaxBackupNames = 99999999;

using vx::daemon_internal::without_extension;

// The folder's settings replace the document's when it says so, and
// always for a ZUV export.
void apply_folder_settings(const TvxKESPHotFolder& folder, int32_t kind, TDocumentQueueRecord& r) {
  if (folder.OverwriteXMLCfg || kind == kHotFolderZUVExport) {
    r.State = folder.QueueState;
    r.Task = folder.QueueTask;
    r.ExportService = folder.ExportService;
    r.ExportScheme = folder.ExportScheme;
    r.ExportTitle = folder.ExportTitle;
    r.Application = folder.SourceAppName;
    r.Project = folder.Project;
    r.Destination = folder.Destination;
    r.ScriptScheme = folder.PreScriptScheme;
    r.PostScriptScheme = folder.PostScriptScheme;
    r.ConvertScheme = folder.ConversionScheme;
    r.Subject = folder.Subject;
    r.Priority = folder.Priority;
  }
  if (folder.RemoveMetaData) {
    r.MetaDataBuffer.clear();
    r.MetaTableDataBuffer.clear();
    r.MetaData.clear();
    r.MetaTableData.Header.clear();
    r.MetaTableData.Rows.clear();
  }
}

// The existence test and the creation read the manager's Message, which
// every user of the shared manager writes: both run under its lock.
// Once the stop gave up a database wait, neither waits for the lock: the
// test answers false, the creation fails with kStoppingFailure.
bool record_exists(TvxQueueManager& manager, const TIdType& id) {
  TQueueLock guard;
  return LockQueueUnlessStopping(manager, guard) && manager.QueueRecordExists(id.str());
}

bool create_record(TvxQueueManager& manager, TDocumentQueueRecord& record, TvxBlobDestination destination,
                   std::u16string& failure) {
  TQueueLock guard;
  if (!LockQueueUnlessStopping(manager, guard)) {
    failure = kStoppingFailure;
    return false;
  }
  if (manager.CreateQueueRecord(record, destination, vxTM_Copy, kUploaderName)) return true;
  failure = manager.Message;
  return false;
}

void log_upload_failure(TDaemonContext& context, const std::u16string& message) {
  LogHotFolder(context, vxLog_Error, u"uploading document xml exception (" + message + u")");
}

// The document XML of the record with its blobs inside, in the day's
// folder of the backup path.
void write_backup(TvxQueueTools& tools, const std::u16string& backup_path, const std::u16string& file_name,
                  TDocumentQueueRecord& record) {
  std::u16string backup = TvxFiles::GetFreeFileName(backup_path + FormatDateTime(u"yyyy-mm-dd", Now()) + u"/" +
                                                        without_extension(vx::extract_file_name(file_name)) + u".xml",
                                                    kMaxBackupNames, u"-", false, false);
  TvxFiles::CreatePath(backup, true);
  tools.ConvertToInplaceBlobs(record);
  tools.SaveDocumentXML(backup, false, record, true);
}

}  // namespace

bool ImportHotFolderDocument(TDaemonContext& Context, TvxQueueTools& Tools, size_t FolderIndex, int32_t Kind,
                             TDocumentQueueRecord& Record, const std::u16string& FileName,
                             const THotFolderFileStamp& Stamp) {
  const TvxKESPHotFolder& folder = Context.HotFolders[FolderIndex];
  if (!Context.QueueManager) throw Exception("queue manager not available");
  TvxQueueManager& manager = *Context.QueueManager;
  apply_folder_settings(folder, Kind, Record);
  // The stop gave up a database wait: the file stays for the next start,
  // without waiting for the queue's lock behind the uploads.
  if (vx::database_wait_given_up_for_stop()) {
    log_upload_failure(Context, kStoppingFailure);
    return false;
  }

  // A document XML that is queued already stays under its name, as the
  // failing insert would leave it; claiming it would let the next start
  // delete it as imported.
  if (Kind == kHotFolderDocumentXml && record_exists(manager, Record.Id)) {
    log_upload_failure(Context, u"error creating process queue record (duplicate document id (" + Record.Id.text() +
                                    u") detected - upload cancelled)");
    return false;
  }

  if (Context.HotFolderBeforeClaim) Context.HotFolderBeforeClaim(FileName);
  const std::u16string claimed = ClaimedFileName(FileName, Record.Id);
  if (const std::u16string reason = RenameWithoutReplacing(FileName, claimed); !reason.empty()) {
    LogHotFolder(Context, vxLog_Warning, u"unable to claim file " + FileName + u" (" + reason + u")");
    return false;
  }
  // A writer that opened, changed or replaced the file since it was
  // loaded: the record may not be what the file holds when complete.
  if (!Stamp.Valid || TvxFiles::FileIsInUse(claimed) || !(StampHotFolderFile(claimed) == Stamp)) {
    LogHotFolder(Context, vxLog_Warning, u"file is in use by another application - upload cancelled");
    RenameToFreeName(claimed, FileName);
    return false;
  }

  std::u16string failure;
  if (!create_record(manager, Record, Context.Settings.Get()->BlobDestination, failure)) {
    log_upload_failure(Context, failure);
    RenameToFreeName(claimed, FileName);
    return false;
  }
  vx::test_pause_point("hotfolder.after_insert");
  if (!TvxFiles::ForceDeleteFile(claimed))
    LogHotFolder(Context, vxLog_Error, u"unable to delete imported file " + claimed);
  if (!folder.BackupPath.empty()) write_backup(Tools, folder.BackupPath, FileName, Record);
  for (const TvxBlob& blob : Record.Blobs)
    if (!blob.OrgLink.empty()) TvxFiles::ForceDeleteFile(blob.OrgLink);
  // Only empty folders go: files the export did not name stay.
  if (Kind == kHotFolderZUVExport)
    TvxFiles::DeletePath(vx::extract_file_path(FileName) + without_extension(vx::extract_file_name(FileName)) + u"/",
                         true);
  LogHotFolder(Context, vxLog_Success, u"document successfully uploaded with id " + Record.Id.text());
  return true;
}
