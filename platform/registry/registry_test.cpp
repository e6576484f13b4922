/*
 * Drives TRegistry against real JSON hive files and checks both what it answers and what lands on
 * disk. The fixture points the store at a fresh folder for each test, and all TRegistry objects in
 * a process share that store and its cache. A test that wants the file parsed again moves its time
 * stamp or edits it behind the store's back. Tests across processes fork a child, which reports
 * through its exit code, so a child body throws where a parent would assert. Values usually go in
 * through one TRegistry and are read through another, so that nothing kept in a single object can
 * hide a fault of the store.
 */
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/registry/registry_read_scope.h"
#include "platform/registry/registry_settings.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"
#include "testing/registry_test_util.h"

namespace {

using Names = std::vector<std::u16string>;

using vx::test::read_file;
using vx::test::u8;

// Each test gets its own registry folder (a not yet existing sub-folder of a
// temp folder, so the store has to create it) and no mime.types overlay.
class RegistryTest : public ::testing::Test {
 protected:
  // The temp folder comes first because the other paths are built from its path. `folder_` is only
  // named here, not created.
  void SetUp() override {
    temp_ = std::make_unique<vx::test::TempDir>("vx_registry_");
    base_ = temp_->path();
    folder_ = base_ + "/registry/";
    registry_ = std::make_unique<vx::test::ScopedRegistryFolder>(folder_);
  }
  void TearDown() override {
    // Reverse order of SetUp: the registry folder setting goes before the temp folder it points
    // into. A test may have reset `registry_` already; a second reset does nothing.
    registry_.reset();
    temp_.reset();
  }

  // `hive` is the file's base name, the full name of the root key: "HKEY_USERS" gives folder_ +
  // "HKEY_USERS.json".
  std::string hive_file(const char* hive = "HKEY_LOCAL_MACHINE") const { return folder_ + hive + ".json"; }

  // Moves the hive file's time stamp so the next read parses the file
  // instead of taking the tree this process cached.
  void force_reload(const char* hive = "HKEY_LOCAL_MACHINE") const {
    // Access time, then modification time, both 1000 seconds and 1 nanosecond after the epoch,
    // which no file written during the test would carry. The hive file must exist by now, or the
    // assertion below fails.
    timespec times[2] = {{1000, 1}, {1000, 1}};
    ASSERT_EQ(utimensat(AT_FDCWD, hive_file(hive).c_str(), times, 0), 0);
  }

