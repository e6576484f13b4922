// Finds the version resource (type 16, id 1) of a PE image (PE32 or PE32+):
// DOS header, PE header, data directories, section table and the three-level
// resource directory. Used by the version-resource file access.
// Stateless; safe on any thread.
#pragma once

#include <optional>

#include "platform/versioninfo/byte_source.h"

namespace vx {

// The file range of the version resource's data; the language-neutral entry
// when there is one, else the first language. Nullopt for anything that is
// not a well-formed PE image with such a resource; every read is
// bounds-checked, so a truncated or damaged image only gives nullopt.
std::optional<ByteRange> find_pe_version_resource(const ByteSource& image);

}  // namespace vx
