// Reads ELF images (ELF32 or ELF64, either byte order) through their section
// headers: a named section (our programs and plug-ins carry their version
// block in ".vxversion"), the names a shared object exports, and whether an
// image is a shared object this machine can load. Used by the version-resource
// file access and the engine manager. Stateless; safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/versioninfo/byte_source.h"

namespace vx {

// The section of our version block.
inline constexpr std::string_view kVersionSectionName = ".vxversion";

// The file range of the first section called `name` that has bytes in the
// file (not SHT_NOBITS). Nullopt for anything that is not a well-formed ELF
// image with such a section; every read is bounds-checked.
std::optional<ByteRange> find_elf_section(const ByteSource& image, std::string_view name);

// The names of the dynamic symbol table (SHT_DYNSYM) in table order whose
// symbols are defined, global or weak, and of default or protected
// visibility: what the image exports. Empty for an image without that table
// and for anything that is not a well-formed ELF image.
std::vector<std::string> elf_export_names(const ByteSource& image);

// True for an ELF shared object (ET_DYN) of this machine: ELFCLASS64,
// little-endian, EM_X86_64.
bool is_elf_shared_object_for_this_machine(const ByteSource& image);

}  // namespace vx
