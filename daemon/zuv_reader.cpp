// TvxZUVTools::LoadZUVXML: an export file into Fields, Blobs and Grid.
#include <exception>
#include <optional>
#include <string>

#include "daemon/exception_text.h"
#include "daemon/zuv_document_path.h"
#include "daemon/zuv_tools.h"
#include "platform/rtl/exception.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "platform/xml/xml_document.h"
#include "platform/xml/xml_element.h"

namespace {

// Bare LF line ends become CR LF unless the text already holds a CR LF.
std::u16string with_crlf_line_ends(std::u16string text) {
  if (text.find(u"\r\n") != std::u16string::npos) return text;
  std::u16string result;
  result.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'\n') result += u'\r';
    result += c;
  }
  return result;
}

bool begins_as_json_table(const std::u16string& value) { return value.compare(0, 3, u"[{\"") == 0; }

bool begins_as_html_table(const std::u16string& value) {
  return value.size() >= 7 && vx::lower_equal(std::u16string_view(value).substr(0, 7), u"<table>");
}

std::u16string attribute_text(const vx::XmlNode& node, std::u16string_view name) {
  std::u16string value;
  node.attribute(name, value);
  return value;
}

}  // namespace

bool TvxZUVTools::LoadZUVXML(const std::u16string& FileName, const std::u16string& GenTableField) {
  try {
    SourceXML = FileName;
    Fields.clear();
    Blobs.clear();

    vx::XmlDocument document;
    vx::XmlLoadOptions options;
    // Exports come from Windows systems, which declare their 8-bit code
    // page (ISO-8859-1, windows-1252) in the declaration.
    options.single_byte_encodings = true;
    std::string error;
    if (!document.load_file(vx::utf16_to_utf8(FileName), options, error)) throw Exception(error);
    const vx::XmlNode file = document.document_element().first_element(u"file");
    if (!file) throw Exception("the export holds no file element");
    ZUVFileId = attribute_text(file, u"id");
    ZUVFileType = attribute_text(file, u"type");

    for (vx::XmlNode node = file.first_child(); node; node = node.next_sibling()) {
      if (node.kind() != vx::XmlNodeKind::element) continue;
      const std::u16string name = vx::lower_copy(node.name());
      if (name == u"field") {
        TvxZUVField field;
        field.NodeName = attribute_text(node, u"name");
        field.Value = with_crlf_line_ends(vx::trim_copy(vx::XmlElement(node).text()));
        const bool table = (field.NodeName == GenTableField || GenTableField.empty())
                               ? begins_as_html_table(field.Value) || begins_as_json_table(field.Value)
                               : begins_as_json_table(field.Value);
        const std::u16string table_text = table ? field.Value : std::u16string();
        if (!table || IncludeTableField) Fields.push_back(std::move(field));
        // A table that does not parse leaves its reason in Message; the
        // export is read all the same.
        if (table) ParseGridField(u"", table_text);
      } else if (name == u"document") {
        const std::u16string path = vx::trim_copy(vx::XmlElement(node).text());
        const std::optional<std::u16string> resolved = vx::resolve_zuv_document_path(FileName, path, AllowedPaths);
        if (!resolved) throw Exception(u"document path not allowed (" + path + u")");
        TvxZUVBlob blob;
        blob.FileName = *resolved;
        Blobs.push_back(std::move(blob));
      }
    }
    return true;
  } catch (const std::exception& error) {
    Message = ExceptionMessage(error);
    return false;
  }
}