  // Owns the folder on disk that all paths of the test lie in.
  std::unique_ptr<vx::test::TempDir> temp_;
  std::unique_ptr<vx::test::ScopedRegistryFolder> registry_;
  // `base_` is used without a closing slash and `folder_` with one; file names are appended to
  // `folder_` directly.
  std::string base_;
  std::string folder_;
};

// Runs `body` in a child process; the child's exit code is 0 when it ran
// through without an exception.
pid_t run_child(const std::function<void()>& body) {
  // From here two processes run the same code. The child sees 0 and the parent the child's id,
  // which it must wait for later.
  pid_t pid = fork();
  if (pid == 0) {
    int code = 0;
    try {
      body();
    } catch (...) {
      // An exception must not leave this function in the child, or the child would go on running
      // the parent's tests. The bodies use `throw 1` to report failure.
      code = 1;
    }
    // _exit ends the child without exit handlers or flushing stdio buffers inherited from the
    // parent, so test output is not written twice.
    _exit(code);
  }
  return pid;
}

// Blocks until the child ends and reaps it, so it can be used once per child. A child killed by a
// signal counts as failed, because WIFEXITED is false for it.
bool child_succeeded(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(RegistryTest, EveryTypeRoundTripsThroughTheFile) {
  // The length is given because the data starts with a NUL; without it the string would be empty.
  const std::string binary("\x00\x01\xFF\x80zz\x00", 7);
  // One row per value: how to write it, the kind and type code it must report, and how to read it
  // back. REG_QWORD and REG_MULTI_SZ have no kind of their own and report rdUnknown.
  struct Case {
    std::u16string name;
    TRegDataType kind;
    uint32_t reg_type;
    std::function<void(TRegistry&)> write;
    std::function<void(TRegistry&)> check;
  } cases[] = {
      {u"Text", rdString, REG_SZ, [](TRegistry& r) { r.WriteString(u"Text", u"Gr\u00FC\u00DFe \u4E2D \U0001F600"); },
       [](TRegistry& r) { EXPECT_EQ(r.ReadString(u"Text"), u"Gr\u00FC\u00DFe \u4E2D \U0001F600"); }},
      {u"Empty", rdString, REG_SZ, [](TRegistry& r) { r.WriteString(u"Empty", u""); },
       [](TRegistry& r) { EXPECT_EQ(r.ReadString(u"Empty"), u""); }},
      {u"LoneSurrogate", rdString, REG_SZ, [](TRegistry& r) { r.WriteString(u"LoneSurrogate", u"a\xD800z"); },
       [](TRegistry& r) { EXPECT_EQ(r.ReadString(u"LoneSurrogate"), u"a\xD800z"); }},
      {u"Expand", rdExpandString, REG_EXPAND_SZ, [](TRegistry& r) { r.WriteExpandString(u"Expand", u"%HOME%\\bin"); },
       [](TRegistry& r) { EXPECT_EQ(r.ReadString(u"Expand"), u"%HOME%\\bin"); }},
      {u"Dword", rdInteger, REG_DWORD, [](TRegistry& r) { r.WriteInteger(u"Dword", -2); },
       [](TRegistry& r) { EXPECT_EQ(r.ReadInteger(u"Dword"), -2); }},
      {u"DwordMin", rdInteger, REG_DWORD, [](TRegistry& r) { r.WriteInteger(u"DwordMin", INT32_MIN); },
       [](TRegistry& r) { EXPECT_EQ(r.ReadInteger(u"DwordMin"), INT32_MIN); }},
      {u"Qword", rdUnknown, REG_QWORD, [](TRegistry& r) { r.WriteInt64(u"Qword", 0x123456789ALL); },
       [](TRegistry& r) { EXPECT_EQ(r.ReadInt64(u"Qword"), 0x123456789ALL); }},
      {u"QwordMin", rdUnknown, REG_QWORD, [](TRegistry& r) { r.WriteInt64(u"QwordMin", INT64_MIN); },
       [](TRegistry& r) {
         EXPECT_EQ(r.ReadInt64(u"QwordMin"), INT64_MIN);
         // INT64_MIN is 0x8000000000000000; little-endian puts the 0x80 into the last of the eight
         // bytes.
         EXPECT_EQ(r.ReadBinaryData(u"QwordMin"), std::string("\0\0\0\0\0\0\0\x80", 8));
       }},
      {u"Binary", rdBinary, REG_BINARY, [&](TRegistry& r) { r.WriteBinaryData(u"Binary", binary.data(), 7); },
       [&](TRegistry& r) {
         char buffer[16] = {};
         // The result is the number of bytes in the value, not the size of the larger buffer.
         EXPECT_EQ(r.ReadBinaryData(u"Binary", buffer, sizeof buffer), 7);
         EXPECT_EQ(std::string(buffer, 7), binary);
       }},
      {u"NoBytes", rdBinary, REG_BINARY, [](TRegistry& r) { r.WriteBinaryData(u"NoBytes", nullptr, 0); },
       [](TRegistry& r) { EXPECT_EQ(r.ReadBinaryData(u"NoBytes"), ""); }},
      {u"Multi", rdUnknown, REG_MULTI_SZ, [](TRegistry& r) { r.WriteMultiString(u"Multi", {u"a", u"", u"b\u00E9"}); },
       [](TRegistry& r) {
         // The empty part is dropped on writing, since an empty part marks the end of the list in
         // this layout.
         EXPECT_EQ(r.ReadMultiString(u"Multi"), (Names{u"a", u"b\u00E9"}));
         EXPECT_EQ(r.ReadBinaryData(u"Multi"), std::string("a\0\0\0b\0\xE9\0\0\0\0\0", 12));
       }},
      {u"MultiEmpty", rdUnknown, REG_MULTI_SZ, [](TRegistry& r) { r.WriteMultiString(u"MultiEmpty", {}); },
       [](TRegistry& r) { EXPECT_EQ(r.ReadMultiString(u"MultiEmpty"), Names{}); }},
  };
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(u"SOFTWARE\\Types", true));
    // All rows are written before any is checked, so a write that disturbs a neighbouring value
    // shows up later.
    for (const auto& c : cases) c.write(reg);
  }
  // Every value also survives a rewrite of the file by another change.
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(u"SOFTWARE\\Other", true));
    reg.WriteString(u"x", u"y");
  }
  // Without this the checks below could be answered from the tree in memory and would say nothing
  // about the JSON form.
  force_reload();
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"SOFTWARE\\Types"));
  for (const auto& c : cases) {
    SCOPED_TRACE(u8(c.name));
    TRegDataInfo info;
    ASSERT_TRUE(reg.GetDataInfo(c.name, info));
    EXPECT_EQ(info.RegData, c.kind);
    EXPECT_EQ(info.RegType, c.reg_type);
    EXPECT_EQ(reg.GetDataType(c.name), c.kind);
    c.check(reg);
  }
  // The text has 10 UTF-16 units, as the emoji takes two, so the size is 2 * 10 + 2 = 22 bytes
  // with the closing NUL.
  EXPECT_EQ(reg.GetDataSize(u"Text"), static_cast<int32_t>(2 * std::u16string(u"Gr\u00FC\u00DFe \u4E2D \U0001F600").size() + 2));
  EXPECT_EQ(reg.GetDataSize(u"Missing"), -1);

  // The file is JSON of readable values, private to its owner.
  nlohmann::json file = nlohmann::json::parse(read_file(hive_file()));
  EXPECT_EQ(file["format"], "vxkesp-registry");
  // The parsed file is dumped again so that the search does not depend on the spacing in the file.
  // JSON doubles the backslash, hence the four in this literal.
  EXPECT_NE(file.dump().find("\"data\":\"%HOME%\\\\bin\""), std::string::npos) << file.dump();
  struct stat st {};
  ASSERT_EQ(stat(hive_file().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The lock is a file of its own beside the hive. The hive file is replaced on each write, so a
  // lock on it would stay with the replaced file.
  ASSERT_EQ(stat((folder_ + "HKEY_LOCAL_MACHINE.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RegistryTest, ValuesOfOtherTypesKeepTheirBytes) {
  // Nothing has gone through the store yet, so the folder has to be made by hand.
  std::filesystem::create_directories(folder_);
  // A value's type may be a number or a name, and "hex" gives its raw bytes in place of "data".
  // "Odd" is a REG_SZ whose four bytes spell "AB" with no NUL after them.
  std::ofstream(hive_file()) << R"({"format":"vxkesp-registry","version":1,"root":{"keys":[{"name":"Raw","values":[
    {"name":"List","type":8,"hex":"0102ff"},
    {"name":"Odd","type":"REG_SZ","hex":"41004200"},
    {"name":"Big","type":5,"hex":"00000001"}]}]}})";
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(u"Raw", false));
    EXPECT_EQ(reg.ReadBinaryData(u"List"), "\x01\x02\xFF");
    EXPECT_EQ(reg.GetDataType(u"Big"), rdUnknown);
    EXPECT_EQ(reg.ReadString(u"Odd"), u"AB");  // no closing NUL: read as far as the data goes
    // Any write replaces the whole file, so this one makes the store write out the three values it
    // did not touch.
    reg.WriteInteger(u"New", 1);
  }
  force_reload();
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(u"Raw", false));
  TRegDataInfo info;
  ASSERT_TRUE(reg.GetDataInfo(u"List", info));
  EXPECT_EQ(info.RegType, REG_RESOURCE_LIST);
  EXPECT_EQ(reg.ReadBinaryData(u"List"), "\x01\x02\xFF");
  // Still 4 bytes: neither the read as a string nor the rewrite added the missing NUL.
  EXPECT_EQ(reg.GetDataSize(u"Odd"), 4);
  // The bytes come back in the order they were stored; type 5 is not turned into a little-endian
  // number.
  EXPECT_EQ(reg.ReadBinaryData(u"Big"), std::string("\0\0\0\x01", 4));
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirCase) {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(u"\\Software\\MyApp", true));
  // The leading backslash means "from the root" and is not part of the path reported.
  EXPECT_EQ(reg.CurrentPath(), u"Software\\MyApp");
  reg.WriteString(u"MyValue", u"one");
  reg.WriteString(u"MYVALUE", u"two");  // the same value
  reg.WriteString(u"", u"default");
  reg.WriteInteger(u"\u00C4rger", 7);
  EXPECT_EQ(reg.ReadString(u"myvalue"), u"two");
  EXPECT_EQ(reg.ReadInteger(u"\u00E4RGER"), 7);
  Names values;
  reg.GetValueNames(values);
  // The second write changed the data but neither the place nor the spelling of "MyValue". The
  // default value is listed under its empty name.
  EXPECT_EQ(values, (Names{u"MyValue", u"", u"\u00C4rger"}));

  ASSERT_TRUE(reg.OpenKey(u"Sub", true));  // relative to the open key
  EXPECT_EQ(reg.CurrentPath(), u"Software\\MyApp\\Sub");
  // With a key open, a path without a leading backslash would be looked up below it; closing makes
  // the next paths start at the root.
  reg.CloseKey();

  EXPECT_TRUE(reg.KeyExists(u"SOFTWARE\\MYAPP\\sub"));
  ASSERT_TRUE(reg.OpenKey(u"software\\myapp", true));  // opens, does not add a key
  EXPECT_EQ(reg.ReadString(u""), u"default");
  reg.CloseKey();
  // An empty path with no key open opens the root itself.
  ASSERT_TRUE(reg.OpenKey(u"", false));
  Names keys;
  reg.GetKeyNames(keys);
  // A single entry shows that the openings in other cases added no second "Software".
  EXPECT_EQ(keys, Names{u"Software"});
  ASSERT_TRUE(reg.OpenKey(u"SOFTWARE", false));
  // `keys` still holds "Software"; the check below expects the list to be replaced, not extended.
  reg.GetKeyNames(keys);
  EXPECT_EQ(keys, Names{u"MyApp"});
}

