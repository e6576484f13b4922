/*
 * Finds named sections and exported symbol names by walking the section header table of an ELF
 * image. read_section_table checks the identification bytes, takes the class and byte order from
 * them, and makes sure that the whole table lies in the image. The two searches then fetch headers
 * through that table and check the range of a section before they use its contents. Nothing is
 * cached, so each call parses the image afresh. The shared-object check stands apart and looks
 * only at the file header.
 */
#include "platform/versioninfo/elf_image.h"

#include <algorithm>

namespace vx {

namespace {

constexpr uint32_t kSectionNoBits = 8;       // SHT_NOBITS
constexpr uint32_t kSectionDynamicSymbols = 11;  // SHT_DYNSYM
constexpr uint16_t kExtendedIndex = 0xFFFF;  // SHN_XINDEX
constexpr uint16_t kUndefinedSection = 0;    // SHN_UNDEF

// The fields of a section header that we use, for both classes.
struct SectionHeader {
  uint32_t name = 0;
  uint32_t type = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint32_t link = 0;
  uint64_t entry_size = 0;
};

struct Layout {
  bool is64;
  bool big;
  // The smallest section header of the class. A table may declare larger entries, so stepping from
  // one header to the next uses entry_size instead.
  uint64_t header_size() const { return is64 ? 64 : 40; }
};

// The field offsets differ because offset, size and entry size take 8 bytes in ELF64 and 4 in
// ELF32; the narrow values are widened so that callers need not care. `at` may be unchecked: a
// header that runs past the end of the image makes one of the field reads fail.
std::optional<SectionHeader> read_header(const ByteSource& image, const Layout& l, uint64_t at) {
  SectionHeader h;
  const auto name = image.u32(at, l.big), type = image.u32(at + 4, l.big);
  if (!name || !type) return std::nullopt;
  h.name = *name;
  h.type = *type;
  if (l.is64) {
    const auto offset = image.u64(at + 24, l.big), size = image.u64(at + 32, l.big);
    const auto link = image.u32(at + 40, l.big);
    const auto entry_size = image.u64(at + 56, l.big);
    if (!offset || !size || !link || !entry_size) return std::nullopt;
    h.offset = *offset;
    h.size = *size;
    h.link = *link;
    h.entry_size = *entry_size;
  } else {
    const auto offset = image.u32(at + 16, l.big), size = image.u32(at + 20, l.big);
    const auto link = image.u32(at + 24, l.big);
    const auto entry_size = image.u32(at + 36, l.big);
    if (!offset || !size || !link || !entry_size) return std::nullopt;
    h.offset = *offset;
    h.size = *size;
    h.link = *link;
    h.entry_size = *entry_size;
  }
  return h;
}

// The section header table of a well-formed ELF image, wholly inside it.
struct SectionTable {
  Layout layout;
  uint64_t offset;
  uint64_t entry_size;
  uint64_t count;
  uint64_t strings_index;  // of the section-name string table

