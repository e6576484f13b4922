// Zone texts ("left,top,width,height") and their numbers in the short form
// that the readers of compiler results meet on every zone: a number of up to 15 digits with at most one separator between
// digits ("850.5", "10,5"). Digits and power of ten are exact doubles, so
// the one correctly rounded division gives what the general tolerant
// reading gives; any other text is left to that reading. Stateless.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "foundation/records_basic.h"

namespace vx {

// Digits and powers of ten up to 10^15 are exact doubles.
inline constexpr double kPlainPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// digits / 10^fraction, correctly rounded; a whole number (most numbers of
// a zone) without the division.
inline double plain_number(uint64_t digits, size_t fraction) {
  const double whole = static_cast<double>(digits);
  return fraction == 0 ? whole : whole / kPlainPowers[fraction];
}

// Reads the decimal digits from at on into digits (which wraps around past
// 19 of them) and gives where they end.
template <class Char>
const Char* read_plain_digits(const Char* at, const Char* end, uint64_t& digits) {
  for (; at != end; ++at) {
    // Anything below "0" wraps around to a large value.
    const uint64_t digit = static_cast<uint64_t>(static_cast<std::make_unsigned_t<Char>>(*at)) - '0';
    if (digit > 9) break;
    digits = digits * 10 + digit;
  }
  return at;
}

// True with value set when text has the short form; `comma_too` also takes
// "," as the separator.
template <class Char>
bool read_plain_decimal(std::basic_string_view<Char> text, bool comma_too, double& value) {
  if (text.empty() || text.size() > 16) return false;
  const Char* const begin = text.data();
  const Char* const end = begin + text.size();
  uint64_t digits = 0;
  const Char* at = read_plain_digits(begin, end, digits);
  if (at == begin) return false;
  size_t fraction = 0;
  if (at != end && (*at == Char('.') || (comma_too && *at == Char(',')))) {
    const Char* const point = ++at;
    at = read_plain_digits(at, end, digits);
    fraction = static_cast<size_t>(at - point);
    if (fraction == 0) return false;
  }
  // All digits but the separator: at most 15.
  if (at != end || text.size() - (fraction == 0 ? 0 : 1) > 15) return false;
  value = plain_number(digits, fraction);
  return true;
}

// The rectangle of a zone text's four numbers.
inline TRelRect zone_rect(const double* values) {
  TRelRect zone;
  zone.Left = values[0];
  zone.Top = values[1];
  zone.Width = values[2];
  zone.Height = values[3];
  zone.Right = zone.Left + zone.Width;
  zone.Bottom = zone.Top + zone.Height;
  return zone;
}

// True with zone set when text is four numbers of the short form joined by
// "," (without "," as their separator). One pass over the text, a number's
// digits in a tight loop each: zone texts come by the thousand in compiler
// results.
template <class Char>
bool read_plain_zone(std::basic_string_view<Char> text, TRelRect& zone) {
  double values[4];
  const Char* at = text.data();
  const Char* const end = at + text.size();
  for (int n = 0; n < 4; ++n) {
    if (n > 0) {
      if (at == end || *at != Char(',')) return false;
      ++at;
    }
    // At least one digit, at most 15 in all, and a "." only between digits.
    // More than 15 digits wrap around here but are refused below.
    uint64_t digits = 0;
    const Char* const first = at;
    at = read_plain_digits(at, end, digits);
    if (at == first) return false;
    size_t count = static_cast<size_t>(at - first);
    size_t fraction = 0;
    if (at != end && *at == Char('.')) {
      const Char* const point = ++at;
      at = read_plain_digits(at, end, digits);
      fraction = static_cast<size_t>(at - point);
      if (fraction == 0) return false;
      count += fraction;
    }
    if (count > 15) return false;
    values[n] = plain_number(digits, fraction);
  }
  if (at != end) return false;
  zone = zone_rect(values);
  return true;
}

}  // namespace vx
