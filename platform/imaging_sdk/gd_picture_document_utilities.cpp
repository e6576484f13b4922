// GdPictureDocumentUtilities (see gd_picture_document_utilities.h).
#include "platform/imaging_sdk/gd_picture_document_utilities.h"

#include "platform/imaging_sdk/gd_picture_imaging.h"

namespace vx::imaging_sdk {

// Runs the SDK's process-wide set-up on construction, so this object can be the first one made;
// its one operation resets the last status to OK.
GdPictureDocumentUtilities::GdPictureDocumentUtilities() { initialise(); }

vx::image::GdPictureStatus GdPictureDocumentUtilities::ForceGarbageCollection() {
  return status_ = vx::image::kStatusOk;
}

}  // namespace vx::imaging_sdk
