// Fuzz target: the byte form of the column table (variant stream): reading
// any bytes, and that a table read writes bytes that read back to the same
// bytes.
#include <string>

#include "fuzz/fuzz_target.h"
#include "platform/rtl/exception.h"
#include "queue/fast_array.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TvxFastArray table;
  try {
    table.SetAsRawByteString(bytes);
  } catch (const Exception&) {
    return 0;
  }
  const std::string written = table.AsRawByteString();
  TvxFastArray again;
  again.SetAsRawByteString(written);
  fuzz_check(again.AsRawByteString() == written, "column table byte form round trip");
  return 0;
}
