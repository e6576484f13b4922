// GdPictureOCR: the OCR object of the imaging SDK, our stand-in on the OCR
// layer of platform/ocr (tesseract). It recognises the image last set
// (SetImage takes an id of the process-wide image registry and holds the
// image until another is set) and tells how it is turned. Result texts live
// behind 32-bit ids of this object until ReleaseOCRResults or the object's
// end. The data folder is the resource folder when it holds the
// traineddata files of the languages set for the process
// (vx::ocr::ocr_settings_setting(), "eng" unless set), else the folder of
// Debian's tesseract packages. Every call sets the object's last status
// (GetStat): 800 the engine does not start, 801 no folder holds the
// languages' data, 8 no image set, 2 an unknown image or result id, 65 an
// image above the pixel cap. An object is made for one operation and used
// by one thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::imaging_sdk {

using vx::image::GdPictureStatus;

class GdPictureOCR {
 public:
  GdPictureOCR();
  GdPictureOCR(const GdPictureOCR&) = delete;
  GdPictureOCR& operator=(const GdPictureOCR&) = delete;

  GdPictureStatus GetStat() const { return status_; }
  // Lets go of the image and the results.
  void Dispose();

  // The folder of the traineddata files (TvxVelmo::GetOCRDataPath).
  const std::u16string& ResourceFolder() const { return resource_folder_; }
  void SetResourceFolder(const std::u16string& Folder);
  // Kept for the callers that set it; tesseract runs in its default mode.
  int32_t OCRMode() const { return ocr_mode_; }
  void SetOCRMode(int32_t Mode);

  GdPictureStatus SetImage(int32_t ImageID);
  // Recognises the image: the id of its text, 0 on failure.
  int32_t RunOCR();
  // The text of a result id (empty text and 2 for an unknown id).
  std::u16string GetOCRResultText(int32_t ResultID);
  GdPictureStatus ReleaseOCRResults();
  // The clockwise angle (0, 90, 180 or 270) by which the image is turned
  // from upright; 0 when it cannot be told.
  int32_t GetOrientation();

 private:
  GdPictureStatus set(GdPictureStatus status) { return status_ = status; }
  std::string data_folder() const;

  GdPictureStatus status_ = vx::image::kStatusOk;
  std::u16string resource_folder_;
  int32_t ocr_mode_ = 0;
  std::shared_ptr<vx::image::Image> image_;
  std::map<int32_t, std::u16string> results_;
  int32_t next_result_ = 1;
};

}  // namespace vx::imaging_sdk
