// The console control handler of the daemon as signal handling: SIGINT is
// Ctrl-C (control type 0), SIGQUIT Ctrl-Break (1), SIGHUP the closing of the
// console (2), and SIGTERM, the service manager's stop, acts like them. The
// handler only stores into a lock-free atomic flag (async-signal-safe); the
// main loop of each running context turns the flag into its StopRequested.
// A stop also ends the process's waits on the database
// (platform/db/database_waits.h); the first install takes that back.
// SIGPIPE is ignored while the handler is installed (sockets report EPIPE).
// Installing nests: the first install saves the previous actions and clears
// the flag, the last removal puts the previous actions back. Safe on any
// thread.
#pragma once

#include <cstdint>

// Control types of the console.
constexpr uint32_t CTRL_C_EVENT = 0;
constexpr uint32_t CTRL_BREAK_EVENT = 1;
constexpr uint32_t CTRL_CLOSE_EVENT = 2;

// Sets the stop flag and answers true for Ctrl-C, Ctrl-Break and the
// closing of the console; answers false for every other control type.
bool ConsoleCtrlHandler(uint32_t CtrlType);

// Registers the handler for the four signals; false when the system
// refused one (the others stay registered until the removal).
bool InstallConsoleCtrlHandler();
// Removes it (see above).
void RemoveConsoleCtrlHandler();
// Whether a stop came through the handler since the first install.
bool ConsoleStopRequested();
