// TvxImaging: thumbnails of pages and images, the multi-page thumbnail and
// the web images of every page (see vx_imaging.h).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "imaging/imaging_page_files.h"
#include "imaging/scoped_pdf.h"
#include "imaging/sdk_hooks.h"
#include "imaging/vx_graphics.h"
#include "imaging/vx_imaging.h"
#include "platform/files/file_io.h"
#include "platform/files/path_parts.h"
#include "platform/graphics/graphics.h"
#include "platform/image/image_io.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_velmo.h"

namespace {

using vx::imaging::PageImage;
using vx::imaging::ScopedPdf;
using vx::imaging_sdk::GdPictureImaging;

// PDF pages are rendered at this low resolution because the result is scaled down again: an A4
// page comes out at 620 x 877 pixels, so a wider thumbnail gains no detail.
constexpr float kThumbnailDpi = 75;
// Used by CreateThumbnails alone, which takes no quality from its caller; the other members that
// scale to a given width pass their JPEGQuality on.
constexpr int32_t kThumbnailsQuality = 90;
// All three channels are equal, so the byte order of TColor makes no difference to this value.
constexpr TColor kMultipageBackground = 0xEFEFEF;
constexpr int32_t kMultipageQuality = 75;
// The grid is two by two. multipage_cell knows positions 1 to 4 only and multipage_cell_size
// halves the edge, so a larger number here needs both changed.
constexpr int32_t kMultipageCells = 4;
constexpr int32_t kWebSoften = 95;
// ResizeWidthRatio's high-quality bilinear and bicubic modes.
constexpr int32_t kWebShrinkMode = 6;
constexpr int32_t kWebEnlargeMode = 7;

// H / W * w rounded; 0 for a page without width (no image), which the
// thumbnail call then refuses.
int32_t thumbnail_height(GdPictureImaging& imaging, int32_t page, int32_t width) {
  const int32_t page_width = imaging.GetWidth(page);
  if (page_width <= 0) return 0;
  // The cast comes before the division, as 1000 / 2000 in integers would give 0. For a page of 620
  // x 877 and width 100 the result is 141.45, rounded to 141.
  const double height = static_cast<double>(imaging.GetHeight(page)) / page_width * width;
  // The range is tested first because converting a double that does not fit into int32_t is
  // undefined.
  return height >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(std::nearbyint(height));
}

// The first page of a PDF rendered at 75 dpi (the document closed again at
// once), or the image; the id is not tested.
int32_t thumbnail_first_page(GdPictureImaging& imaging, ScopedPdf& source, const std::u16string& file,
                             bool form_fields) {
  // The PDF test comes first and picks the renderer; whatever is no PDF has to pass IsImage or
  // raises.
  if (TvxImaging::IsPDF(file)) {
    source.load(file, false);
    const int32_t id = source.pdf.RenderPageToGdPictureImage(kThumbnailDpi, form_fields);
    // The rendered page is an image of its own under its id, so it can still be used once the
    // document is closed.
    source.close();
    return id;
  }
  if (!TvxImaging::IsImage(file)) throw Exception(u"unsupported source file type (" + file + u")");
  return imaging.CreateGdPictureImageFromFile(file);
}

// A thumbnail of the page of width `width` saved as JPEG.
void save_jpeg_thumbnail(GdPictureImaging& imaging, int32_t page, int32_t width, const std::u16string& file,
                         int32_t quality) {
  PageImage thumb(imaging);
  // Only the width is given by the caller; the height follows from the page's own proportions, so
  // the thumbnail is not distorted.
  thumb.id = imaging.CreateThumbnailHQ(page, width, thumbnail_height(imaging, page, width));
  TvxImaging::CheckGdPictureResult(imaging.SaveAsJPEG_2(thumb.id, file, quality), true);
}

// The thumbnail step of CreateThumbnails: a new file of our own, never an
// existing one, readable by us alone.
void thumbnails_step(GdPictureImaging& imaging, int32_t page, int32_t width, const std::u16string& prefix,
                     TStringList& files, int32_t& count) {
  // Numbers start at 1 and are padded to five digits, so the first page gets 00001. The sum is
  // made in 64 bits so that adding 1 cannot overflow.
  const std::u16string file =
      prefix + TvxStrings::FillIntNullW(static_cast<int64_t>(count) + 1, 5) + u"~~~.jpg";
  PageImage thumb(imaging);
  thumb.id = imaging.CreateThumbnailHQ(page, width, thumbnail_height(imaging, page, width));
  // The status is fetched only when no thumbnail came back, and before any other call on the same
  // imaging object can replace it.
  uint32_t status = thumb.id ? 0u : static_cast<uint32_t>(imaging.GetStat());
  if (thumb.id != 0) {
    // The JPEG is encoded into memory first, so that the file itself can be made by an exclusive
    // write with mode 0600 instead of by the imaging object's own save.
    std::string bytes;
    vx::image::EncodeOptions options;
    options.quality = kThumbnailsQuality;
    // The encoder needs the image object behind the id. An id that the registry does not know is
    // reported as an invalid parameter.
    const auto image = vx::image::ImageRegistry::instance().find(thumb.id);
    status = image ? static_cast<uint32_t>(vx::image::encode_image(*image, vx::image::FileKind::jpeg, options, bytes))
                   : static_cast<uint32_t>(vx::image::kStatusInvalidParameter);
    // Reached only with complete JPEG bytes. A write that fails, for instance because the name is
    // already taken, becomes one status whatever its cause.
    if (status == 0 && !vx::write_exclusive_file(vx::utf16_to_utf8(file), bytes, 0600).ok())
      status = vx::image::kStatusCannotCreateFile;
  }
  // This has to raise before the list and the counter change, so that both cover written files
  // only: if page 3 fails, files holds two names and count is 2.
  TvxImaging::CheckGdPictureResult(status, true);
  files.Add(file);
  ++count;
}

// The thumbnail count of a document of `pages` pages.
int32_t thumbnails_wanted(int32_t pages, int32_t limit) { return limit > 0 ? std::min(pages, limit) : pages; }

// ---- the multi-page thumbnail ------------------------------------------------------

// The canvases of both bitmaps held for the whole build.
class MultipageCanvasLock {
 public:
  // Only references are kept, so both bitmaps must be declared before the lock and outlive it. The
  // destructor unlocks in the reverse order.
  MultipageCanvasLock(TBitmap& canvas, TBitmap& transfer) : canvas_(canvas), transfer_(transfer) {
    canvas_.Canvas().Lock();
    transfer_.Canvas().Lock();
  }
  ~MultipageCanvasLock() {
    transfer_.Canvas().Unlock();
    canvas_.Canvas().Unlock();
  }
  // A copy would unlock both canvases a second time.
  MultipageCanvasLock(const MultipageCanvasLock&) = delete;
  MultipageCanvasLock& operator=(const MultipageCanvasLock&) = delete;

