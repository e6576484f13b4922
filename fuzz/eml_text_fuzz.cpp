// Fuzz target: stored mail messages (EML) as the document converter reads
// them: headers with encoded words, multipart nesting, base64 and
// quoted-printable bodies, charsets, HTML parts.
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "platform/office/mail_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::u16string text;
  if (vx::office::eml_to_text(input, text)) {
    fuzz_check(text.size() >= 2, "the header block ends in an empty line");
  } else {
    fuzz_check(text.empty(), "a refused message gives no text");
  }
  return 0;
}
