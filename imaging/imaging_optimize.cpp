// TvxImaging: preparation of page images for recognition, the cleaning
// pipeline and colour removal (see vx_imaging.h).
#include <algorithm>
#include <string>

#include "foundation/vx_files.h"
#include "imaging/imaging_convert_internal.h"
#include "imaging/sdk_hooks.h"
#include "imaging/vx_imaging.h"
#include "platform/files/path_parts.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_ocr.h"
#include "platform/variant/variant.h"
#include "runtime/vx_velmo.h"

namespace {

using vx::imaging_sdk::GdPictureImaging;
using vx::imaging_sdk::GdPictureOCR;

constexpr int32_t kOptimizeDespeckleMode = 0;
constexpr int32_t kOptimizeDespeckleStrength = 5;
constexpr int32_t kOptimizeBicubic = 7;  // high-quality bicubic
// A zone and a page above these (twips, pixels) are large enough to deskew
// and to have their lines removed.
constexpr int32_t kLargeZoneTwips = 400;
// Both limits are strict: a zone 400 twips high does not count as large, one of 401 does if the
// page is more than 400 pixels high.
constexpr int32_t kLargeZonePixels = 400;

// The switches of one run of the page pipeline.
struct OptimizeSettings {
  // In twips. A height of 0 stands for the whole page and leaves it uncropped.
  TRect zone;
  bool edge_enhance = false;
  bool auto_deskew = false;
  bool remove_lines = false;
  bool crop_black_borders = false;
  bool despeckle = false;
  bool correct_negative = false;
  bool convert_to_1bpp = false;
  bool dilate = false;
  bool auto_rotate = false;
  // Used only when a page of more than one bit is converted to one bit.
  TvxBinarizationMode binarization = vxBM_Default;
  // 0 turns the raising of the resolution off.
  int32_t min_dpi = 0;
};

// The imaging and OCR objects of one call with its image id, released and
// disposed on every way out.
class OptimizeObjects {
 public:
  OptimizeObjects() { vx::imaging::install_sdk_hooks(); }
  ~OptimizeObjects() {
    // The image has to be released while the imaging object is still usable, so before its
    // Dispose.
    if (id) imaging.ReleaseGdPictureImage(id);
    ocr.Dispose();
    imaging.Dispose();
  }
  OptimizeObjects(const OptimizeObjects&) = delete;
  OptimizeObjects& operator=(const OptimizeObjects&) = delete;

