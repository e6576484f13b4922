/*
 * Checks how command-line arguments are read, matched and rebuilt. Since a process cannot choose
 * its own arguments, most checks start a fixture program with the arguments under test and compare
 * the "key=value" lines it prints. Building a parameter string and asking for parameter 0 need no
 * special command line, so those calls run in the test process itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/child_process.h"
#include "foundation/vx_tools.h"
#include "runtime/vx_console_tools.h"

namespace {

using namespace std::chrono_literals;

// Runs the fixture with the arguments and gives its report, key by key.
std::map<std::string, std::string> report(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {VX_PARAMS_FIXTURE};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string output;
  uint32_t code = 1;
  std::map<std::string, std::string> lines;
  // A time-out or a non-zero exit code gives an empty map, so a failed run shows up as missing
  // values.
  if (!vx::run_and_capture(argv, 10000ms, output, code) || code != 0) return lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    // Splits at the first "=" only, so the value may hold more of them, as in "port=258:a=b".
    lines[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return lines;
}

TEST(CommandLine, StartParametersMatchTheFirstArgumentOfTheName) {
  struct Case {
    std::vector<std::string> args;
    std::string port;
  } cases[] = {
      {{"--Port=81", "--port=82"}, "258:81"},  // text of the first match, any letter case
      {{"--port"}, "3:4420"},                  // no "=": the default
      {{"--port=a=b"}, "258:a=b"},             // the value runs from the first "="
      {{"-port=1"}, "3:4420"},
  };
  for (const Case& c : cases) EXPECT_EQ(report(c.args)["port"], c.port) << c.args[0];
  // --x and --X count as one name: both values come back in argument order, and --y is passed
  // over.
  EXPECT_EQ(report({"--x=1", "--y=2", "--X=3"})["x"], "1|3");
}

TEST(CommandLine, ParamStrWDropsQuotesAndKeepsQuotedBlanks) {
  auto lines = report({"--name=\"a b\"", "plain", "\"c\"d"});
  EXPECT_EQ(lines["arg1"], "--name=a b");
  EXPECT_EQ(lines["arg2"], "plain");
  EXPECT_EQ(lines["arg3"], "cd");
  EXPECT_EQ(lines["beyond"], "");
  EXPECT_EQ(lines["line"], std::string(VX_PARAMS_FIXTURE) + " --name=\"a b\" plain \"c\"d");
}

TEST(CommandLine, HelpStateNeedsExactlyOneHelpArgument) {
  EXPECT_EQ(report({"/?"})["help"], "1");
  EXPECT_EQ(report({"--?"})["help"], "1");
  EXPECT_EQ(report({"/?", "more"})["help"], "0");
  EXPECT_EQ(report({})["help"], "0");
}

TEST(CommandLine, BuildParamStringQuotesEachValue) {
  EXPECT_EQ(TvxConsoleTools::BuildParamString({u"a", u"b"}, "--"), u"\"--a\" \"--b\"");
  EXPECT_EQ(TvxConsoleTools::BuildParamString({}, "--"), u"");
  EXPECT_EQ(TvxConsoleTools::ParamStrW(0), TvxTools::GetModuleFileName());
}

}  // namespace
