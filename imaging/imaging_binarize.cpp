// TvxImaging::BinarizeImage (see vx_imaging.h).
#include "imaging/vx_imaging.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/rtl/exception.h"

namespace {

// Passed unchanged to the SDK for every image; a new value shifts the line between black and white
// for all callers of that mode.
constexpr int32_t kBinarizeBradleyThreshold = 38;
constexpr float kBinarizeSauvolaFactor = 0.35f;

}  // namespace

// Converts the image under its own id, so the caller's id then names the 1-bit result.
bool TvxImaging::BinarizeImage(vx::imaging_sdk::GdPictureImaging& oGdPImaging, int32_t ImgId,
                               TvxBinarizationMode Mode) {
  uint32_t status = 0;
  switch (Mode) {
    case vxBM_Default:
      status = oGdPImaging.ConvertTo1Bpp(ImgId);
      break;
    case vxBM_Fast:
      status = oGdPImaging.ConvertTo1BppFast(ImgId);
      break;
    case vxBM_Bradley:
      status = oGdPImaging.ConvertTo1BppBradley(ImgId, kBinarizeBradleyThreshold);
      break;
    case vxBM_Sauvola:
      status = oGdPImaging.ConvertTo1BppSauvola(ImgId, kBinarizeSauvolaFactor);
      break;
    case vxBM_Otsu:
      status = oGdPImaging.ConvertTo1BppAT(ImgId);
      break;
    // Raised before any conversion has run, so the image keeps its pixels.
    default:
      throw Exception(u"invalid binarization mode");
  }
  // With true as second argument a nonzero status raises its text, so a failure never comes back
  // as false.
  CheckGdPictureResult(status, true);
  return true;
}
