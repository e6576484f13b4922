// Fuzz target: the parser of the data layer's JSON tree model in both modes
// and the object form of Parse; on what it accepts, both writers agree, the
// written bytes parse again to the same text, and a deep copy writes the same.
#include <span>
#include <string>
#include <vector>

#include "data/json_containers.h"
#include "fuzz/fuzz_target.h"
#include "platform/text/text_convert.h"

namespace {

void check_tree(const TJSONValue& value) {
  std::vector<uint8_t> buffer(static_cast<size_t>(value.EstimatedByteSize()));
  const int32_t end = value.ToBytes(buffer, 0);
  const std::string bytes(buffer.begin(), buffer.begin() + end);
  const std::u16string text = value.ToString();
  fuzz_check(vx::utf16_to_utf8(text) == bytes, "byte and text writers agree");
  const auto again = TJSONObject::ParseJSONValue(bytes);
  fuzz_check(again && again->ToString() == text, "written JSON parses to the same text");
  fuzz_check(value.Clone()->ToString() == text, "a copy writes the same text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  for (bool utf8 : {false, true}) {
    try {
      if (auto value = TJSONObject::ParseJSONValue(input, 0, utf8)) check_tree(*value);
    } catch (const TJSONException&) {  // invalid UTF-8
    }
  }
  try {
    TJSONObject object;
    if (object.Parse(input, 0) > 0) check_tree(object);
  } catch (const TJSONException&) {
  }
  return 0;
}
