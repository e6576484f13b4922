// TvxImaging: the pages of a PDF rendered into numbered image files or one
// multi-page TIFF (see vx_imaging.h).
#include <algorithm>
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
#include "platform/image/image.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/text/trim.h"

namespace {

using vx::imaging::PageImage;
using vx::imaging_sdk::GdPictureImaging;
using vx::imaging_sdk::GdPicturePDF;

// A PDF of more than this many pages and below kRenderInMemoryBytes is read
// into memory by ConvertPDFtoTIFF.
constexpr int32_t kRenderInMemoryPages = 50;
// Equals 100 * 1024 * 1024. The comparison is strict, so a file of exactly this size is not read
// again into memory.
constexpr int64_t kRenderInMemoryBytes = 104857600;

// Goes with 1-bit pages only: in the first image form when the page renders as 1-bit, in the TIFF
// run after binarization.
constexpr int32_t kRenderTiffGroup4 = 4;
constexpr int32_t kRenderTiffJpeg = 7;

// The selected page rendered; a page that does not render raises its own
// status rather than the one of the next call on no image.
int32_t render_selected_page(GdPicturePDF& pdf, int32_t dpi) {
  const int32_t id = pdf.RenderPageToGdPictureImage(static_cast<float>(dpi), true);
  // The status is read straight after the failed render, because a later SDK call on image id 0
  // would report a different error.
  if (!id) TvxImaging::CheckGdPictureResult(pdf.GetStat(), true);
  return id;
}

}  // namespace

// Writes one file per page and lets each rendered page choose its kind: a 1-bit page becomes a
// Group 4 TIFF, any other a JPEG. TargetPath is always taken as a folder, with or without a final
// slash.
bool TvxImaging::ConvertPDFtoImages(const std::u16string& SourceFile, const std::u16string& TargetPath,
                                    int32_t RenderDPI, int32_t JPEGQuality, TStrings* TargetFiles) {
  const std::u16string folder = TvxFiles::CheckPathExt(TargetPath);
  // Checked before the folder is made and the list is cleared, so a missing source leaves both the
  // disk and the caller's list as they were.
  if (!TvxFiles::FileExists(SourceFile)) return false;
  vx::imaging::install_sdk_hooks();
  TvxFiles::CreatePath(folder, true);
  TStringList own_names;
  // Binding to a local list when the caller passes null spares the page loop any null check.
  TStrings& names = TargetFiles ? *TargetFiles : own_names;
  names.Clear();
  // Declared ahead of the page images that refer to it, so that during unwinding they are
  // destroyed while it still exists.
  GdPictureImaging imaging;
  vx::imaging::ScopedPdf source;
  // By now the target folder exists and the list is empty; a source of the wrong kind raises with
  // both already changed.
  if (!IsPDF(SourceFile)) vx::imaging::raise_invalid_file_type(SourceFile);
  source.load(SourceFile, false);
  const int32_t pages = source.pdf.GetPageCount();
  const std::u16string base = folder + vx::imaging::name_without_extension(SourceFile);
  for (int32_t p = 1; p <= pages; ++p) {
    source.pdf.SelectPage(p);
    // Scoped to one pass of the loop, so a page's image is gone before the next page is rendered,
    // also when a call below throws.
    PageImage page(imaging);
    page.id = render_selected_page(source.pdf, RenderDPI);
    // The width follows the page count, not the current page: page 3 of 12 gives 003, page 1 of
    // 1000 gives 0001. Names therefore sort in page order.
    const std::u16string number = vx::imaging::page_number(p, pages);
    uint32_t status = 0;
    std::u16string name;
    if (imaging.GetPixelFormat(page.id) == vx::image::kFormat1bppIndexed) {
      name = base + u"-" + number + u".tif";
      status = imaging.SaveAsTIFF(page.id, name, kRenderTiffGroup4);
    } else {
      name = base + u"-" + number + u".jpg";
      status = imaging.SaveAsJPEG_2(page.id, name, JPEGQuality);
    }
    // Checked before the name is added, so the list holds only files whose save reported success.
    // Files of earlier pages stay on disk when a later page raises.
    CheckGdPictureResult(status, true);
    names.Add(name);
  }
  source.close();
  imaging.Dispose();
  return true;
}

