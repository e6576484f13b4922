// TvxImaging: format conversion of images and PDF pages (see vx_imaging.h)
// and the save table the conversions share (imaging_convert_internal.h).
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "imaging/imaging_convert_internal.h"
#include "imaging/sdk_hooks.h"
#include "imaging/vx_imaging.h"
#include "platform/files/path_parts.h"
#include "platform/image/image.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/math_error.h"
#include "platform/text/text_convert.h"
#include "platform/variant/variant.h"

namespace vx::imaging {

// Turns image files and PDF pages into image files of another kind, and resizes images the caller
// holds by id. The file conversions load through ConvertObjects, alter the page in place under its
// image id, and hand that id to save_by_kind, where the target's name chooses the writer. Failures
// on the way surface as exceptions, while a missing source gives false. The SDK objects live in an
// inner block, so images and documents are released before the optional deletion of the source,
// which comes last and is reached only after a successful save.
[[noreturn]] void raise_unsupported_target(const std::u16string& path) {
  throw Exception(u"unsupported target file type (" + path + u")");
}

// The status starts at 0 and is set by the one branch that matches, so a single check at the end
// covers every writer. The last branch does not return, so an unknown kind cannot pass that check
// as a success.
void save_by_kind(vx::imaging_sdk::GdPictureImaging& imaging, int32_t image_id, const std::u16string& path,
                  const ConvertSaveOptions& options) {
  uint32_t status = 0;
  if (TvxImaging::IsTIFF(path)) {
    // Only -1 asks for a derived code; other values go to the saver as they are. A positive
    // tiff_bit_depth stands in for the image's own depth, which lets a 1-bit cut-out be stored
    // with the compression of its colour page.
    int32_t compression = options.tiff_compression;
    if (compression == -1)
      compression = TvxImaging::GetTiffCompressionFromBitDepth(
          options.tiff_bit_depth > 0 ? options.tiff_bit_depth : imaging.GetBitDepth(image_id));
    status = imaging.SaveAsTIFF(image_id, path, compression);
  } else if (TvxImaging::IsJPEG(path)) {
    status = options.jpeg_as_read
                 ? imaging.SaveAsJPEG(image_id, path)
                 : imaging.SaveAsJPEG_3(image_id, path, options.jpeg_quality, options.jpeg_progressive);
  } else if (TvxImaging::IsJPEG2000(path)) {
    status = imaging.SaveAsJP2_2(image_id, path, 1);
  } else if (TvxImaging::IsJBIG(path)) {
    status = imaging.SaveAsJBIG2(image_id, path);
  } else if (TvxImaging::IsPNG(path)) {
    status = options.png_level < 0 ? imaging.SaveAsPNG(image_id, path)
                                   : imaging.SaveAsPNG_2(image_id, path, options.png_level);
  } else if (TvxImaging::IsBMP(path)) {
    status = imaging.SaveAsBMP(image_id, path);
  } else if (TvxImaging::IsTGA(path)) {
    status = imaging.SaveAsTGA(image_id, path);
  } else if (TvxImaging::IsGIF(path)) {
    // Without options.webp a WebP name falls through to the raise below, so callers that leave the
    // default refuse it as unsupported.
    status = imaging.SaveAsGIF(image_id, path);
  } else if (options.webp && TvxImaging::IsWebp(path)) {
    status = imaging.SaveAsWEBP(image_id, path, static_cast<float>(options.jpeg_quality), 0);
  } else {
    raise_unsupported_target(path);
  }
  TvxImaging::CheckGdPictureResult(status, true);
}

}  // namespace vx::imaging