TEST_F(RegistryTest, SubKeysComeInWindowsOrder) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // Created in a scrambled order, so that the expected order cannot come from insertion. No key is
  // open, so each path starts at the root.
  for (const char16_t* name : {u"Item[2]", u"b", u"Item[10]", u"item[1]", u"A_", u"A[", u"Zeta", u"a"})
    ASSERT_TRUE(reg.CreateKey(std::u16string(u"List\\") + name));
  ASSERT_TRUE(reg.OpenKey(u"List", false));
  EXPECT_TRUE(reg.HasSubKeys());
  Names keys;
  reg.GetKeyNames(keys);
  // Upper-cased code units: "A" < "A[" < "A_" < "B" < "ITEM[10]" < "ITEM[1]" < "ITEM[2]" < "ZETA"
  // ("0" sorts before "]").
  EXPECT_EQ(keys, (Names{u"a", u"A[", u"A_", u"b", u"Item[10]", u"item[1]", u"Item[2]", u"Zeta"}));
  // Relative to "List", which is still open; this is the child "a", not a key under the root.
  ASSERT_TRUE(reg.OpenKey(u"a", false));
  EXPECT_FALSE(reg.HasSubKeys());
}

TEST_F(RegistryTest, ValueNamesComeInInsertionOrder) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(u"Order", true));
  for (const char16_t* name : {u"z", u"a", u"M", u"Item[10]", u"Item[2]"}) reg.WriteInteger(name, 1);
  // "A" is the existing "a": its type changes from number to string while its position and small
  // letter stay.
  reg.WriteString(u"A", u"rewritten keeps its place");
  EXPECT_TRUE(reg.DeleteValue(u"Z"));
  // The value went with the line above, so a second delete finds nothing and reports false.
  EXPECT_FALSE(reg.DeleteValue(u"z"));
  reg.WriteInteger(u"z", 2);  // back at the end
  // The order has to survive the file too, so the names below must come from a fresh parse.
  force_reload();
  Names values;
  reg.GetValueNames(values);
  EXPECT_EQ(values, (Names{u"a", u"M", u"Item[10]", u"Item[2]", u"z"}));
  EXPECT_EQ(reg.GetDataType(u"a"), rdString);
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTree) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // Creates all four levels in one call.
  ASSERT_TRUE(reg.OpenKey(u"Top\\Gone\\Deep\\Deeper", true));
  reg.WriteString(u"v", u"x");
  // The leading backslash is needed because "Deeper" is open; "Top\\Gone" alone would be looked up
  // below it.
  ASSERT_TRUE(reg.OpenKey(u"\\Top\\Gone", false));
  reg.WriteString(u"v", u"x");
  ASSERT_TRUE(reg.CreateKey(u"\\Top\\Kept"));
  reg.CloseKey();

  // Takes the key and everything below it in one call, whatever the case of the path.
  EXPECT_TRUE(reg.DeleteKey(u"top\\GONE"));
  for (const char16_t* path : {u"Top\\Gone", u"Top\\Gone\\Deep", u"Top\\Gone\\Deep\\Deeper"})
    EXPECT_FALSE(reg.KeyExists(path)) << u8(path);
  EXPECT_TRUE(reg.KeyExists(u"Top\\Kept"));
  EXPECT_FALSE(reg.DeleteKey(u"Top\\Gone"));
  EXPECT_FALSE(reg.DeleteKey(u"Missing\\Key"));
  EXPECT_FALSE(reg.DeleteKey(u""));  // the root cannot go
  EXPECT_FALSE(reg.DeleteKey(u"\\"));
  // Looks at the file itself: the deepest key must be gone from disk, not just out of reach.
  EXPECT_EQ(read_file(hive_file()).find("Deeper"), std::string::npos);
}

