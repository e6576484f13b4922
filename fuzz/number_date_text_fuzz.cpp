// Fuzz target: numbers and dates in text: the conversions of the class
// library and of the foundation, the separator-analysing parser, the string
// type analysis and the date format lists. The input is UTF-8; its first
// line also serves as a format.
#include <string>
#include <string_view>
#include <vector>

#include "foundation/vx_str_to_float_converter.h"
#include "foundation/vx_string_analyser.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_date_time.h"
#include "fuzz/fuzz_target.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/date_time_scan.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/text_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = vx::utf8_to_utf16(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::u16string first_line = text.substr(0, text.find(u'\n'));

  double real = 0;
  int64_t whole = 0;
  Currency currency;
  TDateTime when = 0;
  (void)TryStrToFloat(text, real);
  (void)TryStrToInt64(text, whole);
  (void)TryStrToCurr(text, currency);
  (void)TryStrToDate(text, when);
  (void)TryStrToTime(text, when);
  (void)TryStrToDateTime(text, when);
  (void)TvxConversion::StrToInt(text, -1);
  (void)TvxConversion::StrToReal(text, false, -1);
  (void)TvxStrToFloatConverter::StrToFloat(text, -1, false, true);
  (void)TvxStrToFloatConverter::StrToCurrency(text, Currency(), false, true);

  std::u16string content = text;
  (void)TvxStringAnalyser::FindType(content, true, false, 50, u"EUR,USD", 1);
  content = text;
  (void)TvxStringAnalyser::FindSpecificStringType(content);

  const std::vector<std::u16string> formats = {u"dd.mm.yyyy", u"yyyy-mm-dd", u"mm/dd/yyyy", u"yyyymmdd",
                                               u"dd mm yyyy", first_line};
  const std::vector<std::u16string> time_formats = {u"hh:nn:ss", u"hhnnss", first_line};
  (void)TvxDateTime::StrToDateExt(text, formats, -1);
  (void)TvxDateTime::StrToTimeExt(text, time_formats, -1);
  (void)TvxDateTime::StrToDateTimeExt(text, formats, time_formats, -1);
  try {
    (void)TvxDateTime::TimeStampStrToDateTime(text);
  } catch (const Exception&) {  // the conversion error of an invalid stamp ("0h0450h")
  }
  try {
    (void)TvxDateTime::StrToDateTime_YYYYMMDDHHNNSS(text);
  } catch (const Exception&) {  // the conversion error of an invalid date
  }
  return 0;
}