 private:
  TBitmap& canvas_;
  TBitmap& transfer_;
};

// The cell of page `cell` (1 to 4) for cells of size c.
TRect multipage_cell(int32_t cell, int32_t c) {
  // Cells run row by row: 1 and 2 on top, 3 and 4 below. With c = 100, cell 1 is {1, 1, 100, 100}
  // and cell 4 is {101, 101, 199, 199}; the pixels left out between and around them show the
  // background.
  const int32_t left = cell == 2 || cell == 4 ? c + 1 : 1;
  const int32_t top = cell >= 3 ? c + 1 : 1;
  return TRect{left, top, left == 1 ? c : 2 * c - 1, top == 1 ? c : 2 * c - 1};
}

// Two pages already get the half-size cells of the grid, so with two or three pages the remaining
// cells stay background. An odd size rounds down: 201 gives cells of 100.
int32_t multipage_cell_size(int32_t pages, int32_t thumb_size) { return pages < 2 ? thumb_size : thumb_size / 2; }

// The page fitted on white into its cell through the transfer bitmap.
void multipage_draw(GdPictureImaging& imaging, int32_t page, int32_t cell, int32_t c, TBitmap& canvas,
                    TBitmap& transfer) {
  PageImage thumb(imaging);
  // This variant fits the page into a c by c square without distorting it and fills the rest with
  // opaque white, so each cell is covered whatever the page's shape.
  thumb.id = imaging.CreateThumbnailHQ_2(page, c, c, imaging.ARGBI(255, 255, 255, 255));
  if (thumb.id == 0)
    throw Exception(u"create thumbnail failed (" + TvxImaging::GetGdPictureErrorMessage(imaging.GetStat()) + u")");
  // Declared after thumb, so on each way out, a raise included, the bitmap handle goes back before
  // the image it was made from is let go. A handle of 0 is skipped.
  struct HandleRelease {
    GdPictureImaging& imaging;
    uintptr_t handle;
    ~HandleRelease() {
      if (handle) imaging.ReleaseHBitmapI(handle);
    }
  } handle{imaging, imaging.GetHBitmapFromGdPictureImageI(thumb.id)};
  // The bitmap takes a copy of the pixels, so transfer stays valid after the handle is released at
  // the end of this call and can be reused for the next page.
  transfer.SetHandle(handle.handle);
  // This also catches a handle of 0, which leaves the bitmap empty. Cells of one pixel are refused
  // too, as with a ThumbSize of 3 and several pages (3 / 2 = 1).
  if (transfer.Width() <= 1 || transfer.Height() <= 1) throw Exception(u"invalid thumbnail bitmap size");
  // The rectangle is a pixel or two smaller than the c by c bitmap, so the page is shrunk slightly
  // to leave the grid lines visible.
  canvas.Canvas().StretchDraw(multipage_cell(cell, c), transfer);
}

// ---- web images -------------------------------------------------------------------

// Whether the extension of the file is one of the comma text's entries
// (dots removed, case ignored); an empty list names none.
bool web_text_extension(const std::u16string& file, const std::u16string& list) {
  if (list.empty()) return false;
  std::u16string entries;
  // Dots go wherever they stand in the list, so ".LOG, .csv" and "log,csv" name the same
  // extensions.
  for (char16_t ch : list)
    if (ch != u'.') entries += ch;
  TStringList names;
  // The comma text rules apply: a quoted entry may contain blanks, so "b in" in quotes is one
  // entry and does not match the extension bin.
  names.SetCommaText(LowerCaseCopy(entries));
  std::u16string extension = vx::extract_file_ext(file);
  // With nothing but dots, or no extension at all, find_first_not_of gives npos and the whole text
  // is erased.
  extension.erase(0, extension.find_first_not_of(u'.'));
  extension = LowerCaseCopy(extension);
  return names.IndexOf(extension) >= 0;
}

// The intermediate TIFF of a converted document: its name taken with a new
// file of mode 0600 of our own and removed again on every way out.
class WebIntermediateTiff {
 public:
  WebIntermediateTiff() = default;
  ~WebIntermediateTiff() {
    // The path is empty until create() has succeeded, so nothing is removed that this object did
    // not make.
    if (!path_.empty()) ::unlink(vx::utf16_to_utf8(path_).c_str());
  }
  // A copy would remove the file while the other object still relies on it.
  WebIntermediateTiff(const WebIntermediateTiff&) = delete;
  WebIntermediateTiff& operator=(const WebIntermediateTiff&) = delete;

