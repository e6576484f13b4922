// Fuzz target: HTML to text, on the input read as UTF-8.
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "platform/html/html_text.h"
#include "platform/text/text_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)vx::html_to_text(vx::utf8_to_utf16(std::string_view(reinterpret_cast<const char*>(data), size)));
  return 0;
}
