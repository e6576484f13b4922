// GdPicturePDF: printing through CUPS (see gd_picture_pdf.h), on
// platform/print.
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/pdf/pdf_document.h"
#include "platform/print/print.h"
#include "platform/text/text_convert.h"

namespace vx::imaging_sdk {

namespace {

// One status stands for a printer that was not found and for a job that failed, so a caller of
// PrintFit cannot tell them apart by the code.
constexpr auto kPrintingFailed = static_cast<GdPictureStatus>(24);

}  // namespace

GdPictureStatus GdPicturePDF::PrintSetColorMode(int32_t ColorMode) {
  // Modes 0 to 2 are accepted. A refused value leaves the earlier setting in place, as in the
  // other checked setters here.
  if (ColorMode < 0 || ColorMode > 2) return set(vx::image::kStatusInvalidParameter);
  print_colour_mode_ = ColorMode;
  return set(vx::image::kStatusOk);
}

GdPictureStatus GdPicturePDF::PrintSetQuality(int32_t Quality) {
  if (Quality < -4 || Quality > 0) return set(vx::image::kStatusInvalidParameter);
  print_quality_ = Quality;
  return set(vx::image::kStatusOk);
}

GdPictureStatus GdPicturePDF::PrintSetAutoRotation(bool AutoRotation) {
  print_auto_rotation_ = AutoRotation;
  return set(vx::image::kStatusOk);
}

GdPictureStatus GdPicturePDF::PrintSetShowPrintingProgress(bool ShowPrintingProgress) {
  print_show_progress_ = ShowPrintingProgress;
  return set(vx::image::kStatusOk);
}

GdPictureStatus GdPicturePDF::PrintSetFromToPage(int32_t From, int32_t To) {
  // Page numbers start at 1 and the range may hold a single page: 3 to 3 is accepted, 5 to 3 is
  // not. The document is not consulted, so the range can be set before one is loaded.
  if (From < 1 || To < From) return set(vx::image::kStatusInvalidParameter);
  print_from_ = From;
  print_to_ = To;
  return set(vx::image::kStatusOk);
}

GdPictureStatus GdPicturePDF::PrintSetDocumentName(const std::u16string& DocumentName) {
  print_document_name_ = DocumentName;
  return set(vx::image::kStatusOk);
}

bool GdPicturePDF::PrintSetActivePrinter(const std::u16string& PrinterName) {
  // The lookup fills a local address, and the members change only once it has succeeded. A name
  // that is not found therefore leaves the printer chosen before in force.
  vx::print::PrinterAddress found;
  if (!vx::print::find_printer(vx::utf16_to_utf8(PrinterName), found)) {
    set(kPrintingFailed);
    return false;
  }
  printer_set_ = true;
  printer_uri_ = found.uri;
  printer_name_ = found.name;
  printer_instance_ = found.instance;
  set(vx::image::kStatusOk);
  return true;
}

GdPictureStatus GdPicturePDF::PrintFit() {
  if (!loaded()) return status_;
  // The job is printed from the file at the document's path, not from the document in memory. A
  // document without a path has nothing to hand over, and an edited one would print without its
  // changes, so both are refused.
  if (document_->path().empty() || document_->edited()) return set(vx::image::kStatusWrongState);
  vx::print::PrinterAddress printer;
  // A printer chosen with PrintSetActivePrinter goes first. Otherwise one is looked up for this
  // job alone: the result is not stored, so the next call looks again.
  if (printer_set_) {
    printer.uri = printer_uri_;
    printer.name = printer_name_;
    printer.instance = printer_instance_;
  } else if (!vx::print::find_printer("", printer)) {
    return set(kPrintingFailed);
  }
  // The settings are gathered at the time of printing, so the setters may be called in any order
  // before this, and their values stay for later jobs.
  vx::print::PrintSettings settings;
  settings.colour_mode = print_colour_mode_;
  settings.quality = print_quality_;
  settings.auto_rotation = print_auto_rotation_;
  settings.from_page = print_from_;
  settings.to_page = print_to_;
  settings.fit = true;
  settings.job_name = vx::utf16_to_utf8(print_document_name_);
  std::string error;
  return set(vx::print::print_pdf(printer, document_->path(), settings, error) ? vx::image::kStatusOk
                                                                               : kPrintingFailed);
}

bool GdPicturePDF::PrintDialogFit() {
  set(kPrintingFailed);
  return false;
}

}  // namespace vx::imaging_sdk
