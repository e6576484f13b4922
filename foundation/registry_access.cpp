// TvxRegistry: typed registry access on the platform's TRegistry. Every
// method builds its own registry object and catches everything at its
// boundary, so no failure reaches the caller.
#include <string>
#include <vector>

#include "foundation/id_generation_internal.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_registry.h"
#include "platform/registry/registry_read_scope.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/text/text_convert.h"
#include "platform/rtl/last_error.h"

namespace {

// A value of an unknown registry type (REG_MULTI_SZ, REG_QWORD, ...) as
// text: the data as zero-terminated UTF-16 strings, each up to the first
// empty one followed by CR LF. Data without a closing empty string is read
// as far as it reaches; an odd last byte is ignored.
std::u16string unknown_value_text(const std::string& data) {
  std::u16string result;
  std::u16string part;
  const size_t units = data.size() / 2;
  for (size_t i = 0; i < units; ++i) {
    char16_t c = static_cast<char16_t>(static_cast<unsigned char>(data[2 * i]) |
                                       (static_cast<unsigned char>(data[2 * i + 1]) << 8));
    if (c != u'\0') {
      part.push_back(c);
      continue;
    }
    if (part.empty()) return result;
    result += part;
    result += u"\r\n";
    part.clear();
  }
  if (!part.empty()) {
    result += part;
    result += u"\r\n";
  }
  return result;
}

bool is_real_type(uint16_t type) { return type == varSingle || type == varDouble || type == varCurrency; }

// The value read as its registry type says, typed after the default's type.
Variant read_typed(TRegistry& reg, const std::u16string& name, uint16_t default_type) {
  switch (reg.GetDataType(name)) {
    case rdString:
    case rdExpandString: {
      std::u16string text = reg.ReadString(name);
      if (is_real_type(default_type)) return Variant(TvxConversion::StrToReal(text, true, 0));
      if (default_type == varDate) {
        static const std::u16string kIso = u"yyyy-mm-dd";
        static const std::u16string kGerman = u"dd.mm.yyyy";
        std::vector<std::u16string> formats{kIso, kGerman, TvxDateTime::ShortDateFormat()};
        return Variant::FromDate(TvxDateTime::StrToDateExt(text, formats, 0));
      }
      return Variant(std::move(text));
    }
    case rdInteger: {
      int32_t number = reg.ReadInteger(name);
      if (default_type == varBoolean) return Variant(number != 0);
      return Variant(number);
    }
    case rdBinary:
      return Variant(reg.ReadBinaryData(name));
    case rdUnknown:
      break;
  }
  return Variant(unknown_value_text(reg.ReadBinaryData(name)));
}

}  // namespace

HKEY TvxRegistry::GetHKEY(HKEY VX_HKEY) {
  switch (VX_HKEY) {
    case 1: return HKEY_CLASSES_ROOT;
    case 2: return HKEY_LOCAL_MACHINE;
    case 4: return HKEY_CURRENT_USER;
    case 8: return HKEY_USERS;
    case 15: return HKEY_CURRENT_CONFIG;
  }
  return VX_HKEY;
}

Variant TvxRegistry::GetValue(HKEY MyRootKey, const std::u16string& Key, const std::u16string& Attribute,
                              Variant& Default, bool CanCreate) {
  try {
    bool write_default = false;
    {
      // The key, the value and its type are read from one look at the store.
      vx::RegistryReadScope one_look;
      TRegistry reg(KEY_ALL_ACCESS);
      reg.SetRootKey(GetHKEY(MyRootKey));
      if (!reg.KeyExists(Key)) return Default;
      if (reg.OpenKeyReadOnly(Key) && reg.ValueExists(Attribute))
        return read_typed(reg, Attribute, Default.deref().VarType());
      write_default = CanCreate;
    }
    if (write_default) SetValue(MyRootKey, Key, Attribute, Default, false);
  } catch (...) {
    // The interface answers the default on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    vx::record_current_exception("GetValue");
  }
  return Default;
}

