/*
 * Recognizes a file by its extension and the name of its XML root element, trying the cheap name
 * test first so that other files are never parsed.
 */
#include "einvoice/marshaller_detect.h"

#include "einvoice/cii_read_util.h"
#include "einvoice/marshaller_trace.h"
#include "einvoice/xml_load.h"

namespace vx {

bool xml_file_root_is(const std::u16string& path, TvxDevLog* log, const std::u16string& load_failed_trace,
                      std::initializer_list<std::u16string_view> local_names) {
  const size_t dot = path.rfind(u'.');
  // Only the text from the last dot counts: "a.xml.bak" yields ".bak" and is refused.
  if (dot == std::u16string::npos || !cii::same_text(path.substr(dot), u".xml")) return false;
  std::u16string root;
  std::string error;
  if (!einvoice_xml_file_root(path, root, error)) {
    einvoice_trace(log, load_failed_trace);
    return false;
  }
  if (root.empty()) return false;
  for (std::u16string_view name : local_names)
    if (cii::same_text(root, std::u16string(name))) return true;
  return false;
}

}  // namespace vx
