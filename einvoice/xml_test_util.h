// Test support of the e-invoice XML tests: a document parsed from a text the
// way e-invoices are loaded, and the qualified names of an element's
// children. Test-only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "einvoice/xml_load.h"
#include "platform/xml/xml_element.h"
#include "testing/utf16_test_util.h"

namespace vx::test {

// Parses xml (which must be well-formed) into document; its root element.
inline XmlElement parse_einvoice(XmlDocument& document, const std::string& xml) {
  std::string error;
  EXPECT_TRUE(load_einvoice_xml(document, xml, error)) << error;
  return XmlElement(document.document_element());
}

// "a,b,c": the names of element's children in order.
inline std::string child_names(const XmlElement& element) {
  std::string names;
  for (XmlElement c = element.first_child(); c; c = c.next_sibling()) names += (names.empty() ? "" : ",") + u8(c.name());
  return names;
}

}  // namespace vx::test
