// A reader of compound files (the structured storage of DOC, XLS and MSG
// files): the header, the FAT with its DIFAT chain, the mini stream and its
// mini FAT, and the directory tree. Every sector number and chain is
// checked against the file, a chain that loops is refused, and the
// directory and stream sizes are bounded by the caps of office_settings.h.
// The file is held in memory. One thread at a time per object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx::office {

struct CompoundEntry {
  std::u16string name;
  int32_t type = 0;  // 1 storage, 2 stream, 5 root
  uint64_t size = 0;
  uint32_t start = 0;
  int32_t parent = -1;  // the index of the storage holding it (-1 the root itself)
};

class CompoundFile {
 public:
  // False for a file that is not a compound file or whose header, FAT or
  // directory does not hold together.
  bool open(std::string bytes);

  const std::vector<CompoundEntry>& entries() const { return entries_; }
  // The entry named `name` (case ignored for ASCII) in the storage
  // `parent` (0 is the root), or -1.
  int32_t find(int32_t parent, std::u16string_view name) const;
  // The bytes of a stream entry; false when its chain does not hold.
  bool read_stream(int32_t index, std::string& bytes) const;

 private:
  // The sectors after the header (the last one possibly cut short).
  uint64_t sectors() const;
  bool read_chain(uint32_t start, uint64_t size, bool mini, std::string& bytes) const;
  bool read_directory(uint32_t first_sector);

  std::string bytes_;
  uint32_t sector_size_ = 512;
  uint32_t mini_sector_size_ = 64;
  uint32_t mini_cutoff_ = 4096;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> mini_fat_;
  std::string mini_stream_;
  std::vector<CompoundEntry> entries_;
};

// The text of an Outlook message file as the document converter lays it
// out: From (the sender's name), To (display-to), Date (the delivery time,
// UTC) and Subject as a header block, an empty line, then the plain body
// (UTF-16, or 8-bit text in the message's code page), else the HTML body as
// text. False for a file that is not a message or above the size cap.
bool msg_to_text(std::string_view file, std::u16string& text);

}  // namespace vx::office
