// The class library's currency type: a fixed-point number with four
// decimals, held as a signed 64-bit count of ten-thousandths.
// A plain value; safe on any thread.
#pragma once

#include <cstdint>

struct Currency {
  int64_t Scaled = 0;  // value * 10000

  static constexpr Currency FromScaled(int64_t scaled) { return Currency{scaled}; }
  double ToDouble() const { return static_cast<double>(Scaled) / 10000.0; }
  friend constexpr bool operator==(Currency a, Currency b) { return a.Scaled == b.Scaled; }
};
