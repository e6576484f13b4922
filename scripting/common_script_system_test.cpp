// The process, registry and system routines of the common script library,
// called from scripts: programs are shell-script fixtures written into the
// test's temp folder, the registry is the test's own folder.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/vx_tools.h"
#include "platform/datetime/clock.h"
#include "platform/registry/registry.h"
#include "platform/script/engine.h"
#include "platform/script/script_test_util.h"
#include "platform/text/text_convert.h"
#include "scripting/vx_common_script_functions.h"
#include "testing/basic_test_util.h"
#include "testing/process_settings_test_util.h"
#include "testing/registry_test_util.h"

namespace {

using namespace std::chrono_literals;
using vx::script::Engine;
using vx::script::testing::error_of;
using vx::test::read_lines;
using vx::test::TempDir;
namespace fs = std::filesystem;

// Records the working folder, where its standard output goes and its
// arguments, one per line, into run.txt beside itself; exits with code 3.
constexpr const char* kRecordScript =
    "#!/bin/sh\n"
    "where=$(readlink /proc/$$/fd/1)\n"
    "{ pwd -P; printf '%s\\n' \"$where\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
    "> \"$(dirname \"$0\")/run.txt\"\n"
    "exit 3\n";
// Writes end.txt beside itself after a second.
constexpr const char* kSlowScript =
    "#!/bin/sh\n"
    "sleep 1\n"
    "echo end > \"$(dirname \"$0\")/end.txt\"\n";

// Each call gets its own Engine and library, so no script variable survives from one call to the
// next; what a later call can see is only what lives outside the engine, such as files, the
// registry folder, the environment or the clock. The value handed back is what the script assigned
// to Result.
Variant run_system_script(const std::string& source) {
  Engine engine;
  TvxCommonScriptFunctions library;
  engine.AddLibrary(library);
  engine.SetSourceCode(vx::utf8_to_utf16(source));
  return engine.Execute();
}

// Same setup as run_system_script, but the run goes through error_of, so a script that is expected
// to raise yields its error text for comparison.
std::string failure(const std::string& source) {
  Engine engine;
  TvxCommonScriptFunctions library;
  engine.AddLibrary(library);
  engine.SetSourceCode(vx::utf8_to_utf16(source));
  return vx::utf16_to_utf8(error_of(engine));
}

std::string text_of(const Variant& v) { return vx::utf16_to_utf8(v.to_string()); }

// Names the test process's standard output in the form kRecordScript writes it, so an inherited
// output compares equal whether it is a terminal, a pipe or a file. The script asks for
// /proc/$$/fd/1 because $$ stays the main shell's id inside $(...), where descriptor 1 is already
// the substitution's pipe. A failed read gives an empty string and does not throw.
std::string own_stdout() {
  std::error_code error;
  return fs::read_symlink("/proc/self/fd/1", error).string();
}

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 10000ms) {
  // The steady clock keeps the deadline independent of wall-clock changes.
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  // One last look after the deadline catches a condition that came true during the final 20 ms
  // sleep, and makes a limit of zero still test once.
  return pred();
}

// Googletest builds a new fixture object for each test, so run.txt and end.txt of one test can't
// be taken for those of another.
class CommonScriptSystemTest : public ::testing::Test {
 protected:
  // An executable fixture in the temp folder; its path.
  std::string fixture(const std::string& name, const char* script) {
    std::string path = temp_ / name;
    // EXPECT is used here because the ASSERT macros return without a value and so don't compile in
    // a function that returns a string.
    EXPECT_TRUE(vx::test::write_file(path, script));
    // The script is started as a program through its #! line, which needs the execute bit.
    EXPECT_EQ(chmod(path.c_str(), 0755), 0);
    return path;
  }

  // Declared before temp_, so it is constructed first and destroyed last.
  vx::test::ProcessSettingsSaver saver_;
  TempDir temp_;
};