TEST_F(RegistryTest, MoveKeyCopiesTheTree) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // Gives the source a child of its own, so that a copy of just the top key's values would not
  // pass.
  ASSERT_TRUE(reg.OpenKey(u"Src\\Child", true));
  reg.WriteInt64(u"q", 5);
  ASSERT_TRUE(reg.OpenKey(u"\\Src", false));
  reg.WriteString(u"s", u"text");
  reg.WriteExpandString(u"e", u"%x%");
  reg.CloseKey();

  // The last argument says whether the source is deleted: false makes this a copy. "Copies" does
  // not exist yet and is created on the way.
  ASSERT_TRUE(reg.MoveKey(u"Src", u"Copies\\Copy", false));
  for (const char16_t* path : {u"Src", u"Copies\\Copy"}) {
    SCOPED_TRACE(u8(path));
    // On the second pass a key from the first is still open, so the path has to start at the root.
    ASSERT_TRUE(reg.OpenKeyReadOnly(std::u16string(u"\\") + path));
    EXPECT_EQ(reg.ReadString(u"s"), u"text");
    EXPECT_EQ(reg.GetDataType(u"e"), rdExpandString);
    ASSERT_TRUE(reg.OpenKeyReadOnly(u"child"));
    EXPECT_EQ(reg.ReadInt64(u"Q"), 5);
  }
  reg.CloseKey();
  Names keys;
  ASSERT_TRUE(reg.OpenKey(u"Copies", false));
  reg.GetKeyNames(keys);
  EXPECT_EQ(keys, Names{u"Copy"});
  reg.CloseKey();

  EXPECT_FALSE(reg.MoveKey(u"Src", u"Copies\\Copy", true));  // the target exists: nothing happens
  EXPECT_TRUE(reg.KeyExists(u"Src"));
  // A missing source must fail before the target is created; the next check would find an empty
  // "Else" otherwise.
  EXPECT_FALSE(reg.MoveKey(u"Nothing", u"Else", true));
  EXPECT_FALSE(reg.KeyExists(u"Else"));

  ASSERT_TRUE(reg.MoveKey(u"Src", u"Moved", true));
  EXPECT_FALSE(reg.KeyExists(u"Src"));
  EXPECT_TRUE(reg.KeyExists(u"Moved\\Child"));
}

TEST_F(RegistryTest, RootsAreTheCodesAndTheWindowsHandles) {
  // The small codes do not follow the order of the Windows handles: 2 is HKEY_LOCAL_MACHINE and 4
  // is HKEY_CURRENT_USER. They are also not bits to be combined: 3 and 5 name no hive.
  struct Case {
    HKEY root;
    const char* hive;  // null: no hive, everything fails
  } cases[] = {
      {1, "HKEY_CLASSES_ROOT"}, {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
      {2, "HKEY_LOCAL_MACHINE"}, {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
      {4, "HKEY_CURRENT_USER"}, {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
      {8, "HKEY_USERS"}, {HKEY_USERS, "HKEY_USERS"},
      {15, "HKEY_CURRENT_CONFIG"}, {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
      {0, nullptr}, {3, nullptr}, {5, nullptr}, {16, nullptr}, {HKEY_PERFORMANCE_DATA, nullptr},
      {0x80000006u, nullptr}, {0xFFFFFFFFu, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root);
    // Each root starts without a folder, so the file count below covers this root alone.
    std::filesystem::remove_all(folder_);
    TRegistry reg;
    reg.SetRootKey(c.root);
    if (c.hive == nullptr) {
      // An unknown root fails in two ways: opening, asking and deleting return false, while
      // CreateKey and WriteString raise.
      EXPECT_FALSE(reg.OpenKey(u"Probe", true));
      EXPECT_FALSE(reg.OpenKeyReadOnly(u""));
      EXPECT_FALSE(reg.KeyExists(u""));
      EXPECT_FALSE(reg.DeleteKey(u"Probe"));
      EXPECT_THROW(reg.CreateKey(u"Probe"), ERegistryException);
      EXPECT_THROW(reg.WriteString(u"v", u"x"), ERegistryException);
      // A rejected root must leave no trace on disk, not even the folder or a lock file.
      EXPECT_FALSE(std::filesystem::exists(folder_));
      continue;
    }
    ASSERT_TRUE(reg.OpenKey(u"Probe", true));
    reg.WriteInteger(u"v", 1);
    EXPECT_TRUE(std::filesystem::exists(hive_file(c.hive)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 2);  // the hive and its lock
  }
  // A code and its handle reach the same hive.
  TRegistry by_code;
  // Code 2 writes and the handle reads, each through its own object, so the value can pass between
  // them only through the store.
  by_code.SetRootKey(2);
  ASSERT_TRUE(by_code.OpenKey(u"Shared", true));
  by_code.WriteString(u"v", u"same");
  TRegistry by_handle;
  by_handle.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(by_handle.OpenKeyReadOnly(u"shared"));
  EXPECT_EQ(by_handle.ReadString(u"V"), u"same");
}

TEST_F(RegistryTest, RaisesWhereTheClassLibraryRaises) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // Writing with no key open raises, but asking for a value in the same state is merely false.
  EXPECT_THROW(reg.WriteString(u"v", u"no key open"), ERegistryException);
  EXPECT_FALSE(reg.ValueExists(u"v"));
  ASSERT_TRUE(reg.OpenKey(u"K", true));
  reg.WriteString(u"text", u"12");
  reg.WriteInteger(u"number", 12);
  reg.WriteBinaryData(u"bytes", "abcd", 4);

  // A missing string or list reads as empty, whereas a missing number raises, as checked further
  // down.
  EXPECT_EQ(reg.ReadString(u"missing"), u"");  // no exception
  EXPECT_EQ(reg.ReadMultiString(u"missing"), Names{});
  // The message is checked too, so EXPECT_THROW is not enough. ADD_FAILURE is reached only if the
  // call returns normally.
  try {
    reg.ReadInteger(u"text");
    ADD_FAILURE() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), u"invalid data type for 'text'");
  }
  try {
    reg.ReadInteger(u"missing");
    ADD_FAILURE() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), u"failed to get data for 'missing'");
  }
  EXPECT_THROW(reg.ReadString(u"number"), ERegistryException);
  // No widening: a REG_DWORD is not accepted where a 64-bit value is asked for.
  EXPECT_THROW(reg.ReadInt64(u"number"), ERegistryException);
  EXPECT_THROW(reg.ReadBinaryData(u"text"), ERegistryException);
  EXPECT_THROW(reg.ReadMultiString(u"bytes"), ERegistryException);
  // Two bytes for a value of four: the read raises instead of returning the first half.
  char small[2];
  EXPECT_THROW(reg.ReadBinaryData(u"bytes", small, sizeof small), ERegistryException);

  // From here the key is open for reading only: a write raises, a delete returns false, and the
  // stored 12 must survive both.
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\K"));
  EXPECT_EQ(reg.ReadInteger(u"number"), 12);
  try {
    reg.WriteInteger(u"number", 13);
    ADD_FAILURE() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), u"failed to set data for 'number'");
  }
  EXPECT_FALSE(reg.DeleteValue(u"number"));
  EXPECT_EQ(reg.ReadInteger(u"number"), 12);

  // A key deleted behind an open handle takes no more values.
  TRegistry writer;
  writer.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(writer.OpenKey(u"K", false));
  ASSERT_TRUE(reg.DeleteKey(u"\\K"));
  // The late write must raise and must not bring the key back, which the next line confirms.
  EXPECT_THROW(writer.WriteInteger(u"late", 1), ERegistryException);
  EXPECT_FALSE(reg.KeyExists(u"\\K"));
}

