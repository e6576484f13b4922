// Finds a named section of an ELF image (ELF32 or ELF64, either byte order)
// through its section headers; our programs and plug-ins carry their version
// block in the section ".vxversion". Used by the version-resource file
// access. Stateless; safe on any thread.
#pragma once

#include <optional>
#include <string_view>

#include "platform/versioninfo/byte_source.h"

namespace vx {

// The section of our version block.
inline constexpr std::string_view kVersionSectionName = ".vxversion";

// The file range of the first section called `name` that has bytes in the
// file (not SHT_NOBITS). Nullopt for anything that is not a well-formed ELF
// image with such a section; every read is bounds-checked.
std::optional<ByteRange> find_elf_section(const ByteSource& image, std::string_view name);

}  // namespace vx
