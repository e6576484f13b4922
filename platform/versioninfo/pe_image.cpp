#include "platform/versioninfo/pe_image.h"

#include <cstring>
#include <string>
#include <vector>

namespace vx {

namespace {

constexpr uint32_t kResourceTypeVersion = 16;
constexpr uint32_t kVersionResourceId = 1;
constexpr uint32_t kSubdirectoryFlag = 0x80000000u;
constexpr uint32_t kNameFlag = 0x80000000u;
constexpr uint64_t kMaxResourceSize = 1u << 20;  // a version block is at most 64 KiB

struct Section {
  uint32_t virtual_address;
  uint32_t virtual_size;
  uint32_t raw_size;
  uint32_t raw_offset;
};

// Maps [rva, rva + n) to a file offset when it lies wholly in one section's
// raw data.
std::optional<uint64_t> rva_to_offset(const std::vector<Section>& sections, uint32_t rva, uint64_t n) {
  for (const Section& s : sections) {
    if (rva < s.virtual_address) continue;
    const uint64_t into = rva - s.virtual_address;
    if (into <= s.raw_size && n <= s.raw_size - into) return uint64_t{s.raw_offset} + into;
  }
  return std::nullopt;
}

struct Entry {
  uint32_t name;
  uint32_t target;
};

// The entries of the resource directory at `dir` (an offset into the
// resource section, whose file offset is `base` and size `limit`).
std::optional<std::vector<Entry>> read_directory(const ByteSource& image, uint64_t base, uint32_t limit,
                                                 uint32_t dir) {
  if (dir > limit || limit - dir < 16) return std::nullopt;
  const auto named = image.u16(base + dir + 12);
  const auto ids = image.u16(base + dir + 14);
  if (!named || !ids) return std::nullopt;
  const uint64_t count = uint64_t{*named} + *ids;
  const uint64_t bytes = count * 8;
  if (bytes > uint64_t{limit} - dir - 16) return std::nullopt;
  std::string raw(bytes, '\0');
  if (!image.read(base + dir + 16, raw.data(), raw.size())) return std::nullopt;
  std::vector<Entry> entries(count);
  for (uint64_t i = 0; i < count; ++i) {
    unsigned char b[8];
    std::memcpy(b, raw.data() + 8 * i, 8);
    entries[i].name = b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24;
    entries[i].target = b[4] | b[5] << 8 | b[6] << 16 | uint32_t{b[7]} << 24;
  }
  return entries;
}

// The subdirectory offset of the entry with numeric id `id`.
std::optional<uint32_t> find_subdirectory(const std::vector<Entry>& entries, uint32_t id) {
  for (const Entry& e : entries) {
    if (!(e.name & kNameFlag) && e.name == id) {
      if (!(e.target & kSubdirectoryFlag)) return std::nullopt;
      return e.target & ~kSubdirectoryFlag;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<ByteRange> find_pe_version_resource(const ByteSource& image) {
  // DOS header: "MZ", e_lfanew at 0x3C.
  const auto mz = image.u16(0);
  const auto pe_at = image.u32(0x3C);
  if (!mz || *mz != 0x5A4D || !pe_at) return std::nullopt;
  const uint64_t pe = *pe_at;
  const auto signature = image.u32(pe);
  if (!signature || *signature != 0x00004550) return std::nullopt;  // "PE\0\0"

  // COFF header, then the optional header with its data directories.
  const uint64_t coff = pe + 4;
  const auto section_count = image.u16(coff + 2);
  const auto optional_size = image.u16(coff + 16);
  if (!section_count || !optional_size) return std::nullopt;
  const uint64_t opt = coff + 20;
  const auto magic = image.u16(opt);
  if (!magic) return std::nullopt;
  uint64_t count_at;
  if (*magic == 0x10B) {
    count_at = 92;
  } else if (*magic == 0x20B) {
    count_at = 108;
  } else {
    return std::nullopt;
  }
  const auto directory_count = image.u32(opt + count_at);
  const uint64_t resource_dir_at = count_at + 4 + 2 * 8;  // data directory 2
  if (!directory_count || *directory_count < 3 || resource_dir_at + 8 > *optional_size) return std::nullopt;
  const auto resource_rva = image.u32(opt + resource_dir_at);
  const auto resource_size = image.u32(opt + resource_dir_at + 4);
  if (!resource_rva || !resource_size || *resource_rva == 0 || *resource_size == 0) return std::nullopt;

  // Section table.
  const uint64_t table = opt + *optional_size;
  if (!image.contains(table, uint64_t{*section_count} * 40)) return std::nullopt;
  std::vector<Section> sections;
  sections.reserve(*section_count);
  for (uint64_t i = 0; i < *section_count; ++i) {
    const uint64_t at = table + 40 * i;
    const auto vsize = image.u32(at + 8), va = image.u32(at + 12), raw_size = image.u32(at + 16),
               raw_at = image.u32(at + 20);
    if (!vsize || !va || !raw_size || !raw_at) return std::nullopt;
    sections.push_back({*va, *vsize, *raw_size, *raw_at});
  }

  // The resource tree lives in the raw data of the section holding its RVA;
  // directory offsets are relative to its start.
  uint32_t limit = *resource_size;
  auto base = rva_to_offset(sections, *resource_rva, limit);
  if (!base) {
    // The directory's size often includes virtual padding; use what is raw.
    for (const Section& s : sections) {
      if (*resource_rva >= s.virtual_address && *resource_rva - s.virtual_address < s.raw_size) {
        limit = std::min<uint32_t>(limit, s.raw_size - (*resource_rva - s.virtual_address));
        base = uint64_t{s.raw_offset} + (*resource_rva - s.virtual_address);
        break;
      }
    }
  }
  if (!base || !image.contains(*base, limit)) return std::nullopt;

  const auto types = read_directory(image, *base, limit, 0);
  if (!types) return std::nullopt;
  const auto names_dir = find_subdirectory(*types, kResourceTypeVersion);
  if (!names_dir) return std::nullopt;
  const auto names = read_directory(image, *base, limit, *names_dir);
  if (!names) return std::nullopt;
  const auto languages_dir = find_subdirectory(*names, kVersionResourceId);
  if (!languages_dir) return std::nullopt;
  const auto languages = read_directory(image, *base, limit, *languages_dir);
  if (!languages || languages->empty()) return std::nullopt;
  const Entry* chosen = &languages->front();
  for (const Entry& e : *languages) {
    if (e.name == 0) {
      chosen = &e;
      break;
    }
  }
  if (chosen->target & kSubdirectoryFlag) return std::nullopt;

  // IMAGE_RESOURCE_DATA_ENTRY: data RVA, size, code page, reserved.
  const uint32_t data_entry = chosen->target;
  if (data_entry > limit || limit - data_entry < 16) return std::nullopt;
  const auto data_rva = image.u32(*base + data_entry);
  const auto data_size = image.u32(*base + data_entry + 4);
  if (!data_rva || !data_size || *data_size == 0 || *data_size > kMaxResourceSize) return std::nullopt;
  const auto data_at = rva_to_offset(sections, *data_rva, *data_size);
  if (!data_at || !image.contains(*data_at, *data_size)) return std::nullopt;
  return ByteRange{*data_at, *data_size};
}

}  // namespace vx
