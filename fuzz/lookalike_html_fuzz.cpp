// Fuzz target: the look-alike's own HTML to text converter (HTMLToText) on
// the input as 8-bit text. Tags and references only ever shrink the text,
// so the result never has more characters than the input has bytes.
#include <string>

#include "einvoice/lookalike_html_to_text.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = HTMLToText(std::string(reinterpret_cast<const char*>(data), size));
  fuzz_check(text.size() <= size, "no longer than the input");
  return 0;
}
