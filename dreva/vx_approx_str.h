// TvxApproxStr: approximate string matching for scripts: the edit distance
// of two texts (replaced, inserted or deleted code units cost 1 each),
// whether a text contains another within a number of edits, and where.
// Positions are 1-based; code units are compared exactly except in
// ContainsText. Published to scripts by the script runner. Class methods
// only, no state (ContainsStr keeps scratch counters per thread); safe on
// any thread.
#pragma once

#include <cstdint>
#include <string>

class TvxApproxStr {
 public:
  // MinError for up to 4 characters, 1 for 5 to 8, 2 for 9 to 12, 3 beyond.
  // Quality is not used.
  static int32_t GetMaxError(const std::u16string& AText, double Quality, int32_t MinError);
  static int32_t Distance(const std::u16string& AText, const std::u16string& AOther);
  static bool ResemblesText(const std::u16string& AText, const std::u16string& AOther, int32_t MaxError);
  // Whether some part of AText is within MaxError edits of ASubText; true for
  // an empty ASubText.
  static bool ContainsStr(const std::u16string& AText, const std::u16string& ASubText, int32_t MaxError);
  // ContainsStr of both texts upper-cased.
  static bool ContainsText(const std::u16string& AText, const std::u16string& ASubText, int32_t MaxError);
  // The start of the first approximate occurrence found from Offset on (an
  // Offset below 1 counts as 1), 0 when none; Count is its length (0 when
  // none). Of neighbouring ends the best one wins, the later one among equals.
  static int32_t PosEx(const std::u16string& AText, const std::u16string& ASubText, int32_t Offset, int32_t& Count,
                       int32_t MaxError);
  static int32_t Pos(const std::u16string& AText, const std::u16string& ASubText, int32_t& Count, int32_t MaxError);
  // The start of the first occurrence with the fewest edits, its length and
  // its number of edits.
  static int32_t BestAppearance(const std::u16string& AText, const std::u16string& ASubText, int32_t& Count,
                                int32_t& BestError);
};
