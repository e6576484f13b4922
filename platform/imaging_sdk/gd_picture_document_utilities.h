// GdPictureDocumentUtilities: the utilities object of the imaging SDK. Our
// image layer frees memory when an image is released, so its garbage
// collection has nothing to do and succeeds. One thread per object.
#pragma once

#include "platform/image/image_status.h"

namespace vx::imaging_sdk {

class GdPictureDocumentUtilities {
 public:
  GdPictureDocumentUtilities();
  vx::image::GdPictureStatus GetStat() const { return status_; }
  void Dispose() {}
  vx::image::GdPictureStatus ForceGarbageCollection();

 private:
  vx::image::GdPictureStatus status_ = vx::image::kStatusOk;
};

}  // namespace vx::imaging_sdk
