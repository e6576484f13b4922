// Fuzz target: the JSON reader of the BSON document model, on UTF-8 and on
// UTF-16 text, and the writer on what it accepted.
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "platform/bson/bson_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view utf8(reinterpret_cast<const char*>(data), size);
  TgoBsonValue value;
  if (TgoBsonValue::TryParse(utf8, value)) {
    const std::string json = value.ToJsonUtf8();
    TgoBsonValue again;
    fuzz_check(TgoBsonValue::TryParse(json, again), "written JSON reads again");
  }
  TgoBsonDocument document;
  if (TgoBsonDocument::TryParse(utf8, document)) {
    (void)document.ToJson();
    try {
      (void)document.ToBson();
    } catch (const Exception&) {  // a name holding U+0000
    }
  }
  std::u16string utf16(size / 2, u'\0');
  std::memcpy(utf16.data(), data, utf16.size() * 2);
  TgoBsonArray array;
  if (TgoBsonArray::TryParse(std::u16string_view(utf16), array)) (void)array.ToJson();
  return 0;
}