  std::optional<SectionHeader> section(const ByteSource& image, uint64_t index) const {
    if (index >= count) return std::nullopt;
    // This cannot overflow for a table from read_section_table, which has shown that count *
    // entry_size bytes starting at offset fit in the image.
    return read_header(image, layout, offset + index * entry_size);
  }
};

std::optional<SectionTable> read_section_table(const ByteSource& image) {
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
  // An e_shoff of zero means that there is no section header table. The lower bound on the entry
  // size also keeps the division further down from dividing by zero.
  if (!entsize || !shnum || !shstrndx || shoff == 0 || *entsize < l.header_size()) return std::nullopt;

  // Section 0 holds the real count and string-table index when they overflow.
  uint64_t count = *shnum;
  uint64_t strings_index = *shstrndx;
  // With e_shnum 0 and a size of 70000 in section 0, count becomes 70000. This header is read
  // before the range of the table has been checked, and relies on the bounds checks of the number
  // reads.
  if (count == 0 || strings_index == kExtendedIndex) {
    const auto first = read_header(image, l, shoff);
    if (!first) return std::nullopt;
    if (count == 0) count = first->size;
    if (strings_index == kExtendedIndex) strings_index = first->link;
  }
  // The division comes first because the product can wrap: 2^58 entries of 64 bytes multiply to 0
  // in 64 bits, which contains would accept.
  if (count == 0 || count > image.size() / *entsize || !image.contains(shoff, count * *entsize)) {
    return std::nullopt;
  }
  return SectionTable{l, shoff, *entsize, count, strings_index};
}

// The zero-terminated text at `at` of a string table section; nullopt when it
// does not end inside the section.
std::optional<std::string> read_string(const ByteSource& image, const SectionHeader& strings, uint64_t at) {
  std::string text;
  char chunk[64];
  // Expects the section itself to lie in the image, which the caller checks. From `at` 30 in a
  // section of 100 bytes this reads 64 bytes, then the last 6, and gives up at 100. An `at` at or
  // past the end reads nothing.
  while (at < strings.size) {
    const uint64_t n = std::min<uint64_t>(sizeof chunk, strings.size - at);
    if (!image.read(strings.offset + at, chunk, n)) return std::nullopt;
    const std::string_view part(chunk, n);
    const size_t end = part.find('\0');
    if (end != std::string_view::npos) return text.append(part.substr(0, end));
    text.append(part);
    at += n;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ByteRange> find_elf_section(const ByteSource& image, std::string_view name) {
  const auto table = read_section_table(image);
  // read_section_table leaves the string table index unchecked, since the export list does not
  // need the section names.
  if (!table || table->strings_index >= table->count) return std::nullopt;
  const auto strings = table->section(image, table->strings_index);
  if (!strings || strings->type == kSectionNoBits || !image.contains(strings->offset, strings->size)) {
    return std::nullopt;
  }

  // One byte more than the name, to take in the terminator as well; without it, a search for
  // ".vxversion" would also match ".vxversion2".
  std::string found(name.size() + 1, '\0');
  for (uint64_t i = 0; i < table->count; ++i) {
    const auto h = table->section(image, i);
    if (!h) return std::nullopt;
    // The first test keeps the subtraction in the second from wrapping. A name too close to the
    // end of the table to match is skipped and does not fail the search.
    if (h->name > strings->size || name.size() + 1 > strings->size - h->name) continue;
    if (!image.read(strings->offset + h->name, found.data(), found.size())) return std::nullopt;
    if (found.compare(0, name.size(), name) != 0 || found.back() != '\0') continue;
    if (h->type == kSectionNoBits || !image.contains(h->offset, h->size)) return std::nullopt;
    return ByteRange{h->offset, h->size};
  }
  return std::nullopt;
}

std::vector<std::string> elf_export_names(const ByteSource& image) {
  const auto table = read_section_table(image);
  if (!table) return {};
  std::optional<SectionHeader> symbols;
  for (uint64_t i = 0; i < table->count && !symbols; ++i) {
    const auto h = table->section(image, i);
    if (!h) return {};
    if (h->type == kSectionDynamicSymbols) symbols = h;
  }
  if (!symbols) return {};
  // The link field of a symbol table is the section index of its string table, which need not be
  // the one that holds the section names. An index out of range gives nullopt.
  const auto strings = table->section(image, symbols->link);
  const uint64_t symbol_size = table->layout.is64 ? 24 : 16;
  // Entries may be larger than the symbol structure but not smaller, which also rules out a zero
  // divisor for the count below.
  if (!strings || strings->type == kSectionNoBits || !image.contains(strings->offset, strings->size) ||
      symbols->entry_size < symbol_size || !image.contains(symbols->offset, symbols->size)) {
    return {};
  }

  const bool big = table->layout.big;
  std::vector<std::string> names;
  const uint64_t count = symbols->size / symbols->entry_size;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t at = symbols->offset + i * symbols->entry_size;
    // st_name first in both classes; st_info, st_other and st_shndx follow
    // it in ELF64 and come after st_value and st_size in ELF32.
    const uint64_t info_at = table->layout.is64 ? at + 4 : at + 12;
    // st_info and st_other are single bytes side by side, so byte order does not matter for them.
    // st_shndx follows at info_at + 2, which is at + 6 in ELF64 and at + 14 in ELF32.
    unsigned char info_other[2];
    const auto name = image.u32(at, big);
    const auto section = image.u16(info_at + 2, big);
    if (!name || !section || !image.read(info_at, info_other, sizeof info_other)) return {};
    // The low four bits hold the symbol type, which is ignored, so functions and data are both
    // listed: 0x12 and 0x11 each give binding 1.
    const unsigned binding = info_other[0] >> 4;      // STB_GLOBAL 1, STB_WEAK 2
    const unsigned visibility = info_other[1] & 0x3;  // STV_DEFAULT 0, STV_PROTECTED 3
    // Only section index 0 counts as undefined; reserved indexes such as the one for absolute
    // symbols pass. The null symbol that starts a symbol table is dropped here too.
    if (*section == kUndefinedSection || (binding != 1 && binding != 2) ||
        (visibility != 0 && visibility != 3)) {
      continue;
    }
    auto text = read_string(image, *strings, *name);
    // One unreadable name discards the names gathered so far, so a caller gets the full list or an
    // empty one.
    if (!text) return {};
    names.push_back(std::move(*text));
  }
  return names;
}

bool is_elf_shared_object_for_this_machine(const ByteSource& image) {
  unsigned char ident[6];
  if (!image.read(0, ident, sizeof ident)) return false;
  if (ident[0] != 0x7F || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F') return false;
  constexpr uint16_t kSharedObject = 3;  // ET_DYN
  constexpr uint16_t kX86_64 = 62;       // EM_X86_64
  // Read as little-endian before the byte order is known, which does no harm because ident[5] must
  // be 1 as well. In an image too short for these fields they are nullopt, which compares unequal
  // to the constants.
  const auto type = image.u16(0x10), machine = image.u16(0x12);
  return ident[4] == 2 && ident[5] == 1 && type == kSharedObject && machine == kX86_64;
}

}  // namespace vx
