// Test support of the proxy tests: the frame of the PDF invoice tests
// (temporary folder of its own, detection pause 0, developer mode on with
// the debug folder in the test's folder), the lines the proxies' own
// developer logs wrote, the vendored samples, and a proxy that opens its
// load steps to the tests. Test-only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "einvoice/pdf_invoice_test_util.h"
#include "einvoice/proxy.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"

namespace vx::test {

// The proxy with its load steps reachable.
class OpenProxy : public TvxEINVOICEDocumentProxy {
 public:
  using TvxEINVOICEDocumentProxy::ReadEmbeddedXML;
  using TvxEINVOICEDocumentProxy::SetStandardLabels;
};

inline const std::u16string kProxyCiiSample = u"testdata/einvoice/cii/CII_example1.xml";
inline const std::u16string kProxyUblSample = u"testdata/einvoice/ubl/ubl-tc434-example1.xml";
inline const std::u16string kProxyFatturaSample = u"testdata/einvoice/fatturapa/IT01234567890_FPA02.xml";
inline const std::u16string kProxyZugferd1Pdf = u"testdata/einvoice/pdf/validV1WithAdditionalData.pdf";
inline const std::u16string kProxyFacturXPdf = u"testdata/einvoice/pdf/Facture_F20180027.pdf";

class ProxyTest : public PdfInvoiceTest {
 protected:
  // The messages of the lines that the developer logs in instant mode wrote
  // (a proxy's lines are complete once the proxy is destroyed), in file
  // order, without their time, address and type columns.
  std::vector<std::u16string> logged_lines() const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(log_.debug_folder()))
      files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    std::vector<std::u16string> lines;
    for (const std::string& file : files) {
      std::string bytes;
      EXPECT_TRUE(read_whole_file(file, bytes).ok()) << file;
      for (size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = bytes.substr(start, end - start);
        const size_t columns = line.find(": ", 21);  // after the time stamp
        lines.push_back(utf8_to_utf16(columns == std::string::npos ? line : line.substr(columns + 2)));
      }
    }
    return lines;
  }
  bool logged(const std::u16string& text) const {
    const std::vector<std::u16string> lines = logged_lines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  // The names of the temporary folder that are 32 hexadecimal digits and
  // ".xml".
  std::vector<std::string> extracted_files() const {
    std::vector<std::string> names;
    for (const std::string& name : temp_files()) {
      const bool hex = name.size() == 36 && name.substr(32) == ".xml" &&
                       std::all_of(name.begin(), name.begin() + 32, [](char c) { return std::isxdigit(c) != 0; });
      if (hex) names.push_back(name);
    }
    return names;
  }
};

}  // namespace vx::test
