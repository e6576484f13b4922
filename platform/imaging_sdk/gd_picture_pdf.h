// GdPicturePDF: the PDF object of the imaging SDK, our stand-in on the PDF
// layers (platform/pdf on qpdf, platform/pdf_render on poppler). Reading:
// load a document from a file (read as needed or into memory), pages and
// their boxes, page text, page images, rendering, document information,
// XMP, the PDF/A conformance and embedded files. Writing: new documents,
// page edits and merges, images, fonts and text, bookmarks, document
// information and XMP, attachments, full and incremental saves (with the
// PDF/A assembly). Methods carry the SDK's names and arguments as the toolkit's
// operations call them; every call sets the object's last status (GetStat), and calls
// that return a value give 0 or empty text on failure. Without a document
// (loaded or new) a call gives status 8. Its inner working (units, origin,
// image indices, rendering formats, the conformance codes, the writer) is
// written down in docs/architecture.md, "Imaging and PDF". An object is
// made for one operation and used by one thread; images it makes are ids of
// the process-wide image registry.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/image_status.h"
#include "platform/rtl/process_setting.h"

namespace vx::image {
class Image;
}
namespace vx::pdf {
class Document;
struct ImageEncoding;
struct PdfPageContent;
struct PdfImageUse;
}  // namespace vx::pdf
namespace vx::pdf_render {
class RenderDocument;
}

namespace vx::imaging_sdk {

using vx::image::GdPictureStatus;

// The MIME type EmbedFile gives an attachment, from its file name. The
// imaging layer sets TvxFiles::GetMIMEType; unset, every file is
// "application/octet-stream". A process setting.
using MimeTypeLookup = std::function<std::string(const std::u16string& file_name)>;
vx::ProcessSetting<MimeTypeLookup>& mime_type_lookup_setting();

class GdPicturePDF {
 public:
  GdPicturePDF();
  // Virtual: scripts pass the object to TvxImaging::SetPDFMetaData through
  // the script binder's object parameters, which take polymorphic classes.
  virtual ~GdPicturePDF();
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
  // LoadFromFile calls of every PDF object of the process so far, for tests
  // that watch how often a document is read. Safe on any thread.
  static uint64_t load_count();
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
  // The page and resolution of every RenderPageToGdPictureImage call of the
  // process so far (the first 4096), for tests that watch which pages a
  // reading renders. Safe on any thread.
  struct PageRender {
    int32_t page = 0;
    float dpi = 0;
  };
  static std::vector<PageRender> page_render_log();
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

  // ==== Writing ====

  // --- Documents: a new document replaces an open one ---
  // PDF 1.7.
  GdPictureStatus NewPDF();
  // 1 to 8 the PDF/A levels (1a, 1b, 2a, 2u, 2b, 3a, 3u, 3b), 21 PDF/UA-1
  // (written as PDF/A-2a too), 12 to 20 the versions 1.0 to 2.0; others 2.
  GdPictureStatus NewPDF_3(int32_t PdfConformance);
  // This object's document becomes a new one with the pages of PDF1 and
  // then those of PDF2, with their annotations (not their outlines or
  // attachments). Either may be this object; both may be closed afterwards.
  GdPictureStatus Merge2Documents_2(GdPicturePDF& PDF1, GdPicturePDF& PDF2);

  // --- Pages: sizes and positions in the current unit and origin ---
  // Appends a page and selects it.
  GdPictureStatus NewPage(float PageWidth, float PageHeight);
  GdPictureStatus DeletePage(int32_t PageNo);
  // Adds a multiple of 90 degrees to the selected page's rotation (2 else).
  GdPictureStatus RotatePage(int32_t Angle);
  // Folds the selected page's rotation and box origin into its content:
  // the page looks as before, with rotation 0 and its box at 0,0.
  GdPictureStatus NormalizePage();
  // Draws page SourcePage of SourcePDF on the selected page with the
  // lower-left corner (DstX, DstY) as seen on the page.
  GdPictureStatus DrawPage(GdPicturePDF& SourcePDF, int32_t SourcePage, float DstX, float DstY, float DstWidth,
                           float DstHeight);

