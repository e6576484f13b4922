#include "platform/versioninfo/elf_image.h"

#include <string>

namespace vx {

namespace {

constexpr uint32_t kSectionNoBits = 8;     // SHT_NOBITS
constexpr uint16_t kExtendedIndex = 0xFFFF;  // SHN_XINDEX

// The fields of a section header that we use, for both classes.
struct SectionHeader {
  uint32_t name = 0;
  uint32_t type = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint32_t link = 0;
};

struct Layout {
  bool is64;
  bool big;
  uint64_t header_size() const { return is64 ? 64 : 40; }
};

std::optional<SectionHeader> read_header(const ByteSource& image, const Layout& l, uint64_t at) {
  SectionHeader h;
  const auto name = image.u32(at, l.big), type = image.u32(at + 4, l.big);
  if (!name || !type) return std::nullopt;
  h.name = *name;
  h.type = *type;
  if (l.is64) {
    const auto offset = image.u64(at + 24, l.big), size = image.u64(at + 32, l.big);
    const auto link = image.u32(at + 40, l.big);
    if (!offset || !size || !link) return std::nullopt;
    h.offset = *offset;
    h.size = *size;
    h.link = *link;
  } else {
    const auto offset = image.u32(at + 16, l.big), size = image.u32(at + 20, l.big);
    const auto link = image.u32(at + 24, l.big);
    if (!offset || !size || !link) return std::nullopt;
    h.offset = *offset;
    h.size = *size;
    h.link = *link;
  }
  return h;
}

}  // namespace

std::optional<ByteRange> find_elf_section(const ByteSource& image, std::string_view name) {
  unsigned char ident[6];
  if (!image.read(0, ident, sizeof ident)) return std::nullopt;
  if (ident[0] != 0x7F || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F') return std::nullopt;
  if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2)) return std::nullopt;
  const Layout l{ident[4] == 2, ident[5] == 2};

  // e_shoff, e_shentsize, e_shnum, e_shstrndx.
  uint64_t shoff = 0;
  if (l.is64) {
    const auto v = image.u64(0x28, l.big);
    if (!v) return std::nullopt;
    shoff = *v;
  } else {
    const auto v = image.u32(0x20, l.big);
    if (!v) return std::nullopt;
    shoff = *v;
  }
  const auto entsize = image.u16(l.is64 ? 0x3A : 0x2E, l.big);
  const auto shnum = image.u16(l.is64 ? 0x3C : 0x30, l.big);
  const auto shstrndx = image.u16(l.is64 ? 0x3E : 0x32, l.big);
  if (!entsize || !shnum || !shstrndx || shoff == 0 || *entsize < l.header_size()) return std::nullopt;

  // Section 0 holds the real count and string-table index when they overflow.
  uint64_t count = *shnum;
  uint64_t strings_index = *shstrndx;
  if (count == 0 || strings_index == kExtendedIndex) {
    const auto first = read_header(image, l, shoff);
    if (!first) return std::nullopt;
    if (count == 0) count = first->size;
    if (strings_index == kExtendedIndex) strings_index = first->link;
  }
  if (count == 0 || count > image.size() / *entsize || !image.contains(shoff, count * *entsize)) {
    return std::nullopt;
  }
  if (strings_index >= count) return std::nullopt;
  const auto strings = read_header(image, l, shoff + strings_index * *entsize);
  if (!strings || strings->type == kSectionNoBits || !image.contains(strings->offset, strings->size)) {
    return std::nullopt;
  }

  std::string found(name.size() + 1, '\0');
  for (uint64_t i = 0; i < count; ++i) {
    const auto h = read_header(image, l, shoff + i * *entsize);
    if (!h) return std::nullopt;
    if (h->name > strings->size || name.size() + 1 > strings->size - h->name) continue;
    if (!image.read(strings->offset + h->name, found.data(), found.size())) return std::nullopt;
    if (found.compare(0, name.size(), name) != 0 || found.back() != '\0') continue;
    if (h->type == kSectionNoBits || !image.contains(h->offset, h->size)) return std::nullopt;
    return ByteRange{h->offset, h->size};
  }
  return std::nullopt;
}

std::vector<std::string> elf_export_names(const ByteSource&) { return {}; }

bool is_elf_shared_object_for_this_machine(const ByteSource&) { return false; }

}  // namespace vx