TEST_F(CommonScriptSystemTest, ExecuteStartsWithTheArgumentsPassedAndWaits) {
  const std::string record = fixture("record.sh", kRecordScript);
  const std::string sub = temp_ / "sub";
  fs::create_directory(sub);
  const std::string cwd = fs::current_path().string(), out = own_stdout();
  struct Case {
    std::string call;
    std::vector<std::string> recorded;  // folder, standard output, arguments
  };
  // The quoted part reaches the program as one argument without its quotes: 'x "y z"' arrives as x
  // and y z. SW_HIDE sends the output to /dev/null, SW_SHOW leaves it inherited, and an empty
  // argument string adds no argument.
  const Case cases[] = {
      {"Execute(S)", {cwd, out}},
      {"Execute(S, 'x \"y z\"')", {cwd, out, "x", "y z"}},
      {"Execute(S, 'x', SW_HIDE)", {cwd, "/dev/null", "x"}},
      {"Execute(S, '', SW_SHOW, '" + sub + "')", {sub, out}},
  };
  for (const Case& c : cases) {
    // Without this a case that started nothing would pass on the record left by the case before.
    fs::remove(temp_ / "run.txt");
    // The fixture exits with code 3 and the result is still true: it tells that the program ran,
    // not that it succeeded.
    EXPECT_EQ(run_system_script("S := '" + record + "'; Result := " + c.call + ";"), Variant(true)) << c.call;
    EXPECT_EQ(read_lines(temp_ / "run.txt"), c.recorded) << c.call;
  }

  // The exit code comes back as an unsigned 32-bit integer.
  fs::remove(temp_ / "run.txt");
  // C starts at 99, so reading 3 afterwards proves that the fifth parameter was written back to
  // the script's variable. Both values travel out in one array.
  Variant both =
      run_system_script("C := 99; R := ExecuteExt('" + record + "', 'a \"b c\"', 0, '', C); Result := [R, C];");
  ASSERT_EQ(both.array_items().size(), 2u);
  EXPECT_EQ(both.array_items()[0], Variant(true));
  EXPECT_EQ(both.array_items()[1], Variant(uint32_t{3}));
  // 19 is varLongWord in the library's constant table; the check pins the type as well as the
  // number.
  EXPECT_EQ(both.array_items()[1].VarType(), 19);
  EXPECT_EQ(read_lines(temp_ / "run.txt"), (std::vector<std::string>{cwd, "/dev/null", "a", "b c"}));

  // A single call waits for the program's end.
  const std::string slow = fixture("slow.sh", kSlowScript);
  // The script sleeps a second before it writes end.txt, so finding the file right after the call
  // shows that the call waited.
  EXPECT_EQ(run_system_script("Result := Execute('" + slow + "');"), Variant(true));
  EXPECT_TRUE(fs::exists(temp_ / "end.txt"));
}

// Only an existing file is started: a name the starter would find on PATH,
// a folder or a missing file give false without a start, and the exit code
// stays as it was.
TEST_F(CommonScriptSystemTest, ExecuteOfNoFileStartsNothing) {
  // A file of that name in the working folder would be an existing file, and the case for a name
  // on PATH would no longer test anything.
  ASSERT_FALSE(fs::exists("true"));
  for (const std::string& name : {std::string("missing"), std::string("true"), temp_.path()}) {
    EXPECT_EQ(run_system_script("Result := Execute('" + name + "');"), Variant(false)) << name;
    Variant both = run_system_script("C := 99; R := ExecuteExt('" + name + "', '', 0, '', C); Result := [R, C];");
    EXPECT_EQ(both.array_items()[0], Variant(false)) << name;
    EXPECT_EQ(both.array_items()[1], Variant(99)) << name;
  }
}

TEST_F(CommonScriptSystemTest, ShellStartsDoNotWait) {
  const std::string slow = fixture("slow.sh", kSlowScript);
  EXPECT_EQ(run_system_script("Result := ShellExecuteExt('" + slow + "', '', 0);"), Variant(true));
  // The start must return within the script's one second of sleep for this to hold; the next line
  // then polls until the file appears.
  EXPECT_FALSE(fs::exists(temp_ / "end.txt"));
  EXPECT_TRUE(eventually([&] { return fs::exists(temp_ / "end.txt"); }));

  // The command splits at its first blank into the program and its parameters.
  const std::string record = fixture("record.sh", kRecordScript);
  // Two leading blanks are skipped before the split. The record path itself must hold no blank, or
  // the split would fall inside it.
  EXPECT_EQ(run_system_script("Result := ShellExecute('  " + record + " p \"q r\"');"), Variant(true));
  // The redirection creates run.txt before its lines are written, so the wait is for all four
  // lines (folder, output, p, q r) and not just for the file.
  EXPECT_TRUE(eventually([&] { return read_lines(temp_ / "run.txt").size() == 4; }));
  EXPECT_EQ(read_lines(temp_ / "run.txt"),
            (std::vector<std::string>{fs::current_path().string(), own_stdout(), "p", "q r"}));

  EXPECT_EQ(run_system_script("Result := ShellExecute('');"), Variant(false));
  EXPECT_EQ(run_system_script("Result := ShellExecute('   ');"), Variant(false));
  EXPECT_EQ(run_system_script("Result := ShellExecuteExt('/vx-missing/x', '', 0);"), Variant(false));
}

