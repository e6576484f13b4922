// TvxImaging: PDF page operations: empty pages, merging, text stamps on
// PDFs and images, backgrounds, printing, page images (see vx_imaging.h).
#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "imaging/imaging_convert_internal.h"
#include "imaging/imaging_page_files.h"
#include "imaging/scoped_pdf.h"
#include "imaging/sdk_hooks.h"
#include "imaging/vx_imaging.h"
#include "platform/files/path_parts.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/rtl/exception.h"
#include "platform/variant/variant.h"

namespace {

using vx::imaging::kPdfProducer;
using vx::imaging::PageImage;
using vx::imaging_sdk::GdPictureImaging;
using vx::imaging_sdk::GdPicturePDF;

constexpr uint32_t kFreeNameTries = 99999999;

// The number with leading zeros to the digits of `of`.
std::u16string padded_number(int32_t number, int32_t of) {
  // The width comes from the digits of `of`, so page 3 of 12 becomes "03". Clamping to 0 keeps a
  // minus sign from counting as a digit, and an `of` of 0 still gives a width of one.
  return TvxStrings::FillIntNullW(number, static_cast<int32_t>(std::to_string(std::max(of, 0)).size()));
}

// The file replaced by its rewrite: deleted, then the rewrite moved onto
// its name; whether the move succeeded.
bool replace_by_rewrite(const std::u16string& file_name, const std::u16string& rewrite) {
  // The delete comes first because the move needs the name free. The answer is the move's alone.
  TvxFiles::ForceDeleteFile(file_name);
  return TvxFiles::MoveFile32(rewrite, file_name);
}

// The text stamp on one image (or the selected TIFF page), in its pixels.
void stamp_one_image(GdPictureImaging& imaging, int32_t id, const std::u16string& text, int32_t left, int32_t top,
                     int32_t angle, const std::u16string& font_name, int32_t font_size, uint32_t colour) {
  // Top is in twips, 1440 to the inch, so the resolution turns it into pixels: 720 twips at 200
  // dpi give row 100. A Top of -1 means half the height, row 200 of an image 400 high.
  const double y = top == -1
                       ? imaging.GetHeight(id) / 2.0
                       : static_cast<double>(vx::round_half_even(imaging.GetVerticalResolution(id) * (top / 1440.0)));
  // An automatic Left is the very edge of the image, unlike StampPDF, which leaves a margin of 5
  // percent of the page width.
  const double x =
      left == -1 ? 0.0
                 : static_cast<double>(vx::round_half_even(imaging.GetHorizontalResolution(id) * (left / 1440.0)));
  double size = font_size;
  if (font_size == -1) {
    // Measured in Arial bold whatever the font: 1.3 times as wide as the
    // text's distance from the top.
    const double width = imaging.GetTextWidth(id, text, u"Arial", 100, 1);
    // Width grows in proportion to size, so the width measured at size 100 gives the size for a
    // wanted width. With y at 200 and a measured width of 400 the size is 65, which makes the text
    // 260 wide, 1.3 times y. A width of 0 would divide by zero and gives size 0 instead.
    size = width > 0 ? y / width * 130 : 0;
  }
  // A full turn is 360, so an angle of 0 is passed as 365 and still tilts the text by five
  // degrees, while 45 is passed as 320. The subtraction also reverses the sense of the angle.
  imaging.DrawRotatedText(id, static_cast<float>(365 - angle), text, static_cast<int32_t>(vx::round_half_even(x)),
                          static_cast<int32_t>(vx::round_half_even(y)), static_cast<float>(size), 1, colour, font_name,
                          true);
}

}  // namespace

