// TvxStrToIntegerConverter: decides whether a recognised text is a whole
// number as people write it (a sign at either end, thousand separators every
// three digits, optionally OCR look-alike letters for digits) and converts
// it. The integer twin of TvxStrToFloatConverter; used by TvxStringTools.
// Class methods only, no state; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

class TvxStrToIntegerConverter {
 public:
  // The value of the validated, cleaned text; Default when the text fails
  // the validation or does not convert to 64 bits. With RaiseException a
  // failed validation raises EConvertError with the validation's message.
  static int64_t StrToInteger(const std::u16string& IntStr, int64_t Default, bool RaiseException,
                              bool ReplaceImprecisions);
  // The validation alone.
  static bool CheckIntegerString(const std::u16string& IntStr, bool ReplaceImprecisions);

 private:
  // Cleans IntStr in place (sign moved to the front, separators removed) and
  // gives true, or gives false with the reason in Message.
  static bool ValidateIntegerString(std::u16string& IntStr, std::u16string& Message, bool ReplaceImprecisions);
};
