// The class library's FileGetAttr and FileSetAttr on Linux, on the
// attribute bits of file_search.h: read-only is the missing owner write bit,
// archive is always set, hidden, system and volume have no meaning here.
// Used by the engine manager for the blob files of conversions and exports.
// Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

// The fa... bits of the file or folder (links followed), as stat_entry
// gives them; -1 when it cannot be read.
int32_t FileGetAttr(const std::u16string& FileName);

// With faReadOnly every write bit (owner, group, others) is cleared;
// without it the owner write bit is set. The other bits have no effect.
// 0 on success, else the system error number (changing the mode needs
// ownership of the file).
int32_t FileSetAttr(const std::u16string& FileName, int32_t Attr);
