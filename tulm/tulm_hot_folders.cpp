// TvxTULMManager: the hot folders of the work queues and the path of a
// document's cached Dreva result (see vx_tulm_manager.h). A pass works on
// one snapshot of the work-queue list, so a refresh during the pass (which
// the document creation may start) neither waits for it nor changes it.
#include <exception>
#include <mutex>
#include <string>

#include "foundation/vx_files.h"
#include "platform/classes/string_list.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "queue/vx_queue_tools.h"
#include "tulm/vx_tulm_manager.h"

namespace {

// Every attribute: read-only, hidden, system, volume, folder, archive, ...
constexpr int32_t kAnyAttribute = 511;
constexpr char16_t kHotFolderUploader[] = u"VELMO TULM DAEMON";

}  // namespace

void TvxTULMManager::ImportHotFolders() {
  const std::shared_ptr<const TvxTULMWorkQueues> queues = WorkQueueList();
  for (const TvxTULMWorkQueue& queue : *queues) {
    if (!queue.Active || queue.HotFolderPath.empty()) continue;
    TStringList files;
    TvxFiles::GetFileListByFileAgeInMinutes(queue.HotFolderPath, 0, files, faOlder, kAnyAttribute, 0);
    const int32_t count = files.Count();
    if (count == 0) continue;
    Log(vxLog_Process,
        u"importing " + vx::utf8_to_utf16(std::to_string(count)) + u" file" + (count == 1 ? u"" : u"s") +
            u" to queue " + queue.Name,
        u"localhost", 0, vxLOT_System);
    for (int32_t i = 0; i < count; ++i) {
      const std::u16string path = files[i];
      Log(vxLog_Process, u"importing " + path, u"localhost", 0, vxLOT_System);
      try {
        // Loaded by its own name, so that a name the 8-bit code page cannot
        // write is imported too; the document is then created as the XML
        // form of CreateQueueRecord creates it (blob references followed,
        // files moved, the hot folder's uploader as its user).
        TDocumentQueueRecord record;
        {
          std::lock_guard<std::mutex> lock(FQueueToolsLock);
          if (!FQueueTools->LoadDocumentXMLFile(record, path, false, true, false))
            throw Exception(FQueueTools->Message);
        }
        record.UserName = kHotFolderUploader;
        CreateQueueRecord(record, queue.Id.text(), false, vxTM_Move, kHotFolderUploader);
        Log(vxLog_Success, u"successfully imported with docid " + record.Id.text(), u"localhost", 0, vxLOT_System);
        TvxFiles::ForceDeleteFile(path);
      } catch (const std::exception& e) {
        // The file stays and is tried again by the next pass.
        Log(vxLog_Error, u"import exception (" + vx::utf8_to_utf16(e.what()) + u")", u"localhost", 0, vxLOT_System);
      }
    }
  }
}

std::u16string TvxTULMManager::GetDrevaXMLCachePath(const std::u16string& DocId) {
  return FOCRCachePath + DocId.substr(0, 2) + u"/" + DocId + u".xml";
}
