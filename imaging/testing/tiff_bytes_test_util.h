// Crafted TIFF bytes for the tests of the directory reader: a header and
// directories placed at chosen offsets, with chosen entries, next offsets
// and values, in either byte order, cut where a test wants. Test-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vx::test {

enum TiffType : uint16_t { kTiffShort = 3, kTiffLong = 4, kTiffRational = 5 };

struct TiffEntry {
  uint16_t tag = 0;
  uint16_t type = kTiffShort;
  uint32_t count = 1;
  uint32_t value = 0;  // SHORT: written into the first two bytes of the field
};

class TiffBytes {
 public:
  explicit TiffBytes(bool big_endian) : big_endian_(big_endian) {}
  // The eight header bytes: byte-order mark, version, first offset.
  TiffBytes& header(uint32_t first_directory, uint16_t version = 42);
  // A directory at `offset`: entry count, entries, next offset.
  TiffBytes& directory(uint32_t offset, const std::vector<TiffEntry>& entries, uint32_t next);
  // Two LONGs at `offset` (a RATIONAL's numerator and denominator).
  TiffBytes& rational(uint32_t offset, uint32_t numerator, uint32_t denominator);
  // Drops everything from `size` on.
  TiffBytes& cut(size_t size);
  const std::string& bytes() const { return bytes_; }

 private:
  void put16(size_t at, uint16_t value);
  void put32(size_t at, uint32_t value);
  bool big_endian_;
  std::string bytes_;
};

// A chain of `pages` directories, each with width, height and compression
// 1, the directory i at offset 8 + 64 i; the last one's next offset is
// `last_next` (0 ends the chain).
std::string tiff_chain(bool big_endian, int pages, uint32_t last_next = 0);

}  // namespace vx::test
