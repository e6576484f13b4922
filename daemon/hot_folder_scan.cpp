// ScanHotFolders: see hot_folder_import.h. One queue tools object serves
// the whole scan; for each folder its BlobTempPath is that folder, so a
// document's references resolve only beside it and never in a temp folder
// of the daemon.
#include <exception>
#include <memory>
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
#include "platform/text/text_convert.h"
#include "queue/vx_queue_tools.h"

namespace {

using vx::daemon_internal::kAnyFileAttribute;

std::u16string files_text(int64_t count) {
  return std::u16string(vx::utf8_to_utf16(std::to_string(count))) + (count == 1 ? u" file" : u" files");
}

bool is_claimed(const std::u16string& file_name) {
  return vx::extract_file_name(file_name).rfind(kHotFolderClaimPrefix, 0) == 0;
}

// The files of the folder's mask, without claimed ones.
void list_folder(const TvxKESPHotFolder& folder, TStringList& files) {
  files.Clear();
  TvxFiles::GetFileListByFileAgeInMinutes(folder.Path, 0, files, faOlder, kAnyFileAttribute, 0);
  for (int32_t i = files.Count() - 1; i >= 0; --i)
    if (is_claimed(files[i])) files.Delete(i);
}

// Loads one file and imports it; true when its record was created.
bool import_file(TDaemonContext& context, TvxQueueTools& tools, size_t folder_index, const std::u16string& file) {
  // The name as the 8-bit code page writes it, for the log line only.
  LogHotFolder(context, u"uploading " + vx::ansi_to_utf16(vx::utf16_to_ansi(file)));
  if (TvxFiles::FileIsInUse(file)) {
    LogHotFolder(context, vxLog_Warning, u"file is in use by another application - upload cancelled");
    return false;
  }
  const int32_t kind = DetectHotFolderFileType(file);
  if (kind == kHotFolderUnsupported) {
    LogHotFolder(context, vxLog_Warning, u"unsupported file type");
    return false;
  }
  const THotFolderFileStamp stamp = StampHotFolderFile(file);
  TDocumentQueueRecord record;
  if (kind == kHotFolderDocumentXml) {
    if (!tools.LoadDocumentXMLFile(record, file, false, true, false)) {
      RejectHotFolderFile(context, file, tools.Message);
      return false;
    }
  } else {
    const TvxKESPHotFolder& folder = context.HotFolders[folder_index];
    TvxZUVTools zuv;
    zuv.IncludeTableField = false;
    zuv.Clear();
    zuv.AllowedPaths = folder.AllowedPaths;
    if (!zuv.LoadZUVXML(file, folder.ZUVGenTableFld)) {
      RejectHotFolderFile(context, file, zuv.Message);
      return false;
    }
    try {
      record = zuv.GetDocumentQueueRecord();
    } catch (const std::exception& e) {
      // A typed value that cannot be read: the file is unreadable like a
      // failed load, and the files after it still get their turn.
      RejectHotFolderFile(context, file, ExceptionMessage(e));
      return false;
    }
  }
  return ImportHotFolderDocument(context, tools, folder_index, kind, record, file, stamp);
}

void scan_folder(TDaemonContext& context, TvxQueueTools& tools, size_t folder_index, TStringList& files) {
  const TvxKESPHotFolder& folder = context.HotFolders[folder_index];
  LogHotFolder(context, vxLog_Trace, u"checking hot folder " + folder.Name + u" with path " + folder.Path);
  list_folder(folder, files);
  if (files.Count() == 0) return;
  int64_t imported = 0;
  LogHotFolder(context, u"uploading " + files_text(files.Count()) + u" for job " + folder.Name);
  tools.BlobTempPath = vx::extract_file_path(folder.Path);
  for (int32_t i = 0; i < files.Count(); ++i) {
    if (import_file(context, tools, folder_index, files[i])) ++imported;
    // A pending reload of the settings waits for the scan: cut it short.
    if (context.RefreshRequested) break;
  }
  if (imported > 0) {
    context.HotFolderUploads += imported;
    LogHotFolder(context, vxLog_Success, files_text(imported) + u" successfully uploaded");
  }
}

}  // namespace

void ScanHotFolders(TDaemonContext& Context) {
  std::lock_guard<TDaemonLock> lock(Context.HotFolderLock);
  try {
    TStringList files;
    TvxQueueTools tools;
    for (size_t i = 0; i < Context.HotFolders.size(); ++i)
      if (Context.HotFolders[i].Active) scan_folder(Context, tools, i, files);
  } catch (const std::exception& e) {
    LogHotFolder(Context, vxLog_Error,
                 u"hot folder upload exception (" + ExceptionClassName(e) + u" - " + ExceptionMessage(e) + u")");
  }
}
