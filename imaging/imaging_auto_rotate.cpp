// TvxImaging: the orientation of images and the turning of image and PDF
// files upright (see vx_imaging.h).
#include <algorithm>
#include <string>

#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "imaging/imaging_page_files.h"
#include "imaging/scoped_pdf.h"
#include "imaging/sdk_hooks.h"
#include "imaging/vx_imaging.h"
#include "platform/files/path_parts.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_ocr.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/variant/variant.h"
#include "runtime/vx_velmo.h"

namespace {

using vx::imaging::PageImage;
using vx::imaging::replace_with_working_file;
using vx::imaging::undo_rotation_code;
using vx::imaging_sdk::GdPictureImaging;
using vx::imaging_sdk::GdPictureOCR;
using vx::imaging_sdk::GdPicturePDF;

// An OCR object with the data folder of the installation, disposed on
// every way out.
class OrientationReader {
 public:
  OrientationReader() { ocr.SetResourceFolder(TvxVelmo::GetOCRDataPath(vxOCR_Tesseract)); }
  ~OrientationReader() { ocr.Dispose(); }
  OrientationReader(const OrientationReader&) = delete;
  OrientationReader& operator=(const OrientationReader&) = delete;
  int32_t orientation(int32_t image_id) {
    ocr.SetImage(image_id);
    return ocr.GetOrientation();
  }
  GdPictureOCR ocr;
};

// The single image of a page stands for the page only when the page is a
// page image: the image has more pixels than 0.9 times the page's area and
// the page at most 10 characters of text (the tests of IsImagePDF).
// Otherwise the page is rendered, so that its text and drawings stay.
bool single_image_is_the_page(GdPicturePDF& pdf) {
  const double area = static_cast<double>(vx::round_half_even(pdf.GetPageWidth())) *
                      static_cast<double>(vx::round_half_even(pdf.GetPageHeight()));
  int32_t width = 0, height = 0;
  if (pdf.GetPageImageSize(0, width, height) != 0 || area <= 0) return false;
  if (static_cast<double>(width) * static_cast<double>(height) / area <= 0.9) return false;
  return pdf.GetPageText().size() <= 10;
}

// The image path of AutoRotatePDF: a new PDF of the page images, each
// turned upright. True when a page changed (the working file is written).
bool rotate_image_pdf(const std::u16string& file_name, const std::u16string& working, bool deskew) {
  vx::imaging::ScopedPdf source, target;
  OrientationReader reader;
  source.load(file_name, false);
  target.pdf.NewPDF_3(source.pdf.GetPDFAConformance());
  target.open = true;
  GdPictureImaging imaging;
  bool mixed = false, changed = false;
  const int32_t pages = source.pdf.GetPageCount();
  for (int32_t p = 1; p <= pages; ++p) {
    source.pdf.SelectPage(p);
    source.pdf.NormalizePage();
    const int32_t k = source.pdf.GetPageImageCount();
    int64_t largest = 0;
    int64_t horizontal = 0, vertical = 0;
    int32_t depth = 0;
    if (k > 1) {
      // Every image of the page takes part: the queries count from 0.
      for (int32_t j = 0; j < k; ++j) {
        float h = 0, v = 0;
        int32_t width = 0, height = 0;
        source.pdf.GetPageImageResolution(j, h, v);
        source.pdf.GetPageImageSize(j, width, height);
        if (depth > 0 && source.pdf.GetPageImageBitDepth(j) != depth) mixed = true;
        const int64_t area = static_cast<int64_t>(width) * height;
        if (area > largest) {
          largest = area;
          horizontal = vx::round_half_even(h);
          vertical = vx::round_half_even(v);
          depth = source.pdf.GetPageImageBitDepth(j);
        }
      }
    }
    PageImage page(imaging);
    if (k == 1 && single_image_is_the_page(source.pdf)) {
      page.id = source.pdf.ExtractPageImage(1);
    } else {
      const int64_t dpi =
          horizontal < 300 || vertical < 300 ? 300 : std::min<int64_t>(std::max(horizontal, vertical), 400);
      page.id = source.pdf.RenderPageToGdPictureImage(static_cast<float>(dpi), true);
    }
    // The page's own failure rather than that of the calls on no image.
    if (!page.id) TvxImaging::CheckGdPictureResult(source.pdf.GetStat(), true);
    const int32_t orientation = reader.orientation(page.id);
    if (orientation > 0) changed = true;
    if (const int32_t code = undo_rotation_code(orientation)) imaging.Rotate(page.id, code);
    if (deskew) {
      imaging.AutoDeskew(page.id);
      changed = true;
    }
    target.pdf.AddImageFromGdPictureImage_2(page.id, mixed ? 2 : 1);
    TvxImaging::CheckGdPictureResult(target.pdf.GetStat(), true);
  }
  if (!changed) return false;
  target.pdf.SetProducer(vx::imaging::kPdfProducer);
  TvxImaging::CheckGdPictureResult(target.pdf.SaveToFile(working), true);
  return true;
}

// The text path of AutoRotatePDF: each page whose text runs turned gets
// the /Rotate that shows it upright. True when a page changed.
bool rotate_text_pdf(const std::u16string& file_name, const std::u16string& working) {
  vx::imaging::ScopedPdf object;
  GdPicturePDF& pdf = object.pdf;
  object.load(file_name, false);
  bool changed = false;
  const int32_t pages = pdf.GetPageCount();
  for (int32_t p = 1; p <= pages; ++p) {
    pdf.SelectPage(p);
    pdf.NormalizePage();
    const int32_t g = pdf.GuessPageTextRotation();
    if (g > 0) {
      pdf.RotatePage(g - pdf.GetPageRotation() + 360);
      changed = true;
    }
  }
  if (!changed) return false;
  pdf.SetProducer(vx::imaging::kPdfProducer);
  TvxImaging::CheckGdPictureResult(pdf.SaveToFile(working), true);
  return true;
}

}  // namespace

