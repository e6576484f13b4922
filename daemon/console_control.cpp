/*
 * Turns stop signals into one process-wide flag that ConsoleStopRequested reads. A signal enters
 * on_signal, which sets the flag and ends the database waits, for three of the signals by way of
 * ConsoleCtrlHandler. Install and removal share a mutex-guarded count and the saved actions, so an
 * install needs its own removal even when it returned false.
 */
#include "daemon/console_control.h"

#include <signal.h>

#include <atomic>
#include <mutex>

#include "platform/db/database_waits.h"

namespace {

std::atomic<bool> stop_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

constexpr int kStopSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
constexpr int kIgnoredSignals[] = {SIGPIPE};

struct SavedActions {
  std::mutex lock;
  int installs = 0;
  // Five slots: the stop signals in array order, then SIGPIPE; install and removal must walk them
  // alike.
  struct sigaction previous[sizeof kStopSignals / sizeof kStopSignals[0] + 1];
};

SavedActions& saved() {
  static SavedActions actions;
  return actions;
}

void on_signal(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      ConsoleCtrlHandler(CTRL_C_EVENT);
      break;
    case SIGQUIT:
      ConsoleCtrlHandler(CTRL_BREAK_EVENT);
      break;
    case SIGHUP:
      ConsoleCtrlHandler(CTRL_CLOSE_EVENT);
      break;
    default:
      stop_flag.store(true);
      vx::abandon_database_waits();
      break;  // SIGTERM
  }
}

}  // namespace

bool ConsoleCtrlHandler(uint32_t CtrlType) {
  if (CtrlType > CTRL_CLOSE_EVENT) return false;
  stop_flag.store(true);
  vx::abandon_database_waits();
  return true;
}

bool InstallConsoleCtrlHandler() {
  SavedActions& actions = saved();
  std::lock_guard<std::mutex> guard(actions.lock);
  if (actions.installs++ > 0) return true;
  // Cleared before registration, so a signal arriving during it is not lost.
  stop_flag.store(false);
  vx::resume_database_waits();
  bool all = true;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  size_t i = 0;
  // The call stands left of && so that it still runs after an earlier failure.
  for (int signal_number : kStopSignals) all = sigaction(signal_number, &action, &actions.previous[i++]) == 0 && all;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  all = sigaction(kIgnoredSignals[0], &ignore, &actions.previous[i]) == 0 && all;
  return all;
}

void RemoveConsoleCtrlHandler() {
  SavedActions& actions = saved();
  std::lock_guard<std::mutex> guard(actions.lock);
  // After two installs, the first removal leaves the count at 1 and returns; the second reaches 0
  // and restores.
  if (actions.installs == 0 || --actions.installs > 0) return;
  size_t i = 0;
  for (int signal_number : kStopSignals) sigaction(signal_number, &actions.previous[i++], nullptr);
  sigaction(kIgnoredSignals[0], &actions.previous[i], nullptr);
}

bool ConsoleStopRequested() { return stop_flag.load(); }
