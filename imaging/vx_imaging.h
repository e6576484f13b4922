// TvxImaging: the imaging and PDF toolkit of the system, class methods only,
// published to scripts whole (so names, parameter names, order and types
// are a script interface). Sections: the basics, colours, units,
// compression codes, the SDK's availability and status texts
// (imaging_basics.cpp, imaging_status_texts.cpp); the file-type tests and
// the document information record (imaging_file_types.cpp); the image-only
// PDF test (imaging_image_pdf.cpp); the page count of a document
// (imaging_page_count.cpp); binarisation (imaging_binarize.cpp); the
// orientation of images and the turning of image and PDF files upright
// (imaging_auto_rotate.cpp); office, mail, HTML and text documents
// (imaging_office.cpp); format conversion (imaging_convert.cpp); PDF pages
// to images, multi-page TIFF and JBIG2 files (imaging_render.cpp,
// imaging_tiff_files.cpp); PDF page operations (imaging_pdf_pages.cpp);
// thumbnails and web images (imaging_thumbnails.cpp); document text and
// page facts (imaging_document_text.cpp); PDF creation
// (imaging_create_pdf.cpp); preparation for recognition and mark reading
// (imaging_optimize.cpp, imaging_omr.cpp). Operations that use the imaging
// SDK make its objects for one call (platform/imaging_sdk/). Stateless;
// safe on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/enum_names.h"
#include "foundation/enumerations.h"
#include "foundation/records_document.h"
#include "imaging/vx_omr.h"
#include "platform/classes/string_list.h"
#include "platform/rtl/color.h"
#include "platform/rtl/types.h"

namespace vx::imaging_sdk {
class GdPictureImaging;
class GdPicturePDF;
}
class TBitmap;

// How BinarizeImage makes an image 1 bit (the imaging object's calls: one
// Otsu threshold, a fixed one, Bradley's, Sauvola's, Otsu per tile). Every
// operation that converts to 1 bit takes one.
#define VX_MEMBERS_TvxBinarizationMode(X) X(vxBM_Default) X(vxBM_Fast) X(vxBM_Bradley) X(vxBM_Sauvola) X(vxBM_Otsu)
VX_ENUM(TvxBinarizationMode, VX_MEMBERS_TvxBinarizationMode)

// The colour file SplitMultiStreamTIFF writes: JPEG or JPEG 2000.
#define VX_MEMBERS_TvxColorFileFormat(X) X(vxCF_JPEG) X(vxCF_JP2000)
VX_ENUM(TvxColorFileFormat, VX_MEMBERS_TvxColorFileFormat)

// The document information written into the PDFs the operations create.
struct TvxFileMetaData {
  std::u16string Title;
  std::u16string Author;
  std::u16string Subject;
  std::u16string KeyWords;
  std::u16string Creator;
};

class TvxImaging {
 public:
  TvxImaging() = delete;

  // --- Colours, units and compression codes (imaging_basics.cpp) ---

  // Six hexadecimal digits RRGGBB as a TColor; any failure (a "#", a
  // character that is no digit, an empty text) gives 0.
  static TColor WebColorToDelphiColor(const std::u16string& WebColor);
  // A TColor as RRGGBB (upper case); eight-digit values give their digits
  // 5-6, 3-4 and 1-2.
  static std::u16string DelphiColorToWebColor(TColor Color);
  static std::u16string GetWebColor(uint8_t Red, uint8_t Green, uint8_t Blue);
  static TColor GetDelphiColor(uint8_t Red, uint8_t Green, uint8_t Blue);
  // Resolution in pixels per inch; 1440 twips to the inch, 20 to the point;
  // results rounded half to even. PixelToTwips raises EZeroDivide for a
  // resolution of 0; TwipsToPixel gives 0 then.
  static int32_t TwipsToPixel(int32_t Resolution, int32_t Twips);
  static int32_t PixelToTwips(int32_t Resolution, int32_t Pixel);
  static int32_t PointsToTwips(int32_t Points);
  static int32_t PointsToPixel(int32_t Resolution, int32_t Points);
  static int32_t MmToTwips(double Mm);
  static double TwipsToMm(int32_t Twips);
  // 4 (CCITT Group 4) for 1 bit, 5 (LZW) otherwise.
  static int32_t GetTiffCompressionFromBitDepth(int32_t BitDepth);
  // The JPEG 2000 rate of a quality percentage: 1 at 100 (and above) up to
  // 508 at 1 (and below); lower is better.
  static int32_t GetJPEG2000CompressionFromPercent(int32_t Quality);

  // --- The imaging SDK (imaging_basics.cpp, imaging_status_texts.cpp) ---

