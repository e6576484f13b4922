// Fuzz target: the page cache file of the Dreva toolkit (LoadDrevaPagesToXML).
// Every input ends in true or in false with a message; what was read is
// saved again (SaveDrevaPagesToXML) and reads back with as many pages,
// zones and fonts.
#include <string>

#include "dreva/dreva_page_records.h"
#include "fuzz/dreva_fuzz_tools.h"
#include "fuzz/fuzz_target.h"
#include "platform/text/text_convert.h"

namespace {

size_t zone_count(const TvxDrevaPages& pages) {
  size_t zones = 0;
  for (const TvxDrevaPage& page : pages) zones += page.Zones.size();
  return zones;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string path = vx::utf8_to_utf16(fuzz_input_file("cache.xml", data, size));
  const std::u16string again = vx::utf8_to_utf16(fuzz_temp_folder() + "again.xml");
  TvxDrevaTools& tools = fuzz_dreva_tools();
  tools.Message.clear();
  TvxDrevaPages pages;
  TStringArray fonts;
  if (!tools.LoadDrevaPagesToXML(path, pages, fonts)) {
    fuzz_check(!tools.Message.empty(), "a failure has its message");
    return 0;
  }
  fuzz_check(tools.SaveDrevaPagesToXML(again, pages, fonts), "what was read saves");
  TvxDrevaPages read;
  TStringArray read_fonts;
  fuzz_check(tools.LoadDrevaPagesToXML(again, read, read_fonts), "what was saved reads");
  fuzz_check(read.size() == pages.size() && zone_count(read) == zone_count(pages) && read_fonts.size() == fonts.size(),
             "pages, zones and fonts read back");
  return 0;
}
