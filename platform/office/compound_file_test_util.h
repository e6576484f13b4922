// Test support: a small writer of compound files (version 3, 512-byte
// sectors; streams below 4096 bytes in the mini stream, the others in
// sectors of their own; every stream a child of the root storage), and the
// streams of a message file. Used by the tests of the readers and of the
// document converter.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::office::test {

// One stream for compound_file. The size of `data` decides where it is stored; an empty one gets a
// directory entry but no sectors.
struct CompoundStream {
  std::u16string name;
  std::string data;
};

// Overwrites two bytes in place, low byte first; `out` must already hold at + 2 bytes, since
// nothing is appended.
inline void put_le16(std::string& out, size_t at, uint16_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>(value >> 8);
}

// Low half first as well, so 0x0E060040 is stored as 40 00 06 0E.
inline void put_le32(std::string& out, size_t at, uint32_t value) {
  put_le16(out, at, static_cast<uint16_t>(value & 0xFFFF));
  put_le16(out, at + 2, static_cast<uint16_t>(value >> 16));
}

// Works in two passes: first the sector counts and chains are settled, then the file is allocated
// at its final size and filled in by offset.
inline std::string compound_file(const std::vector<CompoundStream>& streams) {
  constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD;
  constexpr size_t kSector = 512;
  // Rounds up: 0 bytes need 0 sectors, 512 need 1, 513 need 2.
  const auto sectors_for = [](size_t bytes) { return (bytes + kSector - 1) / kSector; };
  std::string mini;
  std::vector<uint32_t> mini_fat;
  // First sector of each stream; it counts 64-byte mini sectors for small streams and 512-byte
  // sectors for big ones. Empty streams keep kEnd.
  std::vector<uint32_t> starts(streams.size(), kEnd);
  std::vector<size_t> big;  // indices of streams with sectors of their own
  for (size_t i = 0; i < streams.size(); ++i) {
    const std::string& data = streams[i].data;
    if (data.empty()) continue;
    if (data.size() >= 4096) {
      big.push_back(i);
      continue;
    }
    // Exact, because `mini` is padded to a multiple of 64 after each stream.
    const uint32_t first = static_cast<uint32_t>(mini.size() / 64);
    const size_t count = (data.size() + 63) / 64;
    // Each entry names the next mini sector. A first stream of 130 bytes takes three: 1, 2, kEnd.
    for (size_t k = 0; k < count; ++k) mini_fat.push_back(k + 1 < count ? first + static_cast<uint32_t>(k) + 1 : kEnd);
    mini += data;
    // 130 bytes are padded by 62 to 192; the outer % 64 adds nothing when the size is already a
    // multiple.
    mini.resize(mini.size() + (64 - mini.size() % 64) % 64, '\0');
    starts[i] = first;
  }
  // 128 bytes per entry, plus one entry for the root: five streams make 768 bytes, so two sectors.
  const size_t directory = sectors_for((streams.size() + 1) * 128);
  const size_t mini_fat_sectors = sectors_for(mini_fat.size() * 4);
  const size_t mini_sectors = sectors_for(mini.size());
  size_t big_sectors = 0;
  for (size_t i : big) big_sectors += sectors_for(streams[i].data.size());
  const size_t others = directory + mini_fat_sectors + mini_sectors + big_sectors;
  // The FAT must also describe its own sectors, so its size is searched for. With 127 other
  // sectors one FAT sector (128 entries) is enough; with 128 it takes two.
  size_t fat_sectors = 1;
  while (fat_sectors * (kSector / 4) < fat_sectors + others) ++fat_sectors;
  std::vector<uint32_t> fat(fat_sectors * (kSector / 4), kFree);
  uint32_t next = 0;
  // Takes the next `count` sectors in a row and links them, so a chain's data can later be written
  // in one piece. A count of 0 takes nothing and gives kEnd.
  const auto chain = [&](size_t count) {
    const uint32_t first = next;
    for (size_t k = 0; k < count; ++k, ++next) fat[next] = k + 1 < count ? next + 1 : kEnd;
    return count ? first : kEnd;
  };
  // The FAT takes sectors 0 and up, before any chain; the list in the header and the writing of
  // the FAT below rely on that.
  for (size_t k = 0; k < fat_sectors; ++k) fat[next++] = kFatSector;
  const uint32_t directory_start = chain(directory);
  const uint32_t mini_fat_start = chain(mini_fat_sectors);
  const uint32_t mini_start = chain(mini_sectors);
  for (size_t i : big) starts[i] = chain(sectors_for(streams[i].data.size()));

  // One sector more than was handed out, for the header in front of sector 0.
  std::string file(kSector * (1 + next), '\0');
  file.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  put_le16(file, 24, 0x3E);
  put_le16(file, 26, 3);
  put_le16(file, 28, 0xFFFE);
  // Sizes as powers of two: 2^9 = 512 is kSector, and the 6 below gives mini sectors of 64.
  put_le16(file, 30, 9);
  put_le16(file, 32, 6);
  put_le32(file, 44, static_cast<uint32_t>(fat_sectors));
  put_le32(file, 48, directory_start);
  // Must agree with the limit that sorted the streams above, or a reader would look for a stream
  // in the wrong place.
  put_le32(file, 56, 4096);
  put_le32(file, 60, mini_fat_sectors ? mini_fat_start : kEnd);
  put_le32(file, 64, static_cast<uint32_t>(mini_fat_sectors));
  put_le32(file, 68, kEnd);
  for (size_t k = 0; k < 109; ++k) put_le32(file, 76 + 4 * k, k < fat_sectors ? static_cast<uint32_t>(k) : kFree);
  const auto sector_at = [&](uint32_t sector) { return kSector * (sector + 1); };
  for (size_t k = 0; k < fat.size(); ++k) put_le32(file, sector_at(0) + 4 * k, fat[k]);
  const auto entry = [&](size_t index, const std::u16string& name, uint8_t type, uint32_t child, uint32_t right,
                         uint32_t start, uint32_t size) {
    const size_t at = sector_at(directory_start) + 128 * index;
    for (size_t c = 0; c < name.size() && c < 31; ++c) put_le16(file, at + 2 * c, name[c]);
    // Length in bytes with the closing zero: "Root Entry" has 10 units, so 22.
    put_le16(file, at + 64, static_cast<uint16_t>(2 * (std::min<size_t>(name.size(), 31) + 1)));
    file[at + 66] = static_cast<char>(type);
    file[at + 67] = 1;  // black
    put_le32(file, at + 68, kFree);
    put_le32(file, at + 72, right);
    put_le32(file, at + 76, child);
    put_le32(file, at + 116, start);
    put_le32(file, at + 120, size);
  };
  // The root entry carries the mini stream: its start sector and its padded size.
  entry(0, u"Root Entry", 5, streams.empty() ? kFree : 1, kFree, mini.empty() ? kEnd : mini_start,
        static_cast<uint32_t>(mini.size()));
  // The streams form a plain list through their right siblings: entry 1 points to 2, and so on,
  // and the last has none.
  for (size_t i = 0; i < streams.size(); ++i)
    entry(i + 1, streams[i].name, 2, kFree, i + 1 < streams.size() ? static_cast<uint32_t>(i + 2) : kFree, starts[i],
          static_cast<uint32_t>(streams[i].data.size()));
  for (size_t k = 0; k < mini_fat.size(); ++k) put_le32(file, sector_at(mini_fat_start) + 4 * k, mini_fat[k]);
  // Without small streams mini_start is kEnd, which is no place in the file.
  if (!mini.empty()) file.replace(sector_at(mini_start), mini.size(), mini);
  for (size_t i : big) file.replace(sector_at(starts[i]), streams[i].data.size(), streams[i].data);
  return file;
}