  // --- Images: the resource name, empty on failure ---
  // With DrawImage a new page of the image's size at its resolution,
  // selected, with the image over the whole page.
  std::u16string AddImageFromGdPictureImage(int32_t ImageID, bool ImageMask, bool DrawImage);
  // 1 as above with DrawImage; 2 the same page as mixed raster content
  // (platform/image/image_mixed_raster.h): the background (JPEG at a third
  // of the resolution) and over it the foreground colour (JPEG at a sixth)
  // shown through the text mask (Group 4, full resolution), the name of
  // the background given; a 1-bit image as Group 4 alone. Other codes 2.
  std::u16string AddImageFromGdPictureImage_2(int32_t ImageID, int32_t AdvancedImageCompression);
  GdPictureStatus DrawImage(const std::u16string& ImageResName, float DstX, float DstY, float Width, float Height);
  // 1-100 (75 at start).
  GdPictureStatus SetJpegQuality(int32_t Quality);
  // The JPEG 2000 compression rate; 1 or less is lossless (the start).
  GdPictureStatus SetJpeg2000Quality(int32_t Quality);
  // 3 JPEG (the start), 5 JPEG 2000; others 2.
  GdPictureStatus SetCompressionForColorImage(int32_t Compression);

  // --- Fonts and text: the font resource name, empty on failure ---
  // 14 no such family or metric-compatible alias, 15 no such style, 16 not
  // TrueType.
  std::u16string AddTrueTypeFontU_2(const std::u16string& FontName, bool Bold, bool Italic, bool EnableSubset);
  // 1 Courier (not embedded; 511 in a PDF/A document); others 2.
  std::u16string AddStandardFont(int32_t StandardFont);
  // 0 fill ... 3 invisible ... 7; others 2.
  GdPictureStatus SetTextMode(int32_t TextMode);
  GdPictureStatus SetTextSize(float FontSize);
  GdPictureStatus SetFillColor(uint8_t Red, uint8_t Green, uint8_t Blue);
  // 255 opaque; below it 513 before PDF 1.4 and 511 in PDF/A-1.
  GdPictureStatus SetFillAlpha(uint8_t Alpha);
  // The baseline starts at (DstX, DstY); turned by Angle degrees
  // counter-clockwise as seen on the page.
  GdPictureStatus DrawText(const std::u16string& FontResName, float DstX, float DstY, const std::u16string& Text);
  GdPictureStatus DrawRotatedText(const std::u16string& FontResName, float DstX, float DstY,
                                  const std::u16string& Text, float Angle);
  float GetTextWidth(const std::u16string& FontResName, float FontSize, const std::u16string& Text);
  float GetTextHeight(const std::u16string& FontResName, float FontSize);

  // --- Bookmarks: ids from 1, 0 on failure; parent 0 is the top level ---
  int32_t NewBookmark(int32_t ParentBookmarkID, const std::u16string& Title);
  // Type 0 /XYZ, 1 /Fit, 2 /FitH, 3 /FitV, 4 /FitR, 5 /FitB, 6 /FitBH, 7
  // /FitBV; pages from 1; a coordinate or zoom of 0 is written as null.
  int32_t NewActionGoTo(int32_t DestinationType, int32_t Page, float Left, float Right, float Bottom, float Top,
                        float Zoom);
  GdPictureStatus SetBookmarkAction(int32_t BookmarkID, int32_t ActionID);

  // --- Document information and XMP ---
  GdPictureStatus SetTitle(const std::u16string& Title);
  GdPictureStatus SetAuthor(const std::u16string& Author);
  GdPictureStatus SetSubject(const std::u16string& Subject);
  GdPictureStatus SetKeywords(const std::u16string& Keywords);
  GdPictureStatus SetCreator(const std::u16string& Creator);
  GdPictureStatus SetProducer(const std::u16string& Producer);
  GdPictureStatus SetCustomPDFInformation(const std::u16string& Key, const std::u16string& Value);
  // The packet in GetMetadata's form (each character one byte of the ANSI
  // code page), stored unfiltered.
  GdPictureStatus SetMetadata(const std::u16string& XMP);

  // --- Attachments ---
  // Named by the file name; 10 when the file cannot be read, 511 in
  // PDF/A-1; PDF/A-2 becomes PDF/A-3.
  GdPictureStatus EmbedFile(const std::u16string& FilePath, const std::u16string& Description);

  // --- Saving ---
  // Through a temporary file and a rename, also onto the loaded file.
  GdPictureStatus SaveToFile(const std::u16string& FilePath);
  // The loaded file's bytes and an update; 8 for a document not loaded.
  GdPictureStatus SaveToFileInc(const std::u16string& FilePath);

