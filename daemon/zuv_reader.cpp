// TvxZUVTools::LoadZUVXML: an export file into Fields, Blobs and Grid.
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "daemon/exception_text.h"
#include "daemon/zuv_document_path.h"
#include "daemon/zuv_tools.h"
#include "platform/rtl/exception.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "platform/xml/xml_document.h"
#include "platform/xml/xml_element.h"
#include "queue/document_limits.h"

namespace {

// Bare LF line ends become CR LF unless the text already holds a CR LF.
std::u16string with_crlf_line_ends(std::u16string text) {
  size_t lf = text.find(u'\n');
  if (lf == std::u16string::npos || text.find(u"\r\n") != std::u16string::npos) return text;
  std::u16string result;
  result.reserve(text.size() + 16);
  size_t from = 0;
  for (; lf != std::u16string::npos; lf = text.find(u'\n', from)) {
    result.append(text, from, lf - from).append(u"\r\n");
    from = lf + 1;
  }
  return result.append(text, from, std::u16string::npos);
}

bool begins_as_json_table(const std::u16string& value) { return value.compare(0, 3, u"[{\"") == 0; }

bool begins_as_html_table(const std::u16string& value) {
  return value.size() >= 7 && vx::lower_equal(std::u16string_view(value).substr(0, 7), u"<table>");
}

// The text without white space at its ends, trimmed in place.
std::u16string trimmed(std::u16string text) {
  const std::u16string_view kept = vx::trim_view(text);
  if (kept.size() == text.size()) return text;
  const size_t start = static_cast<size_t>(kept.data() - text.data());
  text.erase(start + kept.size());
  text.erase(0, start);
  return text;
}

// The element name (UTF-8) in lower case equals lower (ASCII letters).
// Names of ASCII characters are compared as they are; others go through
// the case folding, which also maps a few non-ASCII letters to ASCII ones.
bool name_is(std::string_view name, std::string_view lower) {
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return vx::lower_copy(vx::utf8_to_utf16(name)) == vx::utf8_to_utf16(lower);
  if (name.size() != lower.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] + ('a' - 'A')) : name[i];
    if (c != lower[i]) return false;
  }
  return true;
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

    size_t children = 0;
    for (vx::XmlNode node = file.first_child(); node; node = node.next_sibling()) ++children;
    Fields.reserve(children);
    for (vx::XmlNode node = file.first_child(); node; node = node.next_sibling()) {
      if (node.kind() != vx::XmlNodeKind::element) continue;
      const std::string_view name = vx::XmlElement(node).name_utf8();
      if (name_is(name, "field")) {
        TvxZUVField field;
        field.NodeName = attribute_text(node, u"name");
        field.Value = with_crlf_line_ends(trimmed(vx::XmlElement(node).text()));
        const bool table = (field.NodeName == GenTableField || GenTableField.empty())
                               ? begins_as_html_table(field.Value) || begins_as_json_table(field.Value)
                               : begins_as_json_table(field.Value);
        if (!table) {
          Fields.push_back(std::move(field));
          continue;
        }
        // A table that does not parse leaves its reason in Message; the
        // export is read all the same.
        if (IncludeTableField) {
          Fields.push_back(std::move(field));
          ParseGridField(u"", Fields.back().Value);
        } else {
          ParseGridField(u"", field.Value);
        }
      } else if (name_is(name, "document")) {
        const std::u16string path = vx::trim_copy(vx::XmlElement(node).text());
        const std::optional<std::u16string> resolved = vx::resolve_zuv_document_path(FileName, path, AllowedPaths);
        if (!resolved) throw Exception(u"document path not allowed (" + path + u")");
        // Each becomes a blob file of the queue: the document readers' cap.
        vx::check_document_blob_count(Blobs.size() + 1);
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