// Writes the low byte first and adds no closing zero.
inline std::string utf16le_bytes(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// The properties stream of a message with one fixed-size property.
inline std::string message_properties(uint32_t tag, uint64_t value) {
  std::string bytes(32 + 16, '\0');
  put_le32(bytes, 32, tag);
  put_le32(bytes, 36, 6);
  put_le32(bytes, 40, static_cast<uint32_t>(value & 0xFFFFFFFF));
  put_le32(bytes, 44, static_cast<uint32_t>(value >> 32));
  return bytes;
}

// A message file: subject, sender and display-to in UTF-16, the plain
// body, and the delivery time 2024-03-01 12:00:00 UTC.
inline std::string message_file(const std::u16string& subject, const std::u16string& body) {
  // FILETIME counts 100 ns steps from 1601: 1709294400 s of Unix time + 11644473600 s =
  // 13353768000 s, times 10^7.
  constexpr uint64_t kDelivered = 133537680000000000ull;  // 2024-03-01 12:00:00 UTC as a FILETIME
  // A body of 2048 UTF-16 units reaches 4096 bytes and so moves from the mini stream to sectors of
  // its own.
  return compound_file({
      {u"__properties_version1.0", message_properties(0x0E060040u, kDelivered)},
      {u"__substg1.0_0037001F", utf16le_bytes(subject)},
      {u"__substg1.0_0C1A001F", utf16le_bytes(u"Erika Mustermann")},
      {u"__substg1.0_0E04001F", utf16le_bytes(u"Max Mustermann")},
      {u"__substg1.0_1000001F", utf16le_bytes(body)},
  });
}

}  // namespace vx::office::test
