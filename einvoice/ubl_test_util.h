// Test support of the UBL reader tests: a small UBL document around a body
// and its read through the pipeline. Test-only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "einvoice/ubl_reader.h"
#include "einvoice/xml_load.h"
#include "platform/text/text_convert.h"

namespace vx::test {

// The UBL 2 namespace of a schema module ("Invoice", "CommonBasicComponents", ...).
inline std::string ubl_namespace(const std::string& module) {
  return "urn:oasis:names:specification:ubl:schema:xsd:" + module + "-2";
}

// A UBL root (ubl:Invoice unless given) with the usual declarations around
// body.
inline std::string ubl_document(const std::string& body, const std::string& root = "ubl:Invoice") {
  const std::string local = root.substr(root.find(':') + 1);
  return "<" + root + " xmlns:ubl=\"" + ubl_namespace(local) + "\" xmlns:cac=\"" +
         ubl_namespace("CommonAggregateComponents") + "\" xmlns:cbc=\"" + ubl_namespace("CommonBasicComponents") +
         "\">" + body + "</" + root + ">";
}

struct UblRead {
  TvxEINVOICEDocument document;
  int32_t result = -1;
  std::u16string main_node_name;
};

// A document read by a fresh UBL marshaller (embedded files into folder when
// one is given, else not saved).
inline std::unique_ptr<UblRead> read_ubl(const std::string& xml, const std::string& folder = std::string()) {
  auto read = std::make_unique<UblRead>();
  XmlDocument xml_document;
  std::string error;
  EXPECT_TRUE(load_einvoice_xml(xml_document, xml, error)) << error;
  TvxUBLMashaller marshaller(&read->document);
  marshaller.SetSaveXMLAttachm(!folder.empty());
  marshaller.SetLookALikePath(utf8_to_utf16(folder));
  read->result = marshaller.XmlToDocument(xml_document);
  read->main_node_name = marshaller.GetMainNodeName();
  return read;
}

}  // namespace vx::test