  // Takes a new name; raises when no file can be created there.
  const std::u16string& create() {
    const std::u16string path = TvxVelmo::GetTempPath(true, false) + TvxTools::CreateId().text() + u"~~~.tif";
    // The descriptor serves only to create the file; the converter is given the path and nothing
    // is written through fd here.
    vx::UniqueFd fd;
    const vx::Status created = vx::create_exclusive_file(vx::utf16_to_utf8(path), 0600, fd);
    if (!created.ok()) throw Exception(u"cannot create " + path + u" (" + vx::utf8_to_utf16(created.ToString()) + u")");
    // Set only after the exclusive creation worked; set earlier, the destructor would delete a
    // file of somebody else that already had this name.
    path_ = path;
    return path_;
  }
  // The converter writes the file anew: it gets our mode back.
  void keep_private() const { ::chmod(vx::utf16_to_utf8(path_).c_str(), 0600); }

 private:
  std::u16string path_;
};

// Resizes the page to the target resolution (statuses not tested), softens
// a 1-bit page and saves it as the next web image.
void web_image_page(GdPictureImaging& imaging, int32_t page, int32_t dpi, int32_t quality, const std::u16string& base,
                    int32_t& counter, TStrings* files) {
  const int32_t width = imaging.GetWidth(page);
  // Rounded before the comparison, so a page stored at 299.9 dpi counts as 300 and is not resized
  // for a target of 300.
  const int32_t resolution = static_cast<int32_t>(std::nearbyint(imaging.GetHorizontalResolution(page)));
  // A target of 0 or a page without a resolution keeps its pixels, as no ratio can be formed.
  if (resolution != dpi && dpi > 0 && resolution > 0) {
    // A page 600 pixels wide at 300 dpi becomes 600 * (100 / 300) = 200 pixels wide for a target
    // of 100 dpi.
    const double scaled = std::nearbyint(width * (static_cast<double>(dpi) / resolution));
    const int32_t new_width = scaled >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(scaled);
    if (new_width > 0 && new_width != width) {
      imaging.ResizeWidthRatio(page, new_width, new_width < width ? kWebShrinkMode : kWebEnlargeMode);
      // The new resolution is stored with the page, so the saved JPEG states the dpi that its
      // pixels now stand for.
      imaging.SetHorizontalResolution(page, static_cast<float>(dpi));
      imaging.SetVerticalResolution(page, static_cast<float>(dpi));
    }
  }
  // The depth is read after the resize, so the test applies to the page as it is about to be
  // saved.
  if (imaging.GetBitDepth(page) < 2) TvxImaging::CheckGdPictureResult(imaging.FxSoften(page, kWebSoften), true);
  const std::u16string file = base + u"_" + TvxStrings::FillIntNullW(counter, 5) + u".jpg";
  ++counter;
  TvxImaging::CheckGdPictureResult(imaging.SaveAsJPEG_2(page, file, quality), true);
  // Added only after the save succeeded; a caller that needs no names may pass a null list.
  if (files) files->Add(file);
}

}  // namespace