  GdPictureImaging imaging;
  GdPictureOCR ocr;
  // 0 means that no image is held. Once set, the id belongs to this object.
  int32_t id = 0;
};

// Turns a failing status into an exception, which unwinds through OptimizeObjects and so frees the
// image.
void check_status(uint32_t status) { TvxImaging::CheckGdPictureResult(status, true); }

// Stored resolutions are often slightly off, such as 299.9994 for 300. Truncation would make that
// 299, below a minimum of 300, and cause a needless resize.
int32_t rounded_resolution(float resolution) { return static_cast<int32_t>(vx::round_half_even(resolution)); }

// The cleaning of one page of the image id. `compression_depth` gets the
// bit depth that chooses the TIFF compression of the result.
void optimize_page(OptimizeObjects& o, const OptimizeSettings& s, int32_t& compression_depth) {
  GdPictureImaging& imaging = o.imaging;
  const int32_t id = o.id;
  // The depth is followed in this variable and set to 1 after binarizing; the one-bit steps
  // further down depend on it.
  int32_t depth = imaging.GetBitDepth(id);
  compression_depth = depth;
  int32_t horizontal = rounded_resolution(imaging.GetHorizontalResolution(id));
  int32_t vertical = rounded_resolution(imaging.GetVerticalResolution(id));
  const int32_t zone_width = s.zone.Right - s.zone.Left, zone_height = s.zone.Bottom - s.zone.Top;
  // Uses the page height as loaded, before the scaling and cropping below change it.
  const bool large_zone = zone_height > kLargeZoneTwips && imaging.GetHeight(id) > kLargeZonePixels;
  const bool whole_page = zone_height == 0;
  // Remembered because an edge-enhanced page is not dilated later, even if that was asked for.
  bool edge_enhanced = false;

  // Only one-bit pages are despeckled here. Deeper ones wait until they are binarized below, so a
  // page goes through this at most once.
  if (depth == 1 && s.despeckle)
    check_status(imaging.FxBitonalDespeckleAdvanced(id, kOptimizeDespeckleMode, kOptimizeDespeckleStrength));
  // One axis below the minimum is enough to scale the page up.
  if (s.min_dpi > 0 && (vertical < s.min_dpi || horizontal < s.min_dpi)) {
    // A page without a resolution has no height to scale from; it only
    // gets the resolution.
    if (vertical > 0) {
      // The cast avoids integer division. A page 2250 pixels high at 200 dpi becomes 2250 / 200 *
      // 300 = 3375 pixels, where whole numbers would give 11 * 300 = 3300.
      const double height = static_cast<double>(imaging.GetHeight(id)) / vertical * s.min_dpi;
      imaging.ResizeHeightRatio(id, static_cast<int32_t>(vx::round_half_even(height)), kOptimizeBicubic);
    }
    imaging.SetHorizontalResolution(id, static_cast<float>(s.min_dpi));
    imaging.SetVerticalResolution(id, static_cast<float>(s.min_dpi));
    // The crop below converts twips with these values, so they must describe the scaled image:
    // 1440 twips are now 300 pixels, not the 200 of a 200 dpi original.
    horizontal = vertical = s.min_dpi;
  }
  // Set whether or not the page needs converting, so the result gets one-bit compression in both
  // cases.
  if (s.convert_to_1bpp) compression_depth = 1;
  // The zone is cut out after scaling, with each axis converted at its own resolution. Width and
  // height must both be positive.
  if (zone_width > 0 && zone_height > 0)
    check_status(imaging.Crop(id, TvxImaging::TwipsToPixel(horizontal, s.zone.Left),
                              TvxImaging::TwipsToPixel(vertical, s.zone.Top),
                              TvxImaging::TwipsToPixel(horizontal, zone_width),
                              TvxImaging::TwipsToPixel(vertical, zone_height)));
  // Runs before binarizing, while the grey or colour values are still there. `depth` is still that
  // of the page as loaded.
  if (depth >= 8 && s.edge_enhance) {
    check_status(imaging.FxEdgeEnhance(id));
    edge_enhanced = true;
  }
  if (depth > 1 && s.convert_to_1bpp) {
    TvxImaging::BinarizeImage(imaging, id, s.binarization);
    // Lets the one-bit steps below apply to the page just converted.
    depth = 1;
    if (s.despeckle)
      check_status(imaging.FxBitonalDespeckleAdvanced(id, kOptimizeDespeckleMode, kOptimizeDespeckleStrength));
  }
  // Polarity is corrected before dilation and line removal, which work on the black marks and
  // would otherwise act on the background.
  if (depth == 1 && s.correct_negative && imaging.IsNegative(id)) check_status(imaging.FxNegative(id));
  // Deskewing comes before line removal, so lines are looked for on the straightened page. Small
  // zones skip both.
  if (s.auto_deskew && (large_zone || whole_page)) check_status(imaging.AutoDeskew(id));
  if (depth == 1 && s.dilate && !edge_enhanced) check_status(imaging.FxBitonalDilate4(id));
  if (depth == 1 && s.remove_lines && (large_zone || whole_page)) {
    check_status(imaging.RemoveLines(id, 1));
    check_status(imaging.RemoveLines(id, 2));
  }
  // Orientation is judged on the cleaned page, and a code of 0 leaves it as it is. The OCR object
  // needs its resource folder, which OptimizeImage sets before any page is processed.
  if (s.auto_rotate) {
    o.ocr.SetImage(id);
    const int32_t code = vx::imaging::undo_rotation_code(o.ocr.GetOrientation());
    if (code != 0) imaging.Rotate(id, code);
  }
  // Comes last, so the borders are cut from the page in its final position.
  if (depth == 1 && s.crop_black_borders) check_status(imaging.CropBlackBordersEx(id));
}

// Saves a single image by the kind of the target: a JPEG through the
// plain JPEG save (the bytes as read when the pixels did not change), any
// other kind through the conversions' save table.
void optimize_save(GdPictureImaging& imaging, int32_t id, const std::u16string& path, int32_t compression_depth) {
  // The JPEG save takes no bit depth, so compression_depth does not matter on this path.
  if (TvxImaging::IsJPEG(path)) return check_status(imaging.SaveAsJPEG(id, path));
  vx::imaging::ConvertSaveOptions options;
  options.tiff_bit_depth = compression_depth;
  vx::imaging::save_by_kind(imaging, id, path, options);
}

// Where a result is written: the target, or a working file beside it when
// the target is the source itself.
std::u16string optimize_output(const std::u16string& source, const std::u16string& target) {
  // The caller has to make the same comparison and, if the paths are equal, move the working file
  // over the source afterwards.
  return source == target ? vx::imaging::rotation_working_file(target) : target;
}

}  // namespace

