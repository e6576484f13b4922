// RecoverClaimedHotFolderFiles: see hot_folder_import.h. A claimed file
// whose record exists was imported by a run that ended before it deleted
// the file: the file and what it references go, as after the import. One
// whose record does not exist was not imported: it gets its name back and
// the first scan imports it.
#include <exception>
#include <mutex>
#include <string>

#include "daemon/daemon_context.h"
#include "daemon/daemon_internal.h"
#include "daemon/exception_text.h"
#include "daemon/hot_folder_claim.h"
#include "daemon/hot_folder_import.h"
#include "daemon/hot_folder_log.h"
#include "daemon/zuv_tools.h"
#include "foundation/vx_files.h"
#include "platform/classes/string_list.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/exception.h"
#include "queue/vx_queue_manager.h"
#include "queue/vx_queue_tools.h"

namespace {

using vx::daemon_internal::kAnyFileAttribute;
using vx::daemon_internal::without_extension;

// True when the record exists; raises the manager's message when the
// test itself failed (the file is then left as it is).
bool record_exists(TvxQueueManager& manager, const std::string& id) {
  std::lock_guard<std::recursive_timed_mutex> guard(manager.DatabaseLock);
  if (manager.QueueRecordExists(id)) return true;
  if (!manager.Message.empty()) throw Exception(manager.Message);
  return false;
}

// Deletes the files a claimed file references, read as the import read
// them (a document XML's references beside it, a ZUV export's documents
// and its folder); a file that no longer reads leaves nothing to delete.
void delete_referenced_files(const TvxKESPHotFolder& folder, const std::u16string& claimed,
                             const std::u16string& original) {
  const int32_t kind = DetectHotFolderFileType(claimed);
  if (kind == kHotFolderDocumentXml) {
    TvxQueueTools tools;
    tools.BlobTempPath = vx::extract_file_path(claimed);
    TDocumentQueueRecord record;
    if (tools.LoadDocumentXMLFile(record, claimed, false, true, false))
      for (const TvxBlob& blob : record.Blobs)
        if (!blob.OrgLink.empty()) TvxFiles::ForceDeleteFile(blob.OrgLink);
  } else if (kind == kHotFolderZUVExport) {
    TvxZUVTools zuv;
    zuv.IncludeTableField = false;
    zuv.Clear();
    zuv.AllowedPaths = folder.AllowedPaths;
    if (zuv.LoadZUVXML(claimed, folder.ZUVGenTableFld))
      for (const TvxZUVBlob& blob : zuv.Blobs) TvxFiles::ForceDeleteFile(blob.FileName);
    TvxFiles::DeletePath(vx::extract_file_path(original) + without_extension(vx::extract_file_name(original)) + u"/",
                         true);
  }
}

void recover_folder(TDaemonContext& context, TvxQueueManager& manager, const TvxKESPHotFolder& folder) {
  TStringList files;
  TvxFiles::GetFileListByFileAgeInMinutes(vx::extract_file_path(folder.Path) + u"*", 0, files, faOlder,
                                          kAnyFileAttribute, 0);
  for (int32_t i = 0; i < files.Count(); ++i) {
    const std::u16string claimed = files[i];
    std::string id;
    std::u16string original;
    if (!ParseClaimedFileName(claimed, id, original)) continue;
    if (record_exists(manager, id)) {
      delete_referenced_files(folder, claimed, original);
      if (!TvxFiles::ForceDeleteFile(claimed))
        LogHotFolder(context, vxLog_Error, u"unable to delete imported file " + claimed);
    } else {
      RenameToFreeName(claimed, original);
    }
  }
}

}  // namespace

void RecoverClaimedHotFolderFiles(TDaemonContext& Context) {
  std::lock_guard<TDaemonLock> lock(Context.HotFolderLock);
  try {
    if (!Context.QueueManager) throw Exception("queue manager not available");
    for (const TvxKESPHotFolder& folder : Context.HotFolders)
      if (folder.Active) recover_folder(Context, *Context.QueueManager, folder);
  } catch (const std::exception& e) {
    LogHotFolder(Context, vxLog_Error,
                 u"hot folder upload exception (" + ExceptionClassName(e) + u" - " + ExceptionMessage(e) + u")");
  }
}
