// A zip archive opened for reading: the number of members, each member's
// stored name in archive order and one member's bytes in memory, within the
// limits of vx::zip_limits(), or streamed into a file. Used by the
// configuration import, which reads archives of export files, the result
// readers of the document compiler and the daemon's zipped uploads. One object per thread; the archive stays open
// until the object goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vx {

class ZipReader {
 public:
  // Opens the archive; raises Exception with libzip's description when it
  // cannot, and "too many zip entries" beyond zip_limits().max_entries.
  explicit ZipReader(const std::u16string& file);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  int64_t count() const;
  // The stored name of member `index` as its bytes (UTF-8 as a rule).
  std::string name(int64_t index) const;
  // The bytes of the member named `stored_name`; the bytes taken count
  // against `budget`, and a member that would exceed it raises "zip
  // extraction limit exceeded" (also an unknown name raises).
  std::string extract(const std::string& stored_name, uint64_t& budget) const;
  // Streams member `index` into the open file `fd` a block at a time: the
  // bytes written count against `budget`, and a member longer than it has
  // the bytes that fit written, then raises "zip extraction limit
  // exceeded". Raises libzip's description, or the write's, on failure.
  void extract_to(int64_t index, int fd, uint64_t& budget) const;

 private:
  struct Archive;
  std::unique_ptr<Archive> archive_;
  int64_t count_ = 0;
};

}  // namespace vx
