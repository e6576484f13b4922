/*
 * Turns office, text, HTML and mail files into PDF or multi-page TIFF. Loading splits the input by
 * format: an office file is only remembered by its path and converted when saved, while the text
 * kinds are read and decoded at once into text_. Saving picks its route from format_, so a load
 * must have succeeded first. The office route has the suite write a temporary PDF and then reopens
 * it; the text route lays the text out on A4 pages itself. TIFF output builds a temporary PDF by
 * the same routes and renders it page by page.
 */
#include "platform/imaging_sdk/gd_picture_document_converter.h"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/files/file_io.h"
#include "platform/html/html_text.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/office/compound_file.h"
#include "platform/office/mail_text.h"
#include "platform/office/office_settings.h"
#include "platform/office/office_suite.h"
#include "platform/office/text_pages.h"
#include "platform/pdf/pdf_document.h"
#include "platform/text/text_convert.h"

namespace vx::imaging_sdk {

namespace {

using namespace vx::image;

// The page of the text routes, in points.
constexpr double kPageWidth = 595.2756;   // A4, 210 mm
constexpr double kPageHeight = 841.8898;  // 297 mm
constexpr double kMargin = 56.6929;       // 20 mm
constexpr double kFontSize = 10;
constexpr double kLeading = 12;
// Resolution at which PDF pages are rendered for TIFF; an A4 page comes to about 1654 by 2339
// pixels.
constexpr float kTiffDpi = 200;

// Decides the route both at load and at save. A format added here also needs its case in
// suite_extension, or the suite is given an empty extension.
bool is_office_suite_format(int32_t format) {
  switch (format) {
    case kDocumentFormatDOCX:
    case kDocumentFormatRTF:
    case kDocumentFormatODT:
    case kDocumentFormatXLSX:
    case kDocumentFormatPPTX:
    case kDocumentFormatDOC:
    case kDocumentFormatXLS:
    case kDocumentFormatPPT:
      return true;
    default:
      return false;
  }
}

// Each format accepted here needs a case in the switch of LoadFromFile, where the default refuses
// it.
bool is_text_format(int32_t format) {
  return format == kDocumentFormatText || format == kDocumentFormatHTML || format == kDocumentFormatMSG ||
         format == kDocumentFormatEML;
}

// The extension the office suite is given, and its application.
const char* suite_extension(int32_t format, vx::office::OfficeFamily& family) {
  family = vx::office::OfficeFamily::writer;
  switch (format) {
    case kDocumentFormatDOCX: return "docx";
    case kDocumentFormatRTF: return "rtf";
    case kDocumentFormatODT: return "odt";
    case kDocumentFormatDOC: return "doc";
    case kDocumentFormatXLSX: family = vx::office::OfficeFamily::calc; return "xlsx";
    case kDocumentFormatXLS: family = vx::office::OfficeFamily::calc; return "xls";
    case kDocumentFormatPPTX: family = vx::office::OfficeFamily::impress; return "pptx";
    case kDocumentFormatPPT: family = vx::office::OfficeFamily::impress; return "ppt";
    default: return "";
  }
}

// The PDF/A part and level of a conformance code of NewPDF_3 (part 0 for
// the codes that are no PDF/A).
void pdfa_of(int32_t conformance, int32_t& part, char& level) {
  // Code 4, for example, gives part 2 level U, and codes 3 and 21 both give part 2 level A. Code 0
  // is not in the table, so part stays 0 and office_pdf makes no PDF/A claim.
  static constexpr struct {
    int32_t code;
    int32_t part;
    char level;
  } kCodes[] = {{1, 1, 'A'}, {2, 1, 'B'}, {3, 2, 'A'}, {4, 2, 'U'}, {5, 2, 'B'},
                {6, 3, 'A'}, {7, 3, 'U'}, {8, 3, 'B'}, {21, 2, 'A'}};
  part = 0;
  level = 0;
  for (const auto& code : kCodes)
    if (code.code == conformance) {
      part = code.part;
      level = code.level;
    }
}

// A temporary file name in the conversions' folder, removed with the object.
class TempFile {
 public:
  TempFile() {
    // mkstemp replaces the six X in place and creates the file, which reserves the name. The
    // descriptor is closed at once because later steps open the file by its path. On failure path_
    // stays empty, which callers must check.
    std::string pattern = vx::office::office_temp_parent() + "vx-convert-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) {
      ::close(fd);
      path_ = pattern;
    }
  }
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // A copy would unlink the same file a second time, possibly while the other object still uses
  // it.
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

GdPictureStatus read_source(const std::string& path, std::string& bytes) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return kStatusFileNotFound;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return kStatusFileNotFound;
  // The size is checked before anything is read, so an oversized file never reaches memory; a file
  // of exactly the limit is accepted.
  if (size > vx::office::office_limits_setting().get().message_bytes) return kStatusMaxDocumentSizeReached;
  return vx::read_whole_file(path, bytes).ok() ? kStatusOk : kStatusAccessDenied;
}

// The converter's non-empty properties into the document information.
GdPictureStatus write_properties(const GdPictureDocumentConverter& converter, vx::pdf::Document& document) {
  for (const auto& [key, value] : {std::pair<const char*, const std::u16string*>{"Title", &converter.Title},
                                   {"Author", &converter.Author},
                                   {"Subject", &converter.Subject},
                                   {"Keywords", &converter.Keywords},
                                   {"Producer", &converter.Producer}}) {
    // An empty property is skipped rather than written, so it does not replace an entry the suite
    // has already put into the PDF.
    if (value->empty()) continue;
    const GdPictureStatus status = document.set_info(key, *value);
    if (status != kStatusOk) return status;
  }
  return kStatusOk;
}

}  // namespace