// A damaged hive file, whether it does not parse or holds a number of the
// wrong kind or range, is neither read nor overwritten.
TEST_F(RegistryTest, DamagedFileIsNeitherReadNorOverwritten) {
  // Builds a hive with the single key "K". `version` and `value` are spliced in as they are, so a
  // test can put any JSON token there.
  auto hive = [](const std::string& version, const std::string& value) {
    return "{\"format\":\"vxkesp-registry\",\"version\":" + version +
           ",\"root\":{\"keys\":[{\"name\":\"K\",\"values\":[" + value + "]}]}}";
  };
  // `data` goes in unquoted, so a string has to bring its own quotes, as the "\"1\"" row does.
  auto value = [](const std::string& name, const std::string& type, const std::string& data) {
    return "{\"name\":\"" + name + "\",\"type\":\"" + type + "\",\"data\":" + data + "}";
  };
  // The first text is cut off; the others are valid JSON with a bad number. Several would look
  // fine after silent narrowing to 32 bits: 4294967297 would become version 1, 4294967296 the
  // value 0, and 4294967300 the type 4. -9223372036854775809 is one below the smallest 64-bit
  // number, and both positive REG_QWORD rows lie above the largest.
  const std::string damaged[] = {
      "{\"format\":\"vxkesp-registry\",\"version\":1,\"root\":{\"keys\":[",
      hive("11e300", ""),
      hive("-1", ""),
      hive("1.0", ""),
      hive("4294967297", ""),
      hive("1", value("n", "REG_DWORD", "4294967296")),
      hive("1", value("n", "REG_DWORD", "-1")),
      hive("1", value("n", "REG_DWORD", "2.5")),
      hive("1", value("n", "REG_DWORD", "\"1\"")),
      hive("1", value("n", "REG_QWORD", "18446745073709551615")),
      hive("1", value("n", "REG_QWORD", "18446745073709551616")),
      hive("1", value("n", "REG_QWORD", "-9223372036854775809")),
      hive("1", "{\"name\":\"n\",\"type\":4294967300,\"hex\":\"00\"}"),
      hive("1", "{\"name\":\"n\",\"type\":-3,\"hex\":\"00\"}"),
  };
  std::filesystem::create_directories(folder_);
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    std::ofstream(hive_file(), std::ios::trunc) << text;
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // Even the root does not exist in a hive that cannot be loaded, unlike in a missing file,
    // which gives an empty hive.
    EXPECT_FALSE(reg.KeyExists(u""));
    EXPECT_FALSE(reg.KeyExists(u"K"));
    EXPECT_FALSE(reg.OpenKey(u"New", true));
    EXPECT_THROW(reg.CreateKey(u"New"), ERegistryException);
    // After a failed open and a failed create the text must be unchanged, so that whoever repairs
    // it loses nothing.
    EXPECT_EQ(read_file(hive_file()), text);
  }
  // The largest numbers of each kind are fine.
  std::ofstream(hive_file(), std::ios::trunc)
      << hive("1", value("n", "REG_DWORD", "4294967295") + "," + value("q", "REG_QWORD", "18446744073709551615"));
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(u"K", false));
  // 4294967295 is 0xFFFFFFFF, which is -1 as a signed 32-bit number.
  EXPECT_EQ(reg.ReadInteger(u"n"), -1);
  EXPECT_EQ(reg.GetDataSize(u"q"), 8);
  // Other hives are not affected.
  reg.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_TRUE(reg.OpenKey(u"New", true));
}

