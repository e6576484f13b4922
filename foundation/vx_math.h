// TvxMath: the program's rounding helpers, millimetre/twip conversion, digit
// count, point-in-rectangle test and the approximate-match scores (edit
// distance, Cologne phonetic codes, pattern score) under the fuzzy search.
// Stateless; safe on any thread. RoundExt / RoundToExt change the calling
// thread's rounding mode for the duration of the call only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/types.h"
#include "platform/sysutils/rounding_mode.h"

// Decimal places for RoundTo, -37..37 (the sign is ignored).
using TRoundToRange = int8_t;

class TvxMath {
 public:
  // X rounded to a whole number under RoundMode; NaN and values outside the
  // 64-bit range give INT64_MIN.
  static int64_t RoundExt(double X, TFPURoundingMode RoundMode);
  // RoundTo(X, Digit) evaluated while RoundMode is set; Digit is narrowed
  // to its low 8 bits.
  static double RoundToExt(double X, TFPURoundingMode RoundMode, int32_t Digit);
  // X rounded half away from zero to abs(Digit) decimal places, on the
  // double value of X (1.005 with 2 digits gives 1.0).
  static double RoundTo(double X, TRoundToRange Digit);

  static int32_t MmToTwips(double mm);
  static double TwipsToMm(uint32_t Twips);
  // Decimal digits of abs(Number); 0 has one.
  static uint16_t GetNumLength(int64_t Number);

  // Levenshtein distance over UTF-16 code units (no transposition step).
  static double GetDamerauLevenshteinDistance(const std::u16string& Source1, const std::u16string& Source2);
  // 100 - distance / (length of the shorter text) * 100, at least 0.
  static double GetDamerauLevenshteinAccuracy(const std::u16string& Source1, const std::u16string& Source2);
  // Cologne phonetic code: digits 1-8, zeros removed, runs merged.
  static std::u16string GetColognePhoneticsEquivalent(const std::u16string& Source);
  // Accuracy of the codes of Source1 (or PES1 when not empty) and Source2.
  static double GetColognePhoneticsCompareAccuracy(const std::u16string& Source1, const std::u16string& Source2,
                                                   const std::u16string& PES1);
  // Position-by-position score of Source against Find, 0..100.
  static double GetPatternMatchingAccuracy(const std::u16string& Find, const std::u16string& Source);

  // Edges count as inside.
  static bool PointInRect(const TRect& Rect, const TPoint& P);

  static bool DamerauLevenshteinSelftest();
  static bool ColognePhoneticsSelftest();
  static bool Selftest();
};
