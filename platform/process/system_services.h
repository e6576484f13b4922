// The system's services as systemd units, run through the service manager's
// control program (the systemctl path of system_paths.h) with an argument
// vector. States are given as the Windows service-state codes the system
// works with. Unit names are checked before anything runs.
// Stateless apart from the path setting; safe on any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace vx {

inline constexpr uint32_t kServiceUnknown = 0;  // not read: no such unit, no access
inline constexpr uint32_t kServiceStopped = 1;
inline constexpr uint32_t kServiceStartPending = 2;
inline constexpr uint32_t kServiceStopPending = 3;
inline constexpr uint32_t kServiceRunning = 4;
inline constexpr uint32_t kServiceContinuePending = 5;
inline constexpr uint32_t kServicePausePending = 6;
inline constexpr uint32_t kServicePaused = 7;

// True for a name systemd accepts: 1 to 255 characters of A-Z a-z 0-9 and
// ":_.\-@", not starting with "-" or ".".
bool is_valid_unit_name(std::string_view name);

// The state from the LoadState/ActiveState lines of `systemctl show`:
// not-found 0; active and reloading 4; inactive and failed 1; activating 2;
// deactivating and maintenance 3; anything else 0.
uint32_t service_state_from_show(std::string_view show_output);

// The state of the unit; 0 for an invalid name, an unknown unit, or when
// the control program cannot be run or fails.
uint32_t service_state(std::string_view unit);

enum class ServiceAction { start, stop };

// Starts or stops the unit and waits for it: false at once, with nothing
// run, when its state reads 0. Otherwise the control program runs (its exit
// code does not count) and the state is polled up to `max_polls` times, pausing `pause` after each poll that does not read "stopped", until
// it reads 0 or the wanted state. True when the last state read is the
// wanted one (running for start, stopped for stop).
bool control_service(std::string_view unit, ServiceAction action, int max_polls,
                     std::chrono::milliseconds pause);

}  // namespace vx
