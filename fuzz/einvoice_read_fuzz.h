// The shared body of the e-invoice read targets: the input through the safe
// load and the whole read pipeline of one marshaller, embedded files written
// into a private folder (nothing may appear beside it or below it in a
// subfolder).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "einvoice/model_document.h"
#include "einvoice/xml_load.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_temp.h"
#include "platform/text/text_convert.h"

template <typename Marshaller>
int fuzz_einvoice_read(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  vx::XmlDocument xml;
  std::string error;
  if (!vx::load_einvoice_xml(xml, std::string_view(reinterpret_cast<const char*>(data), size), error)) return 0;
  const std::string folder = fuzz_temp_folder() + "attachments/";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directory(folder, ec);
  TvxEINVOICEDocument document;
  Marshaller marshaller(&document);
  marshaller.SetLookALikePath(vx::utf8_to_utf16(folder));
  const int32_t result = marshaller.XmlToDocument(xml);
  fuzz_check(result == 0 || result == 4 || result == 5, "pipeline result");
  for (const auto& entry : fs::directory_iterator(folder, ec))
    fuzz_check(entry.is_regular_file() && entry.path().parent_path() == fs::path(folder).parent_path(),
               "files only inside the folder");
  for (const auto& entry : fs::directory_iterator(fuzz_temp_folder(), ec))
    fuzz_check(entry.path().filename() == "attachments", "nothing beside the folder");
  return 0;
}
