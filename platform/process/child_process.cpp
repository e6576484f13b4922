#include "platform/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include "platform/process/pidfd_calls.h"
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/file_io.h"

#include <cerrno>
#include <cstring>

#include "platform/process/child_reaper.h"

extern char** environ;

namespace vx {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for `fd` to become readable until `deadline` (none: no limit).
// 1 readable, 0 timed out, -1 failed.
int wait_readable(int fd, std::optional<Clock::time_point> deadline) {
  for (;;) {
    int timeout_ms = -1;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      timeout_ms = left.count() < 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
    }
    pollfd p{fd, POLLIN, 0};
    int rc = poll(&p, 1, timeout_ms);
    if (rc > 0) return (p.revents & POLLNVAL) ? -1 : 1;
    if (rc == 0) {
      if (!deadline || Clock::now() >= *deadline) return 0;
      continue;
    }
    if (errno != EINTR) return -1;
  }
}

std::optional<Clock::time_point> deadline_after(std::chrono::milliseconds timeout) {
  if (timeout.count() < 0) return std::nullopt;
  return Clock::now() + timeout;
}

// Reaps the ended child behind `pidfd` (its pidfd has polled readable, so
// the blocking wait returns at once); its exit code, or none when it is not
// ours to reap any more.
std::optional<uint32_t> reap(int pidfd) {
  siginfo_t info{};
  int rc;
  do {
    rc = waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0 || info.si_pid == 0) return std::nullopt;
  return exit_code_from_status(info.si_code, info.si_status);
}

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Spawns with the prepared setup; the child's pid, or -1 with errno set.
pid_t spawn(const std::vector<std::string>& argv, SpawnSetup& setup, bool new_session,
            const std::optional<std::vector<std::string>>& environment, int pass_descriptor = -1) {
  if (argv.empty() || argv[0].empty()) {
    errno = ENOENT;
    return -1;
  }
  if (pass_descriptor >= 0 && pass_descriptor < 3) {
    errno = EBADF;
    return -1;
  }
  // Fresh signal state: the caller may block or ignore signals (a daemon
  // waits for SIGTERM and friends itself); the child must not inherit that.
  sigset_t empty, all;
  sigemptyset(&empty);
  sigfillset(&all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&setup.attr, flags);
  posix_spawnattr_setsigmask(&setup.attr, &empty);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  // Like a Windows start without handle inheritance: only 0, 1 and 2 pass,
  // and the one descriptor the caller hands over, as 3 (dup2 onto itself
  // clears its close-on-exec flag).
  if (pass_descriptor >= 0) posix_spawn_file_actions_adddup2(&setup.actions, pass_descriptor, 3);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, pass_descriptor >= 0 ? 4 : 3);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  char** envp = environ;
  if (environment) {
    env.reserve(environment->size() + 1);
    for (const std::string& e : *environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    envp = env.data();
  }
  pid_t pid = -1;
  int rc = argv[0].find('/') != std::string::npos
               ? posix_spawn(&pid, argv[0].c_str(), &setup.actions, &setup.attr, args.data(), envp)
               : posix_spawnp(&pid, argv[0].c_str(), &setup.actions, &setup.attr, args.data(), envp);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return pid;
}

// A pidfd for the just-started child `pid`. The child is ours and not yet
// reaped, so its pid cannot have been reused. When no descriptor can be had
// the child is killed and reaped, and -1 is returned.
int open_child(pid_t pid) {
  int fd = pidfd_open(pid, 0);
  if (fd >= 0) return fd;
  int saved = errno;
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  errno = saved;
  return -1;
}

}  // namespace

std::optional<int> nice_for_priority_class(uint32_t creation_flags) {
  if (creation_flags & kIdlePriorityClass) return 19;
  if (creation_flags & kBelowNormalPriorityClass) return 10;
  if (creation_flags & kNormalPriorityClass) return 0;
  if (creation_flags & kAboveNormalPriorityClass) return -5;
  if (creation_flags & kHighPriorityClass) return -10;
  if (creation_flags & kRealtimePriorityClass) return -20;
  return std::nullopt;
}

