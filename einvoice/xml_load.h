// Loading e-invoice XML from outside (hot folders, mail, uploads, scripts):
// the XML document's safe parse (no DTD, no entity beyond the predefined
// ones, no network, the depth cap of the XML layer) with white-space-only
// text dropped, the single-byte encodings of older invoices converted, and
// a size cap of its own (50 MiB unless set). The cap is a process-wide
// setting (internally locked); a document belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/classes/string_list.h"
#include "platform/rtl/process_setting.h"
#include "platform/xml/xml_document.h"

namespace vx {

struct EInvoiceXmlLimits {
  int64_t max_bytes = int64_t{50} << 20;
};

// The process-wide setting itself (get, set, scoped).
ProcessSetting<EInvoiceXmlLimits>& einvoice_xml_limits_setting();

// Replaces document's content with the parsed bytes or file; false with a
// message in error (the document is then empty).
bool load_einvoice_xml(XmlDocument& document, std::string_view bytes, std::string& error);
bool load_einvoice_xml_file(XmlDocument& document, const std::u16string& path, std::string& error);
// A writer's template (GetMainDocumentText): the lines joined by CR LF and
// parsed as above.
bool load_einvoice_template(XmlDocument& document, const TStringList& lines, std::string& error);

}  // namespace vx
