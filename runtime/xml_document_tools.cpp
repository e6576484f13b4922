/*
 * Reads attributes and element values and walks or builds element paths in an XML document. The
 * text and TStringList forms of GetNode only turn their path into a list of names and end in the
 * vector form, so a change there reaches all three. GetNodeValue passes the text it finds through
 * restore_crlf before wrapping it.
 */
#include "runtime/xml_document_tools.h"

#include "foundation/vx_strings.h"

namespace vx {

std::u16string restore_crlf(const std::u16string& text) {
  // One existing pair leaves the whole text as it is; the loop below would turn that pair into CR
  // CR LF.
  if (text.find(u"\r\n") != std::u16string::npos) return text;
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'\n') out += u'\r';
    out += c;
  }
  return out;
}

}  // namespace vx

std::u16string TvxIXMLDocumentTools::GetAttribute(const vx::XmlNode& XMLNode, const std::u16string& Attribute,
                                                  const std::u16string& Default) {
  std::u16string value;
  return XMLNode && XMLNode.attribute(Attribute, value) ? value : Default;
}

vx::XmlNode TvxIXMLDocumentTools::GetNode(vx::XmlDocument& XMLDoc, const std::vector<std::u16string>& Path) {
  vx::XmlNode current;
  for (size_t i = 0; i < Path.size(); ++i) {
    // The first name is looked up under the document node itself, each later one under the element
    // just found or appended.
    vx::XmlNode parent = i == 0 ? XMLDoc.node() : current;
    vx::XmlNode child = parent.first_element(Path[i]);
    current = child ? child : parent.append_element(Path[i]);
  }
  return current;
}

vx::XmlNode TvxIXMLDocumentTools::GetNode(vx::XmlDocument& XMLDoc, const TStringList& Path) {
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < Path.Count(); ++i) names.push_back(Path[i]);
  return GetNode(XMLDoc, names);
}

vx::XmlNode TvxIXMLDocumentTools::GetNode(vx::XmlDocument& XMLDoc, const std::u16string& Path) {
  TStringList names;
  TvxStrings::SplitStringW(Path, u"/", names);
  return GetNode(XMLDoc, names);
}

Variant TvxIXMLDocumentTools::GetNodeValue(const vx::XmlNode& XMLNode) {
  if (!XMLNode) return Variant::Null();
  std::u16string text;
  if (XMLNode.has_children()) {
    vx::XmlNode first = XMLNode.first_child();
    // Only the first child decides: "x<y/>" gives "x", while "<y/>x" gives null.
    if (first.kind() != vx::XmlNodeKind::text && first.kind() != vx::XmlNodeKind::cdata) return Variant::Null();
    text = first.value();
  } else {
    text = XMLNode.value();
    if (text.empty()) return Variant::Null();
  }
  return Variant(vx::restore_crlf(text));
}