// The pauses wait through the process's clock; a negative time does not wait.
TEST_F(CommonScriptSystemTest, DelayAndSleepPauseThroughTheClock) {
  // With a fixed clock the minute of Delay(60000) costs no real time; the pause shows up as an
  // advance of the clock.
  auto clock = std::make_shared<vx::FixedClock>(1000000);
  vx::ScopedClock scoped(clock);
  struct Case {
    const char* call;
    int64_t waited;
  };
  const Case cases[] = {{"Delay(0)", 0}, {"Delay(60000)", 60000}, {"Sleep(250)", 250}, {"Sleep(-5)", 0}};
  for (const Case& c : cases) {
    // The clock runs on across the cases, so each one measures a difference: after Delay(60000) it
    // stands at 1060000, and Sleep(250) takes it to 1060250.
    int64_t before = clock->unix_msecs();
    EXPECT_EQ(run_system_script(std::string("Result := ") + c.call + ";"), Variant(true)) << c.call;
    EXPECT_EQ(clock->unix_msecs() - before, c.waited) << c.call;
  }
}

TEST_F(CommonScriptSystemTest, RegistryByTheLibrarysRootIds) {
  vx::test::ScopedRegistryFolder registry(temp_.path());
  EXPECT_EQ(run_system_script("Result := SetRegistryValue(2, 'SOFTWARE\\Test', 'S', 'abc');"), Variant(true));
  EXPECT_EQ(run_system_script("Result := SetRegistryValueInt(HKEY_LOCAL_MACHINE, 'SOFTWARE\\Test', 'I', '7');"),
            Variant(true));
  struct Case {
    const char* call;
    Variant result;
  };
  // The cases run in order on one registry and build on each other: S is read, deleted, then
  // missing from the name list, and the second deletion of the key gives false. Missing values
  // read as an empty string or 0. GetRegistryValueNames takes the predefined handle as a signed
  // 32-bit number, -2147483646 for 0x80000002, and answers the id 2 or the unsigned form with an
  // empty string.
  const Case cases[] = {
      {"GetRegistryValue(2, 'SOFTWARE\\Test', 'S')", Variant(u"abc")},
      {"GetRegistryValue(2, 'software\\test', 's')", Variant(u"abc")},
      {"GetRegistryValueInt(2, 'SOFTWARE\\Test', 'I')", Variant(7)},
      {"GetRegistryValue(2, 'SOFTWARE\\Test', 'I')", Variant(7)},  // typed as stored
      {"GetRegistryValue(2, 'SOFTWARE\\Test', 'X')", Variant(u"")},
      {"GetRegistryValueInt(2, 'SOFTWARE\\Test', 'X')", Variant(0)},
      {"GetRegistryValue(2, 'SOFTWARE\\None', 'S')", Variant(u"")},
      {"GetRegistryValue(4, 'SOFTWARE\\Test', 'S')", Variant(u"")},
      {"GetRegistryValueNames(2, 'SOFTWARE\\Test', 0)", Variant(u"")},
      {"GetRegistryValueNames(-2147483646, 'SOFTWARE\\Test', 0)", Variant(u"S\r\nI\r\n")},
      {"GetRegistryValueNames(-2147483646, 'SOFTWARE', 0)", Variant(u"")},
      {"GetRegistryValueNames(-2147483646, 'SOFTWARE\\None', 0)", Variant(u"")},
      {"GetRegistryValueNames(2147483650, 'SOFTWARE\\Test', 0)", Variant(u"")},
      {"GetRegistryValueNames(-2147483647, 'SOFTWARE\\Test', 0)", Variant(u"")},
      {"RegistryValueExists(2, 'SOFTWARE\\Test', 'S')", Variant(true)},
      {"RegistryKeyExists(2, 'SOFTWARE\\Test')", Variant(true)},
      {"DeleteRegistryValue(2, 'SOFTWARE\\Test', 'S')", Variant(true)},
      {"RegistryValueExists(2, 'SOFTWARE\\Test', 'S')", Variant(false)},
      {"GetRegistryValueNames(-2147483646, 'SOFTWARE\\Test', 0)", Variant(u"I\r\n")},
      {"DeleteRegistryKey(2, 'SOFTWARE\\Test')", Variant(true)},
      {"RegistryKeyExists(2, 'SOFTWARE\\Test')", Variant(false)},
      {"DeleteRegistryKey(2, 'SOFTWARE\\Test')", Variant(false)},
  };
  for (const Case& c : cases) {
    Variant v = run_system_script(std::string("Result := ") + c.call + ";");
    EXPECT_EQ(v, c.result) << c.call << " gave " << text_of(v);
    EXPECT_EQ(v.VarType(), c.result.VarType()) << c.call;
  }
}

