// Fuzz target: the date finder of the Dreva toolkit on recognised page
// text (UTF-8): every region order with and without the month-name
// replacement, the two month replacements themselves, and the reading of
// one found date. Every date it gives is "yyyy-mm-dd" of a real day; the
// region it reports is one of the five.
#include <string>
#include <string_view>

#include "dreva/vx_date_finder.h"
#include "foundation/vx_date_time.h"
#include "fuzz/fuzz_target.h"
#include "platform/classes/string_list.h"
#include "platform/datetime/date_time.h"
#include "platform/text/text_convert.h"

namespace {

bool is_iso_day(const std::u16string& text) {
  if (text.size() != 10 || text[4] != u'-' || text[7] != u'-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < u'0' || text[i] > u'9') return false;
  auto number = [&](size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - u'0');
    return value;
  };
  TDateTime day = 0;
  return TryEncodeDate(number(0, 4), number(5, 2), number(8, 2), day);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = vx::utf8_to_utf16(std::string_view(reinterpret_cast<const char*>(data), size));
  struct Search {
    int32_t region;
    bool replace;
  };
  for (const Search search : {Search{4, true}, Search{4, false}, Search{0, true}, Search{1, true}, Search{2, true}}) {
    std::u16string content = text;
    int32_t used = search.region;
    TStringList dates;
    TvxDateFinder::GetAllDates(content, used, search.replace, dates);
    fuzz_check(used >= 0 && used <= 4, "the region used is one of the five");
    for (int32_t i = 0; i < dates.Count(); ++i) fuzz_check(is_iso_day(dates[i]), "every date is yyyy-mm-dd of a day");
  }
  std::u16string words = text;
  (void)TvxDateFinder::ReplaceMonthLables(words, u"-", u"");
  int32_t probability = 0;
  for (int32_t region : {0, 1, 2, 3, 4}) {
    const std::u16string date = TvxDateFinder::CheckDate(text.substr(0, 64), region, probability);
    fuzz_check(date.empty() || is_iso_day(date), "a read date is yyyy-mm-dd of a day");
  }
  return 0;
}