namespace {

using vx::imaging_sdk::GdPictureImaging;
using vx::imaging_sdk::GdPicturePDF;

constexpr int32_t kConvertSoftenValue = 95;
// 256 is the number of palette entries an 8-bit index can address.
constexpr int32_t kConvertQuantizeColours = 256;
constexpr int32_t kShrinkInterpolation = 6;   // high-quality bilinear
constexpr int32_t kEnlargeInterpolation = 7;  // high-quality bicubic

// Raised by hand because dividing a double by zero gives infinity instead of throwing, and that
// would then be rounded into a size.
[[noreturn]] void raise_division_by_zero() { throw EZeroDivide("Floating point division by zero"); }

// The imaging and PDF objects of one conversion with the image ids it made,
// released, closed and disposed on every way out.
class ConvertObjects {
 public:
  // The hooks are in place before the conversion makes its first call on either object.
  ConvertObjects() { vx::imaging::install_sdk_hooks(); }
  // The images go first because releasing them needs the imaging object, which is disposed last.
  // This also runs when a step throws, so callers need no cleanup of their own.
  ~ConvertObjects() {
    for (int32_t id : ids_)
      if (id) imaging.ReleaseGdPictureImage(id);
    if (pdf_open) pdf.CloseDocument();
    pdf.ReleaseEventsTarget();
    pdf.Dispose();
    imaging.Dispose();
  }
  // A copy would release the same ids and dispose the same objects a second time.
  ConvertObjects(const ConvertObjects&) = delete;
  ConvertObjects& operator=(const ConvertObjects&) = delete;

  // Keeps an id to release at the end (0 is ignored).
  int32_t own(int32_t id) {
    ids_.push_back(id);
    return id;
  }
  // Releases an id now.
  void release(int32_t id) {
    const auto found = std::find(ids_.begin(), ids_.end(), id);
    if (found == ids_.end() || id == 0) return;
    // Taken off the list first, so the destructor does not release the id again.
    ids_.erase(found);
    imaging.ReleaseGdPictureImage(id);
  }

  GdPictureImaging imaging;
  GdPicturePDF pdf;
  // True between a successful load and the close, so the destructor closes a document only when a
  // step in between threw.
  bool pdf_open = false;