// A page counts as empty when it has no text, no shape and no image. The file is left alone when
// no page is empty, deleted when all are, and otherwise replaced by a rewrite. A missing file
// gives false, and a failed save raises an exception.
bool TvxImaging::DeleteEmptyPDFPages(const std::u16string& FileName) {
  if (!TvxFiles::FileExists(FileName)) return false;
  vx::imaging::install_sdk_hooks();
  std::u16string rewrite;
  // These outlive the block because the choice between deleting and replacing the file is made
  // after the block has ended.
  int32_t pages = 0, deleted = 0;
  {
    // The document lives in its own block so that it is gone before the file it was loaded from is
    // deleted or replaced.
    vx::imaging::ScopedPdf source;
    source.load(FileName, false);
    GdPicturePDF& pdf = source.pdf;
    pages = pdf.GetPageCount();
    int32_t page = 1;
    // A deleted page's followers move up: the same number is tested again.
    while (page <= pages - deleted) {
      // With six pages of which 2, 3 and 5 are empty, number 2 is tested three times: for old
      // pages 2 and 3, which go, and for old page 4, which stays. Number 3 then meets old pages 5
      // and 6, and the walk stops at 4 with three pages left.
      pdf.SelectPage(page);
      if (pdf.PageHasText() || pdf.PageHasShape() || pdf.GetPageImageCount() > 0) {
        ++page;
        continue;
      }
      pdf.DeletePage(page);
      ++deleted;
    }
    // Leaving before any save keeps the file's bytes and its time stamp. A document that reports
    // no pages leaves here too, so the comparison of deleted with pages below cannot delete it.
    if (deleted == 0) return true;
    // With all pages deleted there is nothing to save, and the rewrite name stays empty and
    // unused.
    if (deleted < pages) {
      pdf.SetProducer(kPdfProducer);
      rewrite = TvxFiles::GetFreeFileName(FileName, kFreeNameTries, u"-", false, false);
      if (pdf.SaveToFile(rewrite) != 0) throw Exception(u"save pdf to " + rewrite + u" exception!");
    }
  }
  if (deleted == pages) {
    TvxFiles::ForceDeleteFile(FileName);
    return true;
  }
  return replace_by_rewrite(FileName, rewrite);
}

// An empty list gives false, a single entry is copied, and two or more are joined in list order.
// Loading and saving problems raise exceptions instead of giving false.
bool TvxImaging::MergePDFs(TStringList& SourceFiles, const std::u16string& TargetFile) {
  const int32_t count = SourceFiles.Count();
  if (count == 0) return false;
  // The copy does not load the entry, so the target keeps the source's own producer and bytes. It
  // gives false when the target already exists.
  if (count == 1) return TvxFiles::CopyFile32(SourceFiles[0], TargetFile);
  vx::imaging::install_sdk_hooks();
  // The first entry stays open throughout, next is reused for each later entry, and merged
  // collects the result.
  vx::imaging::ScopedPdf first, next, merged;
  // Every load is tested: an entry that does not load stops the merge
  // before anything is written.
  first.load(SourceFiles[0], false);
  for (int32_t i = 1; i < count; ++i) {
    next.load(SourceFiles[i], false);
    // The first round joins entries 0 and 1 into merged. Later rounds join merged with the next
    // entry and put the result back into merged, so pages follow the list.
    merged.pdf.Merge2Documents_2(i == 1 ? first.pdf : merged.pdf, next.pdf);
    // The flag is set by hand because merged gets its document from the merge and not through
    // load.
    merged.open = true;
    // Closed on each round so that the same object can load the following entry.
    next.close();
  }
  merged.pdf.SetProducer(kPdfProducer);
  if (merged.pdf.SaveToFile(TargetFile) != 0) throw Exception(u"saving pdf to " + TargetFile + u" exception!");
  return true;
}

// Dispatches by file type, with PDF asked first. A file that is neither a PDF nor an image gives
// false here, whereas StampPDF called directly raises an exception for it.
bool TvxImaging::Stamp(const std::u16string& SourceFile, const std::u16string& Text, int32_t Left, int32_t Top,
                       int32_t Angle, const std::u16string& FontName, int32_t FontSize, uint8_t Red, uint8_t Green,
                       uint8_t Blue, uint8_t Alpha) {
  if (IsPDF(SourceFile))
    return StampPDF(SourceFile, Text, Left, Top, Angle, FontName, FontSize, Red, Green, Blue, Alpha);
  if (IsImage(SourceFile))
    return StampImage(SourceFile, Text, Left, Top, Angle, FontName, FontSize, Red, Green, Blue, Alpha);
  return false;
}

