// TvxStrToFloatConverter: reads numbers as people and recognition engines
// write them, deciding which separator is the decimal one from the
// separators' positions alone (never from the locale), and says in words why
// a text is no number. Used by TvxConversion::StrToFloat and the extraction
// toolkit. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sysutils/currency.h"

// One non-digit character of the analysed text and the number of characters
// to its right.
struct TvxSeparation {
  char16_t Char = 0;
  int32_t Distance = 0;
};
// The separators of a text from its right end to its left.
using TvxSeparationArray = std::vector<TvxSeparation>;

class TvxStrToFloatConverter {
 public:
  // Default when the text is no number; with RaiseException an EConvertError
  // carrying the reason. ReplaceImprecisions reads | ! i I as 1, O o as 0
  // and s S as 5.
  static double StrToFloat(const std::u16string& FloatStr, double Default, bool RaiseException,
                           bool ReplaceImprecisions);
  static Currency StrToCurrency(const std::u16string& CurrencyStr, Currency Default, bool RaiseException,
                                bool ReplaceImprecisions);
  // True when the text reads as a number; converts nothing.
  static bool CheckFloatString(const std::u16string& FloatStr, bool ReplaceImprecisions);
};