  // --- PDF/A conversion ---
  // Writes a PDF/A copy of the document to FilePath (the document stays as
  // it is): Conformance 1 to 8 as NewPDF_3 (an attachment makes part 3);
  // pages that break a page-level rule are rendered at 300 dpi when
  // AllowRasterization (the renderer of this object, with form fields);
  // vectorisation is never done. 511 when the copy would not pass the
  // structural checker, and nothing is written (vx::pdf::Document::
  // convert_to_pdfa).
  GdPictureStatus ConvertToPDFA(const std::u16string& FilePath, int32_t Conformance, bool AllowVectorization,
                                bool AllowRasterization);
  // --- Printing through CUPS (gd_picture_pdf_print.cpp, platform/print) ---
  // The settings of the next PrintFit: colour mode 0 the printer's choice,
  // 1 monochrome, 2 colour; quality 0 the printer's choice, -1 draft, -2
  // low, -3 medium (IPP normal), -4 high; pages from and to (from 1).
  GdPictureStatus PrintSetColorMode(int32_t ColorMode);
  GdPictureStatus PrintSetQuality(int32_t Quality);
  // On: no orientation is asked for, the printer turns pages as they fit.
  GdPictureStatus PrintSetAutoRotation(bool AutoRotation);
  // A daemon shows no progress; kept for the calls that set it.
  GdPictureStatus PrintSetShowPrintingProgress(bool ShowPrintingProgress);
  GdPictureStatus PrintSetFromToPage(int32_t From, int32_t To);
  GdPictureStatus PrintSetDocumentName(const std::u16string& DocumentName);
  // An ipp:// or ipps:// address, else the name of a CUPS destination, the
  // CUPS default destination for an empty name; false when none is found.
  bool PrintSetActivePrinter(const std::u16string& PrinterName);
  // Sends the loaded file, unchanged since its load, as one job fitted to
  // the paper to the active printer (the CUPS default destination when
  // none was set): 0 when it was accepted, 24 otherwise, 8 for a document
  // that is not a loaded file or was changed.
  GdPictureStatus PrintFit();
  // No print dialog in a daemon: false.
  bool PrintDialogFit();

 private:
  // Sets the status of a call: 65 on a document whose objects passed the
  // parse cap (PdfLimits::max_parsed_objects), whatever the call found.
  GdPictureStatus set(GdPictureStatus status);
  // Sets the status of a failed call and gives its empty result.
  template <class T>
  T fail(GdPictureStatus status, T empty) {
    set(status);
    return empty;
  }
  // The document (status 8 without one).
  bool loaded();
  // The selected page of the document (status 8 or 2 without one).
  bool page_selected();
  // Drops what was read of the document before its last edit.
  void refresh_caches();
  // Lengths and points in the current unit and origin to the selected
  // page's user space.
  double to_points(double length) const;
  void from_page(int32_t page, double x, double y, double& out_x, double& out_y);
  GdPictureStatus new_document(int32_t conformance);
  void take_document(std::unique_ptr<vx::pdf::Document> document);
  std::u16string add_image(int32_t image_id, bool image_mask, bool draw);
  std::u16string add_mixed_raster(int32_t image_id);
  vx::pdf::ImageEncoding image_encoding() const;
  // Appends a page of the image's size at its resolution and selects it;
  // its size in points.
  GdPictureStatus add_image_page(const vx::image::Image& image, double& width, double& height);
  GdPictureStatus draw_text(const std::u16string& font, float x, float y, const std::u16string& text, float angle);
  GdPictureStatus set_info_entry(const char* key, const std::u16string& value);
  // The scan of the selected page, made on first use.
  vx::pdf::PdfPageContent* content();
  // The scan of a page (from 1), made on first use, or null with the
  // status of the scan; the object's own status stays as it is.
  vx::pdf::PdfPageContent* scanned(int32_t page, GdPictureStatus& status);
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
  // The document's edit count the caches above were made at.
  uint64_t seen_generation_ = 0;
  // Writing state.
  int32_t jpeg_quality_ = 75;
  int32_t jpeg2000_rate_ = 1;
  int32_t colour_compression_ = 3;
  int32_t text_mode_ = 0;
  float text_size_ = 12;
  uint8_t fill_[3] = {0, 0, 0};
  uint8_t fill_alpha_ = 255;
  // Printing state.
  int32_t print_colour_mode_ = 0;
  int32_t print_quality_ = 0;
  bool print_auto_rotation_ = true;
  bool print_show_progress_ = true;
  int32_t print_from_ = 0;
  int32_t print_to_ = 0;
  std::u16string print_document_name_;
  bool printer_set_ = false;
  std::string printer_uri_;
  std::string printer_name_;
  std::string printer_instance_;
};

}  // namespace vx::imaging_sdk
