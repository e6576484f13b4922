#include "platform/pdf/pdf_font_licence.h"

#include <cstddef>
#include <cstdint>

namespace vx::pdf::detail {

namespace {

uint32_t big_endian(const std::string& bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

bool installed_font_embedding_permitted(const std::string& program) {
  if (program.size() < 12) return false;
  const uint32_t tables = big_endian(program, 4, 2);
  for (uint32_t i = 0; i < tables && 12 + 16 * (i + 1) <= program.size(); ++i) {
    const size_t record = 12 + 16 * static_cast<size_t>(i);
    if (program.compare(record, 4, "OS/2") != 0) continue;
    const size_t at = big_endian(program, record + 8, 4);
    if (at + 10 > program.size()) return false;
    const uint32_t fs_type = big_endian(program, at + 8, 2);
    // The usage bits: where more than one is set the least restrictive
    // holds, so only restricted-licence embedding alone forbids it.
    const uint32_t usage = fs_type & 0x000F;
    if (usage == 0x0002) return false;
    return (fs_type & 0x0300) == 0;  // no subsetting; bitmap embedding only
  }
  return true;
}

}  // namespace vx::pdf::detail
