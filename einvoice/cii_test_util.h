// Test support of the CII reader tests: a small CII document around a body,
// its read through the pipeline, and a developer log that keeps the trace.
// Test-only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "einvoice/cii_reader.h"
#include "einvoice/model_lists.h"
#include "einvoice/xml_load.h"
#include "foundation/vx_registry.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_dev_log.h"
#include "testing/registry_test_util.h"
#include "testing/temp_dir_test_util.h"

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

// A developer log in developer mode (through a registry folder of its own)
// that buffers its lines; the debug folder lies in a temp folder.
class DevLogRecorder {
 public:
  DevLogRecorder() : registry_(dir_ / "registry/") {
    Variant development(true);
    Variant debug_path(utf8_to_utf16(dir_ / "debug/"));
    TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\System\\", u"Development", development, true);
    TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\System\\", u"DebugPath", debug_path, true);
    log_ = std::make_unique<TvxDevLog>();
    log_->InstantLog = false;
  }
  TvxDevLog* log() { return log_.get(); }
  // The debug folder, where logs in instant mode write their files.
  std::string debug_folder() const { return dir_ / "debug/"; }
  // The messages of the buffered lines, without their time columns.
  std::vector<std::u16string> lines() {
    std::vector<std::u16string> out;
    const std::u16string text = log_->Text();
    for (size_t start = 0, end; (end = text.find(u"\r\n", start)) != std::u16string::npos; start = end + 2) {
      const std::u16string line = text.substr(start, end - start);
      const size_t columns = line.find(u"ms] ");
      out.push_back(columns == std::u16string::npos ? line : line.substr(columns + 4));
    }
    return out;
  }
  bool has_line(const std::u16string& text) {
    for (const std::u16string& line : lines())
      if (line == text) return true;
    return false;
  }
  void clear() { log_->Clear(); }

 private:
  TempDir dir_;
  ScopedRegistryFolder registry_;
  std::unique_ptr<TvxDevLog> log_;
};

// The line item at index (0-based) of the document.
inline TvxEINVOICELineItem& line(TvxEINVOICEDocument& document, int index) {
  return *entry_at<TvxEINVOICELineItem>(document.lineItems, index);
}

}  // namespace vx::test
