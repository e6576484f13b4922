// TvxTULMManager: the hot folders of the work queues and the path of a
// document's cached Dreva result (see vx_tulm_manager.h). A pass works on
// one snapshot of the work-queue list, so a refresh during the pass (which
// the document creation may start) neither waits for it nor changes it.
#include <exception>
#include <string>

#include "foundation/vx_files.h"
#include "platform/classes/string_list.h"
#include "platform/text/text_convert.h"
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
        std::string xml = vx::utf16_to_ansi(path);
        TIdType doc_id;
        CreateQueueRecord(xml, queue.Id.text(), doc_id, false, vxTM_Move, kHotFolderUploader);
        Log(vxLog_Success, u"successfully imported with docid " + doc_id.text(), u"localhost", 0, vxLOT_System);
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