bool TvxRegistry::SetValue(HKEY MyRootKey, const std::u16string& Key, const std::u16string& Attribute,
                           Variant& Value, bool Verify) {
  try {
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(GetHKEY(MyRootKey));
    if (!reg.OpenKey(Key, true)) throw Exception(u"cannot open key " + Key);
    const Variant& value = Value.deref();
    const uint16_t type = value.VarType();
    // What was written, for the read-back: an integer, a Boolean or a text.
    // Comparing the read-back with it is the variant comparison with Value,
    // since every kind is written in the form it compares equal in.
    if (vx::is_integer_var_code(type)) {
      int64_t number = value.to_int64();
      if (number < INT32_MIN || number > INT32_MAX) throw Exception("integer out of range");
      reg.WriteInteger(Attribute, static_cast<int32_t>(number));
      if (Verify && reg.ReadInteger(Attribute) != number) throw Exception("verify exception");
    } else if (type == varBoolean) {
      bool flag = value.to_bool();
      reg.WriteInteger(Attribute, flag ? 1 : 0);
      if (Verify && (reg.ReadInteger(Attribute) != 0) != flag) throw Exception("verify exception");
    } else {
      std::u16string text;
      if (is_real_type(type))
        text = vx::ansi_to_utf16(TvxConversion::RealToStr(value.to_double(), -1));
      else if (type == varDate)
        text = FormatDateTime(u"yyyy-mm-dd", value.to_date());
      else
        text = value.to_string();  // raises for null, arrays and objects
      reg.WriteString(Attribute, text);
      if (Verify && reg.ReadString(Attribute) != text) throw Exception("verify exception");
    }
    return true;
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("SetValue");
  }
}

bool TvxRegistry::ValueExists(HKEY MyRootKey, const std::u16string& Key, const std::u16string& Attribute) {
  try {
    vx::RegistryReadScope one_look;
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(GetHKEY(MyRootKey));
    reg.OpenKeyReadOnly(Key);
    return reg.ValueExists(Attribute);
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("ValueExists");
  }
}

bool TvxRegistry::KeyExists(HKEY MyRootKey, const std::u16string& Key) {
  try {
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(GetHKEY(MyRootKey));
    return reg.KeyExists(Key);
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("KeyExists");
  }
}

bool TvxRegistry::DeleteValue(HKEY MyRootKey, const std::u16string& Key, const std::u16string& Attribute,
                              bool Verify) {
  try {
    bool result = false;
    {
      TRegistry reg(KEY_ALL_ACCESS);
      reg.SetRootKey(GetHKEY(MyRootKey));
      if (!reg.KeyExists(Key)) return true;
      reg.OpenKey(Key, false);
      result = reg.DeleteValue(Attribute);
    }
    if (Verify) result = !ValueExists(MyRootKey, Key, Attribute);
    return result;
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("DeleteValue");
  }
}

bool TvxRegistry::DeleteKey(HKEY MyRootKey, const std::u16string& Key) {
  try {
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(GetHKEY(MyRootKey));
    return reg.DeleteKey(Key);
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("DeleteKey");
  }
}

bool TvxRegistry::RenameKey(HKEY MyRootKey, const std::u16string& OldKey, const std::u16string& NewKey) {
  try {
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(GetHKEY(MyRootKey));
    if (reg.KeyExists(OldKey) && !reg.KeyExists(NewKey)) reg.MoveKey(OldKey, NewKey, true);
    return true;
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("RenameKey");
  }
}

namespace {

// GetAttributes and GetSubKeys; `values` picks the names listed.
bool list_names(HKEY root, const std::u16string& key, TStrings& list, bool can_create, bool values) {
  try {
    vx::RegistryReadScope one_look;
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(TvxRegistry::GetHKEY(root));
    if (reg.KeyExists(key)) {
      if (reg.OpenKeyReadOnly(key)) {
        std::vector<std::u16string> names;
        if (values)
          reg.GetValueNames(names);
        else
          reg.GetKeyNames(names);
        list.Clear();
        for (const std::u16string& name : names) list.Add(name);
      }
    } else if (can_create) {
      reg.CreateKey(key);
    }
    return true;
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("list_names");
  }
}

}  // namespace

bool TvxRegistry::GetAttributes(HKEY MyRootKey, const std::u16string& Key, TStrings& List, bool CanCreate) {
  return list_names(MyRootKey, Key, List, CanCreate, true);
}

bool TvxRegistry::GetSubKeys(HKEY MyRootKey, const std::u16string& Key, TStrings& List, bool CanCreate) {
  return list_names(MyRootKey, Key, List, CanCreate, false);
}

bool TvxRegistry::ClassIDAvailable(const std::string& CLSID) {
  try {
    return KeyExists(1, u"CLSID\\" + vx::ansi_to_utf16(CLSID));
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("ClassIDAvailable");
  }
}

bool TvxRegistry::ClassIDAvailable(const TGUID& CLSID) {
  try {
    return KeyExists(1, u"CLSID\\" + vx::utf8_to_utf16(vx::guid_to_text(CLSID)));
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("ClassIDAvailable");
  }
}
