// TvxTIFF::ReadTIFFInfo and its directory walk (see vx_tiff.h and
// tiff_info_internal.h).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "imaging/tiff_info_internal.h"
#include "imaging/vx_tiff.h"
#include "platform/classes/stream.h"
#include "platform/variant/variant.h"

namespace vx::imaging {

size_t TiffMemorySource::read(uint64_t offset, void* out, size_t count) {
  // Checked before the subtraction below, which would wrap around for an offset past the end.
  if (offset >= bytes_.size()) return 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(count, bytes_.size() - offset));
  std::memcpy(out, bytes_.data() + offset, n);
  return n;
}

namespace {

// A file read through the file stream, a block at a time: the directories
// of a chain lie scattered, each read small.
class TiffFileSource : public TiffByteSource {
 public:
  // Opens the file at once; a missing file raises here, before anything is read. Other openers are
  // not shut out.
  explicit TiffFileSource(const std::u16string& path) : stream_(path, fmOpenRead | fmShareDenyNone) {}
  uint64_t size() override {
    // A negative size_ means not asked yet; the size is then kept for the life of the source.
    if (size_ < 0) size_ = stream_.Size();
    return static_cast<uint64_t>(size_);
  }
  // Requests of up to a block are served from the buffered block, larger ones bypass it and leave
  // it as it was.
  size_t read(uint64_t offset, void* out, size_t count) override {
    if (count > kBlock) return read_direct(offset, out, count);
    // Refills unless the whole range lies in the block, with the new block starting at the offset
    // asked for. Near the end of the file a range can still stick out after that, and the caller
    // gets fewer bytes.
    if (offset < block_start_ || offset + count > block_start_ + block_.size()) {
      block_.resize(kBlock);
      // Shrinks to what was really read, so the size of block_ marks the valid bytes.
      block_.resize(read_direct(offset, block_.data(), kBlock));
      block_start_ = offset;
    }
    const uint64_t skip = offset - block_start_;
    const size_t n = skip >= block_.size() ? 0 : static_cast<size_t>(std::min<uint64_t>(count, block_.size() - skip));
    std::memcpy(out, block_.data() + skip, n);
    return n;
  }

 private:
  static constexpr size_t kBlock = 4096;
  size_t read_direct(uint64_t offset, void* out, size_t count) {
    if (offset >= size()) return 0;
    stream_.Seek(static_cast<int64_t>(offset), soBeginning);
    return static_cast<size_t>(stream_.Read(out, static_cast<int64_t>(count)));
  }
  TFileStream stream_;
  int64_t size_ = -1;
  std::vector<uint8_t> block_;
  uint64_t block_start_ = 0;
};

// Upper limit of the count, which ends the walk on an extremely long chain.
constexpr uint32_t kMaxDirectories = 1'000'000;

// Decodes numbers in the file's byte order. The source is held by reference and has to outlive the
// reader; u16 and u32 return false on a short read and leave the output as it was.
class TiffInfoReader {
 public:
  TiffInfoReader(TiffByteSource& source, bool little) : source_(source), little_(little) {}
  bool u16(uint64_t at, uint32_t& value) {
    uint8_t b[2];
    if (source_.read(at, b, 2) != 2) return false;
    value = little_ ? b[0] | (b[1] << 8) : (b[0] << 8) | b[1];
    return true;
  }
  bool u32(uint64_t at, uint32_t& value) {
    uint8_t b[4];
    if (source_.read(at, b, 4) != 4) return false;
    value = little_ ? uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24)
                    : (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    return true;
  }
  // An entry's value: the first two bytes of the field for SHORT, all four
  // for LONG and every other type.
  uint32_t value(const uint8_t* field, uint32_t type) const {
    if (type == 3) return little_ ? field[0] | (field[1] << 8) : (field[0] << 8) | field[1];
    return little_ ? uint32_t{field[0]} | (uint32_t{field[1]} << 8) | (uint32_t{field[2]} << 16) |
                         (uint32_t{field[3]} << 24)
                   : (uint32_t{field[0]} << 24) | (uint32_t{field[1]} << 16) | (uint32_t{field[2]} << 8) | field[3];
  }
  TiffByteSource& source() { return source_; }

