/*
 * Reads processes from /proc and ends them through pidfds. read_live_status is the gate:
 * read_process, process_exists and process_owner go on only with a status text that passed it.
 * list_processes calls read_process for the numeric entries of /proc, find_processes_by_name
 * filters that list, and terminate_processes_by_name opens, checks again and signals what was
 * found. A process can end between two steps, so the lookups report its absence as an ordinary
 * result.
 */
#include "platform/process/process_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include "platform/process/pidfd_calls.h"
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/process/child_process.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/rtl/user_account.h"

namespace vx {
namespace {

std::string proc_path(pid_t pid, const char* leaf) {
  return "/proc/" + std::to_string(pid) + "/" + leaf;
}

// Reads a /proc file; false when it cannot be opened or read (the process
// may end while we read).
bool read_small_file(const std::string& path, std::string& text) {
  text.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  bool ok = true;
  // Reads to the end of file instead of asking for the size first, since such /proc files report a
  // size of 0.
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return ok;
}

std::string_view base_name(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The value of "Key:" in a /proc status text, without the blanks around it.
std::optional<std::string_view> status_field(std::string_view status, std::string_view key) {
  size_t pos = 0;
  while (pos < status.size()) {
    size_t end = status.find('\n', pos);
    if (end == std::string_view::npos) end = status.size();
    std::string_view line = status.substr(pos, end - pos);
    // The colon must follow the key directly, so a longer field name with the same beginning does
    // not match. For "VmRSS", a line "VmRSS:   1234 kB" gives "1234 kB". The result points into
    // `status`, which must outlive it.
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':') {
      std::string_view value = line.substr(key.size() + 1);
      size_t first = value.find_first_not_of(" \t");
      if (first == std::string_view::npos) return std::string_view();
      return value.substr(first);
    }
    pos = end + 1;
  }
  return std::nullopt;
}

std::optional<uint64_t> leading_number(std::string_view text) {
  uint64_t value = 0;
  // Parsing stops at the first character that is no digit, so "1234 kB" gives 1234. Empty text,
  // text without a leading digit and a value beyond 64 bits give none.
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr == text.data()) return std::nullopt;
  return value;
}

// The status text of a running process; false for threads, zombies and
// processes that are gone.
bool read_live_status(pid_t pid, std::string& status) {
  if (pid <= 0 || !read_small_file(proc_path(pid, "status"), status)) return false;
  auto tgid = status_field(status, "Tgid");
  // /proc/<id> can be opened for a thread id too, but its Tgid then names the process it belongs
  // to and differs from the id asked for.
  if (!tgid || leading_number(*tgid) != static_cast<uint64_t>(pid)) return false;
  auto state = status_field(status, "State");
  // Z is a zombie and X a dead process. A text without a State line counts as live.
  return !(state && !state->empty() && ((*state)[0] == 'Z' || (*state)[0] == 'X'));
}

std::u16string fold(std::u16string_view text, NameFolding folding) {
  if (folding == NameFolding::unicode) return upper_copy(text);
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return out;
}

std::optional<ResidentMemory> memory_from(const std::string& status_path) {
  std::string status;
  if (!read_small_file(status_path, status)) return std::nullopt;
  auto rss = status_field(status, "VmRSS");
  auto hwm = status_field(status, "VmHWM");
  if (!rss) return std::nullopt;
  ResidentMemory memory;
  // The kernel gives these fields in units of 1024 bytes: "2000 kB" becomes 2048000. Without a
  // VmHWM line the current size stands in for the peak.
  memory.current_bytes = leading_number(*rss).value_or(0) * 1024;
  memory.peak_bytes = hwm ? leading_number(*hwm).value_or(0) * 1024 : memory.current_bytes;
  return memory;
}

}  // namespace

std::optional<ProcessEntry> read_process(pid_t pid) {
  std::string status;
  if (!read_live_status(pid, status)) return std::nullopt;
  ProcessEntry entry;
  entry.pid = pid;
  char link[4096];
  // readlink writes no terminating NUL, so the path is built from the returned length.
  ssize_t len = readlink(proc_path(pid, "exe").c_str(), link, sizeof link - 1);
  if (len > 0) {
    std::string_view path(link, static_cast<size_t>(len));
    constexpr std::string_view kDeleted = " (deleted)";
    // The kernel adds this suffix once the executable file has been removed, as after an update;
    // without the cut, "/opt/app (deleted)" would no longer be found as "app".
    if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
    entry.path.assign(path);
    entry.name.assign(base_name(path));
    return entry;
  }
  // Out of reach (another user's process) or no executable (a kernel
  // thread): the kernel's short name, or the command line's program when
  // that begins with the short name (the short name is cut at 15 bytes).
  std::string comm(status_field(status, "Name").value_or(""));
  entry.name = comm;
  std::string cmdline;
  if (read_small_file(proc_path(pid, "cmdline"), cmdline) && !cmdline.empty()) {
    // The arguments in cmdline are separated by NUL bytes, so reading it as a C string yields just
    // the first, the program.
    std::string_view program(cmdline.c_str());
    std::string_view base = base_name(program);
    // A process can rewrite its command line, so the longer name is taken only when it extends the
    // kernel's: "long-program-na" becomes "long-program-name". entry.path stays empty on this
    // route.
    if (!comm.empty() && base.starts_with(comm)) entry.name.assign(base);
  }
  return entry;
}

