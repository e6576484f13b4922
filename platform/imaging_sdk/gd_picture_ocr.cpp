// GdPictureOCR (see gd_picture_ocr.h).
#include "platform/imaging_sdk/gd_picture_ocr.h"

#include "platform/image/image_limits.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/ocr/ocr_engine.h"
#include "platform/text/text_convert.h"

namespace vx::imaging_sdk {

// Recognises text and page orientation on one image chosen beforehand. SetImage must succeed
// before RunOCR or GetOrientation, which otherwise report a wrong state. Each successful RunOCR
// stores its text under a new number for GetOCRResultText, until ReleaseOCRResults or Dispose
// empties the store.
GdPictureOCR::GdPictureOCR() { initialise(); }

void GdPictureOCR::Dispose() {
  image_.reset();
  results_.clear();
}

void GdPictureOCR::SetResourceFolder(const std::u16string& Folder) {
  resource_folder_ = Folder;
  set(vx::image::kStatusOk);
}

void GdPictureOCR::SetOCRMode(int32_t Mode) {
  ocr_mode_ = Mode;
  set(vx::image::kStatusOk);
}

// Converted on each use, so a folder set later applies from the next run.
std::string GdPictureOCR::data_folder() const { return vx::utf16_to_utf8(resource_folder_); }

GdPictureStatus GdPictureOCR::SetImage(int32_t ImageID) {
  std::shared_ptr<vx::image::Image> image = vx::image::ImageRegistry::instance().find(ImageID);
  if (!image) return set(vx::image::kStatusInvalidParameter);
  // Images come from outside documents: the pixel cap holds before the
  // engine sees them.
  if (static_cast<uint64_t>(image->width()) * static_cast<uint64_t>(image->height()) >
      vx::image::image_limits().max_pixels)
    return set(vx::image::kStatusMaxDocumentSizeReached);
  // A damaged JPEG is refused here rather than read as a blank page.
  if (const GdPictureStatus decoded = image->decode_pixels(); decoded != vx::image::kStatusOk) return set(decoded);
  // Replaced only after every check, so a refused image leaves the previous one selected. Sharing
  // ownership keeps the image alive even if the registry lets go of it.
  image_ = std::move(image);
  return set(vx::image::kStatusOk);
}

int32_t GdPictureOCR::RunOCR() {
  if (!image_) {
    set(vx::image::kStatusWrongState);
    return 0;
  }
  std::u16string text;
  if (set(vx::ocr::recognise_text(*image_, data_folder(), text)) != vx::image::kStatusOk) return 0;
  // Taken only on success and not reset when results are released, so an old number does not reach
  // a newer text.
  const int32_t id = next_result_++;
  results_[id] = std::move(text);
  return id;
}

std::u16string GdPictureOCR::GetOCRResultText(int32_t ResultID) {
  // Uses find because operator[] would add an empty result for an unknown number.
  const auto found = results_.find(ResultID);
  if (found == results_.end()) {
    set(vx::image::kStatusInvalidParameter);
    return {};
  }
  set(vx::image::kStatusOk);
  return found->second;
}

GdPictureStatus GdPictureOCR::ReleaseOCRResults() {
  results_.clear();
  return set(vx::image::kStatusOk);
}

int32_t GdPictureOCR::GetOrientation() {
  if (!image_) {
    set(vx::image::kStatusWrongState);
    return 0;
  }
  int32_t degrees = 0;
  set(vx::ocr::detect_orientation(*image_, data_folder(), degrees));
  // A 0 can also come from a failed detection, so callers need the status as well.
  return degrees;
}

}  // namespace vx::imaging_sdk
