/*
 * Drives the typed registry calls of TvxRegistry and checks both their results and what they leave
 * in the store. Values are often written through one class and looked at through the other:
 * GetValue is tried on values written with the platform's TRegistry, and SetValue is checked by
 * reading the stored type and data back through stored(). The store belongs to the
 * RegistryFolderTest fixture, whose base_ folder the last test also uses to point the registry at
 * a place that cannot hold it. Table rows run in order against the same key, so their value names
 * matter.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/registry_test_util.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_registry.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_settings.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

constexpr HKEY kMachine = 2;  // the system's code for HKEY_LOCAL_MACHINE

using vx::test::u8;

// Gives failure messages a readable variant by way of the printer that Google Test also uses.
std::string printed(const Variant& value) {
  std::ostringstream out;
  PrintTo(value, &out);
  return out.str();
}

// The stored type and bytes of a value, read with the platform class.
struct Stored {
  bool exists = false;
  uint32_t type = REG_NONE;
  // Decimal digits for an integer, UTF-8 for a text, and the raw bytes for anything else, so one
  // string comparison serves all kinds.
  std::string data;
};

// A key that does not open or a value that is absent gives the untouched defaults, so exists is
// what tells "nothing there" from an empty text.
Stored stored(HKEY root, const std::u16string& key, const std::u16string& name) {
  Stored result;
  TRegistry reg(KEY_READ);
  reg.SetRootKey(TvxRegistry::GetHKEY(root));
  if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(name)) return result;
  TRegDataInfo info;
  reg.GetDataInfo(name, info);
  result.exists = true;
  // RegType is the numeric code compared with REG_DWORD and REG_SZ, while RegData is the
  // enumeration that picks the reading method below.
  result.type = info.RegType;
  if (info.RegData == rdString || info.RegData == rdExpandString)
    result.data = u8(reg.ReadString(name));
  else if (info.RegData == rdInteger)
    result.data = std::to_string(reg.ReadInteger(name));
  else
    result.data = reg.ReadBinaryData(name);
  return result;
}

using TvxRegistryTest = RegistryFolderTest;

TEST(TvxRegistryGetHKEY, MapsTheSystemCodesAndPassesEverythingElse) {
  struct Case {
    HKEY code;
    HKEY expected;
  };
  // The codes are matched whole and not as bit flags: 3 passes through unchanged instead of
  // meaning 1 and 2 together. A real root handle such as HKEY_USERS passes too, so callers may use
  // either form.
  const Case cases[] = {
      {1, HKEY_CLASSES_ROOT}, {2, HKEY_LOCAL_MACHINE}, {4, HKEY_CURRENT_USER},   {8, HKEY_USERS},
      {15, HKEY_CURRENT_CONFIG}, {3, 3},                 {0, 0},                   {HKEY_USERS, HKEY_USERS},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxRegistry::GetHKEY(c.code), c.expected) << "code " << c.code;
}

TEST_F(TvxRegistryTest, GetValueTypesTheStoredValueAfterTheDefault) {
  {
    // Written with the platform class because SetValue has no way to produce expandable,
    // multi-string, binary or 64-bit values.
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(u"Software\\Test", true));
    reg.WriteInteger(u"Dword", 5);
    reg.WriteInteger(u"Zero", 0);
    reg.WriteString(u"Real", u"3.5");
    // German notation, with a point for thousands and a comma for decimals; with a real default it
    // must read as 1234.5.
    reg.WriteString(u"Comma", u"1.234,5");
    reg.WriteString(u"Abc", u"abc");
    reg.WriteString(u"Iso", u"2023-12-31");
    reg.WriteString(u"German", u"31.12.2023");
    reg.WriteString(u"NoDate", u"xyz");
    reg.WriteExpandString(u"Expand", u"%HOME%\\x");
    reg.WriteMultiString(u"Multi", {u"a", u"b"});
    reg.WriteMultiString(u"NoParts", {});
    // The zero byte in the middle shows that binary data is returned by its length and not cut at
    // a terminator.
    const char bytes[] = {'\x01', '\0', '\xFF'};
    reg.WriteBinaryData(u"Bin", bytes, 3);
    // Stored little-endian, the UTF-16 units are 0x41, 0, 0x42, 0. Read as zero-terminated parts
    // they give "A" and "B", and the data ends without the closing empty string.
    reg.WriteInt64(u"Qword", 0x0000004200000041);
  }
  // Dates count days from 1899-12-30, with the time of day as the fraction.
  const double kNewYearsEve = 45291;  // 2023-12-31
  struct Case {
    const char16_t* name;
    Variant fallback;
    Variant expected;
  };
  // The default's type steers the conversion, within limits. A Boolean default turns 5 into true,
  // but a real default leaves an integer an integer. "abc" with a real default returns the default
  // 7.0, because the failed conversion ends in GetValue's catch, whereas "xyz" with a date default
  // gives date 0 and not the default 100, since the date parser is handed 0 as its own fallback.
  const Case cases[] = {
      {u"Dword", Variant(u"text"), Variant(int32_t{5})},
      {u"Dword", Variant(false), Variant(true)},
      {u"Zero", Variant(true), Variant(false)},
      {u"Dword", Variant(1.5), Variant(int32_t{5})},
      {u"Real", Variant(1.0), Variant(3.5)},
      {u"Real", Variant(float{1}), Variant(3.5)},
      {u"Real", Variant::FromCurrency(1), Variant(3.5)},
      {u"Comma", Variant(0.0), Variant(1234.5)},
      {u"Abc", Variant(7.0), Variant(7.0)},
      {u"Real", Variant(int32_t{9}), Variant(u"3.5")},
      {u"Iso", Variant::FromDate(1), Variant::FromDate(kNewYearsEve)},
      {u"German", Variant::FromDate(1), Variant::FromDate(kNewYearsEve)},
      {u"NoDate", Variant::FromDate(100), Variant::FromDate(0)},
      {u"Expand", Variant(u""), Variant(u"%HOME%\\x")},
      {u"Multi", Variant(u""), Variant(u"a\r\nb\r\n")},
      {u"Multi", Variant(int32_t{0}), Variant(u"a\r\nb\r\n")},
      {u"NoParts", Variant(u"x"), Variant(u"")},
      {u"Qword", Variant(u""), Variant(u"A\r\nB\r\n")},  // unknown type: UTF-16 parts to its end
      {u"Bin", Variant(u""), Variant(std::string("\x01\0\xFF", 3))},
      {u"Missing", Variant(u"dflt"), Variant(u"dflt")},
  };
  for (const Case& c : cases) {
    // GetValue takes the default by non-const reference, so a copy is passed and then compared
    // with the row to show it was not altered.
    Variant fallback = c.fallback;
    Variant got = TvxRegistry::GetValue(kMachine, u"Software\\Test", c.name, fallback, false);
    EXPECT_EQ(got, c.expected) << u8(c.name) << " with default " << printed(c.fallback) << " gave " << printed(got);
    EXPECT_EQ(fallback, c.fallback) << "default changed for " << u8(c.name);
  }
  // With the whole key absent the default comes back too, just as for an absent value under an
  // existing key.
  Variant fallback(u"dflt");
  EXPECT_EQ(TvxRegistry::GetValue(kMachine, u"Software\\Missing", u"Dword", fallback, false), fallback);
  // The leading "\" is allowed.
  EXPECT_EQ(TvxRegistry::GetValue(kMachine, u"\\Software\\Test", u"Dword", fallback, false), Variant(int32_t{5}));
}

TEST_F(TvxRegistryTest, GetValueCanCreateWritesTheDefaultOnlyUnderAnExistingKey) {
  TStringList unused;
  // Used here only for its side effect: with CanCreate it makes the empty key that the next call
  // needs.
  ASSERT_TRUE(TvxRegistry::GetSubKeys(kMachine, u"Software\\App", unused, true));
  Variant fallback(int32_t{42});
  EXPECT_EQ(TvxRegistry::GetValue(kMachine, u"Software\\App", u"Count", fallback, true), fallback);
  Stored written = stored(kMachine, u"Software\\App", u"Count");
  EXPECT_TRUE(written.exists);
  EXPECT_EQ(written.type, REG_DWORD);
  EXPECT_EQ(written.data, "42");

  // GetValue returns as soon as the key is found absent, before CanCreate is looked at, so neither
  // the key nor the value appears.
  EXPECT_EQ(TvxRegistry::GetValue(kMachine, u"Software\\Nowhere", u"Count", fallback, true), fallback);
  EXPECT_FALSE(TvxRegistry::KeyExists(kMachine, u"Software\\Nowhere"));
  // Without CanCreate nothing is written under the existing key either.
  EXPECT_EQ(TvxRegistry::GetValue(kMachine, u"Software\\App", u"Other", fallback, false), fallback);
  EXPECT_FALSE(TvxRegistry::ValueExists(kMachine, u"Software\\App", u"Other"));
}

TEST_F(TvxRegistryTest, SetValueWritesEachKindAsItsRegistryType) {
  // Taken from the same conversion SetValue uses, so the rows check that it is applied without
  // fixing its number format here.
  const std::string real_text = TvxConversion::RealToStr(2.5, -1);
  struct Case {
    const char16_t* name;
    Variant value;
    bool ok;
    uint32_t type;     // of the stored value when ok
    std::string data;  // decimal for DWORDs, UTF-8 for texts
  };
  // The range limit is that of a signed 32-bit integer: 2147483647 is stored, while 2147483648 and
  // 3000000000 are refused and not wrapped. Null is refused because it has no text form, but an
  // empty variant is stored as an empty text. Currency shares the text of the equal double.
  const Case cases[] = {
      {u"Int", Variant(int32_t{-7}), true, REG_DWORD, "-7"},
      {u"Small", Variant(int16_t{300}), true, REG_DWORD, "300"},
      {u"Byte", Variant(uint8_t{200}), true, REG_DWORD, "200"},
      {u"Int64Fits", Variant(int64_t{INT32_MAX}), true, REG_DWORD, "2147483647"},
      {u"Int64Low", Variant(int64_t{INT32_MIN}), true, REG_DWORD, "-2147483648"},
      {u"Int64Big", Variant(int64_t{1} << 31), false, 0, ""},
      {u"LongWordBig", Variant(uint32_t{3000000000u}), false, 0, ""},
      {u"True", Variant(true), true, REG_DWORD, "1"},
      {u"False", Variant(false), true, REG_DWORD, "0"},
      {u"Double", Variant(2.5), true, REG_SZ, real_text},
      {u"Currency", Variant::FromCurrency(2.5), true, REG_SZ, real_text},
      {u"Date", Variant::FromDate(45291.75), true, REG_SZ, "2023-12-31"},
      {u"Text", Variant(u"h\u00e4llo"), true, REG_SZ, "h\xC3\xA4llo"},
      {u"Ansi", Variant(std::string("caf\xE9")), true, REG_SZ, "caf\xC3\xA9"},
      {u"Empty", Variant(), true, REG_SZ, ""},
      {u"Null", Variant::Null(), false, 0, ""},
  };
  // Each pass has its own key, so a value left by the unverified pass cannot make the verified one
  // succeed.
  for (bool verify : {false, true}) {
    for (const Case& c : cases) {
      const std::u16string key = verify ? u"Software\\Verified" : u"Software\\Plain";
      Variant value = c.value;
      EXPECT_EQ(TvxRegistry::SetValue(kMachine, key, c.name, value, verify), c.ok)
          << u8(c.name) << " verify " << verify;
      EXPECT_EQ(value, c.value) << "value changed: " << u8(c.name);
      // For a refused value this must find nothing: SetValue opens or creates the key first, but
      // raises before it writes the value.
      Stored s = stored(kMachine, key, c.name);
      EXPECT_EQ(s.exists, c.ok) << u8(c.name);
      if (c.ok) {
        EXPECT_EQ(s.type, c.type) << u8(c.name);
        EXPECT_EQ(s.data, c.data) << u8(c.name);
      }
    }
  }
}

// 45291.75 is 18:00 on 2023-12-31. Only the day is written, and Verify still succeeds because it
// compares the written text and not the original date.
TEST_F(TvxRegistryTest, DateWrittenAsItsDayReadsBackAtMidnight) {
  Variant when = Variant::FromDate(45291.75);
  ASSERT_TRUE(TvxRegistry::SetValue(kMachine, u"Software\\App", u"When", when, true));
  // The date type of this default is what makes GetValue parse the stored text; a text default
  // would return "2023-12-31" as it stands.
  Variant fallback = Variant::FromDate(1);
  EXPECT_EQ(TvxRegistry::GetValue(kMachine, u"Software\\App", u"When", fallback, false), Variant::FromDate(45291));
}

TEST_F(TvxRegistryTest, DeleteValueAndDeleteKey) {
  Variant one(int32_t{1});
  // Creates a level below App, so that DeleteKey later has to remove a subtree and not just one
  // key.
  ASSERT_TRUE(TvxRegistry::SetValue(kMachine, u"Software\\App\\Sub", u"V", one, false));
  ASSERT_TRUE(TvxRegistry::SetValue(kMachine, u"Software\\App", u"V", one, false));

  EXPECT_TRUE(TvxRegistry::DeleteValue(kMachine, u"Software\\Missing", u"V", false));
  EXPECT_TRUE(TvxRegistry::DeleteValue(kMachine, u"Software\\Missing", u"V", true));
  EXPECT_FALSE(TvxRegistry::KeyExists(kMachine, u"Software\\Missing"));
  // Without Verify the answer is whether a value was deleted, which is false here. With Verify it
  // is replaced by whether the value is now gone, so the same absent value gives true on the next
  // line.
  EXPECT_FALSE(TvxRegistry::DeleteValue(kMachine, u"Software\\App", u"Absent", false));
  EXPECT_TRUE(TvxRegistry::DeleteValue(kMachine, u"Software\\App", u"Absent", true));  // gone all the same
  // Deletes "V" under the name "v": value names are matched without regard to case.
  EXPECT_TRUE(TvxRegistry::DeleteValue(kMachine, u"Software\\App", u"v", true));
  EXPECT_FALSE(TvxRegistry::ValueExists(kMachine, u"Software\\App", u"V"));

  EXPECT_FALSE(TvxRegistry::DeleteKey(kMachine, u"Software\\Missing"));
  EXPECT_TRUE(TvxRegistry::DeleteKey(kMachine, u"Software\\App"));
  // The subkey must go with its parent, while Software above them stays, as the last check shows.
  EXPECT_FALSE(TvxRegistry::KeyExists(kMachine, u"Software\\App\\Sub"));
  EXPECT_FALSE(TvxRegistry::KeyExists(kMachine, u"Software\\App"));
  EXPECT_TRUE(TvxRegistry::KeyExists(kMachine, u"Software"));
}

TEST_F(TvxRegistryTest, RenameKeyMovesTheTreeOnlyOntoAFreeName) {
  Variant a(u"a"), b(u"b"), deep(int32_t{3});
  ASSERT_TRUE(TvxRegistry::SetValue(kMachine, u"Software\\Old", u"V", a, false));
  // Two levels down, so the move is shown to carry keys and values at depth and not only those
  // directly under Old.
  ASSERT_TRUE(TvxRegistry::SetValue(kMachine, u"Software\\Old\\Deep\\Er", u"D", deep, false));
  ASSERT_TRUE(TvxRegistry::SetValue(kMachine, u"Software\\Taken", u"V", b, false));

  // Onto an existing key: true, and nothing changes.
  EXPECT_TRUE(TvxRegistry::RenameKey(kMachine, u"Software\\Old", u"Software\\Taken"));
  Variant fallback(u"");
  // True from RenameKey does not mean that something moved, so both trees are read again to show
  // that neither was overwritten or merged.
  EXPECT_EQ(TvxRegistry::GetValue(kMachine, u"Software\\Old", u"V", fallback, false), a);
  EXPECT_EQ(TvxRegistry::GetValue(kMachine, u"Software\\Taken", u"V", fallback, false), b);
  EXPECT_FALSE(TvxRegistry::KeyExists(kMachine, u"Software\\Taken\\Deep"));

  // Nothing to move: true.
  EXPECT_TRUE(TvxRegistry::RenameKey(kMachine, u"Software\\Nothing", u"Software\\New"));
  EXPECT_FALSE(TvxRegistry::KeyExists(kMachine, u"Software\\New"));

  // The one case that meets both conditions, an existing source and a free target; the old name
  // must vanish and both values must turn up under the new one.
  EXPECT_TRUE(TvxRegistry::RenameKey(kMachine, u"Software\\Old", u"Software\\New"));
  EXPECT_FALSE(TvxRegistry::KeyExists(kMachine, u"Software\\Old"));
  EXPECT_EQ(TvxRegistry::GetValue(kMachine, u"Software\\New", u"V", fallback, false), a);
  EXPECT_EQ(TvxRegistry::GetValue(kMachine, u"Software\\New\\Deep\\Er", u"D", fallback, false), Variant(int32_t{3}));
}

TEST_F(TvxRegistryTest, GetAttributesAndGetSubKeysFillTheCallersList) {
  Variant v(int32_t{1});
  // The same three names are used for values and for subkeys, in an order that is not
  // alphabetical, so the two listings below can be told apart by their order.
  for (const char16_t* name : {u"Zeta", u"alpha", u"Mid"}) {
    ASSERT_TRUE(TvxRegistry::SetValue(kMachine, u"Software\\App", name, v, false));
    // An empty name addresses the key's default value; writing it also creates the subkey itself.
    ASSERT_TRUE(TvxRegistry::SetValue(kMachine, std::u16string(u"Software\\App\\") + name, u"", v, false));
  }
  TStringList list;
  // A leftover entry that must be gone after the call, since a successful listing replaces the
  // list and does not append to it.
  list.Add(u"old entry");
  ASSERT_TRUE(TvxRegistry::GetAttributes(kMachine, u"Software\\App", list, false));
  EXPECT_EQ(list.Text(), u"Zeta\r\nalpha\r\nMid\r\n");  // the order written
  list.Add(u"old entry");
  ASSERT_TRUE(TvxRegistry::GetSubKeys(kMachine, u"Software\\App", list, false));
  EXPECT_EQ(list.Text(), u"alpha\r\nMid\r\nZeta\r\n");  // the order Windows enumerates

  // A missing key: the list stays; with CanCreate the key is made.
  ASSERT_TRUE(TvxRegistry::GetSubKeys(kMachine, u"Software\\Later", list, false));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_FALSE(TvxRegistry::KeyExists(kMachine, u"Software\\Later"));
  ASSERT_TRUE(TvxRegistry::GetAttributes(kMachine, u"Software\\Later", list, true));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_TRUE(TvxRegistry::KeyExists(kMachine, u"Software\\Later"));
  // The key made by the previous call now exists but holds no values, so the list is emptied. That
  // differs from an absent key, which leaves the three old entries in place.
  ASSERT_TRUE(TvxRegistry::GetAttributes(kMachine, u"Software\\Later", list, false));
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(TvxRegistryTest, ClassIDAvailableLooksUnderClassesRootClsid) {
  // The same id in both forms: the first two bytes of the last field make the group A000, and the
  // other six make the final group.
  const TGUID id{0x0002DF01, 0x0000, 0x00C0, {0xA0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4B}};
  const std::string text = "{0002DF01-0000-00C0-A000-00000000004B}";
  EXPECT_FALSE(TvxRegistry::ClassIDAvailable(id));
  EXPECT_FALSE(TvxRegistry::ClassIDAvailable(text));
  Variant server(u"server.so");
  // Creating the subkey also creates the class id key above it, and that key alone is what
  // ClassIDAvailable looks for. Code 1 is HKEY_CLASSES_ROOT.
  ASSERT_TRUE(TvxRegistry::SetValue(1, u"CLSID\\" + vx::utf8_to_utf16(text) + u"\\InprocServer32", u"", server, false));
  EXPECT_TRUE(TvxRegistry::ClassIDAvailable(id));
  EXPECT_TRUE(TvxRegistry::ClassIDAvailable(text));
  // Key names are matched without regard to case, but the braces belong to the name, so the form
  // without them on the next line is not found.
  EXPECT_TRUE(TvxRegistry::ClassIDAvailable(std::string("{0002df01-0000-00c0-a000-00000000004b}")));
  EXPECT_FALSE(TvxRegistry::ClassIDAvailable(std::string("0002DF01-0000-00C0-A000-00000000004B")));  // no braces
  // Differs from the registered id in its last byte only, so a match on part of the id would show
  // up here.
  TGUID other = id;
  other.D4[7] = 0x4C;
  EXPECT_FALSE(TvxRegistry::ClassIDAvailable(other));
}

// Roots without a hive and a store that cannot be written give the failure
// results, never an exception.
TEST_F(TvxRegistryTest, FailuresShowAsResultsNeverAsExceptions) {
  Variant value(int32_t{1}), fallback(u"dflt");
  TStringList list;
  list.Add(u"kept");
  // Not one of the codes GetHKEY translates, so it reaches the platform class unchanged as a root
  // that has no keys.
  const HKEY no_hive = 3;
  EXPECT_FALSE(TvxRegistry::SetValue(no_hive, u"Software", u"V", value, false));
  // CanCreate makes no difference, because the key does not exist and the default is returned
  // before any write.
  EXPECT_EQ(TvxRegistry::GetValue(no_hive, u"Software", u"V", fallback, true), fallback);
  EXPECT_FALSE(TvxRegistry::KeyExists(no_hive, u"Software"));
  EXPECT_FALSE(TvxRegistry::ValueExists(no_hive, u"Software", u"V"));
  EXPECT_TRUE(TvxRegistry::DeleteValue(no_hive, u"Software", u"V", true));  // no key: nothing to delete
  EXPECT_FALSE(TvxRegistry::DeleteKey(no_hive, u"Software"));
  // Also true: the old key does not exist, so no move is attempted.
  EXPECT_TRUE(TvxRegistry::RenameKey(no_hive, u"A", u"B"));
  EXPECT_FALSE(TvxRegistry::GetSubKeys(no_hive, u"Software", list, true));  // cannot create
  // The list is cleared only once a key has been opened, so a failed call leaves the caller's
  // entries alone.
  EXPECT_EQ(list.Count(), 1);

  // The registry folder is a plain file: nothing can be stored.
  const std::string blocked = base_ + "/blocked";
  std::ofstream(blocked) << "x";
  // This changes the environment of the whole process, so the calls after it no longer use the
  // folder the earlier ones did.
  setenv("VX_REGISTRY_DIR", (blocked + "/registry/").c_str(), 1);
  EXPECT_FALSE(TvxRegistry::SetValue(kMachine, u"Software", u"V", value, true));
  // GetValue has no failure result of its own: a store that cannot be used looks to the caller
  // just like an absent value.
  EXPECT_EQ(TvxRegistry::GetValue(kMachine, u"Software", u"V", fallback, true), fallback);
  // CanCreate is needed for the failure to show; for an absent key without it, GetAttributes has
  // nothing to do and returns true.
  EXPECT_FALSE(TvxRegistry::GetAttributes(kMachine, u"Software", list, true));
}

}  // namespace
