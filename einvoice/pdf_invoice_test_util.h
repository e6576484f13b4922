// Test support of the tests of PDF-embedded invoices and of the format
// factory: a frame with its own temporary folder (TMPDIR, so the
// installation's temporary folder of a test run lies there), a developer
// log in developer mode, the detection's pause at 0 and every process-wide
// setting put back afterwards; PDFs with chosen attachments made with the
// imaging fixtures; small invoices of each syntax. Test-only.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "einvoice/cii_test_util.h"
#include "einvoice/pdf_invoice_detect.h"
#include "einvoice/zugferd1_test_util.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "platform/text/text_convert.h"
#include "testing/process_settings_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace vx::test {

// A CII invoice with a number, one line and a grand total.
inline std::string small_cii_invoice(const std::string& id = "INV-1") {
  return cii_document(
      "<rsm:ExchangedDocument><ram:ID>" + id +
      "</ram:ID><ram:TypeCode>380</ram:TypeCode></rsm:ExchangedDocument><rsm:SupplyChainTradeTransaction>"
      "<ram:IncludedSupplyChainTradeLineItem><ram:AssociatedDocumentLineDocument><ram:LineID>1</ram:LineID>"
      "</ram:AssociatedDocumentLineDocument></ram:IncludedSupplyChainTradeLineItem>"
      "<ram:ApplicableHeaderTradeSettlement><ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
      "<ram:GrandTotalAmount>119.00</ram:GrandTotalAmount></ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
      "</ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>");
}

// A ZUGFeRD 1.0 invoice with a number.
inline std::string small_zf1_invoice(const std::string& id = "ZF1-1") {
  return zf1_document("<rsm:HeaderExchangedDocument><ram:ID>" + id +
                      "</ram:ID><ram:TypeCode>380</ram:TypeCode></rsm:HeaderExchangedDocument>");
}

// A UBL invoice with a number.
inline std::string small_ubl_invoice() {
  return "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
         "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">"
         "<cbc:ID>UBL-1</cbc:ID></Invoice>";
}

// One attachment of a test-built PDF: its name (also the name tree's key),
// description and bytes.
inline PdfAttachment embedded(const std::u16string& name, const std::string& bytes,
                              const std::u16string& description = u"") {
  PdfAttachment file;
  file.name = name;
  file.description = description;
  file.mime_subtype = "text/xml";
  file.bytes = bytes;
  return file;
}

class PdfInvoiceTest : public ::testing::Test {
 protected:
  PdfInvoiceTest() {
    if (const char* tmpdir = getenv("TMPDIR")) saved_tmpdir_ = tmpdir;
    std::filesystem::create_directories(temp_folder());
    setenv("TMPDIR", temp_folder().c_str(), 1);
    einvoice_pdf_detection_setting().set({0});
  }
  ~PdfInvoiceTest() override {
    if (saved_tmpdir_)
      setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  // The installation's temporary folder during the test (with "/").
  std::string temp_folder() const { return dir_ / "tmp/"; }
  // The names in the temporary folder.
  std::vector<std::string> temp_files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp_folder()))
      names.push_back(entry.path().filename().string());
    return names;
  }
  // Writes a PDF of one page with files embedded in this order; its path.
  std::u16string pdf(const std::string& name, const std::vector<PdfAttachment>& files) {
    AttachmentPdfSpec spec;
    spec.files = files;
    const std::string path = dir_ / name;
    write_bytes_file(path, attachment_pdf_bytes(spec));
    return utf8_to_utf16(path);
  }
  // Writes bytes to a file of the test folder; its path.
  std::u16string file(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ / name;
    write_bytes_file(path, bytes);
    return utf8_to_utf16(path);
  }
  std::string folder(const std::string& name) {
    const std::string path = dir_ / name;
    std::filesystem::create_directories(path);
    return path + "/";
  }

  ProcessSettingsSaver saver_;
  DevLogRecorder log_;
  TempDir dir_;

 private:
  std::optional<std::string> saved_tmpdir_;
};

}  // namespace vx::test
