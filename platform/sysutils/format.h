// The class library's formatting routines: Format with its argument list,
// FormatFloat with its picture strings, and IntToHex. Numbers use the
// separators and the currency layout of the format settings given (the
// process default when none is). Stateless; safe on any thread. Errors raise
// EConvertError with the class library's texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/sysutils/format_settings.h"

// One argument of Format (the class library's "array of const" element).
struct TFormatArg {
  enum class Kind : uint8_t { Integer, Int64, Real, Currency, Text, Boolean };
  Kind kind = Kind::Integer;
  int64_t integer = 0;  // Integer, Int64, Boolean (0/1), Currency (scaled by 10000)
  double real = 0;
  std::u16string text;

  static TFormatArg Int(int32_t v) { return {Kind::Integer, v, 0, {}}; }
  static TFormatArg Int64(int64_t v) { return {Kind::Int64, v, 0, {}}; }
  static TFormatArg Real(double v) { return {Kind::Real, 0, v, {}}; }
  static TFormatArg CurrencyScaled(int64_t v) { return {Kind::Currency, v, 0, {}}; }
  static TFormatArg Text(std::u16string v) { return {Kind::Text, 0, 0, std::move(v)}; }
  static TFormatArg Bool(bool v) { return {Kind::Boolean, v ? 1 : 0, 0, {}}; }
};

// Format specifiers: "%" ["index:"] ["-"] [width] ["." precision] type, where
// index, width and precision may be "*" (taken from the next argument) and
// the type is one of d u e f g n m p s x (any case), and "%%" writes "%".
//  d, u: integers (precision = least digits); x: upper-case hexadecimal of
//  the integer's own width; e: scientific with precision significant digits
//  (15 by default) and a three-digit exponent; f: fixed with precision
//  decimals (2 by default); g: the shortest of fixed and scientific with
//  precision significant digits (15); n: as f with thousand separators;
//  m: money by CurrencyString, CurrencyFormat and CurrencyDecimals, a
//  minus sign in front when negative; s: text (precision = most
//  characters). An argument of another kind raises "Format '<format>'
//  invalid or incompatible with argument", a missing one "No argument for
//  format '<format>'".
std::u16string Format(const std::u16string& Fmt, std::span<const TFormatArg> Args,
                      const TFormatSettings& FormatSettings);
std::u16string Format(const std::u16string& Fmt, std::span<const TFormatArg> Args);

// Picture formatting: up to three sections separated by ";" (positive,
// negative, zero); "0" a digit always written, "#" a digit written when
// significant, "." the decimal separator, "," thousand separators,
// "E+0"/"E-0" (either case) scientific notation with at least as many
// exponent digits as zeros; '...' and "..." are literal texts, other
// characters literal. An empty picture gives FloatToStr's form.
std::u16string FormatFloat(const std::u16string& Picture, double Value, const TFormatSettings& FormatSettings);
std::u16string FormatFloat(const std::u16string& Picture, double Value);

// Upper-case hexadecimal, padded with zeros to Digits; negative values in
// two's complement of their width (8 digits for 32 bits, 16 for 64).
std::u16string IntToHex(int32_t Value, int32_t Digits);
std::u16string IntToHex(int64_t Value, int32_t Digits);
