// TvxRegistry: the system's one gateway to the registry (our file-backed
// store, platform/registry): typed reading with a default, typed writing with
// read-back verification, existence tests, deletion, renaming, enumeration and
// the class-id test (registry_access.cpp); registry trees as JSON documents and
// JSON documents into the registry (registry_json.cpp). Published to scripts.
// Stateless: every call uses its own registry object; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bson/bson_value.h"
#include "platform/classes/string_list.h"
#include "platform/registry/registry.h"
#include "platform/rtl/guid.h"
#include "platform/variant/variant.h"

class TvxRegistry {
 public:
  // --- Registry access: none of these raises ---------------------------------

  // 1 HKEY_CLASSES_ROOT, 2 HKEY_LOCAL_MACHINE, 4 HKEY_CURRENT_USER,
  // 8 HKEY_USERS, 15 HKEY_CURRENT_CONFIG; every other value unchanged.
  static HKEY GetHKEY(HKEY VX_HKEY);

  // The value typed after Default's variant type, or a copy of Default when
  // the key or value is missing or does not read. With CanCreate a missing
  // value under an existing key is written with Default (never a missing key).
  static Variant GetValue(HKEY MyRootKey, const std::u16string& Key, const std::u16string& Attribute,
                          Variant& Default, bool CanCreate);
  // Writes Value typed after its variant type (integers and Booleans as
  // REG_DWORD, reals and dates as texts, the rest as text), creating the key;
  // with Verify reads it back and compares. False on any failure; Value is
  // never changed.
  static bool SetValue(HKEY MyRootKey, const std::u16string& Key, const std::u16string& Attribute,
                       Variant& Value, bool Verify);
  static bool ValueExists(HKEY MyRootKey, const std::u16string& Key, const std::u16string& Attribute);
  static bool KeyExists(HKEY MyRootKey, const std::u16string& Key);
  // True when the key is missing (nothing to delete); with Verify, whether
  // the value is gone afterwards.
  static bool DeleteValue(HKEY MyRootKey, const std::u16string& Key, const std::u16string& Attribute,
                          bool Verify);
  // Deletes the key with its whole tree; whether the key was deleted.
  static bool DeleteKey(HKEY MyRootKey, const std::u16string& Key);
  // Moves OldKey's tree to NewKey when OldKey exists and NewKey does not;
  // otherwise changes nothing. True unless the registry failed.
  static bool RenameKey(HKEY MyRootKey, const std::u16string& OldKey, const std::u16string& NewKey);
  // List (the caller's) is emptied and receives the value / sub-key names in
  // enumeration order when the key exists; a missing key is created with
  // CanCreate and List left as it is.
  static bool GetAttributes(HKEY MyRootKey, const std::u16string& Key, TStrings& List, bool CanCreate);
  static bool GetSubKeys(HKEY MyRootKey, const std::u16string& Key, TStrings& List, bool CanCreate);
  // Whether HKEY_CLASSES_ROOT\CLSID\<id> exists in the store: the 8-bit id as
  // given (with its braces), or a GUID in its "{XXXXXXXX-XXXX-...}" form.
  static bool ClassIDAvailable(const std::string& CLSID);
  static bool ClassIDAvailable(const TGUID& CLSID);

  // --- Registry and JSON ----------------------------------------------------

  // The key as a JSON object: values first, then sub-keys, each in
  // enumeration order; every run of consecutive names "B[...]" becomes one
  // array member B. A missing key gives an empty document.
  static TgoBsonDocument GetJsonValue(HKEY ARootKey, const std::u16string& AKey);
  // Writes AValue as AAttribute under AKey: numbers, texts and Booleans as
  // values, documents as the sub-key AAttribute, arrays as names
  // AAttribute[0], AAttribute[1], ... False when AValue's own type is not
  // written (null, binary, date-time, ...); failed writes below are silent.
  static bool SetJsonValue(HKEY ARootKey, const std::u16string& AKey, const std::u16string& AAttribute,
                           TgoBsonValue& AValue);
  // SetJsonValue of the document in AFile. Raises Exception "unsupprted file
  // type" unless the extension is ".json" (any case), and the JSON reader's
  // errors.
  static bool ImportFromFile(HKEY ARootKey, const std::u16string& AKey, const std::u16string& AAttribute,
                             const std::u16string& AFile);
};