uint32_t exit_code_from_status(int how, int status) {
  if (how == CLD_EXITED) return static_cast<uint32_t>(status) & 0xFF;
  return 128u + static_cast<uint32_t>(status);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), pidfd_(other.pidfd_) {
  other.pid_ = -1;
  other.pidfd_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    reset();
    pid_ = other.pid_;
    pidfd_ = other.pidfd_;
    other.pid_ = -1;
    other.pidfd_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() { reset(); }

void ChildProcess::reset() {
  if (pidfd_ >= 0) hand_to_reaper(pidfd_);
  pidfd_ = -1;
  pid_ = -1;
}

bool ChildProcess::wait(std::chrono::milliseconds timeout, uint32_t& exit_code) {
  if (pidfd_ < 0) return false;
  if (wait_readable(pidfd_, deadline_after(timeout)) != 1) return false;
  std::optional<uint32_t> code = reap(pidfd_);
  if (code) exit_code = *code;
  // Without a code the child has ended but was reaped by someone else (a
  // SIGCHLD handler waiting for any child); the handle is done with then too.
  close(pidfd_);
  pidfd_ = -1;
  pid_ = -1;
  return code.has_value();
}

int ChildProcess::release_handle() {
  if (pidfd_ < 0) return -1;
  int own = fcntl(pidfd_, F_DUPFD_CLOEXEC, 3);
  reset();
  return own;
}

bool start_process(const std::vector<std::string>& argv, const SpawnOptions& options,
                   ChildProcess& child) {
  child = ChildProcess();
  SpawnSetup setup;
  if (options.std_handles == StdHandles::null) {
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
  }
  // The output file is opened here, the one way files are opened for
  // appending, and handed to the child as its standard output and error.
  vx::UniqueFd output;
  if (options.std_handles == StdHandles::file) {
    output = vx::open_for_append(options.output_file, true, 0600);
    if (!output.valid()) return false;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, output.get(), 1);
    posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
  }
  if (options.std_handles == StdHandles::input_and_error_files) {
    posix_spawn_file_actions_addopen(&setup.actions, 0, options.input_file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 2, options.error_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  }
  if (!options.working_folder.empty())
    posix_spawn_file_actions_addchdir_np(&setup.actions, options.working_folder.c_str());
  pid_t pid = spawn(argv, setup, options.new_session, options.environment, options.pass_descriptor);
  if (pid < 0) return false;
  int fd = open_child(pid);
  if (fd < 0) return false;
  if (options.nice) {
    // Lowering the priority always works; raising it needs privilege, and
    // without it the child keeps running at the caller's priority.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(pid), *options.nice);
  }
  child.pid_ = pid;
  child.pidfd_ = fd;
  return true;
}

bool run_and_capture(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                     std::string& output, uint32_t& exit_code) {
  output.clear();
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  pid_t pid;
  {
    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    pid = spawn(argv, setup, false, std::nullopt);
  }
  close(pipe_fds[1]);
  if (pid < 0) {
    close(pipe_fds[0]);
    return false;
  }
  int fd = open_child(pid);
  if (fd < 0) {
    close(pipe_fds[0]);
    return false;
  }
  auto deadline = deadline_after(timeout);
  constexpr size_t kMaxOutput = 1 << 20;
  bool ok = true;
  char buffer[4096];
  for (;;) {
    int ready = wait_readable(pipe_fds[0], deadline);
    if (ready != 1) {
      ok = false;
      break;
    }
    ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (output.size() < kMaxOutput) output.append(buffer, static_cast<size_t>(got));
  }
  close(pipe_fds[0]);
  if (ok && wait_readable(fd, deadline) == 1) {
    std::optional<uint32_t> code = reap(fd);
    if (code) {
      exit_code = *code;
      close(fd);
      return true;
    }
  }
  pidfd_send_signal(fd, SIGKILL, nullptr, 0);
  hand_to_reaper(fd);
  return false;
}

bool wait_process_end(int pidfd, std::chrono::milliseconds timeout) {
  if (pidfd <= 0) return false;
  // Signal 0 tells a process handle (alive, ended or out of reach) from any
  // other descriptor, which poll would report as readable at once.
  if (pidfd_send_signal(pidfd, 0, nullptr, 0) != 0 && errno != ESRCH && errno != EPERM)
    return false;
  return wait_readable(pidfd, deadline_after(timeout)) == 1;
}

bool terminate_process(int pidfd, std::chrono::milliseconds grace) {
  if (pidfd <= 0) return false;
  // An ended process that is not yet reaped still takes signals; it counts
  // as gone.
  if (wait_readable(pidfd, Clock::now()) != 0) return false;
  if (pidfd_send_signal(pidfd, SIGTERM, nullptr, 0) != 0) return false;
  if (wait_readable(pidfd, deadline_after(grace)) != 1)
    pidfd_send_signal(pidfd, SIGKILL, nullptr, 0);
  return true;
}

bool kill_process_group(const ChildProcess& child) {
  if (!child.valid() || child.pid() <= 1) return false;
  return ::kill(-child.pid(), SIGKILL) == 0;
}

bool kill_child(const ChildProcess& child) {
  return child.valid() && pidfd_send_signal(child.pidfd(), SIGKILL, nullptr, 0) == 0;
}

void close_process_handle(int pidfd) {
  if (pidfd > 0) close(pidfd);
}

}  // namespace vx
