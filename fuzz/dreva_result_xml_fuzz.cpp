// Fuzz target: the single-file result of the document compiler (an outside
// program), read as the toolkit reads it (LoadDrevaDocCompilerXML): its font
// table, pages, texts and zones. Every input ends in true or in false with a
// message; nothing escapes.
#include "dreva/dreva_page_records.h"
#include "fuzz/dreva_fuzz_tools.h"
#include "fuzz/fuzz_target.h"
#include "platform/classes/string_list.h"
#include "platform/text/text_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string path = vx::utf8_to_utf16(fuzz_input_file("result.xml", data, size));
  TvxDrevaTools& tools = fuzz_dreva_tools();
  tools.Message.clear();
  TvxDrevaPages pages;
  TStringList fonts;
  if (!tools.LoadDrevaDocCompilerXML(path, pages, fonts, false))
    fuzz_check(!tools.Message.empty(), "a failure has its message");
  return 0;
}
