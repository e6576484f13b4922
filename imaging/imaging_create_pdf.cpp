// TvxImaging: image PDFs of a PDF version or PDF/A conformance, and
// searchable PDFs with an invisible text layer and bookmarks (see
// vx_imaging.h).
#include <algorithm>
#include <string>

#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "imaging/imaging_page_files.h"
#include "imaging/sdk_hooks.h"
#include "imaging/vx_imaging.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

using vx::imaging::loaded_image;
using vx::imaging::PageImage;
using vx::imaging_sdk::GdPictureImaging;
using vx::imaging_sdk::GdPicturePDF;

// The SDK's advanced image compression: mixed raster content.
constexpr int32_t kCreatePdfMrc = 2;
// Colour image compressions: JPEG and JPEG 2000.
constexpr int32_t kCreatePdfJpeg = 3;
constexpr int32_t kCreatePdfJpeg2000 = 5;
// The PDF/A conformance codes of the PDF/A flags.
constexpr int32_t kCreatePdfA1a = 1;

// The SDK's conformance code of a member; 0 for vxPDF_Common (a plain new
// document), -1 for vxPDF_Unknown and any value outside the enumeration.
int32_t conformance_code(TvxPDFConformance conformance) {
  switch (conformance) {
    case vxPDF_Common:
      return 0;
    case vxPDF_A_1a:
      return 1;
    case vxPDF_A_1b:
      return 2;
    case vxPDF_A_2a:
      return 3;
    // The b and u levels of parts 2 and 3 have their codes the other way round.
    case vxPDF_A_2b:
      return 5;
    case vxPDF_A_2u:
      return 4;
    case vxPDF_A_3a:
      return 6;
    case vxPDF_A_3b:
      return 8;
    case vxPDF_A_3u:
      return 7;
    case vxPDF_UA_1:
      return 21;
    case vxPDF_1_0:
      return 12;
    case vxPDF_1_1:
      return 13;
    case vxPDF_1_2:
      return 14;
    case vxPDF_1_3:
      return 15;
    case vxPDF_1_4:
      return 16;
    case vxPDF_1_5:
      return 17;
    case vxPDF_1_6:
      return 18;
    case vxPDF_1_7:
      return 19;
    case vxPDF_2_0:
      return 20;
    default:
      return -1;
  }
}

// The two SDK objects of one creation. On every way out the document is
// closed and both objects are disposed.
class CreatedPdf {
 public:
  CreatedPdf() = default;
  ~CreatedPdf() {
    pdf.CloseDocument();
    imaging.Dispose();
    pdf.ReleaseEventsTarget();
    pdf.Dispose();
  }
  CreatedPdf(const CreatedPdf&) = delete;
  CreatedPdf& operator=(const CreatedPdf&) = delete;

  GdPicturePDF pdf;
  GdPictureImaging imaging;
};

// Adds the image as the next page (mixed raster content with `mrc`); a page
// that was not added raises the PDF object's status.
void add_image_page(GdPicturePDF& pdf, int32_t id, bool mrc) {
  const std::u16string resource =
      mrc ? pdf.AddImageFromGdPictureImage_2(id, kCreatePdfMrc) : pdf.AddImageFromGdPictureImage(id, false, true);
  if (resource.empty()) TvxImaging::CheckGdPictureResult(pdf.GetStat(), true);
}

// The save, tested: a document that was not written raises its status.
bool save_created_pdf(GdPicturePDF& pdf, const std::u16string& target) {
  TvxImaging::CheckGdPictureResult(pdf.SaveToFile(target), true);
  pdf.CloseDocument();
  return true;
}

}  // namespace

bool TvxImaging::CreatePDF(const TStrings& SourceFiles, const std::u16string& TargetFile,
                           const TvxFileMetaData& FileMetaData, TvxPDFConformance PDFConformance, bool MRC,
                           int32_t JPEGQuality, int32_t JP2Quality) {
  TvxFiles::CreatePath(TargetFile, true);
  vx::imaging::install_sdk_hooks();
  CreatedPdf objects;
  GdPicturePDF& pdf = objects.pdf;
  GdPictureImaging& imaging = objects.imaging;
  const int32_t code = conformance_code(PDFConformance);
  if (code < 0) throw Exception(u"unknown PDF conformance type");
  CheckGdPictureResult(code == 0 ? pdf.NewPDF() : pdf.NewPDF_3(code), true);
  SetPDFMetaData(pdf, FileMetaData);
  pdf.SetJpegQuality(JPEGQuality);
  pdf.SetJpeg2000Quality(JP2Quality);
  for (int32_t i = 0; i < SourceFiles.Count(); ++i) {
    const std::u16string entry = SourceFiles.Get(i);
    if (!IsImage(entry)) vx::imaging::raise_invalid_file_type(entry);
    PageImage image(imaging);
    if (IsTIFF(entry)) {
      image.id = loaded_image(imaging, imaging.TiffCreateMultiPageFromFile(entry));
      const int32_t pages = std::max(imaging.TiffGetPageCount(image.id), 1);
      for (int32_t page = 1; page <= pages; ++page) {
        // A page that cannot be selected would add the one before again.
        CheckGdPictureResult(imaging.TiffSelectPage(image.id, page), true);
        add_image_page(pdf, image.id, false);
      }
    } else {
      image.id = loaded_image(imaging, imaging.CreateGdPictureImageFromFile(entry));
      add_image_page(pdf, image.id, MRC);
    }
  }
  return save_created_pdf(pdf, TargetFile);
}

