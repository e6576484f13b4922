// The blob files of the queue: a blob's bytes written to, or a source file
// copied to, a new file in the blob folder that never replaces another. The
// name is the wanted one or the next free "-2", "-3", ... form; each is
// created exclusively (a no-replace rename), so managers in one process,
// on one host or on several machines sharing the folder never take each
// other's file. Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/status.h"

namespace vx {

// Writes `bytes` to a new file at the first free name for `path`. `created`
// gets the file made, or on failure the name last tried.
Status write_blob_at_free_name(const std::u16string& path, std::string_view bytes, std::u16string& created);

// Copies `source` to a new file at the first free name for `path`, as above.
Status copy_blob_at_free_name(const std::u16string& source, const std::u16string& path, std::u16string& created);

}  // namespace vx