 private:
  TiffByteSource& source_;
  bool little_;
};

// The directories of the chain from `first`, each counted once.
int32_t count_directories(TiffInfoReader& reader, uint32_t first) {
  const uint64_t size = reader.source().size();
  std::unordered_set<uint32_t> counted;  // used once the chain stops rising
  uint32_t highest = 0;
  bool rising = true;
  int32_t count = 0;
  uint32_t offset = first;
  while (count < static_cast<int32_t>(kMaxDirectories)) {
    uint32_t entries = 0;
    // The two count bytes are enough for a directory to count; its entries may be cut off.
    if (uint64_t{offset} + 2 > size || !reader.u16(offset, entries)) break;
    ++count;
    if (!rising) counted.insert(offset);
    highest = offset;
    // Computed in 64 bits, as an offset near 4 GiB plus up to 65535 entries would overflow 32.
    const uint64_t field = uint64_t{offset} + 2 + 12ull * entries;
    uint32_t next = 0;
    if (!reader.u32(field, next)) break;
    // The chain ends at 0, at a link to its own link field, or back at the first directory.
    if (next == 0 || next == field || next == first) break;
    // While offsets rise none can repeat, so no set is needed. The first step back fills it: for
    // 8, 72, 136 and then 72, the set becomes 8, 72, 136, the check below finds 72 and the count
    // stays 3.
    if (rising && next <= highest) {
      // Every directory so far lay below `next`'s predecessor in rising
      // order; from here on they are remembered one by one. Re-walk the
      // counted part once to fill the set.
      rising = false;
      uint32_t at = first;
      // Bounded by the count, since the chain itself may loop. These reads have already succeeded
      // once, the last link included.
      for (int32_t i = 0; i < count; ++i) {
        counted.insert(at);
        uint32_t n = 0, after = 0;
        reader.u16(at, n);
        reader.u32(uint64_t{at} + 2 + 12ull * n, after);
        at = after;
      }
    }
    if (!rising && counted.count(next)) break;
    offset = next;
  }
  return count;
}

std::string compression_name(uint32_t code) {
  switch (code) {
    case 1:
    case 32771:
      return "No";
    case 2:
      return "CCITT 1D";
    case 3:
      return "CCITT Group 3";
    case 4:
      return "CCITT Group 4";
    case 5:
      return "LZW";
    case 6:
      return "JPEG";
    case 32773:
      return "PackBits";
    default: {
      // The longest text has 29 characters, as a 32-bit code prints as eight hex digits.
      char text[40];
      std::snprintf(text, sizeof text, "an Invalid (%08X) type of", code);
      return text;
    }
  }
}

// A RATIONAL at `offset` rounded half to even; 0 for a denominator of 0 or
// a value that cannot be read.
int32_t rational(TiffInfoReader& reader, uint32_t offset) {
  uint32_t numerator = 0, denominator = 0;
  // The second offset is widened first, so that adding 4 cannot wrap round to the start of the
  // file.
  if (!reader.u32(offset, numerator) || !reader.u32(uint64_t{offset} + 4, denominator) || denominator == 0) return 0;
  // Half to even: 601/2 = 300.5 becomes 300.
  return static_cast<int32_t>(vx::round_half_even(static_cast<double>(numerator) / denominator));
}

}  // namespace

// Checks the header, counts the chain, then takes the fields from the first directory alone. The
// caller's record is assigned only at the end, so a false result leaves it untouched.
bool read_tiff_info(TiffByteSource& source, TvxTIFFInfo& info) {
  uint8_t header[8];
  if (source.read(0, header, 8) != 8) return false;
  // Byte-order mark and version 42 are compared together, the version in the order that the mark
  // announces.
  const bool little = std::memcmp(header, "II\x2A\x00", 4) == 0;
  if (!little && std::memcmp(header, "MM\x00\x2A", 4) != 0) return false;
  TiffInfoReader reader(source, little);
  uint32_t first = 0;
  reader.u32(4, first);
  if (first == 0) return false;
  TvxTIFFInfo result;
  result.Images = count_directories(reader, first);
  // Zero means that not even the entry count of the first directory could be read.
  if (result.Images == 0) return false;

  uint32_t entries = 0;
  reader.u16(first, entries);
  for (uint32_t i = 0; i < entries; ++i) {
    uint8_t entry[12];
    if (source.read(uint64_t{first} + 2 + 12ull * i, entry, 12) != 12) break;  // past the end: no more entries
    // Tag and type are 16-bit fields, so both are decoded as SHORT whatever the entry's own type.
    const uint32_t tag = reader.value(entry, 3);
    const uint32_t type = reader.value(entry + 2, 3);
    const uint32_t value = reader.value(entry + 8, type);
    // A tag that occurs twice overwrites, so the last entry wins; absent tags keep the record's
    // defaults.
    switch (tag) {
      case 256:
        result.Width = static_cast<int32_t>(value);
        break;
      case 257:
        result.Height = static_cast<int32_t>(value);
        break;
      case 259:
        // Codes are 16 bits wide, so a LONG of 0x10004 counts as 4.
        result.CompType = static_cast<int32_t>(value & 0xFFFF);
        result.CompStr = compression_name(value & 0xFFFF);
        break;
      case 282:
        // The field holds the offset of the fraction, not the value, so it is read as four bytes
        // whatever type the entry states.
        result.XRes = rational(reader, reader.value(entry + 8, 4));
        break;
      case 283:
        result.YRes = rational(reader, reader.value(entry + 8, 4));
        break;
      default:
        break;
    }
  }
  info = result;
  return true;
}

}  // namespace vx::imaging

// An exception from opening the file passes through to the caller with the record unchanged.
bool TvxTIFF::ReadTIFFInfo(const std::u16string& AFile, TvxTIFFInfo& TIFFinfo) {
  vx::imaging::TiffFileSource source(AFile);
  return vx::imaging::read_tiff_info(source, TIFFinfo);
}
