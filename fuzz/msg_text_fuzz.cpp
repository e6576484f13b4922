// Fuzz target: Outlook message files as the document converter reads them:
// the compound file's header, FAT and DIFAT chains, mini stream and
// directory, then the message's properties.
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "platform/office/compound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  vx::office::CompoundFile file;
  if (file.open(input)) {
    for (size_t i = 0; i < file.entries().size(); ++i) {
      std::string bytes;
      if (file.read_stream(static_cast<int32_t>(i), bytes))
        fuzz_check(bytes.size() == file.entries()[i].size, "a stream read whole has its size");
    }
  }
  std::u16string text;
  if (!vx::office::msg_to_text(input, text)) fuzz_check(text.empty(), "a refused file gives no text");
  return 0;
}