  // True when an imaging object can be made.
  static bool IsGdPictureAvailable();
  // Runs the SDK's garbage collection; true (an SDK exception passes on).
  static bool ForceGarbageCollection();
  // The text of a status: empty for 0, the table's text, or "GdPicture
  // exception (" + ten hexadecimal digits + ")" for codes outside it.
  static std::u16string GetGdPictureErrorMessage(uint32_t Code);
  // True for 0; for another code false, or with RaiseExceptions the
  // standard exception with the code's text as its whole message.
  static bool CheckGdPictureResult(uint32_t Code, bool RaiseExceptions);

  // --- File-type tests (imaging_file_types.cpp) ---
  // By the file name's extension alone (the part from the last "." after
  // the last "/", "\" and ":", lower-cased); the file need not exist.

  static bool IsImage(const std::u16string& FileName);
  static bool IsTIFF(const std::u16string& FileName);
  static bool IsJBIG(const std::u16string& FileName);
  static bool IsJPEG(const std::u16string& FileName);
  static bool IsJPEG2000(const std::u16string& FileName);
  static bool IsPNG(const std::u16string& FileName);
  static bool IsBMP(const std::u16string& FileName);
  static bool IsTGA(const std::u16string& FileName);
  static bool IsGIF(const std::u16string& FileName);
  static bool IsWebp(const std::u16string& FileName);
  static bool IsPDF(const std::u16string& FileName);
  static bool IsXPS(const std::u16string& FileName);
  static bool IsDOCX(const std::u16string& FileName);
  static bool IsDOC(const std::u16string& FileName);
  static bool IsXLSX(const std::u16string& FileName);
  static bool IsXLS(const std::u16string& FileName);
  static bool IsPPTX(const std::u16string& FileName);
  static bool IsPPT(const std::u16string& FileName);
  static bool IsODT(const std::u16string& FileName);
  static bool IsRTF(const std::u16string& FileName);
  static bool IsMSG(const std::u16string& FileName);
  static bool IsEML(const std::u16string& FileName);
  static bool IsHTML(const std::u16string& FileName);
  static bool IsText(const std::u16string& FileName);
  // Any of the document kinds from IsDOCX to IsText.
  static bool IsOffice(const std::u16string& FileName);
  // A TIFF by name whose directory chain holds more than one image (read
  // with TvxTIFF::ReadTIFFInfo, whose open exception passes on).
  static bool IsMultiPageTIFF(const std::u16string& FileName);

  static TvxFileMetaData GetFileMetaDataRecord(const std::u16string& Title, const std::u16string& Author,
                                               const std::u16string& Subject, const std::u16string& KeyWords,
                                               const std::u16string& Creator);

  // --- Image-only PDF test (imaging_image_pdf.cpp) ---

  // Whether the first pages, up to three, are page images without a usable
  // text layer: True when each has at most 10 characters of text, a page's
  // text being read only when it carries an image of more pixels than 0.9
  // times the page's area in points or with CheckNotReadablePDFs; with
  // CheckNotReadablePDFs also when one page's text has fewer than a fifth
  // readable characters (letters and digits of Latin, Greek, Cyrillic). A
  // PDF without pages is True, a missing file False; a PDF that does not
  // load raises its status text.
  static bool IsImagePDF(const std::u16string& FileName, bool CheckNotReadablePDFs);

  // --- Page count (imaging_page_count.cpp) ---

  // The pages of a PDF, the images of a TIFF (both by extension), 1 for any
  // other existing file. Raises "file <name> not found" for a missing file,
  // "cannot get tiff image information from <name>" for a TIFF without a
  // TIFF header or directory (the reader's open exception passes on), and
  // the status text for a PDF that does not load.
  static int32_t GetPageCount(const std::u16string& FileName);

  // --- Binarisation (imaging_binarize.cpp) ---

  // Makes the caller's image 1 bit through the caller's imaging object by
  // the mode (vxBM_Bradley with threshold 38, vxBM_Sauvola with factor
  // 0.35); true. Raises "invalid binarization mode" for another ordinal
  // before touching the image, and the status text of a failed conversion.
  static bool BinarizeImage(vx::imaging_sdk::GdPictureImaging& oGdPImaging, int32_t ImgId, TvxBinarizationMode Mode);

  // --- Orientation (imaging_auto_rotate.cpp) ---
  // The OCR engine's data folder is TvxVelmo::GetOCRDataPath(vxOCR_Tesseract)
  // when it holds the data, else Debian's tesseract folder. A rotated result
  // is written to a working file beside the file (name, "~~~", the
  // lower-cased extension; a free name with "-2", "-3", ...), then the file
  // is deleted and the working file moved onto its name.

