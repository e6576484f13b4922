// ScanHotFolders: see hot_folder_import.h. One queue tools object serves
// the whole scan; for each folder its BlobTempPath is that folder, so a
// document's references resolve only beside it and never in a temp folder
// of the daemon.
#include <sys/statvfs.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "daemon/daemon_context.h"
#include "daemon/thread_steps.h"
#include "daemon/daemon_internal.h"
#include "daemon/exception_text.h"
#include "daemon/hot_folder_claim.h"
#include "daemon/hot_folder_import.h"
#include "daemon/hot_folder_log.h"
#include "daemon/zuv_tools.h"
#include "foundation/vx_files.h"
#include "platform/classes/string_list.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/test_seams.h"
#include "platform/text/text_convert.h"
#include "queue/vx_queue_tools.h"
#include "runtime/vx_velmo.h"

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
  SetThreadStep(u"importing " + vx::ansi_to_utf16(vx::utf16_to_ansi(file)));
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

constexpr int64_t kMegabyte = 1048576;
constexpr int64_t kMinimumReserve = 256 * kMegabyte;

// Free and total bytes of the volume of `path` (its nearest existing
// folder); false when unknown.
bool volume_space(const std::u16string& path, int64_t& free_bytes, int64_t& total_bytes) {
  std::string folder = vx::utf16_to_utf8(path);
  struct statvfs vfs {};
  while (statvfs(folder.c_str(), &vfs) != 0) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos || folder == "/") return false;
    folder = slash == 0 ? "/" : folder.substr(0, slash);
  }
  free_bytes = static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
  total_bytes = static_cast<int64_t>(vfs.f_blocks) * static_cast<int64_t>(vfs.f_frsize);
  vx::test_free_space(free_bytes);
  return true;
}

std::u16string megabytes(int64_t bytes) { return vx::utf8_to_utf16(std::to_string(bytes / kMegabyte)) + u" MB"; }

// True while the free space of the blob folder's volume is below the
// import reserve: the scan imports nothing, so the exports (which need
// room for their copies) can drain the queue. Asked before the scan and
// before each file, so the volume stops within a document of the reserve.
// The pause is logged when it begins and when it ends.
bool import_paused_for_space(TDaemonContext& context) {
  const auto settings = context.Settings.Get();
  const std::u16string path = settings->BlobPath.empty() ? TvxVelmo::GetBlobPath() : settings->BlobPath;
  int64_t free_bytes = 0, total_bytes = 0;
  bool below = false;
  int64_t reserve = 0;
  if (settings->ImportSpaceReserve != 0 && volume_space(path, free_bytes, total_bytes)) {
    reserve = settings->ImportSpaceReserve > 0 ? settings->ImportSpaceReserve * kMegabyte
                                               : std::max(total_bytes / 100, kMinimumReserve);
    below = free_bytes < reserve;
  }
  if (below != context.ImportPausedForSpace) {
    context.ImportPausedForSpace = below;
    if (below)
      LogHotFolder(context, vxLog_Warning,
                   u"hot folder import paused - " + megabytes(free_bytes) + u" free on the volume of " + path +
                       u", below the reserve of " + megabytes(reserve));
    else
      LogHotFolder(context, vxLog_Info, u"hot folder import resumed - free space on the volume of " + path);
  }
  return below;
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
    // Each import fills the volume: a file met below the reserve stays
    // for a later scan, as during a pause.
    if (!import_paused_for_space(context) && import_file(context, tools, folder_index, files[i])) ++imported;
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
    if (import_paused_for_space(Context)) return;
    TStringList files;
    TvxQueueTools tools;
    for (size_t i = 0; i < Context.HotFolders.size(); ++i)
      if (Context.HotFolders[i].Active) scan_folder(Context, tools, i, files);
  } catch (const std::exception& e) {
    LogHotFolder(Context, vxLog_Error,
                 u"hot folder upload exception (" + ExceptionClassName(e) + u" - " + ExceptionMessage(e) + u")");
  }
}