// Makes one thumbnail of the first page or of the image. A missing source gives false before any
// folder is created; later failures raise. The target's type is tested only after the thumbnail
// has been made, and JPEGQuality matters for a JPEG target only.
bool TvxImaging::CreateThumbnail(const std::u16string& SourceFile, const std::u16string& TargetFile, int32_t Width,
                                 int32_t JPEGQuality) {
  if (!TvxFiles::FileExists(SourceFile)) return false;
  TvxFiles::CreatePath(TargetFile, true);
  vx::imaging::install_sdk_hooks();
  // The order of the declarations counts: page and thumb are built on imaging, and as locals end
  // in reverse order they are gone before it.
  GdPictureImaging imaging;
  ScopedPdf source;
  PageImage page(imaging);
  page.id = thumbnail_first_page(imaging, source, SourceFile, false);
  PageImage thumb(imaging);
  thumb.id = imaging.CreateThumbnailHQ(page.id, Width, thumbnail_height(imaging, page.id, Width));
  uint32_t status = 0;
  if (IsJPEG(TargetFile))
    status = imaging.SaveAsJPEG_2(thumb.id, TargetFile, JPEGQuality);
  else if (IsPNG(TargetFile))
    status = imaging.SaveAsPNG(thumb.id, TargetFile);
  else
    throw Exception(u"unsupported destination file type (" + TargetFile + u")");
  CheckGdPictureResult(status, true);
  return true;
}

