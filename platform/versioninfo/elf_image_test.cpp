#include "platform/versioninfo/elf_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/versioninfo/images_test_util.h"
#include "testing/file_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace vx {
namespace {

using test_images::Image;

// The names `nm -D --defined-only` prints for a library, without versions.
std::set<std::string> nm_exports(const std::string& path) {
  std::set<std::string> names;
  FILE* pipe = popen(("nm -D --defined-only " + path).c_str(), "r");
  if (pipe == nullptr) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    text.erase(text.find_last_not_of("\r\n") + 1);
    std::string name = text.substr(text.rfind(' ') + 1);
    names.insert(name.substr(0, name.find('@')));
  }
  pclose(pipe);
  return names;
}

std::vector<std::string> exports_of_file(const std::string& path) {
  return elf_export_names(MemorySource(vx::test::read_file(path)));
}

TEST(ElfExportNames, MatchNmForTheSystemLibraries) {
  for (const std::string path : {"/lib/x86_64-linux-gnu/libc.so.6", "/lib/x86_64-linux-gnu/libm.so.6"}) {
    const std::vector<std::string> names = exports_of_file(path);
    const std::set<std::string> expected = nm_exports(path);
    ASSERT_GT(expected.size(), 100u) << path;
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected) << path;
  }
}

TEST(ElfExportNames, ListTheEntryPointsOfTheFakeEngineAndNoHiddenSymbol) {
  std::vector<std::string> names = exports_of_file(VX_FAKE_ENGINE_PATH);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"vxConvert", "vxExport", "vxRecoEngine", "vxUserexit", "vxWideConvert",
                                             "vxWideExport", "vxWideRecoEngine", "vxWideUserexit"}));
  EXPECT_EQ(exports_of_file(VX_FAKE_ENGINE_NOENTRY_PATH), std::vector<std::string>{});
  names = exports_of_file(VX_FAKE_ENGINE_STDCALL_PATH);
  EXPECT_EQ(std::count(names.begin(), names.end(), "vxSTDCALLSupport"), 1);
}

TEST(ElfExportNames, AnythingButAWellFormedImageGivesNoNames) {
  const std::string fake = vx::test::read_file(VX_FAKE_ENGINE_PATH);
  ASSERT_GT(fake.size(), 4096u);
  const std::string cases[] = {
      "",
      "just some text\n",
      fake.substr(0, fake.size() / 2),
      fake.substr(0, fake.size() - 1),
      test_images::make_pe_image(std::string(64, 'x'), true),
  };
  for (const std::string& bytes : cases) {
    EXPECT_EQ(elf_export_names(MemorySource(bytes)), std::vector<std::string>{}) << bytes.size();
  }
}

// A symbol of a made-up dynamic symbol table.
struct Symbol {
  std::string name;
  unsigned binding;     // STB_LOCAL 0, STB_GLOBAL 1, STB_WEAK 2
  unsigned visibility;  // STV_DEFAULT 0, STV_INTERNAL 1, STV_HIDDEN 2, STV_PROTECTED 3
  uint16_t section;     // 0: undefined
};

