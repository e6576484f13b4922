// Test support for the element view of XML documents: the qualified names
// of an element's children in one text. Used by the XML tests of
// platform/xml and einvoice/. Test-only.
#pragma once

#include <string>

#include "platform/xml/xml_element.h"
#include "testing/utf16_test_util.h"

namespace vx::test {

// "a,b,c": the names of element's children in order.
inline std::string child_names(const XmlElement& element) {
  std::string names;
  for (XmlElement c = element.first_child(); c; c = c.next_sibling()) names += (names.empty() ? "" : ",") + u8(c.name());
  return names;
}

}  // namespace vx::test