// Writes two JPEGs from a single rendering of the first page: folder "thumbs" with Id "A1" gives
// thumbs/A1M.jpg and thumbs/A1S.jpg. The final slash of the folder is optional. A missing source
// gives false before the folder is created.
bool TvxImaging::CreateDoubleThumbnail(const std::u16string& SourceFile, const std::u16string& TargetPath,
                                       const std::u16string& Id, int32_t WidthMedium, int32_t WidthSmall,
                                       int32_t JPEGQuality) {
  const std::u16string folder = TvxFiles::CheckPathExt(TargetPath);
  if (!TvxFiles::FileExists(SourceFile)) return false;
  TvxFiles::CreatePath(folder, true);
  vx::imaging::install_sdk_hooks();
  GdPictureImaging imaging;
  ScopedPdf source;
  PageImage page(imaging);
  page.id = thumbnail_first_page(imaging, source, SourceFile, true);
  save_jpeg_thumbnail(imaging, page.id, WidthMedium, folder + Id + u"M.jpg", JPEGQuality);
  // Scaled from the page again, not from the medium thumbnail, so the small one does not inherit
  // its losses.
  save_jpeg_thumbnail(imaging, page.id, WidthSmall, folder + Id + u"S.jpg", JPEGQuality);
  return true;
}

// PageCount returns the thumbnails made, not the pages of the document: 12 pages with a ThumbCount
// of 5 give 5. For a missing source it is 0 and ThumbFiles is left as it was; otherwise the list
// is emptied first. The files are left for the caller to remove.
bool TvxImaging::CreateThumbnails(const std::u16string& SourceFile, int32_t ThumbWidth, int32_t ThumbCount,
                                  TStringList& ThumbFiles, int32_t& PageCount) {
  PageCount = 0;
  const std::u16string id = TvxTools::CreateId().text();
  const std::u16string temp = TvxVelmo::GetTempPath(true, false);
  if (!TvxFiles::FileExists(SourceFile)) return false;
  ThumbFiles.Clear();
  vx::imaging::install_sdk_hooks();
  GdPictureImaging imaging;
  ScopedPdf source;
  // One id serves the whole call, so the names of one document differ only in their page number.
  const std::u16string prefix = temp + u"vxThumb_" + id + u"_";
  if (IsPDF(SourceFile)) {
    source.load(SourceFile, false);
    // A ThumbCount of 0 or less means every page, and one above the page count is cut to it.
    const int32_t count = thumbnails_wanted(source.pdf.GetPageCount(), ThumbCount);
    for (int32_t p = 1; p <= count; ++p) {
      source.pdf.SelectPage(p);
      // The holder is declared inside the loop, so it ends with each pass before the next page is
      // rendered.
      PageImage page(imaging);
      page.id = source.pdf.RenderPageToGdPictureImage(kThumbnailDpi, true);
      thumbnails_step(imaging, page.id, ThumbWidth, prefix, ThumbFiles, PageCount);
    }
    source.close();
  } else if (IsTIFF(SourceFile)) {
    PageImage tiff(imaging);
    tiff.id = imaging.TiffCreateMultiPageFromFile(SourceFile);
    // The count is taken as at least 1, so the status check on TiffSelectPage is reached even when
    // the TIFF reports no pages.
    const int32_t count = thumbnails_wanted(std::max(imaging.TiffGetPageCount(tiff.id), 1), ThumbCount);
    for (int32_t p = 1; p <= count; ++p) {
      // All pages share one id; selecting a page decides what the following calls on that id read.
      CheckGdPictureResult(imaging.TiffSelectPage(tiff.id, p), true);
      thumbnails_step(imaging, tiff.id, ThumbWidth, prefix, ThumbFiles, PageCount);
    }
  } else {
    if (!IsImage(SourceFile)) throw Exception(u"unsupported source file type (" + SourceFile + u")");
    PageImage image(imaging);
    image.id = imaging.CreateGdPictureImageFromFile(SourceFile);
    thumbnails_step(imaging, image.id, ThumbWidth, prefix, ThumbFiles, PageCount);
  }
  return true;
}

