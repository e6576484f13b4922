// Test support of the CII reader tests: a small CII document around a body,
// its read through the pipeline, and a recorder of the marshaller trace.
// Test-only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "einvoice/cii_reader.h"
#include "einvoice/marshaller_trace.h"
#include "einvoice/xml_load.h"

namespace vx::test {

// rsm:CrossIndustryInvoice with the usual declarations around body.
inline std::string cii_document(const std::string& body, const std::string& root = "rsm:CrossIndustryInvoice",
                                const std::string& rsm = "rsm", const std::string& ram = "ram",
                                const std::string& udt = "udt") {
  return "<" + root + " xmlns:" + rsm +
         "=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" xmlns:" + ram +
         "=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\" xmlns:" + udt +
         "=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\" "
         "xmlns:qdt=\"urn:un:unece:uncefact:data:standard:QualifiedDataType:100\">" +
         body + "</" + root + ">";
}

// A document read by a fresh CII marshaller; result the pipeline's.
struct CiiRead {
  TvxEINVOICEDocument document;
  int32_t result = -1;
};

inline std::unique_ptr<CiiRead> read_cii(const std::string& xml, TvxEINVOICEDocument* into = nullptr) {
  auto read = std::make_unique<CiiRead>();
  XmlDocument xml_document;
  std::string error;
  EXPECT_TRUE(load_einvoice_xml(xml_document, xml, error)) << error;
  TvxCEFACTMashaller marshaller(into != nullptr ? into : &read->document);
  marshaller.SetSaveXMLAttachm(false);
  read->result = marshaller.XmlToDocument(xml_document);
  return read;
}

// Records the lines that reach the trace sink while it lives.
class TraceRecorder {
 public:
  TraceRecorder() {
    lines().clear();
    set_einvoice_trace_sink([](TvxDevLog*, const std::u16string& text) { lines().push_back(text); });
  }
  ~TraceRecorder() { set_einvoice_trace_sink(nullptr); }
  static std::vector<std::u16string>& lines() {
    static std::vector<std::u16string> recorded;
    return recorded;
  }
  // A log pointer for the marshallers; never dereferenced by the sink.
  TvxDevLog* log() { return reinterpret_cast<TvxDevLog*>(&dummy_); }

 private:
  int dummy_ = 0;
};

}  // namespace vx::test
