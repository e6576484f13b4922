// TvxPageElementsCompilerTools: font sizes in points from heights in twips
// and back. Used by the page-compiler model. Class methods only; safe on any
// thread.
#pragma once

#include <cstdint>

class TvxPageElementsCompilerTools {
 public:
  // Height / 1440 * 72 + 1.8.
  static double GetFontSizeFromHeight(int32_t Height);
  // (FontSize - 1.8) / 72 * 1440, rounded to the nearest integer, halves to even.
  static int32_t GetHeightFromFontSize(double FontSize);
};
