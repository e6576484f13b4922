// Integer division rounded towards minus infinity, shared by the sources of
// platform/datetime (times before 1970 and day numbers before 1899 are
// negative). Stateless; safe on any thread.
#pragma once

#include <cstdint>

namespace vx {

// a / b rounded down; b must not be 0.
inline int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace vx