// Draws up to four pages into one square JPEG of ThumbSize. Files that are neither PDF nor image
// take the icon path, which has its own handling of the target. In the main path the old target
// goes first and the new one is written last, so a raise in between leaves none.
bool TvxImaging::CreateMultipageThumbnail(const std::u16string& SourceFile, const std::u16string& TargetFile,
                                          int32_t ThumbSize) {
  if (!IsPDF(SourceFile) && !IsImage(SourceFile))
    return TvxGraphics::GetJpegIconFromFile(SourceFile, TargetFile, false, clWhite, clWhite, ThumbSize, ThumbSize,
                                            true);
  if (TvxFiles::FileExists(TargetFile)) ::unlink(vx::utf16_to_utf8(TargetFile).c_str());  // a failure is ignored
  vx::imaging::install_sdk_hooks();
  GdPictureImaging imaging;
  TBitmap canvas;
  TBitmap transfer;
  TJPEGImage jpeg;
  // Declared after both bitmaps so that the canvases are unlocked before the bitmaps end.
  MultipageCanvasLock locked(canvas, transfer);
  canvas.SetSize(ThumbSize, ThumbSize);
  canvas.Canvas().Brush.Color = kMultipageBackground;
  canvas.Canvas().Brush.Style = bsSolid;
  canvas.Canvas().FillRect(TRect{0, 0, ThumbSize, ThumbSize});
  if (IsPDF(SourceFile)) {
    ScopedPdf source;
    // The document is loaded directly instead of through the helper's load, so that the raised
    // message can carry the status. The open flag must then be set by hand to match the result.
    const uint32_t loaded = source.pdf.LoadFromFile(SourceFile, false);
    source.open = loaded == 0;
    // A load that reports success can still leave an error status, which counts as a failure too.
    const uint32_t status = loaded ? loaded : static_cast<uint32_t>(source.pdf.GetStat());
    if (status != 0)
      throw Exception(u"load pdf " + SourceFile + u" failed (" + vx::utf8_to_utf16(std::to_string(status)) + u")");
    const int32_t pages = source.pdf.GetPageCount();
    const int32_t c = multipage_cell_size(pages, ThumbSize);
    for (int32_t p = 1; p <= std::min(pages, kMultipageCells); ++p) {
      source.pdf.SelectPage(p);
      PageImage page(imaging);
      page.id = source.pdf.RenderPageToGdPictureImage(kThumbnailDpi, false);
      if (page.id == 0)
        throw Exception(u"pdf page " + vx::utf8_to_utf16(std::to_string(p)) + u" render failed");
      multipage_draw(imaging, page.id, p, c, canvas, transfer);
    }
    source.close();
  } else if (IsTIFF(SourceFile)) {
    PageImage tiff(imaging);
    tiff.id = imaging.TiffCreateMultiPageFromFile(SourceFile);
    if (tiff.id == 0) {
      // A file still being written by its producer gets a second look.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      tiff.id = imaging.TiffCreateMultiPageFromFile(SourceFile);
    }
    if (tiff.id == 0)
      throw Exception(u"load image " + SourceFile + u" failed (" + GetGdPictureErrorMessage(imaging.GetStat()) + u")");
    const int32_t pages = imaging.TiffGetPageCount(tiff.id);
    const int32_t c = multipage_cell_size(pages, ThumbSize);
    for (int32_t p = 1; p <= std::min(pages, kMultipageCells); ++p) {
      if (imaging.TiffSelectPage(tiff.id, p) != 0)
        throw Exception(u"select multipage " + vx::utf8_to_utf16(std::to_string(p)) + u" failed");
      multipage_draw(imaging, tiff.id, p, c, canvas, transfer);
    }
  } else {
    PageImage image(imaging);
    image.id = imaging.CreateGdPictureImageFromFile(SourceFile);
    if (image.id == 0) throw Exception(u"load image " + SourceFile + u" failed");
    // A plain image counts as one page and so gets a single cell over the full ThumbSize.
    multipage_draw(imaging, image.id, 1, multipage_cell_size(1, ThumbSize), canvas, transfer);
  }
  jpeg.Assign(canvas);
  // Quality and colour mode have to be set before Compress so that they apply to the encoding.
  jpeg.CompressionQuality = kMultipageQuality;
  jpeg.Grayscale = false;
  jpeg.Compress();
  jpeg.SaveToFile(TargetFile);
  return true;
}

