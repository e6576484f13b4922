/*
 * Turns an integer into list-key text by widening its ASCII digits.
 */
#include "einvoice/model_lists.h"

namespace vx {

std::u16string decimal_key(int64_t n) {
  std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace vx