  // The clockwise angle (0, 90, 180, 270) by which the image (a TIFF's first
  // page) is turned from upright; 0 for a missing file or one that cannot
  // be read or told.
  static int32_t GetImageOrientation(const std::u16string& FileName);
  // Turns every page of a TIFF, or a JPEG, JBIG2 or BMP image, upright (and
  // deskews it with Deskew) and rewrites the file when a page was turned;
  // a PNG, TGA, GIF, WebP or JPEG 2000 image is turned in memory only and
  // the file stays. True when nothing needed writing or the move onto the
  // file succeeded; false for a missing file or one that is no image.
  // Raises the status text when the file does not load or the write fails.
  static bool AutoRotateImage(const std::u16string& FileName, bool Deskew);
  // Turns the pages of a PDF upright. With CheckForImagePDF and an image PDF
  // (IsImagePDF with the readability test) a new PDF of the page images
  // (the single page-filling image of a page without text, or the page
  // rendered), each turned upright (and deskewed), at the source's PDF/A
  // conformance, mixed raster content from the first page whose images
  // differ in bit depth on; otherwise each page gets the /Rotate that turns
  // its text upright. Rewritten with the producer "VELMO® MOSREL™ (Imaging
  // SDK Version 7.2.0)" when a page changed; true then when the move
  // succeeded, true when nothing changed, false for a missing file or one
  // that is no PDF. Raises the status text of a failed load, page or save.
  static bool AutoRotatePDF(const std::u16string& FileName, bool CheckForImagePDF, bool Deskew);
  // AutoRotatePDF for a PDF, AutoRotateImage otherwise.
  static bool AutoRotate(const std::u16string& FileName, bool CheckForImagePDF, bool Deskew);

  // --- Office, mail, HTML and text documents (imaging_office.cpp) ---
  // The document converter (platform/imaging_sdk/gd_picture_document_
  // converter.h) with the format of the first file-type test that holds
  // (DOCX, DOC, XLSX, XLS, PPTX, PPT, ODT, RTF, MSG, EML, HTML, text). Each
  // is true only when the conversion succeeded and the target exists
  // afterwards; a failed one gives false and writes no target.
  //
  // An office document (IsOffice, else false) as PDF/A-3u with the title of
  // its file name without extension, the author "DMS", empty subject and
  // keywords and the producer "VELMO® MOSREL™ (Imaging SDK Version
  // 7.2.0)".
  static bool ConvertOfficeToPDF(const std::u16string& SourceFile, const std::u16string& TargetFile);
  // An office document (IsOffice, else false) as a multi-page TIFF, every
  // page rendered at 200 dpi, the compression chosen per page.
  static bool ConvertOfficeToTIFF(const std::u16string& SourceFile, const std::u16string& TargetFile);
  // Any file read as plain text, as ConvertOfficeToTIFF writes it.
  static bool ConvertAnyFileAsTextToTIFF(const std::u16string& SourceFile, const std::u16string& TargetFile);
  // --- Format conversion of images (imaging_convert.cpp) ---
  // The source page is an image file's first page or a PDF's first page
  // rendered at PDFDpiRendering; a source that does not load raises its
  // status text. The target's kind follows its extension (TIFF, JPEG, JPEG
  // 2000, JBIG2, PNG, BMP, TGA, GIF); another raises "unsupported target
  // file type (" + path + ")". TIFFCompression -1 chooses Group 4 for 1 bit
  // and LZW otherwise. A missing source gives false with nothing written;
  // DeleteSource removes the source only after a true result, and never
  // when the target is the source itself.