GdPictureDocumentConverter::GdPictureDocumentConverter() { initialise(); }

// Forgets the loaded source only. Title, Author and the other properties stay and apply to the
// next document too.
void GdPictureDocumentConverter::Dispose() {
  format_ = 0;
  source_.clear();
  text_.clear();
}

GdPictureStatus GdPictureDocumentConverter::LoadFromFile(const std::u16string& FilePath, int32_t DocumentFormat) {
  // The previous document is dropped before any check, and format_ is set only on success, so
  // after a failed load saving reports kStatusWrongState instead of writing the old document.
  Dispose();
  if (!is_text_format(DocumentFormat) && !is_office_suite_format(DocumentFormat)) return set(kStatusInvalidParameter);
  const std::string path = vx::utf16_to_utf8(FilePath);
  if (is_office_suite_format(DocumentFormat)) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return set(kStatusFileNotFound);
    format_ = DocumentFormat;
    // Only the path is kept, so the file must still be there, unchanged, when a save runs the
    // suite.
    source_ = path;
    return set(kStatusOk);
  }
  std::string bytes;
  const GdPictureStatus read = read_source(path, bytes);
  if (read != kStatusOk) return set(read);
  std::u16string text;
  switch (DocumentFormat) {
    case kDocumentFormatText:
      text = vx::decode_text_file(bytes);
      break;
    case kDocumentFormatHTML:
      text = vx::office::with_crlf(vx::html_to_text(vx::decode_text_file(bytes)));
      break;
    case kDocumentFormatEML:
      if (!vx::office::eml_to_text(bytes, text)) return set(kStatusGenericError);
      break;
    case kDocumentFormatMSG:
      if (!vx::office::msg_to_text(bytes, text)) return set(kStatusGenericError);
      break;
    default:
      return set(kStatusInvalidParameter);
  }
  format_ = DocumentFormat;
  source_ = path;
  text_ = std::move(text);
  return set(kStatusOk);
}

// Lays text_ out in a monospaced font, so the width of one M gives the number of columns for every
// line.
GdPictureStatus GdPictureDocumentConverter::text_pdf(const std::string& path, int32_t conformance) {
  std::unique_ptr<vx::pdf::Document> document;
  GdPictureStatus status = vx::pdf::Document::create(conformance, document);
  if (status != kStatusOk) return status;
  std::string font;
  status = document->add_truetype_font(u"Liberation Mono", false, false, true, font);
  if (status != kStatusOk) return status;
  double advance = 0;
  status = document->text_width(font, kFontSize, u"M", advance);
  if (status != kStatusOk) return status;
  // The advance is the divisor below, so zero must not get through.
  if (advance <= 0) return kStatusGenericError;
  // The text area is 481.89 points wide; an advance of about 6 gives 80 columns. The small addend
  // keeps a quotient that rounding left just under a whole number from losing a column.
  const int32_t columns = static_cast<int32_t>(std::floor((kPageWidth - 2 * kMargin) / advance + 1e-6));
  // The first baseline takes only the font size and each further one a full leading, hence the 1
  // added: 718.5 / 12 gives 59, so 60 lines. Their baselines run from about 775.2 down to 67.2,
  // still above the bottom margin at 56.7.
  const int32_t lines = static_cast<int32_t>(std::floor((kPageHeight - 2 * kMargin - kFontSize) / kLeading)) + 1;
  std::vector<vx::office::TextPage> pages;
  if (!vx::office::lay_out_text(text_, columns, lines, vx::office::office_limits_setting().get().max_pages, pages))
    return kStatusMaxPagesReached;
  vx::pdf::TextStyle style;
  style.size = kFontSize;
  for (size_t p = 0; p < pages.size(); ++p) {
    status = document->add_page(kPageWidth, kPageHeight);
    if (status != kStatusOk) return status;
    double y = kPageHeight - kMargin - kFontSize;
    for (const std::u16string& line : pages[p]) {
      // Blank lines draw nothing but still move y down, which keeps the spacing of the text.
      if (line.find_first_not_of(u' ') != std::u16string::npos) {
        status = document->draw_text(static_cast<int32_t>(p), font, kMargin, y, 0, style, line);
        if (status != kStatusOk) return status;
      }
      y -= kLeading;
    }
  }
  status = write_properties(*this, *document);
  if (status != kStatusOk) return status;
  return document->save(path);
}

