// GdPictureImaging (see gd_picture_imaging.h).
#include "platform/imaging_sdk/gd_picture_imaging.h"

#include <cmath>
#include <vector>

#include "platform/image/image_binarize.h"
#include "platform/image/image_edge_enhance.h"
#include "platform/image/image_geometry.h"
#include "platform/image/image_multipage.h"
#include "platform/image/image_registry.h"
#include "platform/image/jbig2.h"
#include "platform/image/library_messages.h"
#include "platform/imaging_sdk/gd_picture_imaging_internal.h"
#include "platform/pdf_render/pdf_renderer.h"
#include "platform/text/text_convert.h"

namespace vx::imaging_sdk {

using vx::image::EncodeOptions;
using vx::image::FileKind;
using vx::image::Image;
using vx::image::ImageRegistry;

// Sets up the image and PDF libraries, then offers the image layer through 32-bit ids. Loads go
// through add, which registers the decoded image and returns its id; later calls look the id up,
// or hand an edit to change_image, and a failed lookup ends the call with its reason in status_.
// Saves of one image fill an EncodeOptions and meet in save, except JBIG2, which has its own
// writer. Multi-page output needs its calls in order: open it on the first image's id, add pages,
// then close it, which writes the file.
void initialise() {
  vx::image::install_library_message_handlers();
  vx::pdf_render::initialise();
}

namespace {

// Reported by GetTiffCompression for an image that has no TIFF code of its own.
constexpr int32_t kAutomaticCompression = 65536;

// The SDK's calls take UTF-16 paths while the image layer takes UTF-8 strings, so every path is
// converted here.
std::string os_path(const std::u16string& path) { return vx::utf16_to_utf8(path); }

}  // namespace

GdPictureImaging::GdPictureImaging() { initialise(); }

// Takes ownership of the image. On a failed load the image is dropped unregistered and the load's
// status is kept for GetStat.
int32_t GdPictureImaging::add(GdPictureStatus status, std::unique_ptr<Image> image) {
  if (status != vx::image::kStatusOk) {
    set(status);
    return 0;
  }
  // Starts at the failure value, so a registration that assigns no id returns 0 and its status
  // says why.
  int32_t id = 0;
  set(ImageRegistry::instance().add(std::shared_ptr<Image>(std::move(image)), id));
  return id;
}

int32_t GdPictureImaging::CreateGdPictureImageFromFile(const std::u16string& FilePath) {
  std::unique_ptr<Image> image;
  // The status is not checked here: add handles success and failure alike for every loader, so a
  // failed read never reaches the registry.
  const GdPictureStatus status = vx::image::read_image_file(os_path(FilePath), image);
  return add(status, std::move(image));
}

int32_t GdPictureImaging::CreateGdPictureImageFromIStream(const std::string& Stream) {
  std::unique_ptr<Image> image;
  const GdPictureStatus status = vx::image::read_image_bytes(Stream, image);
  return add(status, std::move(image));
}

int32_t GdPictureImaging::CreateNewGdPictureImage(int32_t Width, int32_t Height, int16_t BitDepth, uint32_t BackColor) {
  std::unique_ptr<Image> image;
  // Size and depth go to new_image unchecked; its refusal comes back through add as id 0.
  const GdPictureStatus status = vx::image::new_image(Width, Height, BitDepth, BackColor, image);
  return add(status, std::move(image));
}

// ---- queries -------------------------------------------------------------------------

int32_t GdPictureImaging::GetWidth(int32_t ImageID) {
  const auto image = find_image(ImageID, status_);
  // A result of 0 means that the lookup failed, and find_image has then put the reason in status_.
  return image ? image->width() : 0;
}

int32_t GdPictureImaging::GetHeight(int32_t ImageID) {
  const auto image = find_image(ImageID, status_);
  return image ? image->height() : 0;
}

float GdPictureImaging::GetHorizontalResolution(int32_t ImageID) {
  const auto image = find_image(ImageID, status_);
  // The stored resolution is narrowed to float, the type the SDK's call returns.
  return image ? static_cast<float>(image->xres()) : 0;
}

float GdPictureImaging::GetVerticalResolution(int32_t ImageID) {
  const auto image = find_image(ImageID, status_);
  return image ? static_cast<float>(image->yres()) : 0;
}

GdPictureStatus GdPictureImaging::SetHorizontalResolution(int32_t ImageID, float HorizontalResolution) {
  const auto image = find_image(ImageID, status_);
  if (!image) return status_;
  // Written as a negated comparison so that NaN is refused too: NaN > 0 is false, just as for 0
  // and -72. Positive infinity passes that test and is caught by isfinite.
  if (!(HorizontalResolution > 0) || !std::isfinite(HorizontalResolution))
    return set(vx::image::kStatusInvalidParameter);
  // Only the horizontal value changes; a caller that wants both axes alike must also call
  // SetVerticalResolution.
  image->set_xres(HorizontalResolution);
  return set(vx::image::kStatusOk);
}

GdPictureStatus GdPictureImaging::SetVerticalResolution(int32_t ImageID, float VerticalResolution) {
  const auto image = find_image(ImageID, status_);
  if (!image) return status_;
  // The same test as for the horizontal axis: zero, negative, NaN and infinite values leave the
  // image as it was.
  if (!(VerticalResolution > 0) || !std::isfinite(VerticalResolution)) return set(vx::image::kStatusInvalidParameter);
  image->set_yres(VerticalResolution);
  return set(vx::image::kStatusOk);
}

int32_t GdPictureImaging::GetBitDepth(int32_t ImageID) {
  const auto image = find_image(ImageID, status_);
  return image ? image->bit_depth() : 0;
}

int32_t GdPictureImaging::GetPixelFormat(int32_t ImageID) {
  const auto image = find_image(ImageID, status_);
  return image ? static_cast<int32_t>(image->pixel_format()) : 0;
}

GdPictureStatus GdPictureImaging::ReleaseGdPictureImage(int32_t ImageID) {
  // The registry's answer becomes the last status. The id must not be used afterwards through this
  // or another object, since they share one registry.
  return set(ImageRegistry::instance().release(ImageID));
}

// ---- binarisation and turns ------------------------------------------------------------

GdPictureStatus GdPictureImaging::ConvertTo1Bpp(int32_t ImageID) {
  // The lambda receives the image by reference and returns the status of the edit; no new id is
  // made, so the caller goes on with the one it has.
  return change_image(ImageID, status_, [](Image& image) { return vx::image::binarize_otsu(image); });
}

GdPictureStatus GdPictureImaging::ConvertTo1BppFast(int32_t ImageID) {
  // The cut is fixed, with no look at the image's histogram: grey 127 becomes black and 128 white.
  return change_image(ImageID, status_, [](Image& image) { return vx::image::binarize_fixed(image, 128); });
}

GdPictureStatus GdPictureImaging::ConvertTo1BppBradley(int32_t ImageID, int32_t Threshold) {
  // Threshold is a percentage below the local mean: with a window mean of 200 and Threshold 15 the
  // cut is 200 * 0.85 = 170, so 169 becomes black. Its range is not checked here.
  return change_image(ImageID, status_,
                      [Threshold](Image& image) { return vx::image::binarize_bradley(image, Threshold); });
}

GdPictureStatus GdPictureImaging::ConvertTo1BppSauvola(int32_t ImageID, float Factor) {
  return change_image(ImageID, status_, [Factor](Image& image) {
    // The caller chooses only Factor; the window size is the image layer's constant.
    return vx::image::binarize_sauvola(image, Factor, vx::image::kSauvolaHalfWindow);
  });
}

GdPictureStatus GdPictureImaging::ConvertTo1BppAT(int32_t ImageID) {
  return change_image(ImageID, status_, [](Image& image) { return vx::image::binarize_adaptive_otsu(image); });
}

GdPictureStatus GdPictureImaging::Rotate(int32_t ImageID, int32_t RotateFlipType) {
  // The code is passed on unchecked, and rotate_image answers for one it does not know.
  return change_image(ImageID, status_,
                      [RotateFlipType](Image& image) { return vx::image::rotate_image(image, RotateFlipType); });
}

GdPictureStatus GdPictureImaging::AutoDeskew(int32_t ImageID) {
  return change_image(ImageID, status_, [](Image& image) {
    // Needed only as an argument of deskew_image; its value is dropped, so callers learn the
    // status but not the angle.
    double angle = 0;
    return vx::image::deskew_image(image, angle);
  });
}

// ---- saving -------------------------------------------------------------------------

GdPictureStatus GdPictureImaging::save(int32_t ImageID, const std::u16string& FilePath, FileKind kind,
                                       const EncodeOptions& options) {
  // The lookup comes first, so an unknown id ends the call before a target file is touched.
  const auto image = find_image(ImageID, status_);
  if (!image) return status_;
  return set(vx::image::save_image(*image, os_path(FilePath), kind, options));
}

GdPictureStatus GdPictureImaging::SaveAsTIFF(int32_t ImageID, const std::u16string& FilePath, int32_t Compression) {
  // This form has no quality argument, so it supplies 75 for the case where the pages are
  // JPEG-compressed.
  return SaveAsTIFF_2(ImageID, FilePath, Compression, 75);
}

GdPictureStatus GdPictureImaging::SaveAsTIFF_2(int32_t ImageID, const std::u16string& FilePath, int32_t Compression,
                                               int32_t JpegQuality) {
  EncodeOptions options;
  // An unknown compression code is not caught here; the status comes from the encoder through
  // save.
  options.tiff_compression = Compression;
  options.quality = JpegQuality;
  return save(ImageID, FilePath, FileKind::tiff, options);
}

GdPictureStatus GdPictureImaging::SaveAsJPEG(int32_t ImageID, const std::u16string& FilePath) {
  EncodeOptions options;
  // This is the only save that sets the flag. The forms with a Quality leave it at its default and
  // set the quality instead.
  options.keep_original_jpeg = true;
  return save(ImageID, FilePath, FileKind::jpeg, options);
}

GdPictureStatus GdPictureImaging::SaveAsJPEG_2(int32_t ImageID, const std::u16string& FilePath, int32_t Quality) {
  // Progressive is off, which gives a JPEG stored in one sequential pass.
  return SaveAsJPEG_3(ImageID, FilePath, Quality, false);
}

GdPictureStatus GdPictureImaging::SaveAsJPEG_3(int32_t ImageID, const std::u16string& FilePath, int32_t Quality,
                                               bool Progressive) {
  EncodeOptions options;
  options.quality = Quality;
  options.progressive = Progressive;
  return save(ImageID, FilePath, FileKind::jpeg, options);
}

GdPictureStatus GdPictureImaging::SaveAsJP2_2(int32_t ImageID, const std::u16string& FilePath, float Rate) {
  EncodeOptions options;
  // A ratio, not a quality: 20 asks for about a twentieth of the raw size, so larger values lose
  // more.
  options.jp2_rate = Rate;
  return save(ImageID, FilePath, FileKind::jpeg2000, options);
}

GdPictureStatus GdPictureImaging::SaveAsPNG(int32_t ImageID, const std::u16string& FilePath) {
  // Default options leave the compression level to the image layer; SaveAsPNG_2 is the form that
  // sets it.
  return save(ImageID, FilePath, FileKind::png, EncodeOptions());
}

GdPictureStatus GdPictureImaging::SaveAsPNG_2(int32_t ImageID, const std::u16string& FilePath,
                                              int32_t CompressionLevel) {
  // These are zlib's levels, from 0 (stored) to 9 (smallest). The test runs before the id is
  // looked up, so a bad level with an unknown id reports the parameter.
  if (CompressionLevel < 0 || CompressionLevel > 9) return set(vx::image::kStatusInvalidParameter);
  EncodeOptions options;
  options.png_level = CompressionLevel;
  return save(ImageID, FilePath, FileKind::png, options);
}

GdPictureStatus GdPictureImaging::SaveAsBMP(int32_t ImageID, const std::u16string& FilePath) {
  return save(ImageID, FilePath, FileKind::bmp, EncodeOptions());
}

GdPictureStatus GdPictureImaging::SaveAsTGA(int32_t ImageID, const std::u16string& FilePath) {
  return save(ImageID, FilePath, FileKind::tga, EncodeOptions());
}

GdPictureStatus GdPictureImaging::SaveAsGIF(int32_t ImageID, const std::u16string& FilePath) {
  return save(ImageID, FilePath, FileKind::gif, EncodeOptions());
}

GdPictureStatus GdPictureImaging::SaveAsWEBP(int32_t ImageID, const std::u16string& FilePath, float Quality,
                                             int32_t Method) {
  EncodeOptions options;
  // Neither the quality nor the method is range-checked at this level.
  options.webp_quality = Quality;
  options.webp_method = Method;
  return save(ImageID, FilePath, FileKind::webp, options);
}

// ---- JBIG2 ---------------------------------------------------------------------------

GdPictureStatus GdPictureImaging::SaveAsJBIG2(int32_t ImageID, const std::u16string& FilePath) {
  const auto image = find_pixels(ImageID, status_);
  if (!image) return status_;
  // Bypasses save and EncodeOptions, as this writer takes nothing but the image and the path.
  return set(vx::image::save_jbig2(*image, os_path(FilePath)));
}

GdPictureStatus GdPictureImaging::JBIG2SaveAsMultiPageFile(int32_t ImageID, const std::u16string& FilePath) {
  const auto image = find_pixels(ImageID, status_);
  if (!image) return status_;
  // The output is attached to this image, so its id is the DestImageID for the later add calls and
  // the id to close.
  return set(vx::image::begin_jbig2_output(*image, os_path(FilePath)));
}

GdPictureStatus GdPictureImaging::JBIG2AddToMultiPageFile(int32_t DestImageID, int32_t ImageID) {
  // The destination is looked up before the page, so when both ids are bad the status is the
  // destination's.
  const auto output = find_image(DestImageID, status_);
  if (!output) return status_;
  const auto page = find_pixels(ImageID, status_);
  if (!page) return status_;
  return set(vx::image::add_to_jbig2_output(*output, *page));
}

GdPictureStatus GdPictureImaging::JBIG2CloseMultiPageFile(int32_t ImageID) {
  const auto image = find_image(ImageID, status_);
  if (!image) return status_;
  // Takes the id the output was opened on, not that of a page added later.
  return set(vx::image::close_jbig2_output(*image));
}

// ---- multi-page TIFF ------------------------------------------------------------------

int32_t GdPictureImaging::TiffCreateMultiPageFromFile(const std::u16string& FilePath) {
  std::unique_ptr<Image> image;
  // One id stands for the whole file; TiffSelectPage changes which page the other calls see
  // through it.
  const GdPictureStatus status = vx::image::open_multipage_file(os_path(FilePath), image);
  return add(status, std::move(image));
}

int32_t GdPictureImaging::TiffGetPageCount(int32_t ImageID) {
  const auto image = find_image(ImageID, status_);
  return image ? vx::image::page_count(*image) : 0;
}

GdPictureStatus GdPictureImaging::TiffSelectPage(int32_t ImageID, int32_t Page) {
  const auto image = find_image(ImageID, status_);
  if (!image) return status_;
  set(vx::image::select_page(*image, Page));
  // Has to follow the selection, because the new page may differ in size from the one the registry
  // has on record. It runs after a failed selection too, and the status returned is still that of
  // select_page.
  ImageRegistry::instance().update_size(ImageID);
  return status_;
}

int32_t GdPictureImaging::GetTiffCompression(int32_t ImageID) {
  const auto image = find_image(ImageID, status_);
  if (!image) return 0;
  // A code of 0 or below means none was read: 4 comes back as 4, while 0 comes back as 65536. A
  // plain 0 from this method therefore means a failed lookup.
  return image->tiff_compression() > 0 ? image->tiff_compression() : kAutomaticCompression;
}

GdPictureStatus GdPictureImaging::TiffSaveMultiPageToFile(int32_t ImageID, const std::u16string& FilePath,
                                                          int32_t Compression) {
  const auto image = find_pixels(ImageID, status_);
  if (!image) return status_;
  // Writes in one call, unlike the open, add and close sequence below.
  return set(vx::image::save_multipage(*image, os_path(FilePath), Compression));
}

GdPictureStatus GdPictureImaging::TiffSaveAsMultiPageFile_2(int32_t ImageID, const std::u16string& FilePath,
                                                            int32_t Compression, int32_t JpegQuality) {
  const auto image = find_pixels(ImageID, status_);
  if (!image) return status_;
  // Compression and quality are handed over at the opening, together with the first page.
  return set(vx::image::begin_output(*image, os_path(FilePath), Compression, JpegQuality));
}

GdPictureStatus GdPictureImaging::TiffAddToMultiPageFile(int32_t DestImageID, int32_t ImageID) {
  const auto output = find_image(DestImageID, status_);
  if (!output) return status_;
  const auto page = find_pixels(ImageID, status_);
  if (!page) return status_;
  // Passes no compression or quality for the page; TiffAddToMultiPageFile_3 is the form that gives
  // the page its own.
  return set(vx::image::add_to_output(*output, *page));
}

GdPictureStatus GdPictureImaging::TiffAddToMultiPageFile_3(int32_t DestImageID, int32_t ImageID, int32_t Compression,
                                                           int32_t JpegQuality) {
  const auto output = find_image(DestImageID, status_);
  if (!output) return status_;
  const auto page = find_pixels(ImageID, status_);
  if (!page) return status_;
  // The two values go with this one page, so pages of one file can be compressed differently, such
  // as Group 4 for text and JPEG for a photo.
  return set(vx::image::add_to_output(*output, *page, Compression, JpegQuality));
}

GdPictureStatus GdPictureImaging::TiffCloseMultiPageFile(int32_t ImageID) {
  const auto image = find_image(ImageID, status_);
  if (!image) return status_;
  // Until this call the added pages are not in a file, so its status also tells whether the
  // writing worked.
  return set(vx::image::close_output(*image));
}

// Splits the list at each comma and skips empty entries. For "a.tif,,b.tif" the commas are at 5
// and 6, the entries are "a.tif", an empty one and "b.tif", and two paths are merged in that
// order.
GdPictureStatus GdPictureImaging::TiffMergeFileList(const std::u16string& FilesList, const std::u16string& DestFile,
                                                    int32_t Compression) {
  std::vector<std::string> paths;
  size_t from = 0;
  for (;;) {
    const size_t comma = FilesList.find(u',', from);
    // After a trailing comma, from equals the list's length; substr allows that and gives an empty
    // entry, so nothing is thrown.
    const std::u16string entry =
        FilesList.substr(from, comma == std::u16string::npos ? std::u16string::npos : comma - from);
    if (!entry.empty()) paths.push_back(os_path(entry));
    // Tested after the entry is stored, because the last entry has no comma behind it.
    if (comma == std::u16string::npos) break;
    from = comma + 1;
  }
  // An empty list still reaches merge_files, with no paths, and its status is returned.
  return set(vx::image::merge_files(paths, os_path(DestFile), Compression));
}

// ---- edge enhancement, merging a list --------------------------

GdPictureStatus GdPictureImaging::FxEdgeEnhance(int32_t ImageID) {
  return change_image(ImageID, status_, [](Image& image) { return vx::image::edge_enhance(image); });
}

// Takes the names as they are, with no splitting. Unlike the string form it does not skip empty
// names, so one is passed on to merge_files.
GdPictureStatus GdPictureImaging::TiffMergeFileList(const std::vector<std::u16string>& Files,
                                                    const std::u16string& DestFile, int32_t Compression) {
  std::vector<std::string> paths;
  paths.reserve(Files.size());
  // The order is kept, as it sets the order of the pages in the merged file.
  for (const std::u16string& file : Files) paths.push_back(os_path(file));
  return set(vx::image::merge_files(paths, os_path(DestFile), Compression));
}

}  // namespace vx::imaging_sdk
