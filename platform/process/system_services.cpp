/*
 * Asks the service manager's control program for a unit's state and turns the printed properties
 * into a service-state code. control_service builds on that query: one read before the job, the
 * job itself, then repeated reads, the last of which gives the result. Nothing is kept between
 * calls, and the program's path is read from the setting anew for each run.
 */
#include "platform/process/system_services.h"

#include <string>
#include <thread>
#include <vector>

#include "platform/process/child_process.h"
#include "platform/process/system_paths.h"

namespace vx {
namespace {

// Long enough for a stop or start job of the service manager, which waits
// for the unit (its own default job timeout is 90 s).
constexpr std::chrono::milliseconds kJobTimeout{180000};
// Applies to each state query, so a poll in control_service can take this long on top of its
// pause.
constexpr std::chrono::milliseconds kQueryTimeout{30000};

// The value of the first "key=value" line, without trailing blanks or carriage returns. The result
// points into `output` and must not outlive it; a missing key and an empty value both give an
// empty view.
std::string_view show_value(std::string_view output, std::string_view key) {
  size_t pos = 0;
  while (pos < output.size()) {
    size_t end = output.find('\n', pos);
    if (end == std::string_view::npos) end = output.size();
    std::string_view line = output.substr(pos, end - pos);
    // The size test keeps the index in range, and the "=" test stops a key from matching a longer
    // one that begins with it.
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
      std::string_view value = line.substr(key.size() + 1);
      while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.remove_suffix(1);
      return value;
    }
    pos = end + 1;
  }
  return {};
}

}  // namespace

bool is_valid_unit_name(std::string_view name) {
  // A leading "-" could be read as an option by the control program.
  if (name.empty() || name.size() > 255 || name[0] == '-' || name[0] == '.') return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == ':' || c == '_' || c == '.' || c == '\\' || c == '-' || c == '@';
    if (!ok) return false;
  }
  return true;
}

uint32_t service_state_from_show(std::string_view show_output) {
  std::string_view load = show_value(show_output, "LoadState");
  std::string_view active = show_value(show_output, "ActiveState");
  // Tested before the active state: a missing unit also reports "inactive" and would otherwise
  // read as stopped.
  if (load.empty() || load == "not-found") return kServiceUnknown;
  if (active == "active" || active == "reloading") return kServiceRunning;
  if (active == "inactive" || active == "failed") return kServiceStopped;
  if (active == "activating") return kServiceStartPending;
  if (active == "deactivating" || active == "maintenance") return kServiceStopPending;
  return kServiceUnknown;
}

uint32_t service_state(std::string_view unit) {
  if (!is_valid_unit_name(unit)) return kServiceUnknown;
  std::vector<std::string> argv = {system_paths().systemctl, "--no-pager", "show",
                                   "--property=LoadState,ActiveState", "--",
                                   std::string(unit)};
  std::string output;
  uint32_t exit_code = 0;
  if (!run_and_capture(argv, kQueryTimeout, output, exit_code) || exit_code != 0)
    return kServiceUnknown;
  return service_state_from_show(output);
}

bool control_service(std::string_view unit, ServiceAction action, int max_polls,
                     std::chrono::milliseconds pause) {
  // Also turns away invalid names, since service_state checks them, so the job below runs with a
  // checked name only.
  if (service_state(unit) == kServiceUnknown) return false;
  std::vector<std::string> argv = {system_paths().systemctl, "--no-pager", "--no-ask-password",
                                   action == ServiceAction::stop ? "stop" : "start", "--",
                                   std::string(unit)};
  std::string output;
  uint32_t exit_code = 0;
  // The state decides, not the control program's exit: a job that "failed"
  // may still have left the unit where it was wanted.
  (void)run_and_capture(argv, kJobTimeout, output, exit_code);
  const uint32_t wanted = action == ServiceAction::stop ? kServiceStopped : kServiceRunning;
  uint32_t state = kServiceUnknown;
  // With `max_polls` of 0 nothing is read and the result is false, whatever the job did.
  for (int poll = 0; poll < max_polls; ++poll) {
    state = service_state(unit);
    // A query that fails while waiting reads as unknown too and ends the wait.
    if (state == kServiceUnknown || state == wanted) break;
    if (state != kServiceStopped) std::this_thread::sleep_for(pause);
  }
  return state == wanted;
}

}  // namespace vx