// Runs the suite into a temporary file, then adds the properties and the PDF/A claim before saving
// to path. The claimed level can be lower than the one asked for: code 4 yields 2U or 2B depending
// on the fonts, and code 1 yields 1B.
GdPictureStatus GdPictureDocumentConverter::office_pdf(const std::string& path, int32_t conformance) {
  int32_t part = 0;
  char level = 0;
  pdfa_of(conformance, part, level);
  vx::office::OfficeFamily family;
  const std::string extension = suite_extension(format_, family);
  // Checked before the temporary file is made and the suite is started, so a bad value costs
  // nothing.
  if (PdfImageQuality < 1 || PdfImageQuality > 100) return kStatusInvalidParameter;
  const int32_t quality = PdfImageQuality;
  TempFile made;
  if (made.path().empty()) return kStatusCannotCreateFile;
  const vx::office::OfficeResult result =
      vx::office::convert_with_office_suite(source_, extension, family, part, quality, made.path());
  if (result == vx::office::OfficeResult::io_error) return kStatusCannotCreateFile;
  if (result != vx::office::OfficeResult::ok) return kStatusGenericError;
  std::unique_ptr<vx::pdf::Document> document;
  GdPictureStatus status = vx::pdf::Document::open_file(made.path(), true, document);
  if (status != kStatusOk) return status;
  status = write_properties(*this, *document);
  if (status != kStatusOk) return status;
  if (part > 0) {
    // The suite writes level b; u only where every font maps to Unicode,
    // a only never (the suite's tagging is not ours to vouch for).
    const char claimed = level == 'U' && document->fonts_have_to_unicode() ? 'U' : 'B';
    status = document->set_pdfa_claim(part, claimed);
    if (status != kStatusOk) return status;
  }
  return document->save(path);
}

// Returns the bare status, as both routes do; the public methods pass it through set. SaveAsTIFF
// relies on this to build its intermediate PDF.
GdPictureStatus GdPictureDocumentConverter::write_pdf(const std::string& path, int32_t conformance) {
  if (format_ == 0) return kStatusWrongState;
  return is_office_suite_format(format_) ? office_pdf(path, conformance) : text_pdf(path, conformance);
}

GdPictureStatus GdPictureDocumentConverter::SaveAsPDF(const std::u16string& FilePath, int32_t Conformance) {
  return set(write_pdf(vx::utf16_to_utf8(FilePath), Conformance));
}

GdPictureStatus GdPictureDocumentConverter::SaveAsTIFF(const std::u16string& FilePath, int32_t Compression) {
  // Declared before pdf, so it is destroyed after it and the file outlives the document opened
  // from it.
  TempFile pdf_file;
  if (pdf_file.path().empty()) return set(kStatusCannotCreateFile);
  // Conformance 0 asks for no PDF/A, as this PDF serves only for rendering.
  GdPictureStatus status = write_pdf(pdf_file.path(), 0);
  if (status != kStatusOk) return set(status);
  GdPicturePDF pdf;
  status = pdf.LoadFromFile(vx::utf8_to_utf16(pdf_file.path()), false);
  if (status != kStatusOk) return set(status);
  GdPictureImaging imaging;
  const int32_t pages = pdf.GetPageCount();
  int32_t first = 0;
  for (int32_t page = 1; page <= pages && status == kStatusOk; ++page) {
    pdf.SelectPage(page);
    const int32_t image = pdf.RenderPageToGdPictureImage(kTiffDpi, true);
    if (image == 0) {
      // A missing image must end in an error even when the PDF object reports success, or the page
      // would be left out silently.
      status = pdf.GetStat() != kStatusOk ? pdf.GetStat() : kStatusPdfRenderingError;
      break;
    }
    // The first page's image doubles as the handle of the open TIFF, so it must be kept until the
    // file is closed after the loop. With three pages, image 1 stays while images 2 and 3 are
    // appended and released in turn.
    if (first == 0) {
      first = image;
      status = imaging.TiffSaveAsMultiPageFile_2(first, FilePath, Compression, 75);
    } else {
      // Each further page is written into the output as it comes; its
      // image is released at once.
      status = imaging.TiffAddToMultiPageFile(first, image);
      imaging.ReleaseGdPictureImage(image);
    }
  }
  // The image is released on failure too, but the TIFF is closed only if every page succeeded, so
  // that an earlier error is not overwritten by the result of closing.
  if (first != 0) {
    if (status == kStatusOk) status = imaging.TiffCloseMultiPageFile(first);
    imaging.ReleaseGdPictureImage(first);
  }
  pdf.CloseDocument();
  // With no pages the loop never runs and the status is still that of loading, although no TIFF
  // was written.
  if (status == kStatusOk && pages < 1) status = kStatusGenericError;
  return set(status);
}

}  // namespace vx::imaging_sdk
