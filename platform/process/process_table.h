// The processes of the system as /proc shows them: their ids, executable
// names, owners and resident memory; finding them by executable name the
// way Windows compared names (case-insensitively, "name.exe" finding
// "name"); ending them through a pidfd, so a reused process id is never hit.
// Stateless; safe on any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

struct ProcessEntry {
  pid_t pid = 0;
  std::string name;  // base name of the executable (UTF-8)
  std::string path;  // full path of the executable; empty when out of reach
};

// The running (not yet ended) processes, in /proc order. The name comes
// from the executable link where we may read it, else from the command
// line's program or the kernel's short name.
std::vector<ProcessEntry> list_processes();
// The entry of one process; none when it does not exist or has ended.
std::optional<ProcessEntry> read_process(pid_t pid);
// True when `pid` is a running process (not a thread id, not a zombie).
bool process_exists(pid_t pid);

// How names are upper-cased before they are compared.
enum class NameFolding {
  ascii,    // only a-z change
  unicode,  // the standard per-code-unit folding
};

// True when the entry is the wanted program: the part of `exe_file_name`
// after its last "/" or "\" equals the entry's name or full path,
// case-insensitively; a wanted name ending in ".exe" also finds a program
// of the same name without the extension.
bool process_name_matches(const ProcessEntry& entry, std::u16string_view exe_file_name,
                          NameFolding folding);
// The ids of every matching running process.
std::vector<pid_t> find_processes_by_name(std::u16string_view exe_file_name,
                                          NameFolding folding);

// The effective user id of a process and its user name (the number as text
// when the user database has no name); none when the process is gone.
std::optional<uid_t> process_owner(pid_t pid);
std::string user_name(uid_t uid);

// Resident memory in bytes (VmRSS) and its peak (VmHWM); none when the
// process is gone or has no memory of its own (a kernel thread).
struct ResidentMemory {
  uint64_t current_bytes = 0;
  uint64_t peak_bytes = 0;
};
std::optional<ResidentMemory> process_memory(pid_t pid);
std::optional<ResidentMemory> own_process_memory();

// A pidfd for the process `pid`, or -1 (no such process, pid 0 or below).
// Close it with close_process_handle.
int open_process(pid_t pid);

// Ends the process `pid` (see terminate_process in child_process.h). False
// for pid 0, a process that does not exist, or one we may not signal.
bool terminate_process_id(pid_t pid, std::chrono::milliseconds grace);

// Ends every running process matching `exe_file_name`: each is held by a
// pidfd and checked again by name, all get SIGTERM, those still running
// after `grace` get SIGKILL. The result is whether the last process in /proc
// order accepted the signal; false when none matched.
bool terminate_processes_by_name(std::u16string_view exe_file_name, NameFolding folding,
                                 std::chrono::milliseconds grace);

}  // namespace vx
