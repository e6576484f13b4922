// The version block of a program file (VS_VERSIONINFO): the fixed file
// information, the string tables and the translations. VersionBlock reads a
// block's bytes and patches them in place without changing their size;
// build_version_block makes a block from values. Used by the version-resource
// file access (version_file.h) and the build-time block generator.
// Values only; a VersionBlock is not shared between threads while patched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx {

// VS_FIXEDFILEINFO, 13 little-endian 32-bit words. A version's most
// significant word holds major (high half) and minor (low half), the least
// significant word revision (high half) and build (low half).
struct FixedFileInfo {
  static constexpr uint32_t kSignature = 0xFEEF04BD;
  uint32_t signature = kSignature;
  uint32_t struc_version = 0x00010000;
  uint32_t file_version_ms = 0;
  uint32_t file_version_ls = 0;
  uint32_t product_version_ms = 0;
  uint32_t product_version_ls = 0;
  uint32_t file_flags_mask = 0x3F;
  uint32_t file_flags = 0;
  uint32_t file_os = 0;
  uint32_t file_type = 0;
  uint32_t file_subtype = 0;
  uint32_t file_date_ms = 0;
  uint32_t file_date_ls = 0;

  friend bool operator==(const FixedFileInfo&, const FixedFileInfo&) = default;
};

// The two words of a four-part version of 16-bit numbers.
constexpr uint32_t version_ms(uint16_t major, uint16_t minor) { return (uint32_t{major} << 16) | minor; }
constexpr uint32_t version_ls(uint16_t revision, uint16_t build) { return (uint32_t{revision} << 16) | build; }

// One entry of "\VarFileInfo\Translation".
struct Translation {
  uint16_t language = 0;
  uint16_t code_page = 0;
  friend bool operator==(const Translation&, const Translation&) = default;
};

// The string table key of a translation: 4 + 4 upper-case hex digits ("040904B0").
std::u16string translation_key(Translation t);

// Input of build_version_block: one string table per translation key.
struct VersionStringTable {
  Translation translation;
  std::vector<std::pair<std::u16string, std::u16string>> strings;  // name, value
};
struct VersionBlockValues {
  FixedFileInfo fixed;
  std::vector<VersionStringTable> string_tables;
  std::vector<Translation> translations;
};

// The VS_VERSIONINFO bytes of the values: every string value's slot is its
// text plus the terminating zero. Throws std::length_error when the block
// would exceed the 16-bit length field (64 KiB).
std::string build_version_block(const VersionBlockValues& values);

// A parsed version block. Parsing is bounds-checked throughout: a node whose
// length runs past its parent ends the list of its siblings, and a block
// without a valid root gives no VersionBlock at all.
class VersionBlock {
 public:
  // Nullopt when the bytes do not start with a valid VS_VERSION_INFO root.
  static std::optional<VersionBlock> parse(std::string bytes);

  const std::string& bytes() const { return bytes_; }

  // The root's value ("\"), when it holds at least the 52 bytes of the fixed
  // file information; the signature is not checked.
  std::optional<FixedFileInfo> fixed_file_info() const;
  // The entries of "\VarFileInfo\Translation", in order (empty when absent).
  const std::vector<Translation>& translations() const { return translations_; }
  // The text of "\StringFileInfo\<table_key>\<name>" up to its first zero;
  // keys and names compare case-insensitively. Nullopt when absent.
  std::optional<std::u16string> string_value(std::u16string_view table_key, std::u16string_view name) const;
  // The same through a query path like "\StringFileInfo\040904B0\CompanyName".
  std::optional<std::u16string> query_string(std::u16string_view path) const;
  // The slot length of a string value in characters, its terminating zero
  // included (0 when absent).
  size_t string_slot_length(std::u16string_view table_key, std::u16string_view name) const;

  // Patches the file and product versions of the fixed file information;
  // false (and nothing changed) when the block has none.
  bool set_fixed_versions(uint32_t file_ms, uint32_t file_ls, uint32_t product_ms, uint32_t product_ls);
  // Zeroes the slot of the string value and copies `text` into it, cut so
  // that it fits with its terminating zero. The block's size never changes.
  // False when the value is absent.
  bool set_string_value(std::u16string_view table_key, std::u16string_view name, std::u16string_view text);

 private:
  struct StringSlot {
    std::u16string table_key;
    std::u16string name;
    size_t offset;  // of the value's first character in bytes_
    size_t length;  // characters, terminating zero included
  };
  explicit VersionBlock(std::string bytes) : bytes_(std::move(bytes)) {}
  const StringSlot* find_slot(std::u16string_view table_key, std::u16string_view name) const;

  std::string bytes_;
  size_t fixed_offset_ = 0;
  size_t fixed_length_ = 0;
  std::vector<StringSlot> slots_;
  std::vector<Translation> translations_;
};

}  // namespace vx