 private:
  std::vector<int32_t> ids_;
};

// An id of 0 raises the status of the call that should have made it,
// rather than that of a later call on no image.
int32_t checked_id(int32_t id, uint32_t status) {
  // A status of 0 beside an id of 0 would pass the check, so 1 takes its place and the missing
  // image still raises.
  if (id == 0) TvxImaging::CheckGdPictureResult(status ? status : 1, true);
  return id;
}

// The same for an id `source` has just made: its status is read here, after
// the call, never as a second argument beside it (whose evaluation order is
// unspecified).
template <class Source>
int32_t checked_load(Source& source, int32_t id) {
  return checked_id(id, source.GetStat());
}

// The first page of the source: a PDF's rendered at `dpi` with its form
// fields (the document closed at once), any other file's read.
int32_t load_source_page(ConvertObjects& objects, const std::u16string& source, int32_t dpi) {
  // A source not named as a PDF goes to the image reader, which ends in an exception if the
  // content cannot be read.
  if (!TvxImaging::IsPDF(source))
    return objects.own(checked_load(objects.imaging, objects.imaging.CreateGdPictureImageFromFile(source)));
  TvxImaging::CheckGdPictureResult(objects.pdf.LoadFromFile(source, false), true);
  objects.pdf_open = true;
  const int32_t id = objects.pdf.RenderPageToGdPictureImage(static_cast<float>(dpi), true);
  // Read before the document is closed, so that it is the status of the rendering and not of the
  // close.
  const uint32_t status = objects.pdf.GetStat();
  objects.pdf.CloseDocument();
  objects.pdf_open = false;
  return objects.own(checked_id(id, status));
}

// The width or height rule: the side scaled from the resolution to `dpi`
// (when dpi > 0 and differs) and capped at `limit` (when > 0); a resize
// keeps the aspect ratio and then marks the image with `dpi`.
void apply_size_rule(GdPictureImaging& imaging, int32_t id, int32_t dpi, int32_t limit, bool height) {
  const int64_t side = height ? imaging.GetHeight(id) : imaging.GetWidth(id);
  // Rounding matters for the comparison with dpi: a PNG stores pixels per metre, so 100 dpi comes
  // back as 99.9998 and must count as 100. A resolution of 0.3 becomes 0 and raises below when a
  // dpi is asked.
  const int64_t resolution = vx::round_half_even(imaging.GetHorizontalResolution(id));
  int64_t wanted = side;
  if (dpi > 0 && resolution != dpi) {
    if (resolution == 0) raise_division_by_zero();
    // For 1000 pixels at 100 dpi and a wanted 300 this gives 3000; a limit of 2000 then cuts it to
    // 2000, still an enlargement of the original side.
    wanted = vx::round_half_even(static_cast<double>(side) * (static_cast<double>(dpi) / resolution));
  }
  if (limit > 0 && wanted > limit) wanted = limit;
  // A tiny side can round to 0, as 1 pixel going from 300 to 100 dpi does, and then the image
  // keeps its size. An unchanged side also leaves here, before the resolution is touched.
  if (wanted <= 0 || wanted == side) return;
  const int32_t mode = wanted < side ? kShrinkInterpolation : kEnlargeInterpolation;
  const int32_t to = static_cast<int32_t>(std::min<int64_t>(wanted, INT32_MAX));
  if (height)
    imaging.ResizeHeightRatio(id, to, mode);
  else
    imaging.ResizeWidthRatio(id, to, mode);
  // A resize caused by the cap alone, with dpi at 0 or below, leaves the stored resolution as it
  // was. Once marked, a second call for the other side finds the resolution equal to dpi and
  // applies just its cap.
  if (resolution != dpi && dpi > 0) {
    imaging.SetHorizontalResolution(id, static_cast<float>(dpi));
    imaging.SetVerticalResolution(id, static_cast<float>(dpi));
  }
}

// The defaults ask for nothing. A bit_depth other than 8, 16, 24 or 32 matches no branch of
// treat_page and leaves the depth alone.
struct PageTreatment {
  bool to_1bpp = false;
  bool edge_enhance = false;
  bool smooth_1bpp = false;
  int32_t bit_depth = 0;
  TvxBinarizationMode mode = vxBM_Default;
};

// Binarising, edge enhancement, softening of 1 bit and depth reduction, in
// this order.
void treat_page(GdPictureImaging& imaging, int32_t id, const PageTreatment& treatment) {
  if (treatment.to_1bpp && imaging.GetPixelFormat(id) != vx::image::kFormat1bppIndexed)
    TvxImaging::BinarizeImage(imaging, id, treatment.mode);
  // The format is read again here, so a page binarised one step earlier skips the enhancement.
  if (treatment.edge_enhance && imaging.GetPixelFormat(id) != vx::image::kFormat1bppIndexed)
    TvxImaging::CheckGdPictureResult(imaging.FxEdgeEnhance(id), true);
  if (treatment.smooth_1bpp && imaging.GetBitDepth(id) < 2)
    TvxImaging::CheckGdPictureResult(imaging.FxSoften(id, kConvertSoftenValue), true);
  // Read after the softening, which can raise a 1-bit page to 8 bits; the comparisons below must
  // see the present depth.
  const int32_t depth = imaging.GetBitDepth(id);
  uint32_t status = 0;
  // Depths only go down: a 24-bit page asked for 8 is quantised, while the same page asked for 32
  // is left alone and the status stays 0.
  if (treatment.bit_depth == 8 && depth > 8)
    status = imaging.ConvertTo8BppQ(id, kConvertQuantizeColours);
  else if (treatment.bit_depth == 16 && depth > 16)
    status = imaging.ConvertTo16BppRGB555(id);
  else if (treatment.bit_depth == 24 && depth > 24)
    status = imaging.ConvertTo24BppRGB(id);
  else if (treatment.bit_depth == 32 && depth > 32)
    status = imaging.ConvertTo32BppRGB(id);
  TvxImaging::CheckGdPictureResult(status, true);
}

// Whether the two names lead to the same file (the target written over the
// source must not be deleted as the source afterwards).
bool same_file(const std::u16string& a, const std::u16string& b) {
  std::error_code error;
  // Compares the files themselves and not the spelling, so two different paths to one file count
  // as equal. An error, such as a name that does not exist, counts as different files.
  return std::filesystem::equivalent(std::filesystem::path(vx::utf16_to_utf8(a)),
                                     std::filesystem::path(vx::utf16_to_utf8(b)), error) &&
         !error;
}

void delete_source(const std::u16string& source, const std::u16string& target) {
  if (!same_file(source, target)) TvxFiles::ForceDeleteFile(source);
}

}  // namespace

