// TvxPageElementsCompilerTools: font size and height.
#include "dreva/vx_page_elements_compiler_tools.h"

#include <cmath>

double TvxPageElementsCompilerTools::GetFontSizeFromHeight(int32_t Height) { return Height / 1440.0 * 72 + 1.8; }

int32_t TvxPageElementsCompilerTools::GetHeightFromFontSize(double FontSize) {
  // nearbyint rounds halves to even under the default rounding mode.
  return static_cast<int32_t>(std::nearbyint((FontSize - 1.8) / 72 * 1440));
}
