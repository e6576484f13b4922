// Test support of the e-invoice XML tests: a document parsed from a text the
// way e-invoices are loaded (and, through platform/xml/xml_element_test_util.h, the
// names of an element's children). Test-only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "einvoice/xml_load.h"
#include "platform/xml/xml_element.h"
#include "platform/xml/xml_element_test_util.h"

namespace vx::test {

// Parses xml (which must be well-formed) into document; its root element.
inline XmlElement parse_einvoice(XmlDocument& document, const std::string& xml) {
  std::string error;
  EXPECT_TRUE(load_einvoice_xml(document, xml, error)) << error;
  return XmlElement(document.document_element());
}

}  // namespace vx::test
