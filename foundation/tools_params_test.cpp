/*
 * Checks start parameters, key-value texts and the hosts file through the public TvxTools calls.
 * Start parameters are read from the process's own command line, so those tests run a fixture
 * program with chosen arguments and compare what it prints. The hosts tests point the system paths
 * at a temp folder, and the machine's own file is not used.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/vx_tools.h"
#include "platform/process/child_process.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"
#include "testing/system_paths_test_util.h"

namespace {

using namespace std::chrono_literals;
using vx::test::read_file;
using vx::test::TempDir;
using vx::test::write_file;

// Runs the fixture, which prints GetStartParam(name, "none", prefix, type)
// for its own command line as "<type code>:<text>".
std::string start_param(const std::string& name, const std::string& prefix, int type,
                        const std::vector<std::string>& args) {
  // The fixed words come first, and the arguments under test are appended behind them. The
  // fixture's own words hold no "=" in these tests, so they can't match.
  std::vector<std::string> argv = {VX_TOOLS_FIXTURE, name, prefix, std::to_string(type)};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string output;
  uint32_t code = 1;
  // "failed" has no type code in front, so it can't equal an expected text and a broken fixture
  // run shows up as a failed comparison.
  if (!vx::run_and_capture(argv, 10000ms, output, code) || code != 0) return "failed";
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

TEST(GetStartParam, FindsNamedValuesOnTheCommandLine) {
  // Type 1 rows come back with 258, the code that the unconverted default in the "missing" row
  // also shows. The "n" row fixes that a text which is no number becomes -1 rather than the
  // default.
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int type;
    std::string expected;
  } cases[] = {
      {"port", {"--Port=4711"}, 1, "258:4711"},
      {"PORT", {"--Port=4711"}, 1, "258:4711"},
      {"Port", {"x", "--Port=4711"}, 3, "20:4711"},
      {"port", {"--port", "=", "4711"}, 1, "258:none"},  // "--port = 4711" as the shell splits it
      {"port", {"--port:4711"}, 1, "258:none"},
      {"a", {"--a=b=c"}, 1, "258:b=c"},
      {"name", {"--name=a b"}, 1, "258:a b"},
      {"x", {"--x=first", "--x=second"}, 1, "258:first"},
      {"n", {"--n=abc"}, 3, "20:-1"},
      {"flag", {"--flag=ja"}, 11, "11:True"},
      {"missing", {"--other=1"}, 3, "258:none"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(start_param(c.name, "--", c.type, c.args), c.expected) << c.name << " in " << joined;
  }
}

TEST(GetStartParam, LowerCasePrefixNeverMatches) {
  // The wanted key is "-p-PORT", while both arguments are folded to "-P-PORT", so the default
  // comes back.
  EXPECT_EQ(start_param("port", "-p-", 1, {"-p-port=1", "-P-PORT=2"}), "258:none");
}

TEST(GetConfigStringParameter, Cases) {
  // Blanks around an entry are dropped but those next to "=" belong to the key or value, hence "a
  // = 1" is found under "a " and not under "a". The last row takes a letter outside ASCII through
  // the 8-bit conversion and back.
  struct Case {
    std::u16string text, key, expected;
  } cases[] = {
      {u"a=1;b=2", u"B", u"2"},        {u"a=1;b=2;", u"b", u"2"},     {u"", u"a", u"def"},
      {u"a = 1", u"a", u"def"},        {u"a = 1", u"a ", u" 1"},      {u"plain;a=1", u"", u"plain"},
      {u" a=1 ; b=x=y ", u"b", u"x=y"}, {u"a=1;a=2", u"A", u"1"},      {u"a=\u00e4", u"a", u"\u00e4"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxTools::GetConfigStringParameter(c.text, c.key, u"def"), c.expected)
        << vx::utf16_to_utf8(c.text) << " / " << vx::utf16_to_utf8(c.key);
}

TEST(GetConfigStringParameters, AppendsMatchingValuesAndCreatesAMissingList) {
  TStringList* created = nullptr;
  EXPECT_TRUE(TvxTools::GetConfigStringParameters(u"x=1;y=2;x=3", u"X", created));
  // Takes ownership before the ASSERT below, which may leave the test early.
  std::unique_ptr<TStringList> owned(created);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->Text(), u"1\r\n3\r\n");

  TStringList list;
  list.Add(u"kept");
  // This list lives on the stack, so the call must add to it and neither replace nor free it.
  TStringList* existing = &list;
  EXPECT_TRUE(TvxTools::GetConfigStringParameters(u"x=1;y=2;z", u"", existing));
  EXPECT_EQ(existing, &list);
  EXPECT_EQ(list.Text(), u"kept\r\n1\r\n2\r\nz\r\n");
}

TEST(AppendIfMissing, Cases) {
  EXPECT_EQ(AppendIfMissing("", ";"), "");
  EXPECT_EQ(AppendIfMissing("a", ";"), "a;");
  EXPECT_EQ(AppendIfMissing("a;", ";"), "a;");
}

class HostsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts from the current paths and changes only the hosts file. The file is not created here;
    // the missing-file test depends on that.
    vx::SystemPaths paths = vx::system_paths();
    paths.hosts_file = temp_ / "hosts";
    paths_.emplace(paths);
  }
  TempDir temp_;
  // Declared after temp_ and so destroyed before it, while the folder it points into still exists.
  std::optional<vx::test::ScopedSystemPaths> paths_;
};

TEST_F(HostsFile, FindsTheFirstLineHoldingTheHost) {
  // The commented first line also holds "server" and would be the first hit if comments were
  // searched.
  write_file(temp_ / "hosts",
             "# 10.0.0.9 server\n"
             "\n"
             "127.0.0.1\tlocalhost\n"
             "10.0.0.5  fileserver\n"
             "10.0.0.6  server\n");
  struct Case {
    std::u16string host;
    bool found;
    std::u16string address;
  } cases[] = {{u"server", true, u"10.0.0.5"},  // substring: fileserver comes first
               {u"LOCALHOST", true, u"127.0.0.1"},  // a tab separates too
               {u"10.0.0.6", true, u"10.0.0.6"},
               {u"nowhere", false, u"unchanged"},
               {u"", false, u"unchanged"}};
  for (const Case& c : cases) {
    // The preset text shows that a miss leaves the output argument alone.
    std::u16string address = u"unchanged";
    EXPECT_EQ(TvxTools::GetHostSettings(c.host, address), c.found) << vx::utf16_to_utf8(c.host);
    EXPECT_EQ(address, c.address) << vx::utf16_to_utf8(c.host);
  }
}

TEST_F(HostsFile, MissingFileRaisesOnReadAndGivesFalseOnWrite) {
  std::u16string address;
  EXPECT_THROW(TvxTools::GetHostSettings(u"x", address), EInOutError);
  EXPECT_FALSE(TvxTools::SetHostSettings(u"10.0.0.1", u"x"));
}

TEST_F(HostsFile, SetHostSettingsAppendsOneCheckedLine) {
  write_file(temp_ / "hosts", "127.0.0.1 localhost");  // no line end at the end
  EXPECT_TRUE(TvxTools::SetHostSettings(u"10.1.2.3", u"build.example"));
  EXPECT_TRUE(TvxTools::SetHostSettings(u"::1", u"six"));
  // The first call has to end the old last line before it appends, and the second finds a line end
  // and adds no blank line.
  EXPECT_EQ(read_file(temp_ / "hosts"), "127.0.0.1 localhost\n10.1.2.3  build.example\n::1  six\n");
  std::u16string address;
  EXPECT_TRUE(TvxTools::GetHostSettings(u"build.example", address));
  EXPECT_EQ(address, u"10.1.2.3");

  struct Case {
    std::u16string address, host;
  } refused[] = {{u"10.1.2.3", u"a b"},      {u"10.1.2.3", u"a\nb"},        {u"10.1.2.3", u""},
                 {u"10.1.2.3 x", u"h"},      {u"not-an-address", u"h"},     {u"10.1.2.3\r\n1.1.1.1", u"h"},
                 {u"999.1.1.1", u"h"},       {u"10.1.2.3", u"h\t#"}};
  for (const Case& c : refused)
    EXPECT_FALSE(TvxTools::SetHostSettings(c.address, c.host))
        << vx::utf16_to_utf8(c.address) << " " << vx::utf16_to_utf8(c.host);
  // The same content as before the loop proves that none of the refused calls wrote anything.
  EXPECT_EQ(read_file(temp_ / "hosts"), "127.0.0.1 localhost\n10.1.2.3  build.example\n::1  six\n");
}

}  // namespace
