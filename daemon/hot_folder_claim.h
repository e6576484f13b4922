// The file-level steps of the hot-folder import: what a file was before it
// was loaded (size, modification time, inode), the claimed name of a file
// and its reading back, and renames that never replace a file. Used by the
// scan, the import and the start-up recovery (hot_folder_*.cpp).
// Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/records_basic.h"

// A file's identity and content stamp; Valid false when it could not be read.
struct THotFolderFileStamp {
  bool Valid = false;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t ModifiedNsecs = 0;
  friend bool operator==(const THotFolderFileStamp&, const THotFolderFileStamp&) = default;
};

// The stamp of the file (links followed).
THotFolderFileStamp StampHotFolderFile(const std::u16string& FileName);

// The id with every byte other than an ASCII letter or digit written as
// "%" and two upper-case hexadecimal digits, so it holds no "-".
std::u16string EncodeClaimId(std::string_view Id);

// FileName's folder + "~vximport-" + the encoded id + "-" + its name.
std::u16string ClaimedFileName(const std::u16string& FileName, const TIdType& Id);

// Reads a claimed file's name (a path or a name): the id (up to the first
// "-" after the prefix, "%XX" decoded) and the original path in the same
// folder. False for a name that is not a claimed one.
bool ParseClaimedFileName(const std::u16string& ClaimedName, std::string& Id, std::u16string& OriginalName);

// Renames From to To unless To exists; empty on success, else the reason.
std::u16string RenameWithoutReplacing(const std::u16string& From, const std::u16string& To);

// Renames From to Wanted, or when that is taken to its first free numbered
// form (base + "-2" + extension, ...); never replaces a file. The name used,
// empty when the rename failed.
std::u16string RenameToFreeName(const std::u16string& From, const std::u16string& Wanted);
