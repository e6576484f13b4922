// Fuzz target: the readers of the document exchange formats, in their
// text-only forms (hot folders and uploads hand them outside text). The same
// bytes go to the XML and the JSON reader; both may refuse them with an
// Exception only. A JSON document that was read is written again and must
// read back with the same blobs.
#include <stdlib.h>

#include <memory>
#include <string>

#include "fuzz/fuzz_temp.h"
#include "platform/registry/registry_settings.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "queue/vx_queue_tools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Tools whose installation folders lie in the private temp folder.
  static const std::unique_ptr<TvxQueueTools> tools = [] {
    vx::RegistrySettings settings;
    settings.folder = fuzz_temp_folder() + "registry/";
    settings.mime_types_file.clear();
    vx::set_registry_settings(settings);
    setenv("VELMOSYS", fuzz_temp_folder().c_str(), 1);
    auto made = std::make_unique<TvxQueueTools>();
    made->BlobTempPath = vx::utf8_to_utf16(fuzz_temp_folder() + "blobtemp/");
    return made;
  }();
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  TDocumentQueueRecord record;
  std::string xml = bytes;
  if (tools->LoadDocumentXMLFromText(record, xml, false, true, false)) tools->CreateDocumentXML(record, xml, true);

  std::string json = bytes;
  try {
    tools->LoadDocumentJsonFromText(record, json, false, false, false);
  } catch (const Exception&) {
    return 0;
  }
  tools->CreateDocumentJson(record, json, true, false);
  TDocumentQueueRecord again;
  tools->LoadDocumentJsonFromText(again, json, false, false, false);
  fuzz_check(again.Blobs.size() == record.Blobs.size(), "document json round trip keeps the blobs");
  return 0;
}