// Left and Top are twips from the top left corner, and -1 in Left, Top or FontSize asks for an
// automatic value. The stamp goes onto all pages, and no working file is involved.
bool TvxImaging::StampPDF(const std::u16string& SourceFile, const std::u16string& Text, int32_t Left, int32_t Top,
                          int32_t Angle, const std::u16string& FontName, int32_t FontSize, uint8_t Red, uint8_t Green,
                          uint8_t Blue, uint8_t Alpha) {
  // This test precedes the type test, so a missing file gives false while an existing file of
  // another type raises an exception.
  if (!TvxFiles::FileExists(SourceFile)) return false;
  vx::imaging::install_sdk_hooks();
  vx::imaging::ScopedPdf source;
  if (!IsPDF(SourceFile)) vx::imaging::raise_invalid_file_type(SourceFile);
  // In memory: the update is written onto the file itself.
  source.load(SourceFile, true);
  GdPicturePDF& pdf = source.pdf;
  const std::u16string font = pdf.AddTrueTypeFontU_2(FontName, true, false, true);
  // Without the font every page would stay unstamped and the file be
  // reported as stamped.
  if (font.empty()) CheckGdPictureResult(pdf.GetStat(), true);
  const int32_t pages = pdf.GetPageCount();
  for (int32_t page = 1; page <= pages; ++page) {
    pdf.SelectPage(page);
    pdf.SetTextMode(0);
    pdf.SetFillAlpha(Alpha);
    pdf.SetFillColor(Red, Green, Blue);
    // Origin and unit must agree with the values computed below: y counts down from the top of the
    // page, in millimetres.
    pdf.SetOrigin(1);
    pdf.SetMeasurementUnit(1);
    // A Top of 1440 twips is one inch, 25.4 mm. On a page 297 mm high the automatic value is 148.5
    // mm.
    const double y = Top == -1 ? pdf.GetPageHeight() / 2.0 : TwipsToMm(Top);
    const double x = Left == -1 ? 0.05 * pdf.GetPageWidth() : TwipsToMm(Left);
    double size = FontSize;
    if (FontSize == -1) {
      // Unlike the image stamp, this measures in the stamp's own font. The ratio works the same
      // way: y at 148.5 and a width of 297 give size 65. Text without width gets size 0.
      const double width = pdf.GetTextWidth(font, 100, Text);
      size = width > 0 ? y / width * 130 : 0;
    }
    pdf.SetTextSize(static_cast<float>(vx::round_half_even(size)));
    // The angle is passed unchanged, so 0 gives level text here, while an image stamp at 0 is
    // tilted.
    pdf.DrawRotatedText(font, static_cast<float>(x), static_cast<float>(y), Text, static_cast<float>(Angle));
  }
  pdf.SetProducer(kPdfProducer);
  // The incremental save appends to the file, so the bytes it had before remain as its beginning.
  if (pdf.SaveToFileInc(SourceFile) != 0) throw Exception(u"stamping pdf file " + SourceFile + u" exception!");
  return true;
}

