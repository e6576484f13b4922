// TvxIXMLDocumentTools: reading an attribute with a default, walking and
// building a path of elements, and the value of an element with the
// system's line-break rule, on the XML document of platform/xml. Used by
// the config strings, the configuration import and the package information.
// Class methods only; a document belongs to one thread at a time.
#pragma once

#include <string>
#include <vector>

#include "platform/classes/string_list.h"
#include "platform/variant/variant.h"
#include "platform/xml/xml_document.h"

class TvxIXMLDocumentTools {
 public:
  // The attribute's value (the empty text when present but empty); Default
  // when the node has no such attribute.
  static std::u16string GetAttribute(const vx::XmlNode& XMLNode, const std::u16string& Attribute,
                                     const std::u16string& Default);
  // The element at the end of the path of names, created where missing (the
  // first name is the document element). No node for an empty path; an
  // empty name raises vx::EXmlError, as does a first name that differs from
  // an existing document element.
  static vx::XmlNode GetNode(vx::XmlDocument& XMLDoc, const TStringList& Path);
  static vx::XmlNode GetNode(vx::XmlDocument& XMLDoc, const std::vector<std::u16string>& Path);
  // The path split at every "/", empty names kept.
  static vx::XmlNode GetNode(vx::XmlDocument& XMLDoc, const std::u16string& Path);
  // The text of the first child when that is text or CDATA, null when it is
  // an element; without children the node's own text (null when empty). A
  // text without CR LF gets CR LF for each line feed.
  static Variant GetNodeValue(const vx::XmlNode& XMLNode);
};

namespace vx {
// A text without a CR LF pair gets CR LF for each LF: the line-break rule of
// element values here and of texts read back from configuration exports.
std::u16string restore_crlf(const std::u16string& text);
}  // namespace vx
