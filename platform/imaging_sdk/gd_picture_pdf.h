// GdPicturePDF: the PDF object of the imaging SDK, our stand-in on the PDF
// layers (platform/pdf on qpdf, platform/pdf_render on poppler). This is its
// reading side: load a document from a file (read as needed or into memory),
// pages and their boxes, page text, page images, rendering, document
// information, XMP, the PDF/A conformance and embedded files. Methods carry
// the SDK's names and arguments as the Parts call them; every call sets the
// object's last status (GetStat), and calls that return a value give 0 or
// empty text on failure. Without a loaded document a call gives status 8.
// Its inner working (units, origin, image indices, rendering formats, the
// conformance codes) is written down in docs/architecture.md, "Imaging and
// PDF". An object is made for one operation and used by one thread; images
// it makes are ids of the process-wide image registry.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/image/image_status.h"

namespace vx::pdf {
class Document;
struct PdfPageContent;
struct PdfImageUse;
}  // namespace vx::pdf
namespace vx::pdf_render {
class RenderDocument;
}

namespace vx::imaging_sdk {

using vx::image::GdPictureStatus;

class GdPicturePDF {
 public:
  GdPicturePDF();
  ~GdPicturePDF();
  GdPicturePDF(const GdPicturePDF&) = delete;
  GdPicturePDF& operator=(const GdPicturePDF&) = delete;

  GdPictureStatus GetStat() const { return status_; }
  // The SDK's event sink: nothing to release here.
  void ReleaseEventsTarget() {}
  // Closes a document that is still open.
  void Dispose();

  // Loads the PDF with the empty user password; LoadInMemory reads the
  // whole file first, otherwise it is read as needed and kept open until
  // CloseDocument. 10 a missing file, 504 a file that cannot be opened, 502
  // a password is needed, 501 it cannot be decrypted, 64 above the page cap.
  // The first page is selected.
  GdPictureStatus LoadFromFile(const std::u16string& FilePath, bool LoadInMemory);
  GdPictureStatus CloseDocument();

  // --- Pages ---
  int32_t GetPageCount();
  // Pages count from 1; 2 outside the document.
  GdPictureStatus SelectPage(int32_t Page);
  // The page box (CropBox within MediaBox) of the selected page, unrotated,
  // in the current unit.
  float GetPageWidth();
  float GetPageHeight();
  // /Rotate: 0, 90, 180 or 270.
  int32_t GetPageRotation();
  // 0 points (the default), 1 millimetres; other values give 2.
  GdPictureStatus SetMeasurementUnit(int32_t MeasurementUnit);
  // 0 (the default) counts y from the bottom edge upwards, 1 from the top
  // edge downwards; other values give 2.
  GdPictureStatus SetOrigin(int32_t Origin);

  // --- Text and content of the selected page ---
  // The page's text in reading order, lines ending in CR LF.
  std::u16string GetPageText();
  // A text-showing operator, visible or not.
  bool PageHasText();
  // A path-painting operator, or an annotation whose appearance paints.
  bool PageHasShape();
  // One image placed over more than 90 % of the page box and no text; text
  // in an invisible mode does not count with IgnoreHiddenText.
  bool IsPageImage_3(bool IgnoreHiddenText);
  // The direction of most characters as displayed: 0 upright, 90 bottom to
  // top, 180 upside down, 270 top to bottom.
  int32_t GuessPageTextRotation();

  // --- Page images: queries take indices from 0, ExtractPageImage numbers
  // from 1; 2 for a bad index ---
  int32_t GetPageImageCount();
  GdPictureStatus GetPageImageSize(int32_t ImageIdx, int32_t& Width, int32_t& Height);
  // Pixels divided by the placed size in inches.
  GdPictureStatus GetPageImageResolution(int32_t ImageIdx, float& HorizontalResolution, float& VerticalResolution);
  // Bits per pixel (1 for an image mask).
  int32_t GetPageImageBitDepth(int32_t ImageIdx);
  // The corners of the placement: upper-left (X0, Y0), upper-right (X1,
  // Y1), lower-left (X2, Y2), lower-right (X3, Y3), in the current unit and
  // origin.
  GdPictureStatus GetPageImageCoordinates(int32_t ImageIdx, float& X0, float& Y0, float& X1, float& Y1, float& X2,
                                          float& Y2, float& X3, float& Y3);
  // The image as an image id at its placed resolution; JPEG, JPEG 2000 and
  // Group 4 images keep their coded bytes. 65 above a cap.
  int32_t ExtractPageImage(int32_t ImageNo);

