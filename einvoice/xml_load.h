// Loading e-invoice XML from outside (hot folders, mail, uploads, scripts):
// the XML document's safe parse (no DTD, no entity beyond the predefined
// ones, no network, the depth cap of the XML layer) with white-space-only
// text dropped, the single-byte encodings of older invoices converted, and
// a size cap of its own (50 MiB unless set). The cap is a process-wide
// setting (internally locked); a document belongs to one thread at a time.
// A load scope (per thread) lets a detection and the read share one parse.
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
// The local name of the root element of the file at path, loaded as
// load_einvoice_xml_file does; false with the message in error when it does
// not load. For the formats' detection tests.
bool einvoice_xml_file_root(const std::u16string& path, std::u16string& local_name, std::string& error);

// While a scope lives on a thread, the e-invoice file loads of that thread
// parse a file once: the first root question or load of a path parses it and
// keeps the result (document or failure); later root questions for the same
// path answer from it, and the next load_einvoice_xml_file of the path takes
// the document over instead of reading the file again. A detection that
// asks several formats' tests and the read that follows so parse the file
// once, and all of them see the same version of it. Scopes nest; the
// outermost one drops what is kept. Without a scope every call reads the file.
class EInvoiceXmlLoadScope {
 public:
  EInvoiceXmlLoadScope();
  ~EInvoiceXmlLoadScope();
  EInvoiceXmlLoadScope(const EInvoiceXmlLoadScope&) = delete;
  EInvoiceXmlLoadScope& operator=(const EInvoiceXmlLoadScope&) = delete;
};

// A writer's template (GetMainDocumentText): the lines joined by CR LF and
// parsed as above.
bool load_einvoice_template(XmlDocument& document, const TStringList& lines, std::string& error);

}  // namespace vx
