// TvxDrevaTools: the date parsers, on the date finder (see vx_dreva_tools.h).
#include <string>

#include "dreva/vx_date_finder.h"
#include "dreva/vx_dreva_tools.h"
#include "foundation/vx_date_time.h"

namespace {

// Every date of the text as "yyyy-mm-dd", in the finder's order: all
// regional orders tried, month names replaced first (on a copy).
void find_dates(const std::u16string& text, TStringList& dates) {
  std::u16string content = text;
  int32_t region = 4;
  TvxDateFinder::GetAllDates(content, region, true, dates);
}

Variant date_of(const std::u16string& iso_date) { return Variant::FromDate(TvxDateTime::StrToDate_ISO(iso_date)); }

}  // namespace

Variant TvxDrevaTools::TryGetDateFromText(const std::u16string& Text) {
  TStringList dates;
  find_dates(Text, dates);
  return dates.Count() == 0 ? Variant::Null() : date_of(dates.Strings(0));
}

TVariantArray TvxDrevaTools::TryGetDatesFromText(const std::u16string& Text) {
  TStringList dates;
  find_dates(Text, dates);
  TVariantArray result;
  result.reserve(static_cast<size_t>(dates.Count()));
  for (int32_t i = 0; i < dates.Count(); ++i) result.push_back(date_of(dates.Strings(i)));
  return result;
}
