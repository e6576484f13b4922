// The file-backed store behind TRegistry: one JSON file per hive in the
// registry folder; key and value names case-insensitive and case-preserving;
// values kept as their type code and the bytes Windows would keep. Reads are
// cached per process: while a watch of the folder has seen no change since
// a hive was checked, its cached tree serves; otherwise the read takes a
// shared flock and checks the file. Writes take an exclusive flock and
// replace the file atomically. Internally locked; safe on any thread and
// across processes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

struct RegistryValue {
  std::u16string name;
  uint32_t type = 0;
  std::string data;  // the raw bytes (UTF-16LE texts with their NUL, little-endian numbers)
};

struct RegistryKeyNode {
  std::u16string name;
  std::vector<RegistryValue> values;  // insertion order
  // Sub-keys by upper-cased name: iteration gives the order Windows enumerates.
  std::map<std::u16string, std::unique_ptr<RegistryKeyNode>> keys;

  const RegistryValue* find_value(std::u16string_view value_name) const;
  RegistryValue* find_value(std::u16string_view value_name);
  // Sets or adds a value; an existing value keeps its place and its name's case.
  void set_value(std::u16string_view value_name, uint32_t type, std::string data);
  bool erase_value(std::u16string_view value_name);
  const RegistryKeyNode* find_key(std::u16string_view key_name) const;
  RegistryKeyNode* find_key(std::u16string_view key_name);
  std::unique_ptr<RegistryKeyNode> clone() const;
};

// The hives with a file of their own.
enum class RegistryHive { classes_root, current_user, local_machine, users, current_config };

// The hive of a root: the Windows root handles and the codes 1, 2, 4, 8 and
// 15; nothing for every other value.
std::optional<RegistryHive> registry_hive_of_root(uintptr_t root);

// Key paths: names separated by "\"; empty names (a leading, doubled or
// trailing "\") are skipped.
std::vector<std::u16string_view> split_key_path(std::u16string_view path);
const RegistryKeyNode* find_key_path(const RegistryKeyNode& root, std::u16string_view path);
RegistryKeyNode* find_key_path(RegistryKeyNode& root, std::u16string_view path);
// Finds or creates every key of the path; null when the path is too deep.
RegistryKeyNode* create_key_path(RegistryKeyNode& root, std::u16string_view path);

// The hive as it is now; HKEY_CLASSES_ROOT includes the read-only keys of
// the mime.types overlay. A missing file gives an empty hive; null when the
// file cannot be read or parsed.
std::shared_ptr<const RegistryKeyNode> registry_snapshot(RegistryHive hive);

enum class RegistryChange { failed, unchanged, changed };

// Runs `change` on the stored tree of the hive (without the overlay) under
// the exclusive lock and writes the file when it reports a change. False
// when the tree cannot be loaded, `change` fails or the file cannot be
// written; a file that does not parse is never overwritten.
bool registry_update(RegistryHive hive, const std::function<RegistryChange(RegistryKeyNode& root)>& change);

// Whether the mime.types overlay provides the key `path` of the hive.
bool registry_overlay_has_key(RegistryHive hive, std::u16string_view path);

// Texts in the raw value layouts.
std::string encode_reg_string(std::u16string_view text);
std::u16string decode_reg_string(std::string_view data);  // up to the first NUL
std::string encode_reg_multi_string(const std::vector<std::u16string>& parts);  // empty parts are dropped
std::vector<std::u16string> decode_reg_multi_string(std::string_view data);  // up to the empty part

}  // namespace vx