// Writes one numbered JPEG per page, counting from 0. A TargetPath ending in "/" is a folder and
// the names come from the source (web/doc_00000.jpg); otherwise its last part without extension is
// the base (page.jpg gives page_00000.jpg). TargetFiles is appended to, never cleared. A missing
// source, a failed conversion or an unsupported type gives false; other failures raise.
bool TvxImaging::GenerateWebImages(const std::u16string& SourceFile, const std::u16string& TargetPath,
                                   TStrings* TargetFiles, int32_t JPEGQuality, int32_t TargetDPI,
                                   const std::u16string& TextToJPEGExtList) {
  if (!TvxFiles::FileExists(SourceFile)) return false;
  TvxFiles::CreatePath(TargetPath, true);
  const std::u16string folder = vx::extract_file_path(TargetPath);
  const bool folder_only = !TargetPath.empty() && TargetPath.back() == u'/';
  const std::u16string base =
      folder + vx::imaging::name_without_extension(folder_only ? SourceFile : TargetPath);
  vx::imaging::install_sdk_hooks();
  GdPictureImaging imaging;
  ScopedPdf pdf;
  WebIntermediateTiff intermediate;
  // From here on source is the file to read, while the names of the results have already been
  // taken from SourceFile or TargetPath.
  std::u16string source = SourceFile;
  // The office test takes precedence: an office file goes through the office converter even if its
  // extension is also in the text list.
  const bool office = IsOffice(SourceFile);
  if (office || web_text_extension(SourceFile, TextToJPEGExtList)) {
    const std::u16string tiff = intermediate.create();
    const bool converted =
        office ? ConvertOfficeToTIFF(SourceFile, tiff) : ConvertAnyFileAsTextToTIFF(SourceFile, tiff);
    // A failed conversion leaves no pages to show: nothing is written.
    if (!converted) return false;
    intermediate.keep_private();
    source = tiff;
  }
  int32_t counter = 0;
  if (IsPDF(source)) {
    pdf.load(source, false);
    const int32_t pages = pdf.pdf.GetPageCount();
    for (int32_t p = 1; p <= pages; ++p) {
      pdf.pdf.SelectPage(p);
      PageImage page(imaging);
      // Rendered at the target resolution straight away, so web_image_page resizes only if the
      // page reports another one.
      page.id = pdf.pdf.RenderPageToGdPictureImage(static_cast<float>(TargetDPI), true);
      // A page that does not render raises its own status rather than that
      // of the next call on no image.
      if (page.id == 0 && pdf.pdf.GetStat() != 0) CheckGdPictureResult(pdf.pdf.GetStat(), true);
      web_image_page(imaging, page.id, TargetDPI, JPEGQuality, base, counter, TargetFiles);
    }
    pdf.close();
  } else if (IsTIFF(source)) {
    PageImage tiff(imaging);
    tiff.id = imaging.TiffCreateMultiPageFromFile(source);
    // A TIFF that does not load raises, as a PDF does: it has no pages to
    // show rather than none at all.
    if (tiff.id == 0) CheckGdPictureResult(imaging.GetStat(), true);
    const int32_t pages = imaging.TiffGetPageCount(tiff.id);
    for (int32_t p = 1; p <= pages; ++p) {
      CheckGdPictureResult(imaging.TiffSelectPage(tiff.id, p), true);
      web_image_page(imaging, tiff.id, TargetDPI, JPEGQuality, base, counter, TargetFiles);
    }
  } else if (IsImage(source)) {
    PageImage image(imaging);
    image.id = imaging.CreateGdPictureImageFromFile(source);
    web_image_page(imaging, image.id, TargetDPI, JPEGQuality, base, counter, TargetFiles);
  } else {
    return false;
  }
  return true;
}