TEST_F(RegistryTest, ChangesByHandAreNoticed) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(u"K", true));
  reg.WriteString(u"v", u"old");
  // Puts the old tree into the cache, so that the later read has something stale to fall for.
  EXPECT_EQ(reg.ReadString(u"v"), u"old");
  std::string content = read_file(hive_file());
  // Replaces the 5 characters of "old" with its quotes. The file is then rewritten in place,
  // without the store's lock.
  content.replace(content.find("\"old\""), 5, "\"new value\"");
  std::ofstream(hive_file(), std::ios::trunc) << content;
  // The same object with its key still open sees the new text, so an open key holds no copy of its
  // values.
  EXPECT_EQ(reg.ReadString(u"v"), u"new value");
}

// Reads are served from the process's cache while nothing in the registry
// folder changed; every way a hive can change behind a cached read is seen
// by the next read.
TEST_F(RegistryTest, CachedReadsSeeEveryChange) {
  // Rewrites the same file instead of replacing it. The two blanks after "new" are plain JSON
  // white space.
  auto edit_in_place = [](const std::string& file) {
    std::string content = read_file(file);
    const size_t at = content.find("\"old\"");
    ASSERT_NE(at, std::string::npos);
    content.replace(at, 5, "\"new\"  ");
    std::ofstream(file, std::ios::trunc) << content;
  };
  // Each case stores "old", runs `setup` if there is one, reads twice to fill and use the cache,
  // runs `change`, and must then read "new".
  struct Case {
    const char* name;
    // Gets the case's folder (its registry folder is folder + "registry/").
    std::function<void(const std::string& folder)> setup, change;
  } cases[] = {
      {"edited by hand in place", {},
       [&](const std::string& f) { edit_in_place(f + "registry/HKEY_LOCAL_MACHINE.json"); }},
      {"written by another process", {},
       [](const std::string&) {
         // The write has to come from a child: one made in this process would go through the very
         // cache under test.
         ASSERT_TRUE(child_succeeded(run_child([] {
           TRegistry reg;
           reg.SetRootKey(HKEY_LOCAL_MACHINE);
           if (!reg.OpenKey(u"K", false)) throw 1;
           reg.WriteString(u"v", u"new");
         })));
       }},
      {"replaced by another file", {},
       [](const std::string& f) {
         std::string content = read_file(f + "registry/HKEY_LOCAL_MACHINE.json");
         content.replace(content.find("\"old\""), 5, "\"new\"");
         // Built outside the registry folder and then renamed over the hive, so the folder sees
         // one replacement and no write to the old file.
         std::ofstream(f + "other.json") << content;
         std::filesystem::rename(f + "other.json", f + "registry/HKEY_LOCAL_MACHINE.json");
       }},
      {"folder moved away and another put in its place", {},
       [](const std::string& f) {
         // The folder the cached tree came from lives on under another name, so a watch that
         // follows it would stay quiet about the new folder at the old path.
         std::filesystem::rename(f + "registry", f + "moved");
         std::filesystem::copy(f + "moved", f + "registry");
         std::filesystem::remove(f + "moved/HKEY_LOCAL_MACHINE.lock");
         std::string content = read_file(f + "moved/HKEY_LOCAL_MACHINE.json");
         content.replace(content.find("\"old\""), 5, "\"new\"");
         std::ofstream(f + "registry/HKEY_LOCAL_MACHINE.json", std::ios::trunc) << content;
       }},
      {"parent folder moved away and another put in its place", {},
       [](const std::string& f) {
         // Drops the closing slash: ".../case4/" + ".moved" would be a path inside the folder
         // being renamed, while ".../case4.moved" lies beside it.
         const std::string parent = f.substr(0, f.size() - 1);
         std::filesystem::rename(parent, parent + ".moved");
         // Renaming the parent changes nothing inside the registry folder itself. The new folder
         // gets a hive but no lock file.
         std::filesystem::create_directories(f + "registry");
         std::string content = read_file(parent + ".moved/registry/HKEY_LOCAL_MACHINE.json");
         content.replace(content.find("\"old\""), 5, "\"new\"");
         std::ofstream(f + "registry/HKEY_LOCAL_MACHINE.json") << content;
       }},
      {"target of a linked hive edited",
       [](const std::string& f) {
         // The hive becomes a link to a file outside the registry folder, so the later edit
         // changes no entry of the folder.
         std::filesystem::rename(f + "registry/HKEY_LOCAL_MACHINE.json", f + "target.json");
         std::filesystem::create_symlink(f + "target.json", f + "registry/HKEY_LOCAL_MACHINE.json");
       },
       [&](const std::string& f) { edit_in_place(f + "target.json"); }},
      {"edited by hand while a forked child read",
       {},
       [&](const std::string& f) {
         // The order matters: edit first, let the child read, and only then read in the parent.
         edit_in_place(f + "registry/HKEY_LOCAL_MACHINE.json");
         // The child inherits the parent's descriptors; reading must not take
         // the parent's news away.
         ASSERT_TRUE(child_succeeded(run_child([] {
           TRegistry reg;
           reg.SetRootKey(HKEY_LOCAL_MACHINE);
           if (!reg.OpenKeyReadOnly(u"K") || reg.ReadString(u"v") != u"new") throw 1;
         })));
       }},
  };
  // Opens anew on each call. "(no key)" matches neither expected text, so a failed open shows up
  // in the comparison.
  auto read_v = [] {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    return reg.OpenKeyReadOnly(u"K") ? reg.ReadString(u"v") : u"(no key)";
  };
  // Each case sets a registry folder of its own, so the fixture's setting is taken down first.
  registry_.reset();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = base_ + "/case" + std::to_string(n++) + "/";
    vx::test::ScopedRegistryFolder scoped(folder + "registry/");
    {
      TRegistry reg;
      reg.SetRootKey(HKEY_LOCAL_MACHINE);
      ASSERT_TRUE(reg.OpenKey(u"K", true));
      reg.WriteString(u"v", u"old");
    }
    // An empty std::function throws when called, and most cases have no setup.
    if (c.setup) c.setup(folder);
    ASSERT_EQ(read_v(), u"old");
    ASSERT_EQ(read_v(), u"old");  // from the cache
    c.change(folder);
    EXPECT_EQ(read_v(), u"new");
  }
}

