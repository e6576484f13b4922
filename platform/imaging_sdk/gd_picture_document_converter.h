// GdPictureDocumentConverter: the imaging SDK's document converter, our
// stand-in on platform/office and the PDF layers. LoadFromFile takes a
// document with its format code; SaveAsPDF and SaveAsTIFF write it.
// - Text (1002), HTML (1012), MSG (1013) and EML (1014) become plain text
//   (the text-file rule, platform/html, the mail readers of platform/office)
//   laid out by our paginator on the PDF writer: A4 portrait, margins of
//   20 mm, Liberation Mono 10 pt embedded as a subset, 12 pt a line.
// - The office formats go through the office suite (platform/office/
//   office_suite.h) as PDF/A at level b; the result is loaded, given the
//   properties, and claimed at level u when the conformance asks for it and
//   every font has a ToUnicode map.
// - SaveAsTIFF: the PDF route, then every page rendered at 200 dpi into one
//   multi-page TIFF.
// Every call sets the object's last status (GetStat). An object is made for
// one operation and used by one thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/image/image_status.h"

namespace vx::imaging_sdk {

using vx::image::GdPictureStatus;

// The SDK's document format codes.
inline constexpr int32_t kDocumentFormatText = 1002;
inline constexpr int32_t kDocumentFormatDOCX = 1003;
inline constexpr int32_t kDocumentFormatRTF = 1004;
inline constexpr int32_t kDocumentFormatODT = 1006;
inline constexpr int32_t kDocumentFormatXLSX = 1007;
inline constexpr int32_t kDocumentFormatPPTX = 1008;
inline constexpr int32_t kDocumentFormatDOC = 1009;
inline constexpr int32_t kDocumentFormatXLS = 1010;
inline constexpr int32_t kDocumentFormatPPT = 1011;
inline constexpr int32_t kDocumentFormatHTML = 1012;
inline constexpr int32_t kDocumentFormatMSG = 1013;
inline constexpr int32_t kDocumentFormatEML = 1014;

class GdPictureDocumentConverter {
 public:
  GdPictureDocumentConverter();
  GdPictureDocumentConverter(const GdPictureDocumentConverter&) = delete;
  GdPictureDocumentConverter& operator=(const GdPictureDocumentConverter&) = delete;

  // Written into the document information and XMP of the PDF.
  std::u16string Title;
  std::u16string Author;
  std::u16string Subject;
  std::u16string Keywords;
  std::u16string Producer;
  // The JPEG quality of colour images (1 to 100, else status 2 for the
  // office formats), given to the office suite's export, and their
  // compression (3 JPEG, the suite's own choice). The text routes have no
  // images.
  int32_t PdfImageQuality = 90;
  int32_t PdfColorImageCompression = 3;

  GdPictureStatus GetStat() const { return status_; }
  void Dispose();

  // Reads the document: 10 a missing file, 2 an unknown format code, 65 a
  // message above the size cap, 1 a message that does not read. The office
  // formats are read when they are saved.
  GdPictureStatus LoadFromFile(const std::u16string& FilePath, int32_t DocumentFormat);
  // Conformance: the codes of the PDF object's NewPDF_3 (7 PDF/A-3u), or 0
  // for a plain PDF. 8 without a loaded document, 64 for a text above the
  // page cap, 1 when the office suite gave no PDF (missing, failed, timed
  // out), 41 when the target cannot be written.
  GdPictureStatus SaveAsPDF(const std::u16string& FilePath, int32_t Conformance);
  // Compression: a code of the imaging object's SaveAsTIFF (65536 the
  // automatic choice: LZW for the rendered colour pages).
  GdPictureStatus SaveAsTIFF(const std::u16string& FilePath, int32_t Compression);

 private:
  GdPictureStatus set(GdPictureStatus status) { return status_ = status; }
  GdPictureStatus text_pdf(const std::string& path, int32_t conformance);
  GdPictureStatus office_pdf(const std::string& path, int32_t conformance);
  GdPictureStatus write_pdf(const std::string& path, int32_t conformance);

  GdPictureStatus status_ = vx::image::kStatusOk;
  int32_t format_ = 0;
  std::string source_;
  std::u16string text_;
};

}  // namespace vx::imaging_sdk