// The stamped image is written to a working file that then takes the source's place, so a failure
// while stamping leaves the source as it was.
bool TvxImaging::StampImage(const std::u16string& SourceFile, const std::u16string& Text, int32_t Left, int32_t Top,
                            int32_t Angle, const std::u16string& FontName, int32_t FontSize, uint8_t Red, uint8_t Green,
                            uint8_t Blue, uint8_t Alpha) {
  if (!TvxFiles::FileExists(SourceFile)) return false;
  vx::imaging::install_sdk_hooks();
  // This merely picks the name. The type test below can still return false without leaving a file
  // behind.
  const std::u16string working = vx::imaging::rotation_working_file(SourceFile);
  GdPictureImaging imaging;
  imaging.FontSetUnit(3);
  if (!IsImage(SourceFile)) return false;
  const uint32_t colour = imaging.ARGBI(Alpha, Red, Green, Blue);
  // Declared after imaging, so it is destroyed first, while the imaging object that its id belongs
  // to still exists.
  PageImage image(imaging);
  if (IsTIFF(SourceFile)) {
    image.id = imaging.TiffCreateMultiPageFromFile(SourceFile);
    // Read once before the loop, from the page selected on opening. This one depth chooses the
    // compression for the whole file.
    const int32_t depth = imaging.GetBitDepth(image.id);
    // A page count of 0 is raised to 1, so at least one page is selected and stamped.
    const int32_t pages = std::max(imaging.TiffGetPageCount(image.id), 1);
    for (int32_t page = 1; page <= pages; ++page) {
      CheckGdPictureResult(imaging.TiffSelectPage(image.id, page), true);
      stamp_one_image(imaging, image.id, Text, Left, Top, Angle, FontName, FontSize, colour);
    }
    // Saved once after the loop, when all pages carry the stamp.
    CheckGdPictureResult(imaging.TiffSaveMultiPageToFile(image.id, working, GetTiffCompressionFromBitDepth(depth)),
                         true);
  } else {
    image.id = imaging.CreateGdPictureImageFromFile(SourceFile);
    stamp_one_image(imaging, image.id, Text, Left, Top, Angle, FontName, FontSize, colour);
    vx::imaging::ConvertSaveOptions options;
    options.jpeg_as_read = true;
    vx::imaging::save_by_kind(imaging, image.id, working, options);
  }
  // The image goes before the rewrite takes the file's place.
  if (const int32_t id = image.release()) imaging.ReleaseGdPictureImage(id);
  return replace_by_rewrite(SourceFile, working);
}

// Builds a new document page by page, with the background below and the source page above it, and
// then puts it in the source's place. Non-empty BackgroundFormData wins over BackgroundFormFile.
bool TvxImaging::AddPDFBackground(const std::u16string& SourceFile, const std::u16string& BackgroundFormFile,
                                  const std::string& BackgroundFormData) {
  if (!TvxFiles::FileExists(SourceFile)) return false;
  vx::imaging::install_sdk_hooks();
  const std::u16string working = vx::imaging::rotation_working_file(SourceFile);
  {
    vx::imaging::ScopedPdf source, result;
    GdPictureImaging imaging;
    if (!IsPDF(SourceFile)) throw Exception(u"invalid source file type (" + SourceFile + u")");
    // Tested: a source that does not load would become an empty document
    // that replaces it.
    source.load(SourceFile, false);
    // Both documents get the same unit, because page sizes read from the source are used
    // unconverted in the result.
    source.pdf.SetMeasurementUnit(0);
    result.pdf.NewPDF_3(1);
    result.open = true;
    result.pdf.SetOrigin(1);
    result.pdf.SetMeasurementUnit(0);
    std::u16string background;
    {
      PageImage image(imaging);
      image.id = BackgroundFormData.empty() ? imaging.CreateGdPictureImageFromFile(BackgroundFormFile)
                                            : imaging.CreateGdPictureImageFromIStream(BackgroundFormData);
      // Tested too: without its image the file would be rewritten without a
      // background and reported as done.
      if (!image.id) CheckGdPictureResult(imaging.GetStat(), true);
      // The image is added to the result once, and the returned name is drawn on each page. The
      // image itself can go at the end of this block.
      background = result.pdf.AddImageFromGdPictureImage(image.id, false, false);
    }
    const int32_t pages = source.pdf.GetPageCount();
    for (int32_t page = 1; page <= pages; ++page) {
      source.pdf.SelectPage(page);
      // The new page is the source page as displayed: its /Rotate turns
      // the box, and the page is drawn upright into it.
      const int32_t rotation = source.pdf.GetPageRotation();
      const bool turned = rotation == 90 || rotation == 270;
      const float box_width = source.pdf.GetPageWidth(), box_height = source.pdf.GetPageHeight();
      // A page box of 595 by 842 with a rotation of 90 becomes a new page of 842 by 595. Rotations
      // of 0 and 180 keep the sides as they are.
      const float width = turned ? box_height : box_width, height = turned ? box_width : box_height;
      result.pdf.NewPage(width, height);
      // One page is added per round, so a page has the same number in both documents.
      result.pdf.SelectPage(page);
      // Drawn before the source page and into the same rectangle, so that the page's content lies
      // on top of the background.
      result.pdf.DrawImage(background, 1, height, width, height);
      result.pdf.DrawPage(source.pdf, page, 1, height, width, height);
    }
    source.close();
    result.pdf.SetProducer(kPdfProducer);
    if (result.pdf.SaveToFile(working) != 0)
      throw Exception(u"add background to pdf file " + SourceFile + u" exception!");
  }
  return replace_by_rewrite(SourceFile, working);
}