// Cleans an image, or the pages of a TIFF, into TargetFile. A missing source or one that is not an
// image returns false, whereas a checked step that fails raises and leaves the source in place.
bool TvxImaging::OptimizeImage(const std::u16string& SourceFile, const std::u16string& TargetFile, TRect CropZone,
                               bool DeleteSource, bool EdgeEnhance, bool AutoDeskew, bool RemoveLines,
                               bool /*RemoveHolePunches*/, bool CropBlackBorders, bool Despeckle,
                               bool CorrectNegative, bool ConvertTo1BPP, bool Dilate, bool AutoRotate,
                               int32_t PageLimit, TvxBinarizationMode BinarizationMode, int32_t MinDPI) {
  if (!TvxFiles::FileExists(SourceFile)) return false;
  const bool use_working = SourceFile == TargetFile;
  const std::u16string output = optimize_output(SourceFile, TargetFile);
  OptimizeSettings settings;
  settings.zone = CropZone;
  settings.edge_enhance = EdgeEnhance;
  settings.auto_deskew = AutoDeskew;
  settings.remove_lines = RemoveLines;
  settings.crop_black_borders = CropBlackBorders;
  settings.despeckle = Despeckle;
  settings.correct_negative = CorrectNegative;
  settings.convert_to_1bpp = ConvertTo1BPP;
  settings.dilate = Dilate;
  settings.auto_rotate = AutoRotate;
  settings.binarization = BinarizationMode;
  settings.min_dpi = MinDPI;
  {
    // The objects live in their own block so that the image is released before the source is
    // replaced or deleted below.
    OptimizeObjects o;
    o.ocr.SetResourceFolder(TvxVelmo::GetOCRDataPath(vxOCR_Tesseract));
    if (!IsImage(SourceFile)) return false;
    int32_t compression_depth = 1;
    if (IsTIFF(SourceFile)) {
      o.id = o.imaging.TiffCreateMultiPageFromFile(SourceFile);
      // A count of 0 still gives one pass, so the status of selecting page 1 is checked before
      // anything is saved.
      const int32_t pages = std::max(o.imaging.TiffGetPageCount(o.id), 1);
      for (int32_t page = 1; page <= pages; ++page) {
        check_status(o.imaging.TiffSelectPage(o.id, page));
        optimize_page(o, settings, compression_depth);
        // The limit ends the cleaning, not the document: nothing here removes the later pages
        // before the save. 0 or less means no limit.
        if (PageLimit > 0 && page == PageLimit) break;
      }
      check_status(
          o.imaging.TiffSaveMultiPageToFile(o.id, output, GetTiffCompressionFromBitDepth(compression_depth)));
    } else {
      o.id = o.imaging.CreateGdPictureImageFromFile(SourceFile);
      optimize_page(o, settings, compression_depth);
      optimize_save(o.imaging, o.id, output, compression_depth);
    }
  }
  // DeleteSource has no effect here, since source and target are the same file.
  if (use_working) return vx::imaging::replace_with_working_file(SourceFile, output);
  if (DeleteSource) TvxFiles::ForceDeleteFile(SourceFile);
  return true;
}

bool TvxImaging::OptimizeImage(const std::u16string& SourceFile, const std::u16string& TargetFile, bool DeleteSource,
                               bool EdgeEnhance, bool AutoDeskew, bool RemoveLines, bool RemoveHolePunches,
                               bool CropBlackBorders, bool Despeckle, bool CorrectNegative, bool ConvertTo1BPP,
                               bool Dilate, bool AutoRotate, int32_t PageLimit, TvxBinarizationMode BinarizationMode) {
  // The empty zone means whole pages without cropping, and the final 0 leaves the resolution
  // alone.
  return OptimizeImage(SourceFile, TargetFile, TRect{0, 0, 0, 0}, DeleteSource, EdgeEnhance, AutoDeskew, RemoveLines,
                       RemoveHolePunches, CropBlackBorders, Despeckle, CorrectNegative, ConvertTo1BPP, Dilate,
                       AutoRotate, PageLimit, BinarizationMode, 0);
}

