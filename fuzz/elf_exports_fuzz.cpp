// Fuzz target: the export-name reader of engine plug-ins and the test for a
// shared object of this machine, on the input as a library image.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "platform/versioninfo/byte_source.h"
#include "platform/versioninfo/elf_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const vx::MemorySource image(bytes);
  const std::vector<std::string> names = vx::elf_export_names(image);
  fuzz_check(names.empty() || bytes.substr(0, 4) == "\x7F" "ELF", "names come only from ELF images");
  size_t total = 0;
  for (const std::string& name : names) {
    fuzz_check(name.find('\0') == std::string::npos, "a name ends at its terminator");
    total += name.size() + 1;
  }
  fuzz_check(total <= size, "the names fit in the image");
  (void)vx::is_elf_shared_object_for_this_machine(image);
  return 0;
}