// With SelectPrinter the print dialog decides and PrinterName is ignored. A missing file gives
// false, while a file that is not a PDF raises an exception.
bool TvxImaging::PrintPDF(const std::u16string& SourceFile, const std::u16string& PrinterName, bool SelectPrinter) {
  if (!TvxFiles::FileExists(SourceFile)) return false;
  vx::imaging::install_sdk_hooks();
  vx::imaging::ScopedPdf source;
  if (!IsPDF(SourceFile)) throw Exception(u"invalid source file type (" + SourceFile + u")");
  source.load(SourceFile, false);
  GdPicturePDF& pdf = source.pdf;
  pdf.PrintSetColorMode(2);
  pdf.PrintSetQuality(-3);
  pdf.PrintSetAutoRotation(true);
  pdf.PrintSetShowPrintingProgress(false);
  pdf.PrintSetFromToPage(1, pdf.GetPageCount());
  pdf.PrintSetDocumentName(vx::extract_file_name(SourceFile));
  if (SelectPrinter) return pdf.PrintDialogFit();
  // A printer that cannot be made active ends the job before anything is sent.
  if (!pdf.PrintSetActivePrinter(PrinterName)) return false;
  return CheckGdPictureResult(pdf.PrintFit(), false);
}

// Just the folder part of TargetPath is used, since the file names are built from the source's
// name. TargetFiles may be null. Otherwise it is cleared and receives the names in page order,
// then image order.
bool TvxImaging::ExtractPDFImages(const std::u16string& SourceFile, const std::u16string& TargetPath,
                                  TStringList* TargetFiles) {
  const std::u16string folder = vx::extract_file_path(TargetPath);
  if (!TvxFiles::FileExists(SourceFile)) return false;
  vx::imaging::install_sdk_hooks();
  if (!folder.empty()) TvxFiles::CreatePath(folder, true);
  TStringList own;
  // A local list stands in when the caller passes none, so the loop needs no null test. The
  // caller's list is cleared after the file test, so a missing source leaves it untouched.
  TStringList& names = TargetFiles ? *TargetFiles : own;
  names.Clear();
  GdPictureImaging imaging;
  vx::imaging::ScopedPdf source;
  if (!IsPDF(SourceFile)) vx::imaging::raise_invalid_file_type(SourceFile);
  source.load(SourceFile, false);
  GdPicturePDF& pdf = source.pdf;
  const std::u16string base = folder + vx::imaging::name_without_extension(SourceFile) + u"_";
  const int32_t pages = pdf.GetPageCount();
  for (int32_t page = 1; page <= pages; ++page) {
    pdf.SelectPage(page);
    const int32_t images = pdf.GetPageImageCount();
    for (int32_t j = 1; j <= images; ++j) {
      PageImage image(imaging);
      image.id = pdf.ExtractPageImage(j);
      // One-bit images go to TIFF and the others to JPEG. The extension and the save call below
      // both depend on this flag and must stay in step.
      const bool bilevel = imaging.GetBitDepth(image.id) == 1;
      // Image 2 of 3 on page 7 of 12 in scan.pdf is named scan_07_2.jpg. The padding makes the
      // names sort in page order.
      const std::u16string name = TvxFiles::GetFreeFileName(
          base + padded_number(page, pages) + u"_" + padded_number(j, images) + (bilevel ? u".tif" : u".jpg"),
          kFreeNameTries, u"-", false, false);
      if (bilevel)
        imaging.SaveAsTIFF(image.id, name, 4);
      else
        imaging.SaveAsJPEG(image.id, name);
      names.Add(name);
    }
  }
  return true;
}