// A PDF is first rendered to a TIFF beside it, which then takes the same path as any image. The
// intermediate file is this method's own to delete.
bool TvxImaging::PrepareForOCR(const std::u16string& SourceFile, const std::u16string& TargetFile, TRect CropZone,
                               int32_t PageLimit, int32_t PDFRenderDPI, bool Optimize, bool AutoRotate,
                               bool AutoDeskew) {
  const auto prepare = [&](const std::u16string& file) {
    // Fixed choices for recognition: edges enhanced, lines and specks removed, negatives
    // corrected, one bit and at least 300 dpi. The source is never deleted from here.
    if (Optimize)
      return OptimizeImage(file, TargetFile, CropZone, false, true, AutoDeskew, true, false, false, true, true, true,
                           false, AutoRotate, PageLimit, vxBM_Default, 300);
    // Without Optimize a TIFF is copied as it is, and any other image is only converted.
    if (IsTIFF(file)) return TvxFiles::CopyFile32(file, TargetFile);
    return Convert(file, TargetFile, false, -1, 90, 300, false, false, -1, true, 9, 0, -1, vxBM_Default);
  };
  if (!IsPDF(SourceFile)) return prepare(SourceFile);
  const std::u16string extension = vx::extract_file_ext(SourceFile);
  // "scan.pdf" gives "scan.tif", or another free name if that one is taken, so no existing file is
  // overwritten.
  const std::u16string intermediate = TvxFiles::GetFreeFileName(
      SourceFile.substr(0, SourceFile.size() - extension.size()) + u".tif", 99999999, u"-", false, false);
  ConvertPDFtoTIFF(SourceFile, intermediate, PDFRenderDPI, false, false, PageLimit, vxBM_Default, 80);
  // A preparation that raises leaves the rendered pages for a look.
  const bool result = prepare(intermediate);
  // Also runs when the preparation returned false; only an exception skips it.
  TvxFiles::ForceDeleteFile(intermediate);
  return result;
}

// Turns pixels near the given colour white. Besides a missing or non-image source, a one-bit image
// returns false too, and then nothing is written.
bool TvxImaging::RemoveColor(const std::u16string& SourceFile, const std::u16string& TargetFile, bool DeleteSource,
                             uint8_t Red, uint8_t Green, uint8_t Blue, double Threshold) {
  if (!TvxFiles::FileExists(SourceFile)) return false;
  const bool use_working = SourceFile == TargetFile;
  const std::u16string output = optimize_output(SourceFile, TargetFile);
  {
    OptimizeObjects o;
    if (!IsImage(SourceFile)) return false;
    // Captures by reference and reads o.id when called, so it can be defined before the image is
    // loaded. It acts on the page selected at that moment.
    const auto swap = [&] {
      const uint32_t from = o.imaging.ARGB(255, Red, Green, Blue);
      const uint32_t to = o.imaging.ARGB(255, 255, 255, 255);
      check_status(o.imaging.SwapColor(o.id, from, to, static_cast<float>(Threshold)));
    };
    if (IsTIFF(SourceFile)) {
      o.id = o.imaging.TiffCreateMultiPageFromFile(SourceFile);
      // Read once before the page loop; it decides both the refusal and the compression of the
      // whole result.
      const int32_t depth = o.imaging.GetBitDepth(o.id);
      if (depth == 1) return false;
      const int32_t pages = std::max(o.imaging.TiffGetPageCount(o.id), 1);
      for (int32_t page = 1; page <= pages; ++page) {
        check_status(o.imaging.TiffSelectPage(o.id, page));
        swap();
      }
      check_status(o.imaging.TiffSaveMultiPageToFile(o.id, output, GetTiffCompressionFromBitDepth(depth)));
    } else {
      o.id = o.imaging.CreateGdPictureImageFromFile(SourceFile);
      if (o.imaging.GetBitDepth(o.id) == 1) return false;
      swap();
      // A single image is not written to a TIFF target here. The check comes before the save, so
      // the depth of 0 passed there never has to choose a TIFF compression.
      if (IsTIFF(output)) vx::imaging::raise_unsupported_target(output);
      optimize_save(o.imaging, o.id, output, 0);
    }
  }
  if (use_working) return vx::imaging::replace_with_working_file(SourceFile, output);
  if (DeleteSource) TvxFiles::ForceDeleteFile(SourceFile);
  return true;
}
