// Test support of the FatturaPA tests: a small FatturaPA document around a
// header and bodies, its read through the pipeline, a model written onto
// the writer's skeleton, and the independent XPath reading of FatturaPA
// bytes. Test-only.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "einvoice/fatturapa_marshaller.h"
#include "einvoice/write_test_util.h"
#include "einvoice/xml_load.h"
#include "einvoice/xpath_ns_test_util.h"

namespace vx::test {

// p:FatturaElettronica (or root) with the FatturaPA namespace around the
// header and the bodies given.
inline std::string fattura_document(const std::string& header, const std::string& bodies,
                                    const std::string& root = "p:FatturaElettronica") {
  return "<" + root +
         " versione=\"FPR12\" xmlns:p=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2\">"
         "<FatturaElettronicaHeader>" +
         header + "</FatturaElettronicaHeader>" + bodies + "</" + root + ">";
}

inline std::string fattura_body(const std::string& general, const std::string& goods = "",
                                const std::string& payment = "") {
  return "<FatturaElettronicaBody><DatiGenerali>" + general + "</DatiGenerali><DatiBeniServizi>" + goods +
         "</DatiBeniServizi>" + (payment.empty() ? "" : "<DatiPagamento>" + payment + "</DatiPagamento>") +
         "</FatturaElettronicaBody>";
}

struct FatturaRead {
  TvxEINVOICEDocument document;
  int32_t result = -1;
};

inline std::unique_ptr<FatturaRead> read_fattura(const std::string& xml) {
  auto read = std::make_unique<FatturaRead>();
  XmlDocument xml_document;
  std::string error;
  EXPECT_TRUE(load_einvoice_xml(xml_document, xml, error)) << error;
  TvxFatturaPADocumentMarshaller marshaller(&read->document);
  read->result = marshaller.XmlToDocument(xml_document);
  return read;
}

// The saved bytes of document written onto the writer's skeleton; setup
// runs on the marshaller before the write.
inline std::string write_fattura(TvxEINVOICEDocument& document,
                                 const std::function<void(TvxFatturaPADocumentMarshaller&)>& setup = nullptr) {
  return write_on_template<TvxFatturaPADocumentMarshaller>(document, setup);
}

inline const std::string kFatturaSchema =
    "testdata/einvoice/schemas/fatturapa-1.2.1/Schema_del_file_xml_FatturaPA_versione_1.2.1a_cleanup.xsd";

// An XPath reading of FatturaPA bytes; the prefix p stands for the
// FatturaPA namespace (the root's), other elements are unqualified.
class FatturaXPath : public NsXPathReader {
 public:
  explicit FatturaXPath(const std::string& bytes)
      : NsXPathReader(bytes, {{"p", "http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2"}}) {}
};

}  // namespace vx::test
