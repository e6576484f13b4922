// The class library's registry class TRegistry on our own file-backed store
// (registry_store.h): root keys, opening and creating keys, typed values,
// enumeration, deletion and copying of key trees. Used by the foundation's
// registry access. One object per thread; separate objects may be used on
// any threads and in several processes at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"

using HKEY = uintptr_t;

constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;
constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004u;  // no hive: opening anything fails
constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_DWORD_BIG_ENDIAN = 5;
constexpr uint32_t REG_LINK = 6;
constexpr uint32_t REG_MULTI_SZ = 7;
constexpr uint32_t REG_RESOURCE_LIST = 8;
constexpr uint32_t REG_QWORD = 11;

constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr uint32_t KEY_NOTIFY = 0x0010;
constexpr uint32_t KEY_WOW64_64KEY = 0x0100;
constexpr uint32_t KEY_WOW64_32KEY = 0x0200;
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_WRITE = 0x20006;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// Raised by the operations of TRegistry that the class library lets raise.
class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

// The value types as the class reports them: everything but texts, DWORDs and binary data
// (REG_MULTI_SZ and REG_QWORD among them) is rdUnknown.
enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
  TRegDataType RegData = rdUnknown;
  int32_t DataSize = 0;  // bytes, texts with their closing NUL
  uint32_t RegType = REG_NONE;  // the Windows type code (REG_QWORD, REG_MULTI_SZ, ...)
};

// Key paths are names separated by "\"; a leading "\" starts at the root,
// otherwise a path is relative to the open key. Names of keys and values
// are case-insensitive and keep their case; the empty value name is the
// key's default value. Texts are never expanded.
//
// Raising by design (ERegistryException): CreateKey when the key cannot be
// created; every Write* when no key is open, the key was opened read-only or
// the store cannot be written; ReadInteger, ReadInt64 and ReadBinaryData of a
// missing value; every Read* of a value of another type, and ReadBinaryData
// into a buffer that is too small. Every other call reports failure by its
// result and never raises.
class TRegistry {
 public:
  TRegistry();  // KEY_ALL_ACCESS, root HKEY_CURRENT_USER
  explicit TRegistry(uint32_t AAccess);
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;
  ~TRegistry();

  HKEY RootKey() const { return root_key_; }
  void SetRootKey(HKEY Value);  // closes the open key
  uint32_t Access() const { return access_; }
  void SetAccess(uint32_t Value) { access_ = Value; }
  // The open key's path below the root (empty for the root itself).
  const std::u16string& CurrentPath() const { return current_path_; }
  bool HasCurrentKey() const { return key_open_; }

  // Opens the key (creating it with CanCreate); false when it is missing or
  // the root has no hive. The open key stays as it was on failure.
  bool OpenKey(const std::u16string& Key, bool CanCreate);
  bool OpenKeyReadOnly(const std::u16string& Key);
  bool CreateKey(const std::u16string& Key);
  void CloseKey();
  bool KeyExists(const std::u16string& Key);
  // Deletes the key with all its sub-keys and values; false when it is missing.
  bool DeleteKey(const std::u16string& Key);
  // Copies the key OldName with its whole tree to NewName (and with Delete
  // removes OldName); false, changing nothing, when OldName is missing or
  // NewName exists.
  bool MoveKey(const std::u16string& OldName, const std::u16string& NewName, bool Delete);
  // Sub-key names of the open key in the order Windows enumerates them
  // (upper-cased, by code unit: "Item[10]" before "Item[2]"). Clears Strings.
  void GetKeyNames(std::vector<std::u16string>& Strings);
  bool HasSubKeys();

  // Value names of the open key in the order they were first written. Clears Strings.
  void GetValueNames(std::vector<std::u16string>& Strings);
  bool ValueExists(const std::u16string& Name);
  bool GetDataInfo(const std::u16string& ValueName, TRegDataInfo& Value);
  TRegDataType GetDataType(const std::u16string& ValueName);  // rdUnknown when missing
  int32_t GetDataSize(const std::u16string& ValueName);       // -1 when missing
  bool DeleteValue(const std::u16string& Name);

  // REG_SZ or REG_EXPAND_SZ, up to the first NUL; the empty text when missing.
  std::u16string ReadString(const std::u16string& Name);
  void WriteString(const std::u16string& Name, const std::u16string& Value);
  void WriteExpandString(const std::u16string& Name, const std::u16string& Value);
  int32_t ReadInteger(const std::u16string& Name);  // REG_DWORD
  void WriteInteger(const std::u16string& Name, int32_t Value);
  int64_t ReadInt64(const std::u16string& Name);  // REG_QWORD
  void WriteInt64(const std::u16string& Name, int64_t Value);
  // The raw bytes of a REG_BINARY value or a value of an unknown type; the
  // result is the data size.
  int32_t ReadBinaryData(const std::u16string& Name, void* Buffer, int32_t BufSize);
  std::string ReadBinaryData(const std::u16string& Name);
  void WriteBinaryData(const std::u16string& Name, const void* Buffer, int32_t BufSize);
  // REG_MULTI_SZ: the parts up to the first empty one; an empty list when
  // missing. Empty parts cannot be stored and are dropped when writing.
  std::vector<std::u16string> ReadMultiString(const std::u16string& Name);
  void WriteMultiString(const std::u16string& Name, const std::vector<std::u16string>& Strings);

 private:
  std::u16string full_path(const std::u16string& key) const;
  bool read_value(const std::u16string& name, uint32_t& type, std::string& data);
  void put_value(const std::u16string& name, uint32_t type, std::string data);

  HKEY root_key_ = HKEY_CURRENT_USER;
  uint32_t access_ = KEY_ALL_ACCESS;
  bool key_open_ = false;
  bool key_writable_ = false;
  std::u16string current_path_;
};
