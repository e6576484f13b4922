/*
 * Holds the process-wide PDF limits, built with their defaults at first use.
 */
#include "platform/pdf/pdf_limits.h"

namespace vx::pdf {

ProcessSetting<PdfLimits>& pdf_limits_setting() {
  static ProcessSetting<PdfLimits> setting{PdfLimits{}};
  return setting;
}

}  // namespace vx::pdf
