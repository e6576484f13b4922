// TiffBytes (see tiff_bytes_test_util.h).
#include "imaging/testing/tiff_bytes_test_util.h"

namespace vx::test {

// Grows the buffer with zero bytes when needed, so parts can be placed in any order and gaps read
// as 0.
void TiffBytes::put16(size_t at, uint16_t value) {
  if (bytes_.size() < at + 2) bytes_.resize(at + 2, '\0');
  bytes_[at + (big_endian_ ? 0 : 1)] = static_cast<char>(value >> 8);
  bytes_[at + (big_endian_ ? 1 : 0)] = static_cast<char>(value & 0xFF);
}

void TiffBytes::put32(size_t at, uint32_t value) {
  if (bytes_.size() < at + 4) bytes_.resize(at + 4, '\0');
  // Highest byte first: i = 0 goes to the first place in big-endian order and to the last in
  // little-endian.
  for (int i = 0; i < 4; ++i) bytes_[at + (big_endian_ ? i : 3 - i)] = static_cast<char>(value >> (24 - 8 * i));
}

TiffBytes& TiffBytes::header(uint32_t first_directory, uint16_t version) {
  if (bytes_.size() < 8) bytes_.resize(8, '\0');
  bytes_[0] = bytes_[1] = big_endian_ ? 'M' : 'I';
  put16(2, version);
  put32(4, first_directory);
  return *this;
}

// Twelve bytes an entry follow the two count bytes, so the next offset lands at offset + 2 + 12 n.
// Entries stay in the order given, unsorted and unchecked.
TiffBytes& TiffBytes::directory(uint32_t offset, const std::vector<TiffEntry>& entries, uint32_t next) {
  put16(offset, static_cast<uint16_t>(entries.size()));
  size_t at = offset + 2;
  for (const TiffEntry& entry : entries) {
    put16(at, entry.tag);
    put16(at + 2, entry.type);
    put32(at + 4, entry.count);
    if (entry.type == kTiffShort) {
      // Clears the whole field first; a big-endian 100 then reads 00 64 00 00.
      put32(at + 8, 0);
      put16(at + 8, static_cast<uint16_t>(entry.value));
    } else {
      put32(at + 8, entry.value);
    }
    at += 12;
  }
  put32(at, next);
  return *this;
}

TiffBytes& TiffBytes::rational(uint32_t offset, uint32_t numerator, uint32_t denominator) {
  put32(offset, numerator);
  put32(offset + 4, denominator);
  return *this;
}

// Shortens only; a size beyond the end changes nothing.
TiffBytes& TiffBytes::cut(size_t size) {
  if (bytes_.size() > size) bytes_.resize(size);
  return *this;
}

std::string tiff_chain(bool big_endian, int pages, uint32_t last_next) {
  TiffBytes tiff(big_endian);
  tiff.header(8);
  for (int i = 0; i < pages; ++i) {
    // Three entries make a directory of 2 + 36 + 4 = 42 bytes, which fits the spacing of 64.
    const uint32_t offset = 8 + 64 * static_cast<uint32_t>(i);
    tiff.directory(offset, {{256, kTiffShort, 1, 100}, {257, kTiffShort, 1, 50}, {259, kTiffShort, 1, 1}},
                   i + 1 < pages ? offset + 64 : last_next);
  }
  return tiff.bytes();
}

}  // namespace vx::test