bool TvxImaging::Convert(const std::u16string& SourceFile, const std::u16string& TargetFile, bool DeleteSource,
                         int32_t TIFFCompression, int32_t JPEGQuality, int32_t PDFDpiRendering, bool ConvertTo1BPP,
                         bool EdgeEnhance, int32_t MaxImageWidth, bool Smooth1BPPImages, int32_t PNGCompression,
                         int32_t BitDepth, int32_t DPI, TvxBinarizationMode BinarizationMode) {
  // Tested before anything is created, so a missing source leaves no target folder behind.
  if (!TvxFiles::FileExists(SourceFile)) return false;
  {
    ConvertObjects objects;
    const int32_t id = load_source_page(objects, SourceFile, PDFDpiRendering);
    // The width alone is ruled here; the height follows through the aspect ratio. The size comes
    // before the treatment, so binarising works on the final pixels and resampling does not blur
    // its result.
    apply_size_rule(objects.imaging, id, DPI, MaxImageWidth, false);
    treat_page(objects.imaging, id, {ConvertTo1BPP, EdgeEnhance, Smooth1BPPImages, BitDepth, BinarizationMode});
    // The folder must exist before the save, since the writers are given the full path.
    TvxFiles::CreatePath(TargetFile, true);
    vx::imaging::ConvertSaveOptions options;
    options.tiff_compression = TIFFCompression;
    options.jpeg_quality = JPEGQuality;
    options.png_level = PNGCompression;
    vx::imaging::save_by_kind(objects.imaging, id, TargetFile, options);
  }
  // Outside the block above, so the SDK objects are already gone when the source is deleted.
  if (DeleteSource) delete_source(SourceFile, TargetFile);
  return true;
}