  // --- Rendering of the selected page (its rotation applied) ---
  // 24-bit RGB, or 1 bit (black below half grey) for an image page whose
  // images all have 1 bit; the image has the rendering resolution.
  int32_t RenderPageToGdPictureImage(float Dpi, bool RenderFormFields);
  // In the pixel format given (196865, 198659, 135173, 137224, 139273,
  // 2498570); other formats give 2.
  int32_t RenderPageToGdPictureImage_2(float Dpi, bool RenderFormFields, int32_t PixelFormat);
  int32_t RenderPageToGdPictureImageEx_2(float Dpi, bool RenderFormFields, int32_t PixelFormat);

  // --- Document information and XMP ---
  // The conformance code of the XMP's PDF/A claim (1 to 8; 21 for PDF/UA
  // without PDF/A), else of the file's version (12 for 1.0 to 20 for 2.0).
  int32_t GetPDFAConformance();
  // The XMP packet, each byte one character of the ANSI code page.
  std::u16string GetMetadata();
  std::u16string GetTitle();
  std::u16string GetAuthor();
  std::u16string GetSubject();
  std::u16string GetKeywords();
  std::u16string GetCreator();
  std::u16string GetProducer();

  // --- Embedded files, indices from 0 in the order of the name tree ---
  int32_t GetEmbeddedFileCount();
  std::u16string GetEmbeddedFileName(int32_t FileIdx);
  std::u16string GetEmbeddedFileDescription(int32_t FileIdx);
  // The bytes the file's stream decodes to (a declared /Size is not used).
  int32_t GetEmbeddedFileSize(int32_t FileIdx);
  // The file's bytes (FileData is emptied on failure); 65 above the stream cap.
  GdPictureStatus ExtractEmbeddedFile(int32_t FileIdx, std::string& FileData);

 private:
  GdPictureStatus set(GdPictureStatus status) { return status_ = status; }
  // Sets the status of a failed call and gives its empty result.
  template <class T>
  T fail(GdPictureStatus status, T empty) {
    status_ = status;
    return empty;
  }
  // The document (status 8 without one).
  bool loaded();
  // The scan of the selected page, made on first use.
  vx::pdf::PdfPageContent* content();
  // The image use of an index from 0, or null with status 2.
  const vx::pdf::PdfImageUse* image_use(int32_t index);
  // A length in points in the current unit; a point in the page's own
  // coordinates in the current unit and origin.
  float to_unit(double points) const;
  void to_page(double x, double y, float& out_x, float& out_y);
  // The renderer's document of the source (with form fields) or of the copy
  // with hidden widgets.
  vx::pdf_render::RenderDocument* renderer(bool with_form_fields);
  int32_t render(float dpi, bool form_fields, int32_t pixel_format, bool choose_format);
  std::u16string info(const char* key);
  bool embedded_bytes(int32_t index);

  GdPictureStatus status_ = vx::image::kStatusOk;
  std::unique_ptr<vx::pdf::Document> document_;
  int32_t page_ = 0;
  int32_t unit_ = 0;
  int32_t origin_ = 0;
  std::map<int32_t, std::unique_ptr<vx::pdf::PdfPageContent>> contents_;
  std::unique_ptr<vx::pdf_render::RenderDocument> with_forms_;
  std::unique_ptr<vx::pdf_render::RenderDocument> without_forms_;
  // The last embedded file read (GetEmbeddedFileSize, then ExtractEmbeddedFile).
  int32_t embedded_index_ = -1;
  GdPictureStatus embedded_status_ = vx::image::kStatusOk;
  std::string embedded_;
};

}  // namespace vx::imaging_sdk
