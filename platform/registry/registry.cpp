/*
 * Presents a registry as a cursor over hives kept in the store: the object holds a root, a path
 * and two flags, but no node. Each read takes a snapshot of the hive and walks the path again, and
 * each write hands registry_update a callback that edits the tree and reports whether it changed.
 * The typed methods only check or build byte layouts; the bytes themselves pass through read_value
 * and put_value. Values can be read once a key is open, and written when it was opened with
 * KEY_SET_VALUE access.
 */
#include "platform/registry/registry.h"

#include <cstring>
#include <memory>
#include <optional>

#include "platform/registry/registry_store.h"
#include "platform/text/case_fold.h"

namespace {

using vx::RegistryChange;
using vx::RegistryKeyNode;

// Types without a case, such as REG_QWORD and REG_MULTI_SZ, become rdUnknown. ReadBinaryData
// relies on this to hand out their raw bytes.
TRegDataType data_type_of(uint32_t type) {
  switch (type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
  }
  return rdUnknown;
}

std::u16string quoted(const std::u16string& name) { return u"'" + name + u"'"; }

// Callers such as ReadInteger go straight on to decode after this call, so it must never return.
[[noreturn]] void get_data_failed(const std::u16string& name) {
  throw ERegistryException(u"failed to get data for " + quoted(name));
}

[[noreturn]] void invalid_data_type(const std::u16string& name) {
  throw ERegistryException(u"invalid data type for " + quoted(name));
}

// Gives the same bytes on a host of either byte order: 258 as a uint32_t becomes 02 01 00 00.
template <typename T>
std::string little_endian(T value) {
  std::string bytes(sizeof(T), '\0');
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
  return bytes;
}

// Reads sizeof(T) bytes without checking the length, so the caller checks it first. The step
// through unsigned char keeps a byte such as 0xFF from sign-extending over the higher bytes.
template <typename T>
T from_little_endian(const std::string& bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return static_cast<T>(value);
}

// The open key's node in a fresh snapshot of its hive, or null.
const RegistryKeyNode* open_node(HKEY root, bool key_open, const std::u16string& path,
                                 std::shared_ptr<const RegistryKeyNode>& hold) {
  // The returned node lies inside the snapshot, so the caller must keep `hold` alive as long as it
  // uses the pointer. An empty path yields the hive's root node.
  if (!key_open) return nullptr;
  std::optional<vx::RegistryHive> hive = vx::registry_hive_of_root(root);
  if (!hive) return nullptr;
  hold = vx::registry_snapshot(*hive);
  return hold ? vx::find_key_path(*hold, path) : nullptr;
}

}  // namespace

TRegistry::TRegistry() = default;

TRegistry::TRegistry(uint32_t AAccess) : access_(AAccess) {}

TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY Value) {
  // The open path is relative to the old root; kept, it would name some other key below the new
  // one.
  CloseKey();
  root_key_ = Value;
}

// With "Software\App" open, "Sub" gives "Software\App\Sub", "\Other" gives "Other" and an empty
// key gives "Software\App". With no key open, or with the root itself open, the key is taken as it
// stands.
std::u16string TRegistry::full_path(const std::u16string& key) const {
  if (!key.empty() && key[0] == u'\\') return key.substr(1);
  if (key_open_ && !current_path_.empty()) return key.empty() ? current_path_ : current_path_ + u"\\" + key;
  return key;
}