bool TvxImaging::ConvertAllPages(const std::u16string& SourceFile, const std::u16string& TargetFile,
                                 TStringList& TargetFiles, bool DeleteSource, int32_t TIFFCompression,
                                 int32_t JPEGQuality, int32_t PDFDpiRendering, bool ConvertTo1BPP, bool EdgeEnhance,
                                 int32_t MaxImageWidth, int32_t MaxImageHeight, bool Smooth1BPPImages,
                                 int32_t PNGCompression, int32_t BitDepth, int32_t DPI,
                                 TvxBinarizationMode BinarizationMode) {
  if (!TvxFiles::FileExists(SourceFile)) return false;
  const std::u16string extension = vx::extract_file_ext(TargetFile);
  const std::u16string name = vx::extract_file_name(TargetFile);
  // Path and name without the extension: "out/doc.png" gives "out/doc" and ".png", and page 1
  // becomes "out/doc-00001.png".
  const std::u16string stem = vx::extract_file_path(TargetFile) + name.substr(0, name.size() - extension.size());
  vx::imaging::ConvertSaveOptions options;
  options.tiff_compression = TIFFCompression;
  options.jpeg_quality = JPEGQuality;
  options.png_level = PNGCompression;
  const PageTreatment treatment{ConvertTo1BPP, EdgeEnhance, Smooth1BPPImages, BitDepth, BinarizationMode};
  {
    ConvertObjects objects;
    GdPictureImaging& imaging = objects.imaging;
    // Shared by the three kinds of source below. The width rule must run before the height rule,
    // which caps the height the first one produced: 400 x 1000 at 100 dpi, asked for 200 dpi and a
    // height of 1000, becomes 800 x 2000 and then 400 x 1000.
    const auto page_steps = [&](int32_t id, int32_t page) {
      apply_size_rule(imaging, id, DPI, MaxImageWidth, false);
      apply_size_rule(imaging, id, DPI, MaxImageHeight, true);
      treat_page(imaging, id, treatment);
      const std::u16string page_file =
          TvxFiles::GetFreeFileName(stem + u"-" + TvxStrings::FillIntNullW(page, 5) + extension, 99999999, u"-",
                                    false, false);
      TvxFiles::CreatePath(page_file, true);
      vx::imaging::save_by_kind(imaging, id, page_file, options);
      // Added after the save, so a page that fails is not listed, while the pages before it stay
      // in the list and on disk.
      TargetFiles.Add(page_file);
    };
    if (IsPDF(SourceFile)) {
      CheckGdPictureResult(objects.pdf.LoadFromFile(SourceFile, false), true);
      objects.pdf_open = true;
      const int32_t pages = objects.pdf.GetPageCount();
      for (int32_t page = 1; page <= pages; ++page) {
        objects.pdf.SelectPage(page);
        // Owned before the page steps run, so an exception in them still releases the page.
        const int32_t id = objects.own(checked_load(
            objects.pdf, objects.pdf.RenderPageToGdPictureImage(static_cast<float>(PDFDpiRendering), true)));
        page_steps(id, page);
        // Each rendered page goes as soon as its file is written.
        objects.release(id);
      }
    } else if (IsTIFF(SourceFile)) {
      // One id stands for the whole TIFF; selecting a page decides which one the steps and the
      // save work on, so no page is released separately.
      const int32_t id = objects.own(checked_load(imaging, imaging.TiffCreateMultiPageFromFile(SourceFile)));
      // At least one round, so a page count of 0 still writes the image as page 1.
      const int32_t pages = std::max(1, imaging.TiffGetPageCount(id));
      for (int32_t page = 1; page <= pages; ++page) {
        imaging.TiffSelectPage(id, page);
        page_steps(id, page);
      }
    } else {
      page_steps(objects.own(checked_load(imaging, imaging.CreateGdPictureImageFromFile(SourceFile))), 1);
    }
  }
  if (DeleteSource) delete_source(SourceFile, TargetFile);
  return true;
}

// Unlike Convert this applies no size rule and makes no folder, so the target's folder must
// already exist.
bool TvxImaging::ConvertAndCrop(const std::u16string& SourceFile, const std::u16string& TargetFile, TRect Zone,
                                bool DeleteSource, int32_t TIFFCompression, int32_t JPEGQuality,
                                int32_t PDFDpiRendering, bool ConvertTo1BPP, bool /*EdgeEnhance*/,
                                int32_t PNGCompression, TvxBinarizationMode BinarizationMode) {
  if (!TvxFiles::FileExists(SourceFile)) return false;
  {
    ConvertObjects objects;
    GdPictureImaging& imaging = objects.imaging;
    const int32_t page = load_source_page(objects, SourceFile, PDFDpiRendering);
    // A zone whose size does not fit 32 bits is refused like an empty one.
    const auto extent = [](int32_t from, int32_t to) {
      // Subtracted in 64 bits, because INT32_MAX - INT32_MIN is 4294967295 and would overflow an
      // int32_t. Right and Bottom are exclusive: 20 to 120 is 100 pixels.
      const int64_t size = static_cast<int64_t>(to) - from;
      return size > 0 && size <= INT32_MAX ? static_cast<int32_t>(size) : 0;
    };
    const int32_t cut = objects.own(imaging.CreateClonedGdPictureImageArea(
        page, Zone.Left, Zone.Top, extent(Zone.Left, Zone.Right), extent(Zone.Top, Zone.Bottom)));
    // A refused zone is an answer and not an error: it gives false, and leaving here keeps the
    // source even when its deletion was asked.
    if (cut == 0) return false;
    if (imaging.GetPixelFormat(page) != vx::image::kFormat1bppIndexed && ConvertTo1BPP)
      BinarizeImage(imaging, cut, BinarizationMode);
    vx::imaging::ConvertSaveOptions options;
    options.tiff_compression = TIFFCompression;
    // Taken from the page and not from the cut, whose depth may just have dropped to 1.
    options.tiff_bit_depth = imaging.GetBitDepth(page);
    options.jpeg_quality = JPEGQuality;
    options.png_level = PNGCompression;
    vx::imaging::save_by_kind(imaging, cut, TargetFile, options);
  }
  if (DeleteSource) delete_source(SourceFile, TargetFile);
  return true;
}

