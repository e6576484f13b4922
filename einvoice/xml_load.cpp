#include "einvoice/xml_load.h"

#include "platform/text/text_convert.h"

namespace vx {
namespace {

XmlLoadOptions einvoice_options() {
  XmlLoadOptions options;
  options.drop_blank_text = true;
  options.single_byte_encodings = true;
  options.max_bytes = einvoice_xml_limits_setting().get().max_bytes;
  return options;
}

}  // namespace

ProcessSetting<EInvoiceXmlLimits>& einvoice_xml_limits_setting() {
  static ProcessSetting<EInvoiceXmlLimits> setting{EInvoiceXmlLimits{}};
  return setting;
}

bool load_einvoice_xml(XmlDocument& document, std::string_view bytes, std::string& error) {
  return document.load(bytes, einvoice_options(), error);
}

bool load_einvoice_xml_file(XmlDocument& document, const std::u16string& path, std::string& error) {
  return document.load_file(utf16_to_utf8(path), einvoice_options(), error);
}

bool load_einvoice_template(XmlDocument& document, const TStringList& lines, std::string& error) {
  std::u16string text;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    if (i > 0) text += u"\r\n";
    text += lines.Get(i);
  }
  return load_einvoice_xml(document, utf16_to_utf8(text), error);
}

}  // namespace vx
