// Fuzz target: the reader of configuration export files and packages. The
// input becomes a file whose header and node list are read; a store object
// without a database is enough, since the reader never reaches the table.
// Every node below a Content root must carry the stored form (ending "/").
#include <fstream>
#include <string>

#include "config/vx_config_manager.h"
#include "fuzz/fuzz_temp.h"
#include "platform/text/text_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = fuzz_temp_folder() + "export.xml";
  static TvxConfigManager store(false, u"", u"");  // no table: nothing reaches a database
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);

  const Tv4PackageInformation details = store.GetPackageDetails(vx::utf8_to_utf16(file), true);
  for (const TvxPackageNode& node : details.NodeList)
    fuzz_check(node.RootNode || (!node.NodeName.empty() && node.NodeName.back() == u'/'), "node keys in stored form");
  Tv4PackageInformation header;
  store.GetPackageInformation(vx::utf8_to_utf16(file), header);
  fuzz_check(header.NodeList.empty(), "the header alone lists no nodes");
  return 0;
}
