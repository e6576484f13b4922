// DetectHotFolderFileType and RejectHotFolderFile: see hot_folder_import.h.
#include <unistd.h>

#include <string>

#include "daemon/hot_folder_claim.h"
#include "daemon/hot_folder_import.h"
#include "daemon/hot_folder_log.h"
#include "platform/files/shared_open.h"
#include "platform/text/text_convert.h"

namespace {

constexpr size_t kDetectionBytes = 500;

// Up to the first `count` bytes of the file; empty when it cannot be read.
std::string file_head(const std::u16string& file_name, size_t count) {
  // O_NONBLOCK: a FIFO dropped into the folder must not hang the scan.
  vx::UniqueFd fd =
      vx::open_shared(vx::utf16_to_utf8(file_name), vx::fmOpenRead | vx::fmShareDenyNone, O_NOCTTY | O_NONBLOCK);
  if (!fd.valid()) return {};
  std::string head(count, '\0');
  size_t filled = 0;
  while (filled < count) {
    const ssize_t got = ::read(fd.get(), head.data() + filled, count - filled);
    if (got <= 0) break;
    filled += size_t(got);
  }
  head.resize(filled);
  return head;
}

}  // namespace

int32_t DetectHotFolderFileType(const std::u16string& FileName) {
  std::string head = file_head(FileName, kDetectionBytes);
  for (char& c : head)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (head.find("<VXDOCUMENT") != std::string::npos) return kHotFolderDocumentXml;
  if (head.find("<FILES") != std::string::npos) return kHotFolderZUVExport;
  return kHotFolderUnsupported;
}

void RejectHotFolderFile(TDaemonContext& Context, const std::u16string& FileName, const std::u16string& Reason) {
  LogHotFolder(Context, vxLog_Error, u"loading document xml exception (" + Reason + u")");
  // A plain move would replace an older rejected file of the same name.
  RenameToFreeName(FileName, FileName + u".error");
}
