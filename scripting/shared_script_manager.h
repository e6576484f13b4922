// The script manager that all script threads of the process share: made on
// the first start of a script-thread set when the installation is found;
// when it is not found at that first attempt, none is made for the rest of
// the process (the installation is not probed again). Freed at program end.
// Used by the script-thread set, its work threads and the daemon's refresh
// (ResetScriptCache).
//
// Thread-safety: one mutex guards the pointer and the "creation allowed"
// flag; the manager itself is safe on any thread.
#pragma once

#include <cstdint>

class TvxScriptManager;

namespace vx {

// Makes the shared manager when there is none and creation is still
// allowed: with the installation found a new manager, otherwise creation
// is turned off for good. Concurrent first calls make one manager.
void ensure_shared_script_manager();

// The shared manager; nullptr when none was made. It is never replaced
// and lives until the program ends.
TvxScriptManager* shared_script_manager();

// Marks the shared manager's scripts and schemes for reloading and empties
// its node-id cache (ForceUpdate); nothing without a manager.
void reset_shared_script_cache();

// How many shared managers this process made (tests see that concurrent
// first starts made one).
uint64_t shared_script_managers_made();

// Tests only: frees the manager and allows its creation again, as at
// program start. No script thread may run meanwhile.
void reset_shared_script_manager_for_tests();

}  // namespace vx
