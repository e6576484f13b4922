// Fuzz target: compressed strings: reading any bytes, and the round trip of
// the input through compression.
#include <string>

#include "foundation/compressed_strings.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    (void)vx::decompress_string(bytes);
  } catch (const EZLibError&) {
  }
  fuzz_check(vx::decompress_string(vx::compress_string(bytes)) == bytes, "compressed string round trip");
  return 0;
}