  // The page to TargetFile (its folder created). Width: DPI > 0 scales it
  // by DPI / resolution and sets DPI (a resolution of 0 raises EZeroDivide),
  // MaxImageWidth > 0 caps it. Then binarising (ConvertTo1BPP), edge
  // enhancement of a page not 1 bit, softening of a 1-bit page
  // (Smooth1BPPImages, 8-bit grey), and BitDepth 8, 16, 24 or 32 for deeper
  // pages. EdgeEnhance changes nothing on a page binarised here.
  static bool Convert(const std::u16string& SourceFile, const std::u16string& TargetFile, bool DeleteSource,
                      int32_t TIFFCompression, int32_t JPEGQuality, int32_t PDFDpiRendering, bool ConvertTo1BPP,
                      bool EdgeEnhance, int32_t MaxImageWidth, bool Smooth1BPPImages, int32_t PNGCompression,
                      int32_t BitDepth, int32_t DPI, TvxBinarizationMode BinarizationMode);
  // Every page of a PDF or multi-page TIFF (one for another image) as in
  // Convert, the height then capped by MaxImageHeight, each written to a
  // free name of TargetFile's folder: its name, "-", the page number in
  // five digits and its extension ("-2", "-3", ... when taken), appended to
  // TargetFiles. TargetFile itself is never written; the pages written
  // before a failure stay listed.
  static bool ConvertAllPages(const std::u16string& SourceFile, const std::u16string& TargetFile,
                              TStringList& TargetFiles, bool DeleteSource, int32_t TIFFCompression,
                              int32_t JPEGQuality, int32_t PDFDpiRendering, bool ConvertTo1BPP, bool EdgeEnhance,
                              int32_t MaxImageWidth, int32_t MaxImageHeight, bool Smooth1BPPImages,
                              int32_t PNGCompression, int32_t BitDepth, int32_t DPI,
                              TvxBinarizationMode BinarizationMode);
  // The Zone (pixels of the loaded page) cut out and written to TargetFile
  // (no folder created), binarised with ConvertTo1BPP when the page is not
  // 1 bit; TIFFCompression -1 follows the loaded page's depth. False when
  // the zone is empty or not wholly inside the page. EdgeEnhance does
  // nothing.
  static bool ConvertAndCrop(const std::u16string& SourceFile, const std::u16string& TargetFile, TRect Zone,
                             bool DeleteSource, int32_t TIFFCompression, int32_t JPEGQuality, int32_t PDFDpiRendering,
                             bool ConvertTo1BPP, bool EdgeEnhance, int32_t PNGCompression,
                             TvxBinarizationMode BinarizationMode);
  // An image (by extension; false otherwise) narrowed to MaxWidth when
  // wider or widened to MinWidth when narrower (a failure raises "resize
  // exception"), made grey, then smoothed, or else sharpened, and written
  // to TargetFile (no folder created).
  static bool ResampleImage(const std::u16string& SourceFile, const std::u16string& TargetFile, bool DeleteSource,
                            int32_t MaxWidth, int32_t MinWidth, bool GrayScale, bool Sharpen, bool Smooth,
                            int32_t JPEGQuality, bool JPEGProgressive);
  // The caller's image resampled to Dpi in both directions and marked so;
  // false for id 0. A resolution of 0 raises EZeroDivide.
  static bool ResizeImage(int32_t ImgId, int32_t Dpi);
  // --- PDF pages to images (imaging_render.cpp) and multi-page TIFF and
  // JBIG2 files (imaging_tiff_files.cpp) ---
  // Page files are named <folder><prefix><name>-<page number><extension>,
  // the number padded with zeros to the digits of the page count, at least
  // 3. TargetFiles (none: nil) is cleared first and receives the names
  // written, in page order. A missing source gives false before anything is
  // created; a source of the wrong kind raises "invalid file type (<name>)";
  // a failed step raises its status text and leaves the files written so
  // far. Resolutions in dpi; a PageLimit of 0 or below takes every page.

  // Every page of the PDF as <folder><source name>-<nnn>.jpg at JPEGQuality,
  // a bitonal page as .tif with Group 4, into the folder TargetPath.
  static bool ConvertPDFtoImages(const std::u16string& SourceFile, const std::u16string& TargetPath,
                                 int32_t RenderDPI, int32_t JPEGQuality, TStrings* TargetFiles);
  // TargetPath names the folder and, by its extension, the kind of the page
  // files (and, by its name, their base name); without an extension the
  // pages are .jpg, or .tif when 1 bit. ConvertTo1BPP binarises every page
  // that is not 1 bit (EdgeEnhance sharpens it first). An extension that is
  // no image kind raises "unsupported target file type (<page file>)".
  static bool ConvertPDFtoImages(const std::u16string& SourceFile, const std::u16string& TargetPath,
                                 TStrings* TargetFiles, int32_t RenderDPI, int32_t JPEGQuality, bool ConvertTo1BPP,
                                 bool EdgeEnhance, int32_t PageLimit, TvxBinarizationMode BinarizationMode,
                                 const std::u16string& Prefix);
  // The pages of the PDF as one multi-page TIFF: JPEG pages at JpegQuality,
  // or with ConvertTo1BPP binarised Group 4 pages. A PDF of more than 50
  // pages and less than 100 MiB is read into memory.
  static bool ConvertPDFtoTIFF(const std::u16string& SourceFile, const std::u16string& TargetFile, int32_t RenderDPI,
                               bool ConvertTo1BPP, bool EdgeEnhance, int32_t PageLimit,
                               TvxBinarizationMode BinarizationMode, int32_t JpegQuality);

