/*
 * Checks the ELF reader against real libraries and against images built in memory. For the system
 * libraries the output of nm serves as an independent reference, so these tests need that tool and
 * the libraries at their x86-64 paths. The built images cover what a real library does not offer
 * at will: both classes, both byte orders and chosen symbol attributes. Malformed input must give
 * an empty list or false.
 */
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

using test_images::ElfSymbol;
using test_images::make_elf_symbols_image;

// The names `nm -D --defined-only` prints for a library, without versions.
std::set<std::string> nm_exports(const std::string& path) {
  std::set<std::string> names;
  // The path goes into a shell command unquoted, so it must be free of spaces and shell
  // characters, as the fixed paths in this file are.
  FILE* pipe = popen(("nm -D --defined-only " + path).c_str(), "r");
  if (pipe == nullptr) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    text.erase(text.find_last_not_of("\r\n") + 1);
    // The name is the last column: a line ending in " T foo@@V1" gives "foo@@V1" here and "foo"
    // once cut at the '@'. Without an '@', find returns npos and substr keeps the whole name.
    std::string name = text.substr(text.rfind(' ') + 1);
    names.insert(name.substr(0, name.find('@')));
  }
  pclose(pipe);
  return names;
}

std::vector<std::string> exports_of_file(const std::string& path) {
  // The source only views the bytes. A temporary from read_file lives until the end of this full
  // expression, by which time the names have been copied into the result.
  return elf_export_names(MemorySource(vx::test::read_file(path)));
}

TEST(ElfExportNames, MatchNmForTheSystemLibraries) {
  for (const std::string path : {"/lib/x86_64-linux-gnu/libc.so.6", "/lib/x86_64-linux-gnu/libm.so.6"}) {
    const std::vector<std::string> names = exports_of_file(path);
    const std::set<std::string> expected = nm_exports(path);
    // Guards against an empty comparison: if nm could not run, the expected set would be empty and
    // would equal the result of a reader that finds nothing.
    ASSERT_GT(expected.size(), 100u) << path;
    // Compared as sets because nm's order need not be table order, and because a library can
    // export one name under several versions, which become duplicates once the version is cut off.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected) << path;
  }
}

TEST(ElfExportNames, ListTheEntryPointsOfTheFakeEngineAndNoHiddenSymbol) {
  std::vector<std::string> names = exports_of_file(VX_FAKE_ENGINE_PATH);
  // The reader returns table order, which is up to the linker, so the names are sorted to match
  // the alphabetical list.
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
  // The text and the PE image fail at the magic bytes, while the truncated copies keep a valid
  // start and must fail on a range check. Losing a single byte matters only if the end of the file
  // belongs to a checked range, such as the section header table.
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

TEST(ElfExportNames, KeepDefinedGlobalAndWeakSymbolsOfDefaultOrProtectedVisibilityInTableOrder) {
  // The numbers are binding, visibility and section index. Each rejected symbol breaks just one
  // rule: "local" has binding 0, "undefined" has section 0, and "hidden" and "internal" have
  // visibility 2 and 1.
  const std::vector<ElfSymbol> symbols = {
      {"zeta", 1, 0, 7},    {"local", 0, 0, 7},  {"weak", 2, 0, 7},      {"undefined", 1, 0, 0},
      {"hidden", 1, 2, 7},  {"internal", 1, 1, 7}, {"protected", 1, 3, 7}, {"absolute", 1, 0, 0xFFF1},
      {"alpha", 2, 3, 7},
  };
  const std::vector<std::string> expected = {"zeta", "weak", "protected", "absolute", "alpha"};
  for (bool is64 : {true, false}) {
    for (bool big : {false, true}) {
      const std::string image = make_elf_symbols_image(symbols, is64, big);
      EXPECT_EQ(elf_export_names(MemorySource(image)), expected) << is64 << big;
      // A name that does not end inside the string table spoils the image.
      EXPECT_EQ(elf_export_names(MemorySource(make_elf_symbols_image(symbols, is64, big, 30))),
                std::vector<std::string>{})
          << is64 << big;
    }
  }
}

TEST(ElfSharedObject, OnlyAnX86_64SharedObjectQualifies) {
  const std::string fake = vx::test::read_file(VX_FAKE_ENGINE_PATH);
  EXPECT_TRUE(is_elf_shared_object_for_this_machine(MemorySource(fake)));
  // An image without symbols is enough, since the check reads nothing beyond the file header.
  EXPECT_TRUE(is_elf_shared_object_for_this_machine(MemorySource(make_elf_symbols_image({}, true, false))));
  // The second literal is split because a hex escape would otherwise take in the E that follows.
  // Its four bytes are fewer than the six identification bytes, so the first read fails.
  const std::string cases[] = {
      "",
      "\x7F" "ELF",
      test_images::make_elf_image(std::string(8, 'x'), true, false),  // an executable
      make_elf_symbols_image({}, false, false),                           // ELFCLASS32
      make_elf_symbols_image({}, true, true),                             // big-endian
      test_images::make_pe_image(std::string(64, 'x'), true),
  };
  for (const std::string& bytes : cases) {
    EXPECT_FALSE(is_elf_shared_object_for_this_machine(MemorySource(bytes))) << bytes.size();
  }
  std::string other_machine = fake;
  // Low byte of the little-endian e_machine field. EM_X86_64 is 62, which leaves the high byte
  // zero, so changing this byte alone makes the field 3.
  other_machine[0x12] = 0x03;  // EM_386
  EXPECT_FALSE(is_elf_shared_object_for_this_machine(MemorySource(other_machine)));
}

}  // namespace
}  // namespace vx
