// Fuzz target: the CII read of an e-invoice, from the safe load through the
// whole read pipeline, embedded files written into a private folder.
#include <filesystem>
#include <string_view>

#include "einvoice/cii_reader.h"
#include "einvoice/xml_load.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_temp.h"
#include "platform/text/text_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::XmlDocument xml;
  std::string error;
  if (!vx::load_einvoice_xml(xml, std::string_view(reinterpret_cast<const char*>(data), size), error)) return 0;
  const std::string folder = fuzz_temp_folder() + "attachments/";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directory(folder, ec);
  TvxEINVOICEDocument document;
  TvxCEFACTMashaller marshaller(&document);
  marshaller.SetLookALikePath(vx::utf8_to_utf16(folder));
  const int32_t result = marshaller.XmlToDocument(xml);
  fuzz_check(result == 0 || result == 4 || result == 5, "pipeline result");
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    fuzz_check(entry.path().parent_path() == std::filesystem::path(folder).parent_path(), "file inside the folder");
  return 0;
}