// Each id reaches its own root, which the predefined handle then names;
// every other id raises in every registry function.
TEST_F(CommonScriptSystemTest, RootIdsMapToThePredefinedKeys) {
  vx::test::ScopedRegistryFolder registry(temp_.path());
  struct Case {
    int id;
    HKEY root;
    const char* handle;
  };
  const Case cases[] = {{1, HKEY_CLASSES_ROOT, "-2147483648"},
                        {2, HKEY_LOCAL_MACHINE, "-2147483646"},
                        {4, HKEY_CURRENT_USER, "-2147483647"},
                        {8, HKEY_USERS, "-2147483645"},
                        {15, HKEY_CURRENT_CONFIG, "-2147483643"}};
  for (const Case& c : cases) {
    const std::string id = std::to_string(c.id);
    // The value name carries the id, so two ids landing on the same root would leave two names
    // there and fail the comparison below.
    EXPECT_EQ(run_system_script("Result := SetRegistryValue(" + id + ", 'Vx\\Ids', 'Id" + id + "', 'v');"),
              Variant(true));
    // Reading through TRegistry bypasses the script library and so checks the root itself, not
    // just that writing and reading agree.
    TRegistry reg;
    reg.SetRootKey(c.root);
    ASSERT_TRUE(reg.OpenKeyReadOnly(u"Vx\\Ids")) << c.id;
    std::vector<std::u16string> names;
    reg.GetValueNames(names);
    EXPECT_EQ(names, std::vector<std::u16string>{u"Id" + vx::utf8_to_utf16(id)}) << c.id;
    EXPECT_EQ(run_system_script(std::string("Result := GetRegistryValueNames(") + c.handle + ", 'Vx\\Ids', 0);"),
              Variant(u"Id" + vx::utf8_to_utf16(id) + u"\r\n"))
        << c.id;
  }

  // These are the functions that take an id. GetRegistryValueNames is left out because it takes a
  // handle and doesn't raise for an unknown one.
  const char* calls[] = {"GetRegistryValue(#, 'K', 'V')",      "GetRegistryValueInt(#, 'K', 'V')",
                         "SetRegistryValue(#, 'K', 'V', 'x')", "SetRegistryValueInt(#, 'K', 'V', 1)",
                         "DeleteRegistryValue(#, 'K', 'V')",   "DeleteRegistryKey(#, 'K')",
                         "RegistryKeyExists(#, 'K')",          "RegistryValueExists(#, 'K', 'V')"};
  for (const char* call : calls) {
    // 3 would be 1 and 2 combined, which shows that the ids are not flags; the last entry is a
    // handle, valid only for GetRegistryValueNames.
    for (const char* id : {"0", "3", "16", "-2147483646"}) {
      std::string text = call;
      text.replace(text.find('#'), 1, id);
      EXPECT_EQ(failure("Result := " + text + ";"), "invalid internal HKEY id") << text;
    }
  }
}

TEST_F(CommonScriptSystemTest, EnvironmentAndNames) {
  ASSERT_EQ(setenv("VX_SCRIPT_SYSTEM_TEST", "wert ä", 1), 0);
  EXPECT_EQ(run_system_script("Result := GetEnvironmentVar('VX_SCRIPT_SYSTEM_TEST');"), Variant(u"wert ä"));
  unsetenv("VX_SCRIPT_SYSTEM_TEST");
  EXPECT_EQ(run_system_script("Result := GetEnvironmentVar('VX_SCRIPT_SYSTEM_TEST');"), Variant(u""));

  EXPECT_EQ(run_system_script("Result := GetComputerName;"), Variant(TvxTools::GetComputerName()));
  EXPECT_EQ(run_system_script("Result := GetComputerNameEx(WCFT_DNSFULLQUALIFIED);"),
            Variant(TvxTools::GetComputerNameEx(3)));
  EXPECT_EQ(run_system_script("Result := GetUserName;"), Variant(TvxTools::GetUserName()));
  EXPECT_EQ(run_system_script("Result := GetUserNameEx(WUFT_NAME_SAMCOMPATIBLE);"),
            Variant(TvxTools::GetUserNameEx(2)));
  // 9 lies above WCFT_MAX, which is 8, and -1 below the first format. For the user name, 4 falls
  // into the gap between WUFT_DISPLAY (3) and WUFT_UNIQUEID (6).
  EXPECT_EQ(failure("Result := GetComputerNameEx(9);"), "unknown format descriptor");
  EXPECT_EQ(failure("Result := GetComputerNameEx(-1);"), "unknown format descriptor");
  EXPECT_EQ(failure("Result := GetUserNameEx(4);"), "invalid format type");
}

// No window system: the boxes show nothing and give no value, as in a service.
TEST_F(CommonScriptSystemTest, MessageBoxesGiveNoValue) {
  for (const char* call : {"ShowMessageExt('t', 'c', 0)", "ShowMessageExt('t', 'c', MB_YESNO)", "ShowMessage('t')"}) {
    // Result holds 5 first, so an empty result proves that the call's missing value was really
    // assigned.
    Variant v = run_system_script(std::string("Result := 5; Result := ") + call + ";");
    EXPECT_EQ(v.VarType(), 0) << call;
  }
  EXPECT_EQ(run_system_script("ShowMessage('t'); Result := 1;"), Variant(1));
}

}  // namespace