// Here the target decides the names: its folder, its base name if it has an extension, and that
// extension as the file kind for every page. Without an extension the kind is chosen page by page,
// as in the other form.
bool TvxImaging::ConvertPDFtoImages(const std::u16string& SourceFile, const std::u16string& TargetPath,
                                    TStrings* TargetFiles, int32_t RenderDPI, int32_t JPEGQuality, bool ConvertTo1BPP,
                                    bool EdgeEnhance, int32_t PageLimit, TvxBinarizationMode BinarizationMode,
                                    const std::u16string& Prefix) {
  // Lower case, so that a target of page.PNG gives files ending in .png.
  const std::u16string target_extension = LowerCaseCopy(vx::extract_file_ext(TargetPath));
  // Only the part up to the last slash counts as the folder: for "/d/up" the pages go to "/d/",
  // and "up" is not used in their names.
  const std::u16string folder = vx::extract_file_path(TargetPath);
  if (!TvxFiles::FileExists(SourceFile)) return false;
  vx::imaging::install_sdk_hooks();
  TvxFiles::CreatePath(folder, true);
  TStringList own_names;
  TStrings& names = TargetFiles ? *TargetFiles : own_names;
  names.Clear();
  GdPictureImaging imaging;
  vx::imaging::ScopedPdf source;
  if (!IsPDF(SourceFile)) vx::imaging::raise_invalid_file_type(SourceFile);
  source.load(SourceFile, false);
  const int32_t pages = source.pdf.GetPageCount();
  std::u16string base = vx::imaging::name_without_extension(SourceFile);
  // The target's own name replaces the source's only together with an extension: out/page.png
  // gives page-001.png, while tifs/ keeps Report-001.
  if (!target_extension.empty()) {
    const std::u16string target_base = vx::imaging::name_without_extension(TargetPath);
    if (!target_base.empty()) base = target_base;
  }
  vx::imaging::ConvertSaveOptions options;
  options.jpeg_quality = JPEGQuality;
  options.webp = true;
  for (int32_t p = 1; p <= pages; ++p) {
    source.pdf.SelectPage(p);
    PageImage page(imaging);
    page.id = render_selected_page(source.pdf, RenderDPI);
    // A page that already renders as 1-bit skips both steps. Edge enhancement has to come first,
    // since it works on the tones that binarization removes.
    if (ConvertTo1BPP && imaging.GetPixelFormat(page.id) != vx::image::kFormat1bppIndexed) {
      if (EdgeEnhance) imaging.FxEdgeEnhance(page.id);
      BinarizeImage(imaging, page.id, BinarizationMode);
    }
    std::u16string extension = target_extension;
    // Decided after the optional binarization, so a page just made 1-bit gets .tif.
    if (extension.empty())
      extension = imaging.GetPixelFormat(page.id) == vx::image::kFormat1bppIndexed ? u".tif" : u".jpg";
    const std::u16string name = folder + Prefix + base + u"-" + vx::imaging::page_number(p, pages) + extension;
    // An extension that cannot be written is refused only here, after the first page has been
    // rendered and the folder created; the name is not yet in the list then.
    vx::imaging::save_by_kind(imaging, page.id, name, options);
    names.Add(name);
    // Tested after the save, so a limit of 2 writes pages 1 and 2. Zero or a negative limit means
    // all pages.
    if (PageLimit > 0 && p == PageLimit) break;
  }
  source.close();
  imaging.Dispose();
  return true;
}

// Renders page by page into one TIFF. Page 1 creates the file and its image stays alive as the
// handle through which later pages are appended; closing that handle ends the run.
bool TvxImaging::ConvertPDFtoTIFF(const std::u16string& SourceFile, const std::u16string& TargetFile,
                                  int32_t RenderDPI, bool ConvertTo1BPP, bool EdgeEnhance, int32_t PageLimit,
                                  TvxBinarizationMode BinarizationMode, int32_t JpegQuality) {
  if (!TvxFiles::FileExists(SourceFile)) return false;
  vx::imaging::install_sdk_hooks();
  TvxFiles::CreatePath(TargetFile, true);
  GdPictureImaging imaging;
  vx::imaging::ScopedPdf source;
  source.load(SourceFile, false);
  // Both bounds are strict: 50 pages, or exactly 104857600 bytes, keep the first load. The page
  // count is known only after loading, hence the load, close and load again.
  if (source.pdf.GetPageCount() > kRenderInMemoryPages && TvxFiles::GetSizeOfFile(SourceFile) < kRenderInMemoryBytes) {
    // A long document is read from memory page after page.
    source.close();
    source.load(SourceFile, true);
  }
  const int32_t pages = source.pdf.GetPageCount();
  const auto dpi = static_cast<float>(RenderDPI);
  // The first page's image stands for the open output file until the end.
  PageImage output(imaging);
  for (int32_t p = 1; p <= pages; ++p) {
    source.pdf.SelectPage(p);
    PageImage page(imaging);
    // The page text matters only on a page image (a text page renders
    // without reading it).
    if (source.pdf.IsPageImage_3(true) && vx::trim_view(source.pdf.GetPageText()).empty())
      page.id = source.pdf.RenderPageToGdPictureImageEx_2(dpi, true, vx::image::kFormat32bppArgb);
    else
      page.id = source.pdf.RenderPageToGdPictureImage_2(dpi, true, vx::image::kFormat32bppArgb);
    if (!page.id) CheckGdPictureResult(source.pdf.GetStat(), true);
    // One compression per run in effect: JPEG for the 32-bit pages, Group 4 once BinarizeImage has
    // made them 1-bit.
    int32_t compression = kRenderTiffJpeg;
    if (ConvertTo1BPP) {
      if (EdgeEnhance) imaging.FxEdgeEnhance(page.id);
      BinarizeImage(imaging, page.id, BinarizationMode);
      compression = kRenderTiffGroup4;
    }
    if (p == 1) {
      CheckGdPictureResult(imaging.TiffSaveAsMultiPageFile_2(page.id, TargetFile, compression, JpegQuality), true);
      // Ownership moves only after the save succeeded. Without the release, page would free the
      // image at the end of this pass and the next append would have no open file to refer to.
      output.id = page.release();
    } else {
      CheckGdPictureResult(imaging.TiffAddToMultiPageFile_3(output.id, page.id, compression, JpegQuality), true);
    }
    if (PageLimit > 0 && p == PageLimit) break;
  }
  // Must run while output still owns the first page's image, and its status is checked like that
  // of any page.
  CheckGdPictureResult(imaging.TiffCloseMultiPageFile(output.id), true);
  source.close();
  return true;
}
