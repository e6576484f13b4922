// The detection of an invoice embedded in a PDF: the name search, the
// temporary extraction, the pause and the test of the extracted XML.
#include "einvoice/pdf_invoice_detect.h"

#include "einvoice/cii_read_util.h"
#include "einvoice/marshaller_trace.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "imaging/vx_xmp.h"
#include "platform/classes/classes_errors.h"
#include "platform/datetime/clock.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_velmo.h"

namespace vx {
namespace {

std::u16string detection_flag(bool value) { return value ? u"-1" : u"0"; }

// The temporary file of one detection: once this object has created it, it
// is removed when it still exists and no other process holds it, on every
// way out. A name that was taken already is never removed.
class DetectionTempFile {
 public:
  explicit DetectionTempFile(std::u16string path) : path_(std::move(path)) {}
  ~DetectionTempFile() {
    if (created_ && TvxFiles::FileExists(path_) && !TvxFiles::FileIsInUse(path_)) TvxFiles::ForceDeleteFile(path_);
  }
  DetectionTempFile(const DetectionTempFile&) = delete;
  DetectionTempFile& operator=(const DetectionTempFile&) = delete;

  // Creates the empty file: exclusively, mode 0600, not through a link.
  void create() {
    create_extracted_invoice_file(path_);
    created_ = true;
  }
  const std::u16string& path() const { return path_; }

 private:
  std::u16string path_;
  bool created_ = false;
};

// The body of the detection, between its first and its last trace.
bool detect_embedded_invoice(const std::u16string& path, TvxDevLog* log,
                             std::initializer_list<EmbeddedInvoiceName> names,
                             bool (*xml_test)(const std::u16string& Path, TvxDevLog* DevLog)) {
  if (!cii::same_text(TvxFiles::GetFileExtention(path), u".pdf")) return false;
  const char16_t* found = nullptr;
  for (const EmbeddedInvoiceName& name : names) {
    einvoice_trace(log, name.trace);
    if (TvxXMPPartWriterPDF_GDP::ContainsFileName(path, name.file_name)) {
      found = name.file_name;
      break;
    }
  }
  einvoice_trace(log, u"After find xml file with result " + detection_flag(found != nullptr));
  if (found == nullptr) return false;
  DetectionTempFile temp(new_extracted_invoice_path());
  einvoice_trace(log, u"Filepath generated to " + temp.path());
  temp.create();
  if (!TvxXMPPartWriterPDF_GDP::DrevaEmbededFileByNameWithWriter(path, found, temp.path())) return false;
  einvoice_trace(log, u"XMLFile generated on path " + temp.path());
  const int32_t pause = einvoice_pdf_detection_setting().get().pause_msecs;
  if (pause > 0) sleep_msecs(static_cast<uint32_t>(pause));
  const bool own = xml_test(temp.path(), log);
  einvoice_trace(log, u"CEFACT-Mashaller has result " + detection_flag(own));
  return own;
}

}  // namespace

ProcessSetting<EInvoicePdfDetection>& einvoice_pdf_detection_setting() {
  static ProcessSetting<EInvoicePdfDetection> setting{EInvoicePdfDetection{}};
  return setting;
}

std::u16string new_extracted_invoice_path() {
  return TvxVelmo::GetTempPath(true, false) + TvxStrings::CreateId().text() + u".xml";
}

void create_extracted_invoice_file(const std::u16string& path) {
  UniqueFd fd;
  const Status status = create_exclusive_file(utf16_to_utf8(path), 0600, fd);
  if (!status.ok()) throw EFCreateError("Cannot create file \"" + utf16_to_utf8(path) + "\". " + status.ToString());
  fd.close();
}

bool pdf_embeds_invoice(const std::u16string& path, TvxDevLog* log, const std::u16string& start_trace,
                        std::initializer_list<EmbeddedInvoiceName> names,
                        bool (*xml_test)(const std::u16string& Path, TvxDevLog* DevLog)) {
  einvoice_trace(log, start_trace);
  const bool result = detect_embedded_invoice(path, log, names, xml_test);
  einvoice_trace(log, u"TvxZUGFerdDocumentMashallerV2.IsOwnDocumentType ends with result " + detection_flag(result));
  return result;
}

}  // namespace vx
