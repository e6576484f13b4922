// The version block of a program file on disk: the version resource of a PE
// image or the ".vxversion" section of an ELF image (our program and engine
// plug-ins), read, and patched in place without changing its size.
// Used by the foundation's version tools. Stateless; safe on any thread, but
// a file must not be patched by two callers at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/versioninfo/byte_source.h"
#include "platform/versioninfo/version_block.h"

namespace vx {

// Where the version block of an image lies: its PE version resource or its
// ELF ".vxversion" section. Nullopt for any other content.
std::optional<ByteRange> find_version_block(const ByteSource& image);

// The version block of the file at `path` (UTF-8). Nullopt when the file
// cannot be opened, is not a regular file, or has no (valid) block.
std::optional<VersionBlock> load_version_block(const std::string& path);
// The version block of the running program (/proc/self/exe).
std::optional<VersionBlock> load_own_version_block();

// Reads the block of `path`, lets `edit` change it in place, and writes it
// back when `edit` returned true and changed a byte. The file is rewritten
// through a temporary file in its folder that then replaces it by rename, so
// a failure leaves the file as it was and a running program keeps its old
// image. Permission bits (and the owner, where allowed) are kept and a
// symbolic link is followed; hard links and extended attributes are not kept.
// False when the file has no block, `edit` gave false, or writing failed.
bool update_version_block(const std::string& path, const std::function<bool(VersionBlock&)>& edit);

// Sets the fixed file and product versions of the file's block to
// major.minor.revision.build; the string values stay as they are.
bool set_file_fixed_version(const std::string& path, uint16_t major, uint16_t minor, uint16_t revision,
                            uint16_t build);
// For every translation of the block in order, sets each (name, value) pair
// that its string table holds (VersionBlock::set_string_value); names the
// table lacks are not added. The fixed file information stays as it is.
// True when the block was found and, if anything changed, written back.
bool set_file_string_values(const std::string& path,
                            const std::vector<std::pair<std::u16string, std::u16string>>& values);

}  // namespace vx
