// Fuzz target: the version-block reader: the input as a program image (PE
// or ELF) whose block is located, and as a block itself, with every query
// and an in-place patch of what it holds.
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "platform/versioninfo/byte_source.h"
#include "platform/versioninfo/version_block.h"
#include "platform/versioninfo/version_file.h"

namespace {

void exercise(std::string bytes) {
  std::optional<vx::VersionBlock> block = vx::VersionBlock::parse(std::move(bytes));
  if (!block) return;
  const size_t size = block->bytes().size();
  (void)block->fixed_file_info();
  for (const vx::Translation& translation : block->translations()) {
    const std::u16string key = vx::translation_key(translation);
    for (const char16_t* name : {u"CompanyName", u"FileVersion", u"ProductVersion", u"Comment"}) {
      (void)block->string_value(key, name);
      (void)block->string_slot_length(key, name);
      (void)block->set_string_value(key, name, u"a rather long replacement text for the slot");
    }
  }
  (void)block->query_string(u"\\StringFileInfo\\040904B0\\CompanyName");
  (void)block->set_fixed_versions(1, 2, 3, 4);
  fuzz_check(block->bytes().size() == size, "patching keeps the block's size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const vx::MemorySource image(bytes);
  if (std::optional<vx::ByteRange> range = vx::find_version_block(image)) {
    fuzz_check(image.contains(range->offset, range->size), "the block lies inside the image");
    exercise(std::string(bytes.substr(range->offset, range->size)));
  }
  exercise(std::string(bytes));
  return 0;
}