std::vector<ProcessEntry> list_processes() {
  std::vector<ProcessEntry> entries;
  DIR* dir = opendir("/proc");
  if (!dir) return entries;
  while (dirent* item = readdir(dir)) {
    std::string_view name(item->d_name);
    pid_t pid = 0;
    auto [ptr, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The whole name must be a positive number, which skips entries such as "self" and "meminfo".
    if (ec != std::errc() || ptr != name.data() + name.size() || pid <= 0) continue;
    if (auto entry = read_process(pid)) entries.push_back(std::move(*entry));
  }
  closedir(dir);
  return entries;
}

bool process_exists(pid_t pid) {
  std::string status;
  return read_live_status(pid, status);
}

bool process_name_matches(const ProcessEntry& entry, std::u16string_view exe_file_name,
                          NameFolding folding) {
  // Folders in the wanted name are dropped before comparing: "C:\Tools\foo.exe" is reduced to
  // "FOO.EXE".
  size_t delimiter = exe_file_name.find_last_of(u"/\\");
  std::u16string wanted =
      fold(delimiter == std::u16string_view::npos ? exe_file_name
                                                  : exe_file_name.substr(delimiter + 1),
           folding);
  std::u16string name = fold(utf8_to_utf16(entry.name), folding);
  if (name == wanted) return true;
  if (!entry.path.empty() && fold(utf8_to_utf16(entry.path), folding) == wanted) return true;
  // "FOO.EXE" also finds "foo", but a wanted "foo" does not find "foo.exe". The size check keeps a
  // bare ".exe" from matching an empty name.
  return wanted.size() > 4 && wanted.ends_with(u".EXE") &&
         std::u16string_view(wanted).substr(0, wanted.size() - 4) == name;
}

std::vector<pid_t> find_processes_by_name(std::u16string_view exe_file_name,
                                          NameFolding folding) {
  std::vector<pid_t> pids;
  for (const ProcessEntry& entry : list_processes())
    if (process_name_matches(entry, exe_file_name, folding)) pids.push_back(entry.pid);
  return pids;
}

std::optional<uid_t> process_owner(pid_t pid) {
  std::string status;
  if (!read_live_status(pid, status)) return std::nullopt;
  auto uid = status_field(status, "Uid");  // real, effective, saved, file system
  if (!uid) return std::nullopt;
  // Skips the real id to reach the effective one: in "1000 1001 1000 1000" the first gap follows
  // 1000 and the number after it is 1001.
  size_t gap = uid->find_first_of(" \t");
  if (gap == std::string_view::npos) return std::nullopt;
  std::string_view rest = uid->substr(gap);
  // When nothing but blanks follow, the search gives npos and min limits the cut to the whole
  // text, which leading_number then rejects.
  rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t")));
  auto value = leading_number(rest);
  if (!value) return std::nullopt;
  return static_cast<uid_t>(*value);
}

std::string user_name(uid_t uid) {
  if (std::optional<UserAccount> account = user_account(uid)) return account->name;
  return std::to_string(uid);
}

std::optional<ResidentMemory> process_memory(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  return memory_from(proc_path(pid, "status"));
}

std::optional<ResidentMemory> own_process_memory() { return memory_from("/proc/self/status"); }

int open_process(pid_t pid) {
  if (pid <= 0) return -1;
  return pidfd_open(pid, 0);
}

bool terminate_process_id(pid_t pid, std::chrono::milliseconds grace) {
  // The pidfd stays bound to this one process, so the signal cannot reach a later process that was
  // given the same id.
  int fd = open_process(pid);
  if (fd < 0) return false;
  bool ok = terminate_process(fd, grace);
  close_process_handle(fd);
  return ok;
}

bool terminate_processes_by_name(std::u16string_view exe_file_name, NameFolding folding,
                                 std::chrono::milliseconds grace) {
  struct Target {
    int pidfd;
    bool signalled;
  };
  std::vector<Target> targets;
  bool matched = false;
  bool last = false;
  for (pid_t pid : find_processes_by_name(exe_file_name, folding)) {
    matched = true;
    int fd = open_process(pid);
    // Held by its pidfd now; the id may have gone to another program in
    // between, so the name is checked once more.
    std::optional<ProcessEntry> entry = fd >= 0 ? read_process(pid) : std::nullopt;
    // Overwritten on each pass, so the final value speaks for the last match alone, even when
    // earlier ones took the signal.
    last = entry && process_name_matches(*entry, exe_file_name, folding) &&
           pidfd_send_signal(fd, SIGTERM, nullptr, 0) == 0;
    // Targets that were not signalled are kept too, so that the second loop closes their pidfds;
    // it neither waits for them nor kills them.
    if (fd >= 0) targets.push_back({fd, last});
  }
  // One deadline is shared by all targets, which were signalled before any wait began: with a
  // grace of 2 s, three stubborn processes take about 2 s together, not 6. Once it has passed, the
  // remaining time is clamped to zero.
  auto deadline = std::chrono::steady_clock::now() + grace;
  for (Target& target : targets) {
    if (target.signalled) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (!wait_process_end(target.pidfd, std::max(left, std::chrono::milliseconds(0))))
        pidfd_send_signal(target.pidfd, SIGKILL, nullptr, 0);
    }
    close_process_handle(target.pidfd);
  }
  return matched && last;
}

}  // namespace vx
