// Fuzz target: the value parsers of the Dreva toolkit that scripts call on
// recognised text: numbers (one, all, as integers and as reals), yes-words,
// calendar weeks, dates, and the integer reading of the string tools. The
// input is UTF-8; its first line also serves as the yes-word. Integers come
// one per run of digits; the first date is the first of all dates.
#include <cmath>
#include <string>
#include <string_view>

#include "dreva/page_compiler_types.h"
#include "dreva/vx_dreva_tools.h"
#include "dreva/vx_str_to_integer_converter.h"
#include "fuzz/fuzz_target.h"
#include "platform/datetime/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

size_t digit_runs(const std::u16string& text) {
  size_t runs = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] >= u'0' && text[i] <= u'9' && (i == 0 || text[i - 1] < u'0' || text[i - 1] > u'9')) ++runs;
  return runs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using enum TvxElementSubDataType;
  const std::u16string text = vx::utf8_to_utf16(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::u16string first_line = text.substr(0, text.find(u'\n'));

  const size_t runs = digit_runs(text);
  fuzz_check(TvxDrevaTools::TryGetNumeralsFromText(text, false).size() == runs, "an integer for every run of digits");
  fuzz_check(TvxDrevaTools::TryGetNumeralFromText(text, false).is_null() == (runs == 0), "no integer without digits");
  (void)TvxDrevaTools::TryGetNumeralFromText(text, true);
  (void)TvxDrevaTools::TryGetNumeralsFromText(text, true);
  (void)TvxDrevaTools::TryGetBooleanFromText(text);
  (void)TvxDrevaTools::TryGetBooleanFromText(text, first_line);
  for (TvxElementSubDataType type : {vxDT_DateTime_Date_YMD, vxDT_DateTime_Date_DMY, vxDT_DateTime_Week}) {
    for (TDateTime document_date : {0.0, EncodeDate(2024, 6, 15)}) {
      try {
        const TDateTime week = TvxDrevaTools::TryGetCalendarWeekFromText(text, document_date, type);
        fuzz_check(std::isfinite(week), "a calendar week is a day");
      } catch (const Exception&) {  // an implausible year or week
      }
    }
  }
  for (bool replace : {false, true}) {
    (void)TvxStrToIntegerConverter::CheckIntegerString(text, replace);
    (void)TvxStrToIntegerConverter::StrToInteger(text, -1, false, replace);
  }

  const TVariantArray dates = TvxDrevaTools::TryGetDatesFromText(text);
  const Variant first = TvxDrevaTools::TryGetDateFromText(text);
  fuzz_check(dates.empty() ? first.is_null() : first == dates.front(), "the first date is the first of all dates");
  for (const Variant& date : dates) fuzz_check(date.VarType() == varDate, "every date is a date");
  return 0;
}
