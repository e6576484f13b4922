// Bounds-checked random access to the bytes of a file image, in memory or
// through a file descriptor, with little- and big-endian number reads. Used
// by the PE and ELF image readers. A source is read-only; a MemorySource is
// safe on any thread, a FileSource as safe as pread on its descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vx {

// A range of bytes in an image.
struct ByteRange {
  uint64_t offset = 0;
  uint64_t size = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Copies bytes [offset, offset + n) to `out`; false (and `out` unspecified)
  // when the range is not wholly inside the source or reading fails.
  virtual bool read(uint64_t offset, void* out, size_t n) const = 0;

  // True when [offset, offset + n) lies inside the source.
  bool contains(uint64_t offset, uint64_t n) const { return offset <= size() && n <= size() - offset; }

  // Unsigned numbers at `offset`; nullopt when out of range.
  std::optional<uint16_t> u16(uint64_t offset, bool big_endian = false) const;
  std::optional<uint32_t> u32(uint64_t offset, bool big_endian = false) const;
  std::optional<uint64_t> u64(uint64_t offset, bool big_endian = false) const;
};

// The bytes of a string or buffer that outlives the source.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  bool read(uint64_t offset, void* out, size_t n) const override;

 private:
  std::string_view bytes_;
};

// An open regular file of `size` bytes, read with pread; the descriptor is
// not owned.
class FileSource : public ByteSource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  uint64_t size() const override { return size_; }
  bool read(uint64_t offset, void* out, size_t n) const override;

 private:
  int fd_;
  uint64_t size_;
};

}  // namespace vx
