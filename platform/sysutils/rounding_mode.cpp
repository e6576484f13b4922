/*
 * Translates between the four rounding modes and the <cfenv> constants.
 */
#include "platform/sysutils/rounding_mode.h"

#include <cfenv>

TFPURoundingMode GetRoundMode() {
  switch (std::fegetround()) {
    case FE_DOWNWARD:
      return rmDown;
    case FE_UPWARD:
      return rmUp;
    case FE_TOWARDZERO:
      return rmTruncate;
    // Takes FE_TONEAREST and any mode not listed above.
    default:
      return rmNearest;
  }
}

TFPURoundingMode SetRoundMode(TFPURoundingMode RoundMode) {
  // Must be read before fesetround, or the new mode would be returned.
  TFPURoundingMode old = GetRoundMode();
  int mode = FE_TONEAREST;
  switch (RoundMode) {
    case rmDown:
      mode = FE_DOWNWARD;
      break;
    case rmUp:
      mode = FE_UPWARD;
      break;
    case rmTruncate:
      mode = FE_TOWARDZERO;
      break;
    default:
      break;
  }
  std::fesetround(mode);
  return old;
}
