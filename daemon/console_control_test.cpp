// The signals that stand in for the console control events: each of the
// four sets the stop flag, SIGPIPE is ignored meanwhile, and the removal
// puts the process's previous actions back (nested installs too).
#include "daemon/console_control.h"

#include <signal.h>

#include <gtest/gtest.h>

namespace {

using Handler = void (*)(int);

Handler current_handler(int signal_number) {
  struct sigaction action {};
  sigaction(signal_number, nullptr, &action);
  return action.sa_handler;
}

TEST(ConsoleControl, ControlTypesZeroToTwoAreHandled) {
  for (uint32_t type : {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT})
    EXPECT_TRUE(ConsoleCtrlHandler(type)) << type;
  for (uint32_t type : {3u, 5u, 6u}) EXPECT_FALSE(ConsoleCtrlHandler(type)) << type;
}

TEST(ConsoleControl, EachStopSignalSetsTheFlag) {
  for (int signal_number : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) {
    ASSERT_TRUE(InstallConsoleCtrlHandler());
    EXPECT_FALSE(ConsoleStopRequested()) << signal_number;
    ASSERT_EQ(::raise(signal_number), 0);
    EXPECT_TRUE(ConsoleStopRequested()) << signal_number;
    // A broken connection does not end the process.
    ASSERT_EQ(::raise(SIGPIPE), 0);
    RemoveConsoleCtrlHandler();
  }
}

TEST(ConsoleControl, RemovalRestoresThePreviousActions) {
  const Handler before_int = current_handler(SIGINT);
  const Handler before_pipe = current_handler(SIGPIPE);
  ASSERT_TRUE(InstallConsoleCtrlHandler());
  const Handler ours = current_handler(SIGINT);
  EXPECT_NE(ours, before_int);
  EXPECT_EQ(current_handler(SIGPIPE), SIG_IGN);
  // A second run in the same process keeps the handler until both ended.
  ASSERT_TRUE(InstallConsoleCtrlHandler());
  RemoveConsoleCtrlHandler();
  EXPECT_EQ(current_handler(SIGINT), ours);
  RemoveConsoleCtrlHandler();
  EXPECT_EQ(current_handler(SIGINT), before_int);
  EXPECT_EQ(current_handler(SIGPIPE), before_pipe);
}

}  // namespace
