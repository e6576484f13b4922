/*
 * Parses e-invoice XML from bytes, files and template lines under one set of options, and lets a
 * root-name question share its parse with the load that follows on the same thread. The size cap
 * is read anew for each parse, so a changed setting applies from the next one. The shared parse
 * lives in a thread-local record: root questions inside a scope fill it, the first load of the
 * same path moves it out, and the end of the outermost scope empties it.
 */
#include "einvoice/xml_load.h"

#include "platform/text/text_convert.h"
#include "platform/xml/xml_element.h"

namespace vx {
namespace {

XmlLoadOptions einvoice_options() {
  XmlLoadOptions options;
  options.drop_blank_text = true;
  options.single_byte_encodings = true;
  options.max_bytes = einvoice_xml_limits_setting().get().max_bytes;
  return options;
}

// What a load scope keeps on its thread: the outcome of the last parse of a
// path while a scope lives.
struct KeptLoad {
  int scopes = 0;
  bool kept = false;  // path's outcome is kept (and not taken yet)
  std::u16string path;
  bool loaded = false;
  std::string error;
  XmlDocument document;
};

KeptLoad& kept_load() {
  thread_local KeptLoad kept;
  return kept;
}

// The kept outcome for path, parsed now when another path (or none) is kept.
KeptLoad& kept_outcome(const std::u16string& path) {
  KeptLoad& kept = kept_load();
  // One path is kept at a time. Another path replaces the outcome, and a path whose outcome was
  // taken by a load is parsed again.
  if (!kept.kept || kept.path != path) {
    kept.path = path;
    kept.error.clear();
    kept.loaded = kept.document.load_file(utf16_to_utf8(path), einvoice_options(), kept.error);
    kept.kept = true;
  }
  return kept;
}

std::u16string root_local_name(const XmlDocument& document) {
  const XmlElement root(document.document_element());
  return root ? root.local_name() : std::u16string();
}

}  // namespace

EInvoiceXmlLoadScope::EInvoiceXmlLoadScope() { ++kept_load().scopes; }

EInvoiceXmlLoadScope::~EInvoiceXmlLoadScope() {
  KeptLoad& kept = kept_load();
  if (--kept.scopes > 0) return;
  kept.kept = false;
  kept.path.clear();
  // loaded and error may keep old values, because they are read only while kept is true and each
  // new parse sets both.
  kept.document = XmlDocument();
}

bool einvoice_xml_file_root(const std::u16string& path, std::u16string& local_name, std::string& error) {
  if (kept_load().scopes == 0) {
    XmlDocument document;
    if (!load_einvoice_xml_file(document, path, error)) return false;
    local_name = root_local_name(document);
    return true;
  }
  const KeptLoad& kept = kept_outcome(path);
  if (!kept.loaded) {
    error = kept.error;
    return false;
  }
  local_name = root_local_name(kept.document);
  return true;
}

ProcessSetting<EInvoiceXmlLimits>& einvoice_xml_limits_setting() {
  static ProcessSetting<EInvoiceXmlLimits> setting{EInvoiceXmlLimits{}};
  return setting;
}

bool load_einvoice_xml(XmlDocument& document, std::string_view bytes, std::string& error) {
  return document.load(bytes, einvoice_options(), error);
}

bool load_einvoice_xml_file(XmlDocument& document, const std::u16string& path, std::string& error) {
  KeptLoad& kept = kept_load();
  if (kept.scopes > 0 && kept.kept && kept.path == path) {
    kept.kept = false;  // taken: a further load reads the file again
    if (!kept.loaded) {
      error = kept.error;
      document = XmlDocument();
      return false;
    }
    document = std::move(kept.document);
    // Gives the record a fresh document in place of the moved-from one, ready for the next parse.
    kept.document = XmlDocument();
    return true;
  }
  return document.load_file(utf16_to_utf8(path), einvoice_options(), error);
}

bool load_einvoice_template(XmlDocument& document, const TStringList& lines, std::string& error) {
  std::u16string text;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    // The separator goes between lines only: "a" and "b" become "a\r\nb" with no line end after b.
    if (i > 0) text += u"\r\n";
    text += lines.Get(i);
  }
  return load_einvoice_xml(document, utf16_to_utf8(text), error);
}

}  // namespace vx