bool TRegistry::OpenKey(const std::u16string& Key, bool CanCreate) {
  try {
    std::optional<vx::RegistryHive> hive = vx::registry_hive_of_root(root_key_);
    if (!hive) return false;
    std::u16string path = full_path(Key);
    std::shared_ptr<const RegistryKeyNode> snapshot = vx::registry_snapshot(*hive);
    if (!snapshot) return false;
    // The snapshot includes the mime.types overlay, so a key that exists only there opens without
    // being written to the hive.
    if (vx::find_key_path(*snapshot, path) == nullptr) {
      if (!CanCreate) return false;
      // The snapshot was taken before the store's write lock, so another writer may have created
      // the key since. The callback looks again and then reports unchanged, which counts as
      // success without rewriting the file.
      bool ok = vx::registry_update(*hive, [&](RegistryKeyNode& root) {
        if (vx::find_key_path(root, path) != nullptr) return RegistryChange::unchanged;
        return vx::create_key_path(root, path) ? RegistryChange::changed : RegistryChange::failed;
      });
      if (!ok) return false;
    }
    // The object's state changes only from here on, after everything that can fail, which is what
    // keeps the earlier key open on failure.
    current_path_ = std::move(path);
    key_open_ = true;
    // Decided once at opening, so a later SetAccess does not affect the open key. KEY_READ
    // (0x20019) lacks the bit 0x0002 and gives a read-only key; KEY_WRITE (0x20006) has it.
    key_writable_ = (access_ & KEY_SET_VALUE) != 0;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TRegistry::OpenKeyReadOnly(const std::u16string& Key) {
  // Returning before the flag is touched leaves a key opened earlier as writable as it was.
  if (!OpenKey(Key, false)) return false;
  key_writable_ = false;
  return true;
}

// Creates missing parents too, but does not open the key. An existing key is a success; a path
// without names, meaning the root itself, raises.
bool TRegistry::CreateKey(const std::u16string& Key) {
  bool ok = false;
  try {
    std::optional<vx::RegistryHive> hive = vx::registry_hive_of_root(root_key_);
    std::u16string path = full_path(Key);
    if (hive && !vx::split_key_path(path).empty()) {
      ok = vx::registry_update(*hive, [&](RegistryKeyNode& root) {
        if (vx::find_key_path(root, path) != nullptr) return RegistryChange::unchanged;
        return vx::create_key_path(root, path) ? RegistryChange::changed : RegistryChange::failed;
      });
    }
  } catch (const std::exception&) {
    ok = false;
  }
  // Thrown outside the try block, so the catch above cannot swallow it.
  if (!ok) throw ERegistryException(u"failed to create key " + Key);
  return true;
}

// There is no handle to release, since snapshots live only for the length of a call.
void TRegistry::CloseKey() {
  key_open_ = false;
  key_writable_ = false;
  current_path_.clear();
}

bool TRegistry::KeyExists(const std::u16string& Key) {
  try {
    std::optional<vx::RegistryHive> hive = vx::registry_hive_of_root(root_key_);
    if (!hive) return false;
    std::shared_ptr<const RegistryKeyNode> snapshot = vx::registry_snapshot(*hive);
    return snapshot && vx::find_key_path(*snapshot, full_path(Key)) != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

bool TRegistry::DeleteKey(const std::u16string& Key) {
  try {
    std::optional<vx::RegistryHive> hive = vx::registry_hive_of_root(root_key_);
    if (!hive) return false;
    // The names below are views into this string, so it has to outlive the callback.
    const std::u16string path = full_path(Key);
    std::vector<std::u16string_view> names = vx::split_key_path(path);
    if (names.empty()) return false;  // the root itself
    // The callback sees the stored tree without the overlay, so a key that only mime.types
    // supplies counts as missing here.
    return vx::registry_update(*hive, [&](RegistryKeyNode& root) {
      RegistryKeyNode* parent = &root;
      // Stops one name early, because erasing needs the parent's map: for "A\B\C" it walks to B
      // and then erases "C" there.
      for (size_t i = 0; i + 1 < names.size() && parent != nullptr; ++i) parent = parent->find_key(names[i]);
      if (parent == nullptr) return RegistryChange::failed;
      return parent->keys.erase(vx::upper_copy(names.back())) != 0 ? RegistryChange::changed
                                                                         : RegistryChange::failed;
    });
  } catch (const std::exception&) {
    return false;
  }
}

bool TRegistry::MoveKey(const std::u16string& OldName, const std::u16string& NewName, bool Delete) {
  try {
    std::optional<vx::RegistryHive> hive = vx::registry_hive_of_root(root_key_);
    if (!hive) return false;
    const std::u16string old_path = full_path(OldName), new_path = full_path(NewName);
    std::vector<std::u16string_view> old_names = vx::split_key_path(old_path);
    std::vector<std::u16string_view> new_names = vx::split_key_path(new_path);
    if (old_names.empty() || new_names.empty()) return false;
    return vx::registry_update(*hive, [&](RegistryKeyNode& root) {
      const RegistryKeyNode* source = vx::find_key_path(root, old_path);
      // Lookup ignores case, so a new name that differs from the old one only in case finds the
      // source itself and the move fails.
      if (source == nullptr || vx::find_key_path(root, new_path) != nullptr) return RegistryChange::failed;
      // Cloned before the target's parents are created. When "A" is copied to "A\B\C", the copy
      // would otherwise contain the new "B" as well.
      std::unique_ptr<RegistryKeyNode> copy = source->clone();
      copy->name = std::u16string(new_names.back());
      // For a target of one name this stays empty, and create_key_path then returns the root. The
      // trailing backslash does no harm, as empty names are dropped.
      std::u16string parent_path;
      for (size_t i = 0; i + 1 < new_names.size(); ++i) {
        parent_path += new_names[i];
        parent_path += u'\\';
      }
      RegistryKeyNode* parent = vx::create_key_path(root, parent_path);
      if (parent == nullptr) return RegistryChange::failed;
      if (Delete) {
        // This walk needs no null checks: the source was found along the same names, and only keys
        // have been added since.
        RegistryKeyNode* old_parent = &root;
        for (size_t i = 0; i + 1 < old_names.size(); ++i) old_parent = old_parent->find_key(old_names[i]);
        old_parent->keys.erase(vx::upper_copy(old_names.back()));
        parent = vx::create_key_path(root, parent_path);  // the old tree may have held it
        if (parent == nullptr) return RegistryChange::failed;
      }
      // std::move is only a cast here, so copy->name can still be read for the map key in the same
      // call.
      parent->keys.emplace(vx::upper_copy(copy->name), std::move(copy));
      return RegistryChange::changed;
    });
  } catch (const std::exception&) {
    return false;
  }
}

void TRegistry::GetKeyNames(std::vector<std::u16string>& Strings) {
  Strings.clear();
  try {
    std::shared_ptr<const RegistryKeyNode> hold;
    if (const RegistryKeyNode* node = open_node(root_key_, key_open_, current_path_, hold)) {
      Strings.reserve(node->keys.size());
      // Uses the child's own name, since the map key is the upper-cased form.
      for (const auto& [folded, child] : node->keys) Strings.push_back(child->name);
    }
  } catch (const std::exception&) {
  }
}

bool TRegistry::HasSubKeys() {
  try {
    std::shared_ptr<const RegistryKeyNode> hold;
    const RegistryKeyNode* node = open_node(root_key_, key_open_, current_path_, hold);
    return node != nullptr && !node->keys.empty();
  } catch (const std::exception&) {
    return false;
  }
}

void TRegistry::GetValueNames(std::vector<std::u16string>& Strings) {
  Strings.clear();
  try {
    std::shared_ptr<const RegistryKeyNode> hold;
    if (const RegistryKeyNode* node = open_node(root_key_, key_open_, current_path_, hold)) {
      Strings.reserve(node->values.size());
      for (const auto& value : node->values) Strings.push_back(value.name);
    }
  } catch (const std::exception&) {
  }
}

// Copies type and bytes out, because the snapshot may be gone after the return. A closed key, a
// missing key, a missing value and an unreadable hive all give false, and the outputs then stay
// untouched.
bool TRegistry::read_value(const std::u16string& name, uint32_t& type, std::string& data) {
  try {
    std::shared_ptr<const RegistryKeyNode> hold;
    const RegistryKeyNode* node = open_node(root_key_, key_open_, current_path_, hold);
    if (node == nullptr) return false;
    const vx::RegistryValue* value = node->find_value(name);
    if (value == nullptr) return false;
    type = value->type;
    data = value->data;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TRegistry::ValueExists(const std::u16string& Name) {
  uint32_t type = 0;
  std::string data;
  return read_value(Name, type, data);
}

bool TRegistry::GetDataInfo(const std::u16string& ValueName, TRegDataInfo& Value) {
  uint32_t type = 0;
  std::string data;
  // Reset first, so that a failed call leaves rdUnknown, size 0 and REG_NONE instead of the
  // caller's old contents.
  Value = TRegDataInfo();
  if (!read_value(ValueName, type, data)) return false;
  Value.RegData = data_type_of(type);
  Value.DataSize = static_cast<int32_t>(data.size());
  Value.RegType = type;
  return true;
}

// An existing REG_QWORD or REG_MULTI_SZ value gives rdUnknown as well; ValueExists tells that
// apart from a missing one.
TRegDataType TRegistry::GetDataType(const std::u16string& ValueName) {
  TRegDataInfo info;
  return GetDataInfo(ValueName, info) ? info.RegData : rdUnknown;
}

int32_t TRegistry::GetDataSize(const std::u16string& ValueName) {
  TRegDataInfo info;
  return GetDataInfo(ValueName, info) ? info.DataSize : -1;
}

bool TRegistry::DeleteValue(const std::u16string& Name) {
  try {
    if (!key_open_ || !key_writable_) return false;
    std::optional<vx::RegistryHive> hive = vx::registry_hive_of_root(root_key_);
    if (!hive) return false;
    return vx::registry_update(*hive, [&](RegistryKeyNode& root) {
      // Looks in the stored tree only, so a content type that comes from the overlay cannot be
      // deleted and gives false.
      RegistryKeyNode* node = vx::find_key_path(root, current_path_);
      return node != nullptr && node->erase_value(Name) ? RegistryChange::changed : RegistryChange::failed;
    });
  } catch (const std::exception&) {
    return false;
  }
}

// Every typed write ends here. Each cause of failure, from a closed or read-only key to a store
// that cannot be written, leaves `ok` false and raises the same exception after the try block.
void TRegistry::put_value(const std::u16string& name, uint32_t type, std::string data) {
  bool ok = false;
  try {
    std::optional<vx::RegistryHive> hive = vx::registry_hive_of_root(root_key_);
    if (key_open_ && key_writable_ && hive) {
      ok = vx::registry_update(*hive, [&](RegistryKeyNode& root) {
        RegistryKeyNode* node = vx::find_key_path(root, current_path_);
        // A key of the read-only overlay becomes a stored key on its first write.
        if (node == nullptr && vx::registry_overlay_has_key(*hive, current_path_))
          node = vx::create_key_path(root, current_path_);
        if (node == nullptr) return RegistryChange::failed;  // deleted since it was opened
        // The data can be moved out of the captured parameter because registry_update runs the
        // callback at most once.
        node->set_value(name, type, std::move(data));
        return RegistryChange::changed;
      });
    }
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) throw ERegistryException(u"failed to set data for " + quoted(name));
}

std::u16string TRegistry::ReadString(const std::u16string& Name) {
  uint32_t type = 0;
  std::string data;
  if (!read_value(Name, type, data)) return std::u16string();
  if (type != REG_SZ && type != REG_EXPAND_SZ) invalid_data_type(Name);
  return vx::decode_reg_string(data);
}

void TRegistry::WriteString(const std::u16string& Name, const std::u16string& Value) {
  put_value(Name, REG_SZ, vx::encode_reg_string(Value));
}

void TRegistry::WriteExpandString(const std::u16string& Name, const std::u16string& Value) {
  put_value(Name, REG_EXPAND_SZ, vx::encode_reg_string(Value));
}

int32_t TRegistry::ReadInteger(const std::u16string& Name) {
  uint32_t type = 0;
  std::string data;
  if (!read_value(Name, type, data)) get_data_failed(Name);
  // The size is checked as well as the type, since a stored REG_DWORD may hold any number of bytes
  // and the decoder reads exactly four.
  if (type != REG_DWORD || data.size() != 4) invalid_data_type(Name);
  return from_little_endian<int32_t>(data);
}

void TRegistry::WriteInteger(const std::u16string& Name, int32_t Value) {
  // Going through uint32_t keeps the bit pattern: -1 is stored as FF FF FF FF and ReadInteger
  // gives -1 back.
  put_value(Name, REG_DWORD, little_endian(static_cast<uint32_t>(Value)));
}

int64_t TRegistry::ReadInt64(const std::u16string& Name) {
  uint32_t type = 0;
  std::string data;
  if (!read_value(Name, type, data)) get_data_failed(Name);
  if (type != REG_QWORD || data.size() != 8) invalid_data_type(Name);
  return from_little_endian<int64_t>(data);
}

void TRegistry::WriteInt64(const std::u16string& Name, int64_t Value) {
  put_value(Name, REG_QWORD, little_endian(static_cast<uint64_t>(Value)));
}

std::string TRegistry::ReadBinaryData(const std::u16string& Name) {
  uint32_t type = 0;
  std::string data;
  if (!read_value(Name, type, data)) get_data_failed(Name);
  TRegDataType kind = data_type_of(type);
  // Rejects texts and REG_DWORD, but lets REG_QWORD and REG_MULTI_SZ through as raw bytes.
  if (kind != rdBinary && kind != rdUnknown) invalid_data_type(Name);
  return data;
}

int32_t TRegistry::ReadBinaryData(const std::u16string& Name, void* Buffer, int32_t BufSize) {
  std::string data = ReadBinaryData(Name);
  // A buffer that is too small raises before anything is copied; one of exactly the data's size is
  // enough.
  if (BufSize < 0 || data.size() > static_cast<size_t>(BufSize)) invalid_data_type(Name);
  // An empty value skips memcpy, which must not be given a null pointer even for zero bytes.
  if (!data.empty()) std::memcpy(Buffer, data.data(), data.size());
  return static_cast<int32_t>(data.size());
}

void TRegistry::WriteBinaryData(const std::u16string& Name, const void* Buffer, int32_t BufSize) {
  // A null Buffer is accepted with size 0 and stores an empty binary value.
  if (BufSize < 0 || (BufSize > 0 && Buffer == nullptr)) throw ERegistryException(u"failed to set data for " + quoted(Name));
  std::string data;
  if (BufSize > 0) data.assign(static_cast<const char*>(Buffer), static_cast<size_t>(BufSize));
  put_value(Name, REG_BINARY, std::move(data));
}

std::vector<std::u16string> TRegistry::ReadMultiString(const std::u16string& Name) {
  uint32_t type = 0;
  std::string data;
  if (!read_value(Name, type, data)) return {};
  if (type != REG_MULTI_SZ) invalid_data_type(Name);
  return vx::decode_reg_multi_string(data);
}

void TRegistry::WriteMultiString(const std::u16string& Name, const std::vector<std::u16string>& Strings) {
  put_value(Name, REG_MULTI_SZ, vx::encode_reg_multi_string(Strings));
}
