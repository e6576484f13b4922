// Test support of the writer tests: a model written by a fresh marshaller
// of a format onto that marshaller's own template and saved. Test-only.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "einvoice/model_document.h"
#include "einvoice/xml_load.h"
#include "platform/classes/string_list.h"

namespace vx::test {

// The saved bytes (UTF-8, indented) of document written by a new Marshaller
// onto its template; setup runs on the marshaller before the write.
template <class Marshaller>
std::string write_on_template(TvxEINVOICEDocument& document, const std::function<void(Marshaller&)>& setup,
                              TStringList* attachments = nullptr) {
  Marshaller marshaller(&document);
  if (setup) setup(marshaller);
  std::unique_ptr<TStringList> lines(marshaller.GetMainDocumentText());
  XmlDocument xml;
  std::string error;
  EXPECT_TRUE(load_einvoice_template(xml, *lines, error)) << error;
  EXPECT_EQ(marshaller.DocumentToXML(&xml, attachments), &xml);
  return xml.save_utf8_indented();
}

}  // namespace vx::test
