// The letter tables of the text classification tools.
#include "dreva/char_classes.h"

#include <algorithm>

namespace vx::dreva {

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

void replace_all(std::u16string& s, char16_t from, char16_t to) { std::replace(s.begin(), s.end(), from, to); }

// Judges a single code unit: surrogate halves and everything else above 0x045F fall through to
// false. The gap at 0xF7 leaves out the division sign.
bool is_lower_letter(char16_t c) {
  if ((c >= 0x61 && c <= 0x7A) || (c >= 0xDF && c <= 0xF6) || (c >= 0xF8 && c <= 0xFE)) return true;
  if (c >= 0x0100 && c <= 0x017F) {
    // In this run a capital stands on an even code and its small letter on the next odd one, as
    // 0x0104 and 0x0105.
    if (c >= 0x0101 && c <= 0x012F) return (c & 1) != 0;
    if (c >= 0x014B && c <= 0x0177) return (c & 1) != 0;
    // Parity does not decide here, as small letters lie on odd codes (0x0137) and on even ones
    // (0x013C), so they are listed. A code not in the list ends here with false.
    switch (c) {
      case 0x0130: case 0x0133: case 0x0135: case 0x0137: case 0x013A: case 0x013C: case 0x013E:
      case 0x0140: case 0x0142: case 0x0144: case 0x0146: case 0x0148: case 0x0178: case 0x017A:
      case 0x017C: case 0x017E:
        return true;
      default:
        return false;
    }
  }
  return c == 0x0390 || (c >= 0x03AC && c <= 0x03AF) || (c >= 0x03B1 && c <= 0x03C1) ||
         (c >= 0x03C3 && c <= 0x03CE) || (c >= 0x0430 && c <= 0x045F);
}

bool is_upper_letter(char16_t c) {
  // The gap at 0xD7 leaves out the multiplication sign.
  if ((c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE)) return true;
  if (c >= 0x0100 && c <= 0x017F) {
    if (c >= 0x0100 && c <= 0x0136) return (c & 1) == 0;
    if (c >= 0x014A && c <= 0x0176) return (c & 1) == 0;
    switch (c) {
      case 0x0139: case 0x013A: case 0x013B: case 0x013D: case 0x013F: case 0x0141: case 0x0143:
      case 0x0145: case 0x0147: case 0x0178: case 0x0179: case 0x017B: case 0x017D:
        return true;
      default:
        return false;
    }
  }
  return c == 0x0386 || (c >= 0x0388 && c <= 0x038A) || c == 0x038C || (c >= 0x038E && c <= 0x03A1) ||
         (c >= 0x03A3 && c <= 0x03AB) || (c >= 0x0400 && c <= 0x042F);
}

bool is_letter(char16_t c) { return is_lower_letter(c) || is_upper_letter(c); }

}  // namespace vx::dreva
