// Fuzz target: an e-invoice embedded in a PDF, loaded as scripts load it
// (TvxEINVOICEDocumentProxy::LoadFromPDF): the format factory's detection
// (the embedded-file names asked, the candidate extracted into a temporary
// file, tested and removed), the extraction of the invoice XML into the
// process's temporary folder and its read. The detection runs without its
// pause.
//
// The load leaves in the temporary folder at most its one extracted file
// (32 hexadecimal digits and ".xml"), which the proxy keeps there on
// purpose, and the files the reader saved there as the document's
// attachments (the PDF's other embedded files, the files embedded in the
// invoice XML), each one a file the document lists; the detection removes
// its own. Nothing else may appear, there or beside it. What a run left is
// removed before the next one, so the folder does not grow over a fuzzing
// session.
#include <cctype>
#include <filesystem>
#include <set>
#include <string>

#include "einvoice/model_attachment.h"
#include "einvoice/model_document.h"
#include "einvoice/model_lists.h"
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
  std::error_code ec;
  std::set<fs::path> saved;  // the files the reader wrote for the document's attachments
  {
    TvxEINVOICEDocumentProxy proxy;
    const int32_t status = proxy.LoadFromPDF(vx::utf8_to_utf16(input));
    fuzz_check(status == 0 || status == 2 || status == 4 || status == 5, "a load status");
    if (const TvxEINVOICEDocument* document = proxy.Document()) {
      for (int32_t i = 0; i < document->attachments.Count(); ++i) {
        const std::u16string& path = vx::entry_at<TvxEINVOICEAttachment>(document->attachments, i)->ReaderCreatedPath;
        if (!path.empty()) saved.insert(fs::weakly_canonical(vx::utf16_to_utf8(path), ec));
      }
    }
  }
  int extracted = 0;
  for (const auto& entry : fs::directory_iterator(temp, ec)) {
    fuzz_check(entry.is_regular_file(), "only files in the temporary folder");
    if (saved.contains(fs::weakly_canonical(entry.path(), ec))) continue;
    fuzz_check(is_extracted_invoice_name(entry.path().filename().string()),
               "only extracted invoices and saved attachments in the temporary folder");
    ++extracted;
  }
  fuzz_check(extracted <= 1, "at most one extracted invoice a load");
  for (const auto& entry : fs::directory_iterator(fuzz_temp_folder(), ec)) {
    const std::string name = entry.path().filename().string();
    fuzz_check(name == "tmp" || name == "registry" || name == "input.pdf", "nothing beside the temporary folder");
  }
  for (const auto& entry : fs::directory_iterator(temp, ec)) fs::remove_all(entry.path(), ec);
  return 0;
}