bool TvxImaging::CreatePDF(const TStrings& SourceFiles, const std::u16string& TargetFile,
                           const TvxFileMetaData& FileMetaData, bool PDFA, bool MRC, int32_t JPEGQuality,
                           int32_t JP2Quality) {
  return CreatePDF(SourceFiles, TargetFile, FileMetaData, PDFA ? vxPDF_A_1b : vxPDF_Common, MRC, JPEGQuality,
                   JP2Quality);
}

bool TvxImaging::CreatePDF(const std::u16string& SourceFile, const std::u16string& TargetFile,
                           const TvxFileMetaData& FileMetaData, bool PDFA, bool MRC, int32_t JPEGQuality,
                           int32_t JP2Quality) {
  TStringList files;
  files.Add(SourceFile);
  return CreatePDF(files, TargetFile, FileMetaData, PDFA, MRC, JPEGQuality, JP2Quality);
}

bool TvxImaging::CreatePDF(const TStrings& SourceFiles, const std::u16string& TargetFile, const std::u16string& Title,
                           const std::u16string& Author, const std::u16string& Subject, const std::u16string& KeyWords,
                           const std::u16string& Creator, bool PDFA, bool MRC, int32_t JPEGQuality,
                           int32_t JP2Quality) {
  return CreatePDF(SourceFiles, TargetFile, GetFileMetaDataRecord(Title, Author, Subject, KeyWords, Creator), PDFA, MRC,
                   JPEGQuality, JP2Quality);
}

bool TvxImaging::CreateReadablePDF(const TStrings& SourceFiles, const std::u16string& TargetFile,
                                   const TvxTextObjectsPages& OCRPages, const TvxFileMetaData& FileMetaData, bool PDFA,
                                   int32_t BookmarkLength, const std::u16string& NestedName, bool MRC,
                                   int32_t JPEGQuality, int32_t JP2Quality) {
  TvxFiles::CreatePath(TargetFile, true);
  vx::imaging::install_sdk_hooks();
  CreatedPdf objects;
  GdPicturePDF& pdf = objects.pdf;
  GdPictureImaging& imaging = objects.imaging;
  CheckGdPictureResult(PDFA ? pdf.NewPDF_3(kCreatePdfA1a) : pdf.NewPDF(), true);
  SetPDFMetaData(pdf, FileMetaData);
  if (JP2Quality >= 0) {
    pdf.SetCompressionForColorImage(kCreatePdfJpeg2000);
    pdf.SetJpeg2000Quality(JP2Quality);
  } else {
    pdf.SetCompressionForColorImage(kCreatePdfJpeg);
    pdf.SetJpegQuality(JPEGQuality);
  }
  const std::u16string font = pdf.AddTrueTypeFontU_2(u"Arial", false, false, true);
  const bool nested = TvxStrings::IsNotEmptyW(NestedName, true);
  for (int32_t i = 0; i < SourceFiles.Count(); ++i) {
    const std::u16string entry = SourceFiles.Get(i);
    if (!IsImage(entry)) vx::imaging::raise_invalid_file_type(entry);
    PageImage image(imaging);
    image.id = loaded_image(imaging, imaging.CreateGdPictureImageFromFile(entry));
    add_image_page(pdf, image.id, MRC);
    const int32_t page = i + 1;
    CheckGdPictureResult(pdf.SelectPage(page), true);
    const double page_width = pdf.GetPageWidth(), page_height = pdf.GetPageHeight();
    std::u16string bookmark;
    // A source without a page record, or with a record of no size, has no
    // text layer: its zones have nothing to be placed by.
    const TvxTextObjectsPage* record = static_cast<size_t>(i) < OCRPages.size() ? &OCRPages[i] : nullptr;
    if (record && record->Width != 0 && record->Height != 0) {
      pdf.SetTextMode(3);
      for (const TvxTextObjectW& zone : record->Zones) {
        pdf.SetTextSize(static_cast<float>(zone.FontSize));
        const double x = page_width * zone.Left / record->Width;
        const double y = page_height - page_height * zone.Bottom / record->Height;
        pdf.DrawText(font, static_cast<float>(x), static_cast<float>(y), zone.Text + u" ");
        if (static_cast<int64_t>(bookmark.size()) <= BookmarkLength) bookmark += u" " + zone.Text;
      }
    }
    if (BookmarkLength > 0) {
      const int32_t parent =
          nested ? pdf.NewBookmark(0, NestedName + u" " + vx::utf8_to_utf16(std::to_string(page))) : 0;
      const int32_t action = pdf.NewActionGoTo(0, page, 0, 0, 0, 0, 1.0f);
      const int32_t bookmark_id = pdf.NewBookmark(parent, bookmark);
      pdf.SetBookmarkAction(bookmark_id, action);
    }
  }
  return save_created_pdf(pdf, TargetFile);
}

bool TvxImaging::CreateReadablePDF(const TStrings& SourceFiles, const std::u16string& TargetFile,
                                   const TvxTextObjectsPages& OCRPages, const std::u16string& Title,
                                   const std::u16string& Author, const std::u16string& Subject,
                                   const std::u16string& KeyWords, const std::u16string& Creator, bool PDFA,
                                   int32_t BookmarkLength, const std::u16string& NestedName, bool MRC,
                                   int32_t JPEGQuality, int32_t JP2Quality) {
  return CreateReadablePDF(SourceFiles, TargetFile, OCRPages,
                           GetFileMetaDataRecord(Title, Author, Subject, KeyWords, Creator), PDFA, BookmarkLength,
                           NestedName, MRC, JPEGQuality, JP2Quality);
}