// Within a read scope a thread's reads answer from one look at the store;
// its own writes, other threads and the reads after the scope see the
// store as it is.
TEST_F(RegistryTest, ReadScopeLooksOnceAndNeverHidesAWrite) {
  auto read_v = [] {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    return reg.OpenKeyReadOnly(u"K") ? reg.ReadString(u"v") : u"(no key)";
  };
  // Writes from a child process, so nothing in this process, neither the scope nor the cache, is
  // told of the change directly.
  auto write_elsewhere = [](const std::u16string& value) {
    ASSERT_TRUE(child_succeeded(run_child([value] {
      TRegistry reg;
      reg.SetRootKey(HKEY_LOCAL_MACHINE);
      if (!reg.OpenKey(u"K", false)) throw 1;
      reg.WriteString(u"v", value);
    })));
  };
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(u"K", true));
    reg.WriteString(u"v", u"old");
  }
  {
    vx::RegistryReadScope scope;
    ASSERT_EQ(read_v(), u"old");
    write_elsewhere(u"second");
    EXPECT_EQ(read_v(), u"old");  // the scope's look
    std::u16string seen_by_other_thread;
    // The join comes before the comparison, so the string is complete when it is read.
    std::thread([&] { seen_by_other_thread = read_v(); }).join();
    EXPECT_EQ(seen_by_other_thread, u"second");
    {
      vx::RegistryReadScope nested;
      // The nested scope shares the outer one's look; a fresh look would give "second".
      EXPECT_EQ(read_v(), u"old");
    }
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(u"K", false));
    // The update runs on the stored tree, not on the scope's older one; otherwise it would put
    // "old" back over the other process's "second".
    reg.WriteString(u"w", u"own");
    EXPECT_EQ(reg.ReadString(u"w"), u"own");
    EXPECT_EQ(read_v(), u"second");  // the write looked again
    write_elsewhere(u"third");
    // The look taken with the own write now holds for the rest of the scope, so "third" stays
    // unseen until the scope ends.
    EXPECT_EQ(read_v(), u"second");
  }
  EXPECT_EQ(read_v(), u"third");
  write_elsewhere(u"fourth");
  EXPECT_EQ(read_v(), u"fourth");

  // A scope's hive goes with it: a later scope on the same thread (a pool
  // thread's next task) looks at the store again.
  {
    vx::RegistryReadScope first;
    EXPECT_EQ(read_v(), u"fourth");
  }
  write_elsewhere(u"fifth");
  {
    vx::RegistryReadScope next;
    EXPECT_EQ(read_v(), u"fifth");
  }
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  // Returns the body for one child. The pointer is captured by value, and the literals it points
  // to live as long as the program.
  auto writer = [](const char16_t* key) {
    return [key] {
      TRegistry reg;
      reg.SetRootKey(HKEY_LOCAL_MACHINE);
      if (!reg.OpenKey(std::u16string(u"SOFTWARE\\Load\\") + key, true)) throw 1;
      // Each write loads, changes and replaces the whole hive. If the load were outside the lock,
      // one process would write back a tree lacking the other's latest value.
      for (int i = 0; i < 200; ++i) reg.WriteInteger(u"Value" + vx::utf8_to_utf16(std::to_string(i)), i);
    };
  };
  pid_t first = run_child(writer(u"First"));
  // Started before the first child is waited for, so that the two can overlap.
  pid_t second = run_child(writer(u"Second"));
  ASSERT_TRUE(child_succeeded(first));
  ASSERT_TRUE(child_succeeded(second));

  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  int found = 0;
  for (const char16_t* key : {u"First", u"Second"}) {
    ASSERT_TRUE(reg.OpenKeyReadOnly(std::u16string(u"\\SOFTWARE\\Load\\") + key));
    Names values;
    reg.GetValueNames(values);
    EXPECT_EQ(values.size(), 200u) << u8(key);
    for (int i = 0; i < 200; ++i) {
      const std::u16string name = u"Value" + vx::utf8_to_utf16(std::to_string(i));
      // Counts a value only if it exists and holds its own number; two keys of 200 values make the
      // 400 below.
      if (reg.ValueExists(name) && reg.ReadInteger(name) == i) ++found;
    }
  }
  EXPECT_EQ(found, 400);
}

TEST_F(RegistryTest, ThreadsWritingAtOnceLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop changes it while the threads run. Each thread has
    // its own TRegistry, so what they share is the store.
    threads.emplace_back([t] {
      TRegistry reg;
      reg.SetRootKey(HKEY_CURRENT_USER);
      // A thread that cannot open its key just ends; the missing key then fails the assertion in
      // the loop below.
      if (!reg.OpenKey(u"T" + vx::utf8_to_utf16(std::to_string(t)), true)) return;
      for (int i = 0; i < 25; ++i) reg.WriteInteger(u"v" + vx::utf8_to_utf16(std::to_string(i)), i);
    });
  }
  for (auto& thread : threads) thread.join();
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  for (int t = 0; t < 4; ++t) {
    ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\T" + vx::utf8_to_utf16(std::to_string(t))));
    Names values;
    reg.GetValueNames(values);
    EXPECT_EQ(values.size(), 25u) << t;
  }
}

