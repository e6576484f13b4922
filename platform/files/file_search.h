// The platform's directory search on Linux: the entries of a folder that
// match a Windows wildcard mask ("*" any run, "?" one character, "*.*" all,
// compared without regard to case) and pass an attribute mask, with the
// Windows attributes mapped from Linux (hidden = name starts with ".",
// read-only = no owner write bit, archive always, system never). Entries
// come in the order NTFS gives them: by upper-cased name. Used by the file
// toolkit. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

inline constexpr uint32_t faReadOnly = 0x01;
inline constexpr uint32_t faHidden = 0x02;
inline constexpr uint32_t faSysFile = 0x04;
inline constexpr uint32_t faVolumeID = 0x08;
inline constexpr uint32_t faDirectory = 0x10;
inline constexpr uint32_t faArchive = 0x20;
inline constexpr uint32_t faAnyFile = 0x1FF;

struct FileSearchEntry {
  std::u16string name;
  uint32_t attributes = 0;     // fa... bits
  bool is_link = false;        // a symbolic link (attributes are its target's)
  int64_t size = 0;            // 0 for folders
  int64_t write_time_ns = 0;   // Unix time in nanoseconds (UTC)
  int64_t access_time_ns = 0;
  int64_t creation_time_ns = 0;  // birth time where the file system has it, else the write time
  bool is_folder() const { return (attributes & faDirectory) != 0; }
};

// True when `name` matches the Windows wildcard `mask` without regard to
// case; "*.*" and "*" match every name.
bool wildcard_match(std::u16string_view name, std::u16string_view mask);

// The entries matching `pattern` (a folder part and a last component that
// may hold wildcards). An entry is left out when it has the hidden, system,
// volume or folder attribute and that attribute is not in `attribute_mask`.
// "." and ".." are never returned. A last component without wildcards is
// looked up directly (case-sensitive, as the file system is). Nothing is
// found for a missing folder or an empty last component. With `first_only`
// the search stops at the first entry in name order.
std::vector<FileSearchEntry> find_files(const std::u16string& pattern, uint32_t attribute_mask,
                                        bool first_only = false);

// The attributes and times of one path (links followed); false when it
// cannot be read.
bool stat_entry(const std::string& os_path, FileSearchEntry& entry);

}  // namespace vx
