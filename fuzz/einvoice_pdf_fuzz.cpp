// Fuzz target: an e-invoice embedded in a PDF, loaded as scripts load it
// (TvxEINVOICEDocumentProxy::LoadFromPDF): the format factory's detection
// (the embedded-file names asked, the candidate extracted into a temporary
// file, tested and removed), the extraction of the invoice XML into the
// process's temporary folder and its read. The detection runs without its
// pause.
//
// The load leaves at most its one extracted file (32 hexadecimal digits and
// ".xml") in the temporary folder, which the proxy keeps there on purpose;
// the detection removes its own. Nothing else may appear, there or beside
// it. What a run left is removed before the next one, so the folder does not
// grow over a fuzzing session.
#include <cctype>
#include <filesystem>
#include <string>

#include "einvoice/pdf_invoice_detect.h"
#include "einvoice/proxy.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_target.h"
#include "platform/text/text_convert.h"

namespace {

namespace fs = std::filesystem;

bool is_extracted_invoice_name(const std::string& name) {
  if (name.size() != 36 || name.compare(32, 4, ".xml") != 0) return false;
  for (size_t i = 0; i < 32; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool configured = [] {
    vx::einvoice_pdf_detection_setting().set(vx::EInvoicePdfDetection{0});
    return true;
  }();
  (void)configured;
  const std::string input = fuzz_input_file("input.pdf", data, size);
  const std::string& temp = fuzz_isolated_temp_folder();
  {
    TvxEINVOICEDocumentProxy proxy;
    const int32_t status = proxy.LoadFromPDF(vx::utf8_to_utf16(input));
    fuzz_check(status == 0 || status == 2 || status == 4 || status == 5, "a load status");
  }
  std::error_code ec;
  int left = 0;
  for (const auto& entry : fs::directory_iterator(temp, ec)) {
    fuzz_check(entry.is_regular_file() && is_extracted_invoice_name(entry.path().filename().string()),
               "only extracted invoices in the temporary folder");
    ++left;
  }
  fuzz_check(left <= 1, "at most one extracted invoice a load");
  for (const auto& entry : fs::directory_iterator(fuzz_temp_folder(), ec)) {
    const std::string name = entry.path().filename().string();
    fuzz_check(name == "tmp" || name == "registry" || name == "input.pdf", "nothing beside the temporary folder");
  }
  for (const auto& entry : fs::directory_iterator(temp, ec)) fs::remove_all(entry.path(), ec);
  return 0;
}
