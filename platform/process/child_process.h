// Starting programs with posix_spawn and an argument vector (never through a
// shell), and the handle of a started child: a pidfd, so a process id that
// the system has handed to another process is never signalled or waited for.
// A child that nobody waits for is reaped in the background (see
// child_reaper.h), so no zombie stays behind. ChildProcess objects are not
// shared between threads; the free functions are safe on any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx {

// How the standard handles 0, 1 and 2 of the child are set up. Every other
// descriptor of the caller is closed in the child, but the one given as
// SpawnOptions::pass_descriptor.
enum class StdHandles {
  inherit,    // the caller's standard handles
  null,       // all three on /dev/null (a hidden window)
  file,       // 0 on /dev/null, 1 and 2 appended to SpawnOptions::output_file
  // 0 read from SpawnOptions::input_file, 1 on /dev/null, 2 written to
  // SpawnOptions::error_file (created with mode 0600, emptied when it
  // exists; a symbolic link there is refused).
  input_and_error_files,
};

struct SpawnOptions {
  std::string working_folder;              // empty: the caller's
  bool new_session = false;                // setsid: in place of a new console
  std::optional<int> nice;                 // none: the caller's nice value
  StdHandles std_handles = StdHandles::inherit;
  // StdHandles::file: the file (created with mode 0600 when missing).
  std::string output_file;
  // StdHandles::input_and_error_files: the two files.
  std::string input_file;
  std::string error_file;
  // "NAME=value" entries; none: the caller's environment.
  std::optional<std::vector<std::string>> environment;
  // A descriptor of the caller (3 or above) that the child gets as its
  // descriptor 3, for instance one end of a socket pair; -1: none.
  int pass_descriptor = -1;
};

// The Windows priority-class flags in a creation-flags word.
inline constexpr uint32_t kIdlePriorityClass = 0x40;
inline constexpr uint32_t kBelowNormalPriorityClass = 0x4000;
inline constexpr uint32_t kNormalPriorityClass = 0x20;
inline constexpr uint32_t kAboveNormalPriorityClass = 0x8000;
inline constexpr uint32_t kHighPriorityClass = 0x80;
inline constexpr uint32_t kRealtimePriorityClass = 0x100;

// The nice value for the priority class in `creation_flags`: idle 19, below
// normal 10, normal 0, above normal -5, high -10, realtime -20 (a nice value,
// never a real-time scheduling policy). With several class flags the lowest
// class wins; with none the result is empty (the child keeps the caller's).
std::optional<int> nice_for_priority_class(uint32_t creation_flags);

// The exit code of a process from waitid's si_code and si_status: its exit status, or
// 128 + the signal number when a signal ended it.
uint32_t exit_code_from_status(int how, int status);

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child that was not waited for is handed to the background reaper.
  ~ChildProcess();

  bool valid() const { return pidfd_ >= 0; }
  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_; }

  // Waits until the child has ended or `timeout` has passed (a negative
  // timeout waits without limit). True when it has ended; `exit_code` is set
  // then (see exit_code_from_status) and the child is reaped. False when it
  // still runs or the wait failed. A child that ended but whose exit status
  // another waiter in the program took gives false and leaves the object
  // empty (valid() false), so a wait loop can stop on !valid().
  bool wait(std::chrono::milliseconds timeout, uint32_t& exit_code);

  // Hands the child to the background reaper and gives the caller a pidfd of
  // its own for it (close it with close_process_handle). The handle can be
  // waited on with wait_process_end and ended with terminate_process; the
  // exit code is not kept. -1 when there is no child.
  int release_handle();

 private:
  friend bool start_process(const std::vector<std::string>&, const SpawnOptions&,
                            ChildProcess&);
  void reset();
  pid_t pid_ = -1;
  int pidfd_ = -1;
};

// Starts argv[0] with the arguments argv (argv[0] is also the child's
// argv[0]): by its path when it holds a "/", else searched along PATH. The
// child starts with an empty signal mask and default signal actions. With
// `options.nice` lower than the caller's and no privilege to raise the
// priority, the child runs at the caller's priority (the start still
// succeeds). False when the program cannot be started (errno tells why);
// `child` is then left empty.
bool start_process(const std::vector<std::string>& argv, const SpawnOptions& options,
                   ChildProcess& child);

// Starts the program with stdin and stderr on /dev/null and its stdout in
// `output`, and waits for it up to `timeout`. True when it ran to its end;
// `exit_code` is then set. A program still running at the timeout is killed
// and the result is false.
bool run_and_capture(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                     std::string& output, uint32_t& exit_code);

// Waits until the process behind `pidfd` has ended, up to `timeout`
// (negative: without limit). True when it has ended; false while it runs or
// for a descriptor that is not a process handle.
bool wait_process_end(int pidfd, std::chrono::milliseconds timeout);

// Ends the process behind `pidfd`: SIGTERM, and SIGKILL when it has not
// ended after `grace`. True when the process accepted the signal (it was
// alive and we may signal it); false for 0 or a negative handle, a
// descriptor that is no process handle, a process that has already ended,
// or one we have no right to signal.
bool terminate_process(int pidfd, std::chrono::milliseconds grace);

// Sends SIGKILL to the process group the child leads (a child started with
// SpawnOptions::new_session), so that the programs it started end with it.
// Only while the child is not yet reaped: its process id, and with it the
// group's, cannot have gone to another process. False when there is no
// child or the signal could not be sent.
bool kill_process_group(const ChildProcess& child);

// Sends SIGKILL to the child (through its pidfd, so never to a process
// that took over its id). False when there is no child or it has been
// reaped.
bool kill_child(const ChildProcess& child);

// Closes a handle given out by release_handle or open_process; 0 and
// negative values are ignored.
void close_process_handle(int pidfd);

}  // namespace vx