  // Every page of the images into one TIFF (each page's compression chosen
  // by its depth); a single TIFF is copied (false when TargetFile exists).
  // False for an empty list (after the target's folder was made).
  static bool CreateTIFF(const TStrings& SourceFiles, const std::u16string& TargetFile);
  // As CreateTIFF page by page; with ConvertTo1BPP every page above 1 bit
  // is binarised and all are written with Group 4. An empty list is false.
  static bool CreateTIFF2(const TStrings& SourceFiles, const std::u16string& TargetFile, bool ConvertTo1BPP,
                          TvxBinarizationMode BinarizationMode);
  // Each page of a TIFF as <TargetPath><Prefix><name>-<nnn><extension>
  // (Group 4 when the first page is 1 bit or with ConvertTo1BPP, else LZW);
  // a one-page TIFF is copied to <name>-001<extension> without the prefix,
  // an existing file of that name kept (and still reported).
  static bool SplitTIFF(const std::u16string& SourceFile, const std::u16string& TargetPath, TStrings* TargetFiles,
                        int32_t PageLimit, bool ConvertTo1BPP, const std::u16string& Prefix,
                        TvxBinarizationMode BinarizationMode);
  // A two-page TIFF of a colour page (page ColorPageId) and a monochrome
  // page: the colour page as JPEG (JpegQuality) or JPEG 2000 (rate
  // JP2Quality), scaled down to NewColorFileDPI when its vertical
  // resolution is higher; the other page as a Group 4 TIFF. Raises "no
  // multistream tiff image", "invalid page count <> 2" and "unsupported
  // target color file format".
  static bool SplitMultiStreamTIFF(const std::u16string& SourceFile, const std::u16string& TargetFileColor,
                                   const std::u16string& TargetFileMonochrome, int32_t ColorPageId,
                                   TvxColorFileFormat ColorFileFormat, int32_t NewColorFileDPI, int32_t JP2Quality,
                                   int32_t JpegQuality, bool ConvertTo1BPP, TvxBinarizationMode BinarizationMode);
  // The images into one multi-page JBIG2 file: the first entry gives its
  // first page only, a later TIFF every page.
  static bool CreateJBIG2(const TStrings& SourceFiles, const std::u16string& TargetFile);
  // --- PDF page operations (imaging_pdf_pages.cpp) ---
  // Every PDF they save carries the producer "VELMO® MOSREL™ (Imaging SDK
  // Version 7.2.0)". All give false, without an exception, for a missing
  // source (MergePDFs: an empty list). Files rewritten in place go through
  // a working file beside them (rotation_working_file's name): the source
  // stays until the new file is complete.

  // Removes the pages without text, shapes (painting annotations count) and
  // images; a file left without pages is deleted. Nothing is written when
  // no page goes. The result of the move onto the file's name, else true.
  static bool DeleteEmptyPDFPages(const std::u16string& FileName);
  // One entry is copied (false when the target exists); more are joined in
  // list order. Every load is tested: an unreadable entry raises its status
  // text and nothing is written.
  static bool MergePDFs(TStringList& SourceFiles, const std::u16string& TargetFile);
  // The stamp arguments: Left and Top in twips (-1 the default place),
  // Angle in degrees, FontSize -1 for a size that makes the text 1.3 times
  // as wide as its distance from the top, the colour and its Alpha (255
  // opaque). StampPDF for a PDF, StampImage for an image, else false.
  static bool Stamp(const std::u16string& SourceFile, const std::u16string& Text, int32_t Left, int32_t Top,
                    int32_t Angle, const std::u16string& FontName, int32_t FontSize, uint8_t Red, uint8_t Green,
                    uint8_t Blue, uint8_t Alpha);
  // Bold text on every page, turned Angle degrees counter-clockwise,
  // appended to the file as an incremental update.
  static bool StampPDF(const std::u16string& SourceFile, const std::u16string& Text, int32_t Left, int32_t Top,
                       int32_t Angle, const std::u16string& FontName, int32_t FontSize, uint8_t Red, uint8_t Green,
                       uint8_t Blue, uint8_t Alpha);
  // Bold text on the image (every page of a TIFF), drawn with the angle 365
  // - Angle clockwise; the file rewritten in its own format.
  static bool StampImage(const std::u16string& SourceFile, const std::u16string& Text, int32_t Left, int32_t Top,
                         int32_t Angle, const std::u16string& FontName, int32_t FontSize, uint8_t Red, uint8_t Green,
                         uint8_t Blue, uint8_t Alpha);
  // Rewrites the PDF as PDF/A-1a with the background image (the bytes when
  // given, else the file) under every page. The source's load is tested.
  static bool AddPDFBackground(const std::u16string& SourceFile, const std::u16string& BackgroundFormFile,
                               const std::string& BackgroundFormData);
  // Prints every page fitted to the paper, in colour at normal quality, as
  // a job named after the file, through CUPS: PrinterName an ipp:// or
  // ipps:// address or a CUPS destination (empty: the default one).
  // SelectPrinter asks for a dialog, which a daemon has not: false.
  static bool PrintPDF(const std::u16string& SourceFile, const std::u16string& PrinterName, bool SelectPrinter);
  // Saves every image of every page into TargetPath's folder as
  // <name>_<page>_<image>.jpg (Group 4 .tif for 1 bit) and lists the files
  // in TargetFiles (may be null). The saves are not tested: an image that
  // cannot be extracted or saved (above the pixel cap, a full disk) is
  // listed and the result stays true, but no file has its name, so a
  // caller checks that each listed file exists.
  static bool ExtractPDFImages(const std::u16string& SourceFile, const std::u16string& TargetPath,
                               TStringList* TargetFiles);
  // A multi-page LZW TIFF of the pages (up to PageLimit when above 0) at
  // RenderDPI showing only their embedded images on white; ImageCount
  // counts the images drawn.
  static bool RenderPDFImageOnly(const std::u16string& SourceFile, const std::u16string& TargetFile,
                                 int32_t& ImageCount, int32_t PageLimit, int32_t RenderDPI);

