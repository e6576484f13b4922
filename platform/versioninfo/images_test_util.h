// Test support: minimal PE and ELF images carrying a given version block,
// and ELF shared objects with a given dynamic symbol table, made byte by byte. Used by the version-block tests and the foundation's
// version-tool tests. Header only; values only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vx::test_images {

// Little- or big-endian numbers written into a growing byte image.
class Image {
 public:
  explicit Image(bool big_endian = false) : big_(big_endian) {}
  void put(size_t at, uint64_t v, size_t width) {
    if (bytes_.size() < at + width) bytes_.resize(at + width, '\0');
    for (size_t i = 0; i < width; ++i) {
      bytes_[at + (big_ ? width - 1 - i : i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
  }
  void put16(size_t at, uint64_t v) { put(at, v, 2); }
  void put32(size_t at, uint64_t v) { put(at, v, 4); }
  void put64(size_t at, uint64_t v) { put(at, v, 8); }
  void put_bytes(size_t at, const std::string& b) {
    if (bytes_.size() < at + b.size()) bytes_.resize(at + b.size(), '\0');
    bytes_.replace(at, b.size(), b);
  }
  void resize(size_t n) { bytes_.resize(n, '\0'); }
  std::string take() { return std::move(bytes_); }

 private:
  bool big_;
  std::string bytes_;
};

inline constexpr uint32_t kRsrcRaw = 0x200, kRsrcRva = 0x1000, kBlockInRsrc = 0x58;

// A minimal PE image (PE32+ or PE32) with one section ".rsrc" holding the
// resource tree type 16 / id 1 / language 0x409 -> `block`.
inline std::string make_pe_image(const std::string& block, bool pe32_plus) {
  Image im;
  im.put16(0, 0x5A4D);  // "MZ"
  im.put32(0x3C, 0x40);
  im.put32(0x40, 0x00004550);  // "PE\0\0"
  const size_t coff = 0x44, opt = coff + 20;
  const uint16_t opt_size = pe32_plus ? 0xF0 : 0xE0;
  im.put16(coff, pe32_plus ? 0x8664 : 0x014C);
  im.put16(coff + 2, 1);  // one section
  im.put16(coff + 16, opt_size);
  im.put16(coff + 18, pe32_plus ? 0x0022 : 0x0102);
  const uint32_t rsrc_size = kBlockInRsrc + static_cast<uint32_t>(block.size());
  const uint32_t raw_size = (rsrc_size + 0x1FF) & ~0x1FFu;
  im.put16(opt, pe32_plus ? 0x20B : 0x10B);
  const size_t dirs = pe32_plus ? 112 : 96;
  if (pe32_plus) {
    im.put64(opt + 24, 0x140000000);
  } else {
    im.put32(opt + 28, 0x400000);
  }
  im.put32(opt + 32, 0x1000);  // section alignment
  im.put32(opt + 36, 0x200);   // file alignment
  im.put16(opt + 40, 6);       // OS version
  im.put16(opt + 48, 6);       // subsystem version
  im.put32(opt + 56, kRsrcRva + ((rsrc_size + 0xFFF) & ~0xFFFu));  // size of image
  im.put32(opt + 60, 0x200);                                       // size of headers
  im.put16(opt + 68, 3);                                           // console
  im.put32(opt + dirs - 4, 16);                                    // number of data directories
  im.put32(opt + dirs + 2 * 8, kRsrcRva);
  im.put32(opt + dirs + 2 * 8 + 4, rsrc_size);
  const size_t section = opt + opt_size;
  im.put_bytes(section, std::string(".rsrc\0\0\0", 8));
  im.put32(section + 8, rsrc_size);
  im.put32(section + 12, kRsrcRva);
  im.put32(section + 16, raw_size);
  im.put32(section + 20, kRsrcRaw);
  im.put32(section + 36, 0x40000040);  // initialised data, readable
  // Resource tree: type -> name -> language -> data entry -> block.
  const size_t r = kRsrcRaw;
  im.put16(r + 0x00 + 14, 1);
  im.put32(r + 0x10, 16);
  im.put32(r + 0x14, 0x80000000u | 0x18);
  im.put16(r + 0x18 + 14, 1);
  im.put32(r + 0x28, 1);
  im.put32(r + 0x2C, 0x80000000u | 0x30);
  im.put16(r + 0x30 + 14, 1);
  im.put32(r + 0x40, 0x0409);
  im.put32(r + 0x44, 0x48);
  im.put32(r + 0x48, kRsrcRva + kBlockInRsrc);
  im.put32(r + 0x4C, block.size());
  im.put_bytes(r + kBlockInRsrc, block);
  im.resize(kRsrcRaw + raw_size);
  return im.take();
}

// One section header of a made-up ELF image.
struct ElfSection {
  uint32_t name, type;
  uint64_t offset, size;
  uint32_t link = 0;
  uint64_t entry_size = 0;
};

// Writes the identification and type of an ELF header (the machine is x86-64
// for ELF64, i386 for ELF32).
inline void put_elf_header(Image& im, bool is64, bool big_endian, uint16_t type) {
  im.put_bytes(0, std::string("\x7F" "ELF", 4));
  im.put(4, is64 ? 2 : 1, 1);
  im.put(5, big_endian ? 2 : 1, 1);
  im.put(6, 1, 1);
  im.put16(16, type);
  im.put16(18, is64 ? 62 : 3);
  im.put32(20, 1);
  im.put16(is64 ? 52 : 40, is64 ? 64 : 52);
}

// Writes the section header table at `table_at` (the image ends with it) and
// points the ELF header at it; `names_index` is the section-name table.
inline void put_elf_sections(Image& im, bool is64, size_t table_at, const std::vector<ElfSection>& sections,
                             uint16_t names_index) {
  const size_t entsize = is64 ? 64 : 40;
  for (size_t i = 0; i < sections.size(); ++i) {
    const size_t at = table_at + i * entsize;
    const ElfSection& sec = sections[i];
    im.put32(at, sec.name);
    im.put32(at + 4, sec.type);
    if (is64) {
      im.put64(at + 24, sec.offset);
      im.put64(at + 32, sec.size);
      im.put32(at + 40, sec.link);
      im.put64(at + 56, sec.entry_size);
    } else {
      im.put32(at + 16, sec.offset);
      im.put32(at + 20, sec.size);
      im.put32(at + 24, sec.link);
      im.put32(at + 36, sec.entry_size);
    }
  }
  im.resize(table_at + sections.size() * entsize);
  if (is64) {
    im.put64(40, table_at);
  } else {
    im.put32(32, table_at);
  }
  im.put16(is64 ? 58 : 46, entsize);
  im.put16(is64 ? 60 : 48, sections.size());
  im.put16(is64 ? 62 : 50, names_index);
}

// A minimal ELF image with the sections "", ".vxversion" (holding `block`)
// and ".shstrtab".
inline std::string make_elf_image(const std::string& block, bool is64, bool big_endian) {
  Image im(big_endian);
  put_elf_header(im, is64, big_endian, 2);  // executable
  const size_t header = is64 ? 64 : 52;
  const std::string names("\0.shstrtab\0.vxversion\0", 22);
  const size_t block_at = header, names_at = block_at + block.size();
  const size_t table_at = (names_at + names.size() + 7) & ~size_t{7};
  im.put_bytes(block_at, block);
  im.put_bytes(names_at, names);
  put_elf_sections(im, is64, table_at, {{0, 0, 0, 0}, {11, 1, block_at, block.size()}, {1, 3, names_at, names.size()}},
                   2);
  return im.take();
}

// A symbol of a made-up dynamic symbol table.
struct ElfSymbol {
  std::string name;
  unsigned binding;     // STB_LOCAL 0, STB_GLOBAL 1, STB_WEAK 2
  unsigned visibility;  // STV_DEFAULT 0, STV_INTERNAL 1, STV_HIDDEN 2, STV_PROTECTED 3
  uint16_t section;     // 0: undefined
};

// A minimal ELF shared object with the sections "", ".dynsym" (holding the
// null symbol and `symbols`), ".dynstr" and ".shstrtab";
// `name_offset_shift` moves every name offset (to point past the table).
inline std::string make_elf_symbols_image(const std::vector<ElfSymbol>& symbols, bool is64, bool big_endian,
                                          uint32_t name_offset_shift = 0) {
  Image im(big_endian);
  put_elf_header(im, is64, big_endian, 3);  // shared object
  const size_t header = is64 ? 64 : 52, symsize = is64 ? 24 : 16;
  std::string strings(1, '\0');
  std::vector<uint32_t> offsets;
  for (const ElfSymbol& s : symbols) {
    offsets.push_back(static_cast<uint32_t>(strings.size()) + name_offset_shift);
    strings += s.name + '\0';
  }
  const std::string names("\0.dynsym\0.dynstr\0.shstrtab\0", 27);
  const size_t strings_at = header, names_at = strings_at + strings.size();
  const size_t symbols_at = (names_at + names.size() + 7) & ~size_t{7};
  const size_t symbols_size = (symbols.size() + 1) * symsize;
  im.put_bytes(strings_at, strings);
  im.put_bytes(names_at, names);
  for (size_t i = 0; i < symbols.size(); ++i) {
    const size_t at = symbols_at + (i + 1) * symsize;
    const size_t info_at = is64 ? at + 4 : at + 12;
    im.put32(at, offsets[i]);
    im.put(info_at, (symbols[i].binding << 4) | 2, 1);  // STT_FUNC
    im.put(info_at + 1, symbols[i].visibility, 1);
    im.put16(info_at + 2, symbols[i].section);
  }
  put_elf_sections(im, is64, symbols_at + symbols_size,
                   {{0, 0, 0, 0},
                    {1, 11, symbols_at, symbols_size, 2, symsize},
                    {9, 3, strings_at, strings.size()},
                    {17, 3, names_at, names.size()}},
                   3);
  return im.take();
}

}  // namespace vx::test_images
