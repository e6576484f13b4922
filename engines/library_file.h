// What the engine manager reads from a library file without loading it:
// its exported names and whether it is a shared object this machine loads.
// Used by TvxEngineManager. Stateless; safe on any thread.
#pragma once

#include <string>
#include <vector>

namespace vx {

// The names of the ELF dynamic symbol table that the file exports, in
// table order; empty for a missing file or anything that is no ELF image.
std::vector<std::string> library_export_names(const std::u16string& path);

// The file is an ELF shared object for x86-64 (ELFCLASS64, ET_DYN).
bool is_library_for_this_machine(const std::u16string& path);

}  // namespace vx