  // --- Thumbnails and web images (imaging_thumbnails.cpp) ---
  // PDF pages are rendered at 75 dpi for thumbnails. A thumbnail of width w
  // of a page W x H is H / W * w high, rounded half to even. Page numbers
  // in file names have five digits. A missing source gives false with
  // nothing written (CreateMultipageThumbnail raises instead); a source
  // that is neither a PDF nor an image raises "unsupported source file type
  // (<name>)", a failed step its status text.

  // A thumbnail of the image or the PDF's first page (without form fields)
  // as JPEG (JPEGQuality) or PNG by TargetFile's extension; another raises
  // "unsupported destination file type (<name>)".
  static bool CreateThumbnail(const std::u16string& SourceFile, const std::u16string& TargetFile, int32_t Width,
                              int32_t JPEGQuality);
  // <TargetPath>/<Id>M.jpg of width WidthMedium and <TargetPath>/<Id>S.jpg
  // of width WidthSmall, of the image or the PDF's first page.
  static bool CreateDoubleThumbnail(const std::u16string& SourceFile, const std::u16string& TargetPath,
                                    const std::u16string& Id, int32_t WidthMedium, int32_t WidthSmall,
                                    int32_t JPEGQuality);
  // One JPEG thumbnail (quality 90) per page of a PDF or TIFF, at most
  // ThumbCount when above 0 (one for another image), each a new file
  // "vxThumb_" + 32-digit id + "_" + number from 00001 + "~~~.jpg" of the
  // temporary folder, created exclusively with mode 0600. ThumbFiles is
  // emptied first and lists them; PageCount counts them.
  static bool CreateThumbnails(const std::u16string& SourceFile, int32_t ThumbWidth, int32_t ThumbCount,
                               TStringList& ThumbFiles, int32_t& PageCount);
  // A ThumbSize x ThumbSize JPEG (24 bits, quality 75) on light grey
  // ($EFEFEF) with up to four pages of a PDF or TIFF in a two by two grid
  // of cells ThumbSize div 2 wide (one cell of ThumbSize for a single page
  // or image), each page fitted on white. Any other file gets its type's
  // icon (TvxGraphics::GetJpegIconFromFile, centred on white) instead. An
  // existing target is deleted first.
  static bool CreateMultipageThumbnail(const std::u16string& SourceFile, const std::u16string& TargetFile,
                                       int32_t ThumbSize);
  // Every page of a PDF (rendered at TargetDPI with form fields), TIFF or
  // image, an office document (through ConvertOfficeToTIFF) or a file whose
  // extension TextToJPEGExtList names (comma text, dots and case ignored;
  // through ConvertAnyFileAsTextToTIFF) as <base>_<nnnnn>.jpg from 00000 at
  // JPEGQuality, each page resized to TargetDPI (above 0) and a 1-bit page
  // softened. The base is TargetPath's folder and its file name without
  // extension, or the source's name when TargetPath ends with "/". Each file
  // is appended to TargetFiles (may be null). False for a source of another
  // kind, and when the conversion of an office or text document fails; the
  // intermediate TIFF (temporary folder, new id, "~~~.tif", mode 0600) is
  // deleted on every path.
  static bool GenerateWebImages(const std::u16string& SourceFile, const std::u16string& TargetPath,
                                TStrings* TargetFiles, int32_t JPEGQuality, int32_t TargetDPI,
                                const std::u16string& TextToJPEGExtList);

  // --- Document text and page facts (imaging_document_text.cpp) ---
  // Temporary files (page images of a PDF, an office file made PDF) lie in
  // TvxVelmo::GetTempPath(true, false) under a new 32-digit id, created
  // exclusively with mode 0600 and deleted on every way out.

