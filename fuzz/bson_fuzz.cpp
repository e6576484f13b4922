// Fuzz target: the binary BSON reader, and the writers on what it accepted
// (a document it reads is written back and read again).
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "platform/bson/bson_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TgoBsonDocument document;
  if (!TgoBsonDocument::TryLoad(bytes, document)) return 0;
  (void)document.ToJsonUtf8();
  try {
    const std::string written = document.ToBson();
    TgoBsonDocument again;
    fuzz_check(TgoBsonDocument::TryLoad(written, again), "written BSON reads again");
  } catch (const Exception&) {  // a name holding U+0000
  }
  return 0;
}