// An ELF image with the sections "", ".dynsym", ".dynstr" and ".shstrtab";
// `name_offset_shift` moves every name offset (to point past the table).
std::string make_symbols_image(const std::vector<Symbol>& symbols, bool is64, bool big,
                               uint32_t name_offset_shift = 0) {
  Image im(big);
  im.put_bytes(0, std::string("\x7F" "ELF", 4));
  im.put(4, is64 ? 2 : 1, 1);
  im.put(5, big ? 2 : 1, 1);
  im.put(6, 1, 1);
  im.put16(16, 3);
  im.put16(18, is64 ? 62 : 3);
  const size_t header = is64 ? 64 : 52, entsize = is64 ? 64 : 40, symsize = is64 ? 24 : 16;
  std::string strings(1, '\0');
  std::vector<uint32_t> offsets;
  for (const Symbol& s : symbols) {
    offsets.push_back(static_cast<uint32_t>(strings.size()) + name_offset_shift);
    strings += s.name + '\0';
  }
  const std::string section_names("\0.dynsym\0.dynstr\0.shstrtab\0", 27);
  const size_t strings_at = header, names_at = strings_at + strings.size();
  const size_t symbols_at = (names_at + section_names.size() + 7) & ~size_t{7};
  const size_t symbols_size = (symbols.size() + 1) * symsize;
  const size_t table_at = symbols_at + symbols_size;
  im.put_bytes(strings_at, strings);
  im.put_bytes(names_at, section_names);
  for (size_t i = 0; i < symbols.size(); ++i) {
    const size_t at = symbols_at + (i + 1) * symsize;
    const Symbol& s = symbols[i];
    const size_t info_at = is64 ? at + 4 : at + 12;
    im.put32(at, offsets[i]);
    im.put(info_at, (s.binding << 4) | 2, 1);  // STT_FUNC
    im.put(info_at + 1, s.visibility, 1);
    im.put16(info_at + 2, s.section);
  }
  struct Sec {
    uint32_t name, type;
    uint64_t offset, size, link, entry;
  } secs[] = {{0, 0, 0, 0, 0, 0},
              {1, 11, symbols_at, symbols_size, 2, symsize},
              {9, 3, strings_at, strings.size(), 0, 0},
              {17, 3, names_at, section_names.size(), 0, 0}};
  for (size_t i = 0; i < 4; ++i) {
    const size_t at = table_at + i * entsize;
    im.put32(at, secs[i].name);
    im.put32(at + 4, secs[i].type);
    if (is64) {
      im.put64(at + 24, secs[i].offset);
      im.put64(at + 32, secs[i].size);
      im.put32(at + 40, secs[i].link);
      im.put64(at + 56, secs[i].entry);
    } else {
      im.put32(at + 16, secs[i].offset);
      im.put32(at + 20, secs[i].size);
      im.put32(at + 24, secs[i].link);
      im.put32(at + 36, secs[i].entry);
    }
  }
  im.resize(table_at + 4 * entsize);
  if (is64) {
    im.put64(40, table_at);
    im.put16(58, entsize);
    im.put16(60, 4);
    im.put16(62, 3);
  } else {
    im.put32(32, table_at);
    im.put16(46, entsize);
    im.put16(48, 4);
    im.put16(50, 3);
  }
  return im.take();
}

TEST(ElfExportNames, KeepDefinedGlobalAndWeakSymbolsOfDefaultOrProtectedVisibilityInTableOrder) {
  const std::vector<Symbol> symbols = {
      {"zeta", 1, 0, 7},    {"local", 0, 0, 7},  {"weak", 2, 0, 7},      {"undefined", 1, 0, 0},
      {"hidden", 1, 2, 7},  {"internal", 1, 1, 7}, {"protected", 1, 3, 7}, {"absolute", 1, 0, 0xFFF1},
      {"alpha", 2, 3, 7},
  };
  const std::vector<std::string> expected = {"zeta", "weak", "protected", "absolute", "alpha"};
  for (bool is64 : {true, false}) {
    for (bool big : {false, true}) {
      const std::string image = make_symbols_image(symbols, is64, big);
      EXPECT_EQ(elf_export_names(MemorySource(image)), expected) << is64 << big;
      // A name that does not end inside the string table spoils the image.
      EXPECT_EQ(elf_export_names(MemorySource(make_symbols_image(symbols, is64, big, 30))),
                std::vector<std::string>{})
          << is64 << big;
    }
  }
}

TEST(ElfSharedObject, OnlyAnX86_64SharedObjectQualifies) {
  const std::string fake = vx::test::read_file(VX_FAKE_ENGINE_PATH);
  EXPECT_TRUE(is_elf_shared_object_for_this_machine(MemorySource(fake)));
  EXPECT_TRUE(is_elf_shared_object_for_this_machine(MemorySource(make_symbols_image({}, true, false))));
  const std::string cases[] = {
      "",
      "\x7F" "ELF",
      test_images::make_elf_image(std::string(8, 'x'), true, false),  // an executable
      make_symbols_image({}, false, false),                           // ELFCLASS32
      make_symbols_image({}, true, true),                             // big-endian
      test_images::make_pe_image(std::string(64, 'x'), true),
  };
  for (const std::string& bytes : cases) {
    EXPECT_FALSE(is_elf_shared_object_for_this_machine(MemorySource(bytes))) << bytes.size();
  }
  std::string other_machine = fake;
  other_machine[0x12] = 0x03;  // EM_386
  EXPECT_FALSE(is_elf_shared_object_for_this_machine(MemorySource(other_machine)));
}

}  // namespace
}  // namespace vx