  // Appends (never clears) the text of the file by its extension: each
  // page's OCR text of an image (every page of a TIFF), each followed by a
  // blank; of a PDF each page's text (U+FFFF as a blank) and a blank, then
  // the OCR text of each of its images; an office or text file made PDF
  // first. True for these kinds, also when the SDK could not read the file
  // or the conversion failed; false for any other file.
  static bool GetFullText(const std::u16string& SourceFile, std::u16string& FullText);
  // The text form's words (split at blanks and line breaks, trimmed, empty
  // ones left out) appended to the list.
  static bool GetFullText(const std::u16string& SourceFile, TStrings& FullText);
  // Title, author, subject, keywords and creator of the record and the
  // producer "VELMO® MOSREL™ (Imaging SDK Version 7.2.0)" into the PDF
  // object's document information; true.
  static bool SetPDFMetaData(vx::imaging_sdk::GdPicturePDF& GdPDF, const TvxFileMetaData& FileMetaData);
  // The resolutions (rounded half to even) and, with GetResolution2, the
  // size in pixels of an image file's first page. Raises "file <name> not
  // found" and "unsupported file type (<extension>)" for a file that is no
  // image by its extension; true.
  static bool GetResolution(const std::u16string& FileName, int32_t& XRes, int32_t& YRes);
  static bool GetResolution2(const std::u16string& FileName, int32_t& XRes, int32_t& YRes, int32_t& Width,
                             int32_t& Height);
  // A bitmap of a packed DIB (a 40-byte information header, its colour
  // table and pixels); the memory passes to the call. The pixel offset is
  // 54 + 4 x the colour count, the length read that offset + the header's
  // image size - 14: EInvalidGraphic, and no bitmap, when that exceeds the
  // memory or the bytes hold no bitmap (TBitmap::LoadFromStream).
  static std::unique_ptr<TBitmap> hDIBToTBitmap(std::string hDIB);
  // 100 minus the mean luminance of the zone (twips from the image's top
  // left, turned into pixels by its resolutions) in percent of white,
  // rounded half away from zero to two decimals: 0 white, 100 black.
  // Raises the status text for a zone outside the image, "no valid zone"
  // for an empty one.
  static double GetRadiographicDensity(int32_t ImgId, const TRect& Rect);

  // --- PDF creation (imaging_create_pdf.cpp) ---
  // One page per image or TIFF page, the target's folder created first.
  // Raised before anything is written: "invalid file type (<entry>)" for an
  // entry that is no image by its extension, the status text of an entry
  // that does not load or whose page is not added; a failed save raises its
  // status text. An empty list saves a document without pages; true.

  // vxPDF_Common a plain PDF, the other members their PDF version or
  // PDF/A conformance; vxPDF_Unknown raises "unknown PDF conformance type".
  // MRC: mixed raster content for images other than TIFF pages.
  static bool CreatePDF(const TStrings& SourceFiles, const std::u16string& TargetFile,
                        const TvxFileMetaData& FileMetaData, TvxPDFConformance PDFConformance, bool MRC,
                        int32_t JPEGQuality, int32_t JP2Quality);
  // PDFA: PDF/A-1b, else a plain PDF.
  static bool CreatePDF(const TStrings& SourceFiles, const std::u16string& TargetFile,
                        const TvxFileMetaData& FileMetaData, bool PDFA, bool MRC, int32_t JPEGQuality,
                        int32_t JP2Quality);
  static bool CreatePDF(const std::u16string& SourceFile, const std::u16string& TargetFile,
                        const TvxFileMetaData& FileMetaData, bool PDFA, bool MRC, int32_t JPEGQuality,
                        int32_t JP2Quality);
  static bool CreatePDF(const TStrings& SourceFiles, const std::u16string& TargetFile, const std::u16string& Title,
                        const std::u16string& Author, const std::u16string& Subject, const std::u16string& KeyWords,
                        const std::u16string& Creator, bool PDFA, bool MRC, int32_t JPEGQuality, int32_t JP2Quality);
  // A searchable PDF: each image's first page, PDFA making PDF/A-1a; colour
  // images as JPEG 2000 at JP2Quality when it is 0 or more, else as JPEG
  // at JPEGQuality. OCRPages[i] (pixels of the recognised page) gives page
  // i + 1 its invisible text in Arial; an entry without a record or with a
  // record of width or height 0 gets none. BookmarkLength above 0: one
  // bookmark per page holding a blank and the zone texts added while it
  // was at most BookmarkLength long, under a parent "<NestedName> <page>"
  // when NestedName holds more than blanks.
  static bool CreateReadablePDF(const TStrings& SourceFiles, const std::u16string& TargetFile,
                                const TvxTextObjectsPages& OCRPages, const TvxFileMetaData& FileMetaData, bool PDFA,
                                int32_t BookmarkLength, const std::u16string& NestedName, bool MRC,
                                int32_t JPEGQuality, int32_t JP2Quality);
  static bool CreateReadablePDF(const TStrings& SourceFiles, const std::u16string& TargetFile,
                                const TvxTextObjectsPages& OCRPages, const std::u16string& Title,
                                const std::u16string& Author, const std::u16string& Subject,
                                const std::u16string& KeyWords, const std::u16string& Creator, bool PDFA,
                                int32_t BookmarkLength, const std::u16string& NestedName, bool MRC,
                                int32_t JPEGQuality, int32_t JP2Quality);