TEST_F(RegistryTest, KilledWriterLeavesAValidFile) {
  pid_t child = run_child([] {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(u"Busy", true)) throw 1;
    const std::string payload(2048, 'x');
    // No end condition: the child writes until it is killed. Each value adds 2048 bytes to the
    // hive, so later writes take longer and the kill is likelier to land inside one.
    for (int i = 0;; ++i) {
      reg.WriteBinaryData(u"V" + vx::utf8_to_utf16(std::to_string(i)), payload.data(), static_cast<int32_t>(payload.size()));
    }
  });
  // Let it write for a while, then kill it in the middle of whatever it does.
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  Names values;
  // Waits at most 2000 * 5 ms = 10 seconds, apart from the time the reads take, until 30 values
  // are visible. The reads run against the live writer, so they also exercise reading between its
  // replacements.
  for (int tries = 0; tries < 2000 && values.size() < 30; ++tries) {
    usleep(5000);
    if (reg.OpenKeyReadOnly(u"\\Busy")) reg.GetValueNames(values);
  }
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // child_succeeded does not fit here: this child has to end by the signal, not by an exit of its
  // own.
  ASSERT_TRUE(WIFSIGNALED(status));

  nlohmann::json file;
  // Parsed directly, without the store, to show that the file on disk is whole JSON.
  ASSERT_NO_THROW(file = nlohmann::json::parse(read_file(hive_file())));
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\Busy"));
  reg.GetValueNames(values);
  ASSERT_GE(values.size(), 30u);
  for (size_t i = 0; i < values.size(); ++i) {
    // The names must be V0, V1, V2 and so on without a gap: the file holds every write up to some
    // point and nothing of a later one.
    ASSERT_EQ(values[i], u"V" + vx::utf8_to_utf16(std::to_string(i)));
    ASSERT_EQ(reg.GetDataSize(values[i]), 2048);
  }
  // The lock died with the writer.
  ASSERT_TRUE(reg.OpenKey(u"\\Busy", false));
  // This needs the exclusive lock. The kernel drops a flock when its last holder dies; otherwise
  // the call could not get through.
  reg.WriteInteger(u"after", 1);
  EXPECT_EQ(reg.ReadInteger(u"after"), 1);
}

TEST_F(RegistryTest, ClassesRootAnswersContentTypesFromMimeTypes) {
  const std::string mime_file = base_ + "/mime.types";
  // The lines cover runs of tabs and blanks, a trailing comment, a CRLF ending, an extension
  // listed twice and a type without extensions.
  std::ofstream(mime_file) << "# MIME type -> extensions\n"
                              "application/pdf\t\t\tpdf\n"
                              "text/plain   txt text   # trailing comment\n"
                              "image/jpeg jpeg jpg jpe\r\n"
                              "text/x-other txt\n"
                              "application/x-no-extension\n";
  vx::RegistrySettings settings;
  settings.mime_types_file = mime_file;
  vx::set_registry_settings(settings);

  // "txt" stands under two types in the file and the first, text/plain, counts. A name without its
  // dot, or a sub-key of an extension, is no key.
  struct Case {
    const char16_t* key;
    const char16_t* type;  // null: no such key
  } cases[] = {
      {u".pdf", u"application/pdf"}, {u".PDF", u"application/pdf"}, {u"\\.txt", u"text/plain"},
      {u".text", u"text/plain"},     {u".jpe", u"image/jpeg"},      {u".xyz", nullptr},
      {u"pdf", nullptr},             {u".pdf\\Sub", nullptr},
  };
  TRegistry reg;
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  for (const auto& c : cases) {
    SCOPED_TRACE(u8(c.key));
    EXPECT_EQ(reg.KeyExists(c.key), c.type != nullptr);
    if (c.type == nullptr) continue;
    ASSERT_TRUE(reg.OpenKeyReadOnly(c.key));
    EXPECT_EQ(reg.ReadString(u"Content Type"), c.type);
    EXPECT_EQ(reg.GetDataType(u"content type"), rdString);
    // The next path has to start at the root again, not below this extension.
    reg.CloseKey();
  }
  ASSERT_TRUE(reg.OpenKey(u"", false));
  Names keys;
  reg.GetKeyNames(keys);
  // Sorted by upper-cased name, not by their order in the file: ".JPE" comes before ".JPEG" as its
  // prefix, and "E" before "G" puts ".jpg" last of the three.
  EXPECT_EQ(keys, (Names{u".jpe", u".jpeg", u".jpg", u".pdf", u".text", u".txt"}));

  // Stored values win; the overlay itself cannot be deleted and is never written out.
  ASSERT_TRUE(reg.OpenKey(u".pdf", false));
  // The key came from the overlay alone; writing to it creates a stored key that holds just this
  // value.
  reg.WriteString(u"Content Type", u"application/x-pdf");
  EXPECT_EQ(reg.ReadString(u"Content Type"), u"application/x-pdf");
  ASSERT_TRUE(reg.OpenKey(u"\\.txt", false));
  // Nothing is stored under ".txt", so there is nothing to delete, although the value can be read.
  EXPECT_FALSE(reg.DeleteValue(u"Content Type"));
  EXPECT_FALSE(reg.DeleteKey(u"\\.jpg"));
  const std::string stored = read_file(hive_file("HKEY_CLASSES_ROOT"));
  EXPECT_NE(stored.find("application/x-pdf"), std::string::npos);
  // ".txt" was opened for writing and had a delete tried on it, yet none of its overlay text may
  // have reached the file.
  EXPECT_EQ(stored.find("text/plain"), std::string::npos);

  // Only HKEY_CLASSES_ROOT has it, and only while it is configured.
  TRegistry machine;
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(machine.KeyExists(u".txt"));
  settings.mime_types_file.clear();
  vx::set_registry_settings(settings);
  // Opening ".txt" earlier stored no key for it, so it disappears together with the overlay.
  EXPECT_FALSE(reg.KeyExists(u"\\.txt"));
  EXPECT_TRUE(reg.KeyExists(u"\\.pdf"));  // stored by now
}

}  // namespace
