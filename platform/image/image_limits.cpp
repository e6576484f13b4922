/*
 * Holds the process-wide image caps, created with their defaults on first use.
 */
#include "platform/image/image_limits.h"

namespace vx::image {

ProcessSetting<ImageLimits>& image_limits_setting() {
  static ProcessSetting<ImageLimits> setting{ImageLimits{}};
  return setting;
}

}  // namespace vx::image
