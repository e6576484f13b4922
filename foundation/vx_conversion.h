// TvxConversion: the system's tolerant readers of numbers from users,
// documents and configuration, fixed-decimal real texts, the yes-word
// Boolean texts, hexadecimal numbers and the OEM/ANSI code-page conversion.
// Published to scripts under these names. Stateless; safe on any thread
// (LocaleStrToFloat reads the process default format settings).
#pragma once

#include <cstdint>
#include <string>

class Variant;

class TvxConversion {
 public:
  // Whole numbers, "$"/"x"/"0x" hexadecimal, or a text with "." that reads
  // as a whole real; ErrorVal for other texts, 0 for the empty text. Raises
  // EInvalidOp for a whole real beyond the 64-bit range.
  static int64_t StrToInt(const std::u16string& Str, int32_t ErrorVal);
  static std::string IntToStr(int64_t Int);
  // Decimals -1: the 23-character scientific form; otherwise RoundTo and the
  // fixed-point form.
  static std::string RealToStr(double RVal, int8_t Decimals);
  // Fixed-point with at most 7 decimals, trailing zeros removed down to
  // MinDecimals ("5." for 5 with MinDecimals 0).
  static std::string FloatToStr(double Value, int32_t Decimals, int8_t MinDecimals);
  // Integer kinds (varSmallint, varInteger, varShortInt .. varInt64) in
  // decimal; currency with 2 to 4 decimals; everything else converted to a
  // real by the variant and written with 2 to 7 decimals. Raises the
  // variant's conversion error for a value that is no number.
  static std::string FloatToStr(const Variant& Value);
  // "1.234,56" and "1,234.56" are 1234.56, "1,5" is 1.5; Default for a text
  // that does not read, and with RaiseException an EConvertError.
  static double StrToReal(const std::u16string& Str, bool RaiseException, double Default);
  // Texts with an exponent are read as they are, others by
  // TvxStrToFloatConverter.
  static double StrToFloat(const std::u16string& Str, bool RaiseException, double Default);
  // Reads under the process locale's separators; on failure optionally
  // falls back to StrToFloat.
  static double LocaleStrToFloat(const std::u16string& Str, bool RaiseException, double Default,
                                 bool TryAlternativeConversion);

  static std::u16string BoolToStr(bool BoolVal);
  static std::u16string BoolToStrExt(bool BoolVal, const std::u16string& TrueStr, const std::u16string& FalseStr);
  // True for the 21 yes-words ("JA", "YES", "OK", "1", "X", ...), trimmed,
  // ASCII letters compared upper-cased.
  static bool StrToBool(const std::u16string& BoolStr);
  static bool StrToBoolExt(const std::u16string& BoolStr, const std::u16string& TrueStr,
                           const std::u16string& FalseStr);
  static std::string BoolToSingleByteStr(bool BoolVal);
  static std::string BoolToSingleByteStrX(bool BoolVal);
  // True exactly for "1", "X" and "x".
  static bool SingleByteStrToBool(const std::u16string& BoolVal);
  static int32_t BoolToInt(bool BoolVal);
  static bool IntToBool(int32_t BoolInt);
  static std::u16string IntBoolToStr(int32_t BoolInt);

  // Hexadecimal digits without a prefix; ErrorVal when they are none, 0 for
  // the empty text.
  static int64_t HexToInt(const std::u16string& Str, int32_t ErrorVal);

  // OEM (850) bytes to ANSI (1252) bytes and back, one byte per byte; the
  // result ends at the first NUL.
  static std::string AsciiToAnsi(const std::string& AText);
  static std::string AnsiToAscii(const std::string& AText);
};
