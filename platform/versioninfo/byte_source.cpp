/*
 * Number reads are built on the virtual read of whichever source is in use, so the range check in
 * that read guards them too, and a failed read becomes nullopt rather than a partial value.
 */
#include "platform/versioninfo/byte_source.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vx {

namespace {

template <size_t N>
std::optional<uint64_t> read_number(const ByteSource& src, uint64_t offset, bool big_endian) {
  unsigned char b[N];
  if (!src.read(offset, b, N)) return std::nullopt;
  uint64_t v = 0;
  // Byte i of the result counts from the least significant, so big-endian input is taken from its
  // far end: the bytes 12 34 give 0x1234 in big-endian and 0x3412 in little-endian.
  for (size_t i = 0; i < N; ++i) v |= uint64_t{b[big_endian ? N - 1 - i : i]} << (8 * i);
  return v;
}

}  // namespace

std::optional<uint16_t> ByteSource::u16(uint64_t offset, bool big_endian) const {
  const auto v = read_number<2>(*this, offset, big_endian);
  if (!v) return std::nullopt;
  return static_cast<uint16_t>(*v);
}

std::optional<uint32_t> ByteSource::u32(uint64_t offset, bool big_endian) const {
  const auto v = read_number<4>(*this, offset, big_endian);
  if (!v) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

std::optional<uint64_t> ByteSource::u64(uint64_t offset, bool big_endian) const {
  return read_number<8>(*this, offset, big_endian);
}

bool MemorySource::read(uint64_t offset, void* out, size_t n) const {
  if (!contains(offset, n)) return false;
  // The data pointer of an empty view may be null, which memcpy must not be given even for zero
  // bytes.
  if (n > 0) std::memcpy(out, bytes_.data() + offset, n);
  return true;
}

bool FileSource::read(uint64_t offset, void* out, size_t n) const {
  if (!contains(offset, n)) return false;
  auto* p = static_cast<char*>(out);
  while (n > 0) {
    // pread may deliver fewer bytes than asked for, so the loop carries on from where the last
    // call stopped.
    const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // error, or the file shrank under us
    p += got;
    n -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

}  // namespace vx