bool TvxImaging::ResampleImage(const std::u16string& SourceFile, const std::u16string& TargetFile, bool DeleteSource,
                               int32_t MaxWidth, int32_t MinWidth, bool GrayScale, bool Sharpen, bool Smooth,
                               int32_t JPEGQuality, bool JPEGProgressive) {
  if (!TvxFiles::FileExists(SourceFile)) return false;
  {
    ConvertObjects objects;
    GdPictureImaging& imaging = objects.imaging;
    // Decided by name before any reading; returning here also skips the deletion of the source.
    if (!IsImage(SourceFile)) return false;
    const int32_t id = objects.own(checked_load(imaging, imaging.CreateGdPictureImageFromFile(SourceFile)));
    const int32_t width = imaging.GetWidth(id);
    int32_t wanted = 0;
    // The maximum is tested first, so it wins for a width that breaks both limits. A limit of 0 or
    // less is off.
    if (MaxWidth > 0 && width > MaxWidth)
      wanted = MaxWidth;
    else if (MinWidth > 0 && width < MinWidth)
      wanted = MinWidth;
    if (wanted > 0 && imaging.ResizeWidthRatio(id, wanted, kEnlargeInterpolation) != 0)
      throw Exception(u"resize exception");
    if (GrayScale) CheckGdPictureResult(imaging.FxGrayscale(id), true);
    // Smoothing excludes sharpening when both are asked.
    if (Smooth)
      CheckGdPictureResult(imaging.FxSmooth(id), true);
    else if (Sharpen)
      CheckGdPictureResult(imaging.FxSharpen(id), true);
    vx::imaging::ConvertSaveOptions options;
    options.jpeg_quality = JPEGQuality;
    options.jpeg_progressive = JPEGProgressive;
    vx::imaging::save_by_kind(imaging, id, TargetFile, options);
  }
  if (DeleteSource) delete_source(SourceFile, TargetFile);
  return true;
}

// Works on the caller's image through a local imaging object: disposing that object leaves the id
// valid, and releasing the image stays with the caller.
bool TvxImaging::ResizeImage(int32_t ImgId, int32_t Dpi) {
  if (ImgId == 0) return false;
  vx::imaging::install_sdk_hooks();
  GdPictureImaging imaging;
  const int64_t horizontal = vx::round_half_even(imaging.GetHorizontalResolution(ImgId));
  const int64_t vertical = vx::round_half_even(imaging.GetVerticalResolution(ImgId));
  // Both are tested before the resize, so an image that raises here is unchanged.
  if (horizontal == 0 || vertical == 0) raise_division_by_zero();
  const auto scaled = [Dpi](int64_t side, int64_t resolution) {
    // Each side uses its own resolution, so unequal ones are evened out: 1728 x 1100 at 204 x 98
    // dpi becomes 847 x 1122 at 100.
    const int64_t value = vx::round_half_even(static_cast<double>(side) * (static_cast<double>(Dpi) / resolution));
    // Clamped before the cast, so that a huge product does not wrap into a different size.
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  };
  imaging.Resize(ImgId, scaled(imaging.GetWidth(ImgId), horizontal), scaled(imaging.GetHeight(ImgId), vertical), 0);
  // Set after the sides were computed, since the scaling needs the old resolutions.
  imaging.SetHorizontalResolution(ImgId, static_cast<float>(Dpi));
  imaging.SetVerticalResolution(ImgId, static_cast<float>(Dpi));
  imaging.Dispose();
  return true;
}
