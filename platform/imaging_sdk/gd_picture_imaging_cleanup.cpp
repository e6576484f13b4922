// GdPictureImaging: clean-up before recognition and optical mark reading
// (see gd_picture_imaging.h).
#include <vector>

#include "platform/image/image_cleanup.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_imaging_internal.h"

namespace vx::imaging_sdk {

namespace {

using vx::image::Image;
using vx::image::ImageRegistry;

// Prepares images for recognition and reads marks on them. The clean-up methods edit the image in
// place through change_image, while IsNegative and the mark readers only fetch it with find_pixels
// and report. Both OMR methods end in detect_marks, differing just in the oval flag; it takes
// areas as a flat list, four numbers to an area, and fills answers and confidences in step.
// Failures show in status_, since an empty list or false can also be a proper answer.
std::vector<bool> detect_marks(int32_t id, const std::vector<int32_t>& areas, int32_t count, double sensitivity,
                               std::vector<int32_t>& confidences, bool oval, GdPictureStatus& status) {
  // Cleared before anything can fail, so no earlier confidences survive an error. The caller must
  // not pass one vector as both areas and confidences, or the areas would be gone here.
  confidences.clear();
  const std::shared_ptr<Image> image = find_pixels(id, status);
  if (!image) return {};
  // Only whole groups of four count: 11 numbers hold 2 areas, so a count of 3 is refused and a
  // count of 2 ignores the last three numbers. Dividing the size avoids a count * 4 that could
  // overflow.
  if (count < 0 || areas.size() / 4 < static_cast<size_t>(count)) {
    status = vx::image::kStatusInvalidParameter;
    return {};
  }
  std::vector<bool> answers;
  // Entry i of both lists belongs to area i. A count of 0 skips the loop and gives empty lists
  // with an OK status.
  for (int32_t i = 0; i < count; ++i) {
    const auto reading = vx::image::read_mark(*image, areas[4 * i], areas[4 * i + 1], areas[4 * i + 2],
                                              areas[4 * i + 3], sensitivity, oval);
    answers.push_back(reading.marked);
    confidences.push_back(reading.confidence);
  }
  status = vx::image::kStatusOk;
  return answers;
}

}  // namespace

GdPictureStatus GdPictureImaging::Crop(int32_t ImageID, int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  return change_image(ImageID, status_,
                      [&](Image& image) { return vx::image::crop_image(image, Left, Top, Width, Height); });
}

// Mode has no effect; Strength alone is passed on.
GdPictureStatus GdPictureImaging::FxBitonalDespeckleAdvanced(int32_t ImageID, int32_t /*Mode*/, int32_t Strength) {
  return change_image(ImageID, status_, [&](Image& image) { return vx::image::despeckle_bitonal(image, Strength); });
}

bool GdPictureImaging::IsNegative(int32_t ImageID) {
  const std::shared_ptr<Image> image = find_pixels(ImageID, status_);
  // False means either not negative or no usable image; status_ tells the two apart.
  return image && vx::image::is_negative(*image);
}

GdPictureStatus GdPictureImaging::FxNegative(int32_t ImageID) {
  return change_image(ImageID, status_, [](Image& image) { return vx::image::negate_image(image); });
}

GdPictureStatus GdPictureImaging::FxBitonalDilate4(int32_t ImageID) {
  return change_image(ImageID, status_, [](Image& image) { return vx::image::dilate_bitonal_cross(image); });
}

// Unlike FxBitonalDilate4, which uses a cross and takes no size, this one grows by a square whose
// size the caller gives.
GdPictureStatus GdPictureImaging::FxBitonalDilate(int32_t ImageID, int32_t KernelSize) {
  return change_image(ImageID, status_,
                      [&](Image& image) { return vx::image::dilate_bitonal_square(image, KernelSize); });
}

GdPictureStatus GdPictureImaging::RemoveLines(int32_t ImageID, int32_t LineOrientation) {
  return change_image(ImageID, status_, [&](Image& image) { return vx::image::remove_lines(image, LineOrientation); });
}

GdPictureStatus GdPictureImaging::CropBlackBordersEx(int32_t ImageID) {
  return change_image(ImageID, status_, [](Image& image) { return vx::image::crop_black_borders(image); });
}

GdPictureStatus GdPictureImaging::SwapColor(int32_t ImageID, uint32_t ColorSrc, uint32_t ColorDst, float Threshold) {
  return change_image(ImageID, status_,
                      [&](Image& image) { return vx::image::swap_color(image, ColorSrc, ColorDst, Threshold); });
}

uint32_t GdPictureImaging::ARGB(uint8_t Alpha, uint8_t Red, uint8_t Green, uint8_t Blue) {
  set(vx::image::kStatusOk);
  // Each part is widened to uint32_t first, because a uint8_t would promote to a signed int and
  // 255 << 24 does not fit in one. Parts 255, 16, 32, 48 give 0xFF102030.
  return (uint32_t{Alpha} << 24) | (uint32_t{Red} << 16) | (uint32_t{Green} << 8) | uint32_t{Blue};
}

std::vector<bool> GdPictureImaging::OMRDetectMarks(int32_t ImageID, const std::vector<int32_t>& Areas,
                                                   int32_t AreaCount, double Sensitivity,
                                                   std::vector<int32_t>& Confidences, bool /*CharacterInMark*/) {
  return detect_marks(ImageID, Areas, AreaCount, Sensitivity, Confidences, false, status_);
}

std::vector<bool> GdPictureImaging::OMRDetectOvalMarks(int32_t ImageID, const std::vector<int32_t>& Areas,
                                                       int32_t AreaCount, double Sensitivity,
                                                       std::vector<int32_t>& Confidences, bool /*CharacterInMark*/) {
  return detect_marks(ImageID, Areas, AreaCount, Sensitivity, Confidences, true, status_);
}

}  // namespace vx::imaging_sdk