namespace vx::imaging {

std::u16string rotation_working_file(const std::u16string& file_name) {
  const std::u16string extension = vx::extract_file_ext(file_name);
  const std::u16string base = file_name.substr(0, file_name.size() - extension.size());
  return TvxFiles::GetFreeFileName(base + u"~~~" + LowerCaseCopy(extension), 99999999, u"-", false, false);
}

int32_t undo_rotation_code(int32_t orientation) {
  switch (orientation) {
    case 90:
      return 3;
    case 180:
      return 2;
    case 270:
      return 1;
    default:
      return 0;
  }
}

bool replace_with_working_file(const std::u16string& file_name, const std::u16string& working) {
  TvxFiles::ForceDeleteFile(file_name);
  return TvxFiles::MoveFile32(working, file_name);
}

}  // namespace vx::imaging

int32_t TvxImaging::GetImageOrientation(const std::u16string& FileName) {
  if (!TvxFiles::FileExists(FileName)) return 0;
  vx::imaging::install_sdk_hooks();
  GdPictureImaging imaging;
  OrientationReader reader;
  PageImage image(imaging);
  image.id = imaging.CreateGdPictureImageFromFile(FileName);
  return reader.orientation(image.id);
}

bool TvxImaging::AutoRotateImage(const std::u16string& FileName, bool Deskew) {
  if (!TvxFiles::FileExists(FileName)) return false;
  vx::imaging::install_sdk_hooks();
  GdPictureImaging imaging;
  OrientationReader reader;
  const std::u16string working = vx::imaging::rotation_working_file(FileName);
  bool replace = false;
  if (IsTIFF(FileName)) {
    PageImage image(imaging);
    image.id = imaging.TiffCreateMultiPageFromFile(FileName);
    // A file that does not load is a failure, not a file without turned pages.
    CheckGdPictureResult(imaging.GetStat(), true);
    const int32_t pages = std::max(imaging.TiffGetPageCount(image.id), 1);
    int32_t sum = 0;
    for (int32_t p = 1; p <= pages; ++p) {
      imaging.TiffSelectPage(image.id, p);
      const int32_t orientation = reader.orientation(image.id);
      sum += orientation;
      if (const int32_t code = undo_rotation_code(orientation)) imaging.Rotate(image.id, code);
      if (Deskew) imaging.AutoDeskew(image.id);
    }
    if (sum > 0) {
      CheckGdPictureResult(imaging.TiffSaveMultiPageToFile(image.id, working, imaging.GetTiffCompression(image.id)),
                           true);
      replace = true;
    }
  } else if (IsImage(FileName)) {
    PageImage image(imaging);
    image.id = imaging.CreateGdPictureImageFromFile(FileName);
    CheckGdPictureResult(imaging.GetStat(), true);
    const int32_t orientation = reader.orientation(image.id);
    if (const int32_t code = undo_rotation_code(orientation))
      CheckGdPictureResult(imaging.Rotate(image.id, code), true);
    if (Deskew) imaging.AutoDeskew(image.id);
    if (orientation > 0) {
      // Other kinds (JPEG 2000, PNG, TGA, GIF) are turned in memory only.
      if (IsJPEG(FileName)) {
        CheckGdPictureResult(imaging.SaveAsJPEG(image.id, working), true);
        replace = true;
      } else if (IsJBIG(FileName)) {
        CheckGdPictureResult(imaging.SaveAsJBIG2(image.id, working), true);
        replace = true;
      } else if (IsBMP(FileName)) {
        CheckGdPictureResult(imaging.SaveAsBMP(image.id, working), true);
        replace = true;
      }
    }
  } else {
    return false;
  }
  return replace ? replace_with_working_file(FileName, working) : true;
}

bool TvxImaging::AutoRotatePDF(const std::u16string& FileName, bool CheckForImagePDF, bool Deskew) {
  if (!TvxFiles::FileExists(FileName) || !IsPDF(FileName)) return false;
  vx::imaging::install_sdk_hooks();
  const std::u16string working = vx::imaging::rotation_working_file(FileName);
  const bool changed = CheckForImagePDF && IsImagePDF(FileName, true) ? rotate_image_pdf(FileName, working, Deskew)
                                                                      : rotate_text_pdf(FileName, working);
  return changed ? replace_with_working_file(FileName, working) : true;
}

bool TvxImaging::AutoRotate(const std::u16string& FileName, bool CheckForImagePDF, bool Deskew) {
  if (IsPDF(FileName)) return AutoRotatePDF(FileName, CheckForImagePDF, Deskew);
  return AutoRotateImage(FileName, Deskew);
}