// Each page becomes a white canvas carrying the page's images alone, without text or shapes, and
// the canvases form one multi-page TIFF. ImageCount counts the images of the rendered pages, and a
// PageLimit of 0 or less means no limit.
bool TvxImaging::RenderPDFImageOnly(const std::u16string& SourceFile, const std::u16string& TargetFile,
                                    int32_t& ImageCount, int32_t PageLimit, int32_t RenderDPI) {
  // Set before the file test, so the caller reads 0 even when the answer is false.
  ImageCount = 0;
  if (!TvxFiles::FileExists(SourceFile)) return false;
  vx::imaging::install_sdk_hooks();
  GdPictureImaging imaging;
  vx::imaging::ScopedPdf source;
  if (!IsPDF(SourceFile)) vx::imaging::raise_invalid_file_type(SourceFile);
  source.load(SourceFile, false);
  GdPicturePDF& pdf = source.pdf;
  pdf.SetMeasurementUnit(0);
  // Points are rounded to whole numbers before the conversion, so 595.3 is converted as 595.
  const auto pixels = [RenderDPI](double points) {
    return PointsToPixel(RenderDPI, static_cast<int32_t>(vx::round_half_even(points)));
  };
  // Held outside the loop because later pages are added through this image's id until the file is
  // closed.
  PageImage first(imaging);
  const int32_t pages = pdf.GetPageCount();
  int32_t page = 1;
  do {
    pdf.SelectPage(page);
    PageImage canvas(imaging);
    const int32_t width = pixels(pdf.GetPageWidth()), height = pixels(pdf.GetPageHeight());
    canvas.id = imaging.CreateNewGdPictureImage(width, height, 24, imaging.ARGBI(255, 255, 255, 255));
    imaging.SetHorizontalResolution(canvas.id, static_cast<float>(RenderDPI));
    imaging.SetVerticalResolution(canvas.id, static_cast<float>(RenderDPI));
    const int32_t images = pdf.GetPageImageCount();
    for (int32_t j = 1; j <= images; ++j) {
      ++ImageCount;
      PageImage image(imaging);
      image.id = pdf.ExtractPageImage(j);
      float x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
      // Coordinates are numbered from 0 while ExtractPageImage counts from 1, hence j - 1.
      pdf.GetPageImageCoordinates(j - 1, x0, y0, x1, y1, x2, y2, x3, y3);
      // PDF y grows upwards and canvas rows grow downwards. On a canvas 842 pixels high, a y0 at
      // 742 pixels lands in row 100. Width and height each get one pixel more than the converted
      // distance.
      imaging.DrawGdPictureImage(image.id, canvas.id, pixels(x0), height - pixels(y0), pixels(std::fabs(x1 - x0)) + 1,
                                 pixels(std::fabs(y0 - y2)) + 1, 7);
    }
    // The turn comes after the drawing because the image coordinates belong to the unturned page.
    switch (pdf.GetPageRotation()) {
      case 90:
        imaging.Rotate(canvas.id, 3);
        break;
      case 180:
        imaging.Rotate(canvas.id, 2);
        break;
      case 270:
        imaging.Rotate(canvas.id, 1);
        break;
      default:
        break;
    }
    if (page == 1) {
      // The first canvas passes to the holder outside the loop, or it would end with this round
      // while the file still depends on it.
      first.id = canvas.release();
      // When the usual compression for 24 bits is refused, a second compression is tried. The
      // first failure is just reported as false, the second raises an exception.
      if (!CheckGdPictureResult(
              imaging.TiffSaveAsMultiPageFile_2(first.id, TargetFile, GetTiffCompressionFromBitDepth(24), 90), false))
        CheckGdPictureResult(imaging.TiffSaveAsMultiPageFile_2(first.id, TargetFile, 65536, 90), true);
    } else {
      CheckGdPictureResult(imaging.TiffAddToMultiPageFile(first.id, canvas.id), true);
    }
    // After this step page - 1 is the number of pages done, so a limit of 3 ends the loop when
    // page reaches 4.
    ++page;
  } while ((PageLimit <= 0 || page - 1 < PageLimit) && page <= pages);
  // The file stays open for further pages until this call, so it has to follow the last page
  // added.
  CheckGdPictureResult(imaging.TiffCloseMultiPageFile(first.id), true);
  return true;
}