  // --- Preparation for recognition and optical mark reading
  // (imaging_optimize.cpp, imaging_omr.cpp) ---
  // A target equal to the source (the same text) is written to a working
  // file beside it first (rotation_working_file's name), which replaces
  // the source after success. A missing source gives false with nothing
  // written; a failed step raises its status text and deletes nothing.

  // Cleans every page of an image or multi-page TIFF (a TIFF's first
  // PageLimit pages when above 0; the others are written as read) and
  // writes it by the target's kind; a TIFF source always becomes a
  // multi-page TIFF. Per page: despeckling of a 1-bit page, enlargement to
  // MinDPI, the CropZone (twips; width or height 0 crops nothing), edge
  // enhancement, binarisation, negative correction, deskewing and line
  // removal (both only for a zone of height 0 or one above 400 twips on a
  // page above 400 pixels), dilation of a page not edge-enhanced, turning
  // upright and black-border removal. RemoveHolePunches drives no step.
  // False for a source that is no image; a target kind without a writer
  // raises "unsupported target file type (" + path + ")".
  static bool OptimizeImage(const std::u16string& SourceFile, const std::u16string& TargetFile, TRect CropZone,
                            bool DeleteSource, bool EdgeEnhance, bool AutoDeskew, bool RemoveLines,
                            bool RemoveHolePunches, bool CropBlackBorders, bool Despeckle, bool CorrectNegative,
                            bool ConvertTo1BPP, bool Dilate, bool AutoRotate, int32_t PageLimit,
                            TvxBinarizationMode BinarizationMode, int32_t MinDPI);
  // The first with the zone (0, 0, 0, 0) and MinDPI 0.
  static bool OptimizeImage(const std::u16string& SourceFile, const std::u16string& TargetFile, bool DeleteSource,
                            bool EdgeEnhance, bool AutoDeskew, bool RemoveLines, bool RemoveHolePunches,
                            bool CropBlackBorders, bool Despeckle, bool CorrectNegative, bool ConvertTo1BPP,
                            bool Dilate, bool AutoRotate, int32_t PageLimit, TvxBinarizationMode BinarizationMode);
  // A file ready for recognition: a PDF is rendered at PDFRenderDPI to a
  // free "<name>.tif" beside it first (deleted afterwards unless the
  // preparation raised). With Optimize the file goes through OptimizeImage
  // (binarised, despeckled, lines removed, at least 300 dpi); without it a
  // TIFF is copied (false when the target exists) and another file
  // converted.
  static bool PrepareForOCR(const std::u16string& SourceFile, const std::u16string& TargetFile, TRect CropZone,
                            int32_t PageLimit, int32_t PDFRenderDPI, bool Optimize, bool AutoRotate, bool AutoDeskew);
  // Every pixel within Threshold percent of the colour in each channel
  // becomes white, on every page of a TIFF (written as a multi-page TIFF
  // whatever the target's name) or on an image written by the target's
  // kind (a TIFF target of another image raises the unsupported-type
  // message). False for a 1-bit source, with nothing written.
  static bool RemoveColor(const std::u16string& SourceFile, const std::u16string& TargetFile, bool DeleteSource,
                          uint8_t Red, uint8_t Green, uint8_t Blue, double Threshold);
  // Whether each zone of an image, multi-page TIFF, PDF (pages rendered at
  // 300 dpi) or office document (converted to a temporary TIFF) is marked,
  // one answer per zone in their order. A zone on a page beyond the
  // document answers its Default with confidence 100; a single image
  // ignores Page. Raises "office conversion exception", "invalid file type
  // (" + file + ")" and the status text of a PDF that does not load.
  static TvxOMRResults ReadOMR(const std::u16string& SourceFile, const TvxOMRZones& Zones);
  // The marker image made 1 bit (when it is not), 200 dpi, thickened by
  // three dilations and saved as a Group 4 TIFF; true, or the save's status
  // text raised.
  static bool PrepareMarker(const std::u16string& SourceFile, const std::u16string& TargetFile);
};

namespace vx::imaging {

// The working file that a rotation of `file_name` writes first: the folder,
// the name without its last extension, "~~~" and the extension lower-cased,
// made free with "-2", "-3", ... (TvxFiles::GetFreeFileName).
std::u16string rotation_working_file(const std::u16string& file_name);

// The rotation code (GdPictureImaging::Rotate) that undoes an orientation
// read: 90 -> 3 (270 degrees clockwise), 180 -> 2, 270 -> 1 (90 degrees
// clockwise); 0 for any other.
int32_t undo_rotation_code(int32_t orientation);

// The file replaced by its working file: deleted, then the working file
// moved onto its name (a plain move, which fails when the name is taken);
// whether the move succeeded.
bool replace_with_working_file(const std::u16string& file_name, const std::u16string& working);

}  // namespace vx::imaging
