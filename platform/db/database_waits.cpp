#include "platform/db/database_waits.h"

#include <errno.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace vx {
namespace {

// Monotonic nanoseconds of the stop request; 0 while none. Read with
// clock_gettime, which a signal handler may call.
std::atomic<int64_t> stop_at_ns{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "a signal handler stores the stop time");

// Monotonic nanoseconds at which the first wait was given up for the stop
// of stop_at_ns; 0 while none was (or it belongs to an earlier stop).
std::atomic<int64_t> first_given_up_ns{0};

// The waits given up for the current stop: at the grace, and later ones.
std::atomic<uint64_t> given_up_at_grace{0};
std::atomic<uint64_t> given_up_later{0};

// The stop (its stop_at_ns) for which the thread gave up a wait; 0: none.
thread_local int64_t gave_up_for_stop = 0;

int64_t monotonic_ns() noexcept {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct WaitConditions {
  std::mutex lock;
  std::chrono::milliseconds threshold = std::chrono::milliseconds::max();
  DatabaseWaitReport report;
  std::set<std::string> locked_files;
};

WaitConditions& conditions() {
  static WaitConditions state;
  return state;
}

std::atomic<bool> any_locked{false};

struct WriteConditions {
  std::mutex lock;
  DatabaseWriteReport report;
  std::map<std::string, std::string> causes;  // file -> the cause reported
};

WriteConditions& write_conditions() {
  static WriteConditions state;
  return state;
}

std::atomic<bool> any_unwritable{false};
std::atomic<bool> reporting_writes{false};

// The free space below which a failed write is put down to a full volume:
// SQLite writes pages of up to 64 KB, a WAL frame and its checkpoint more.
constexpr uint64_t kNoSpaceBelow = 1024 * 1024;
std::atomic<int64_t> threshold_ms{std::chrono::milliseconds::max().count()};

}  // namespace

void abandon_database_waits() noexcept {
  int64_t expected = 0;
  const int64_t now = monotonic_ns();
  stop_at_ns.compare_exchange_strong(expected, now > 0 ? now : 1);
}

void resume_database_waits() noexcept {
  stop_at_ns.store(0);
  first_given_up_ns.store(0);
  given_up_at_grace.store(0);
  given_up_later.store(0);
}

bool database_waits_abandoned(std::chrono::nanoseconds waited) noexcept {
  const int64_t at = stop_at_ns.load();
  if (at == 0) return false;
  if (gave_up_for_stop == at) {
    if (waited < kGivenUpWait) return false;
    given_up_later.fetch_add(1);
    return true;
  }
  const int64_t now = monotonic_ns();
  // A wait that began after the stop's first give-up is one of the later
  // waits on whatever thread it runs.
  const int64_t first = first_given_up_ns.load();
  if (first >= at && now - waited.count() >= first) {
    if (waited < kGivenUpWait) return false;
    gave_up_for_stop = at;
    given_up_later.fetch_add(1);
    return true;
  }
  const std::chrono::nanoseconds grace = kStopGrace;
  if (waited < grace || now - at < grace.count()) return false;
  gave_up_for_stop = at;
  given_up_at_grace.fetch_add(1);
  // The first of this stop: unset, or left by an earlier stop.
  int64_t seen = first_given_up_ns.load();
  while (seen < at && !first_given_up_ns.compare_exchange_weak(seen, now)) {
  }
  return true;
}

DatabaseWaitsGivenUp database_waits_given_up() noexcept {
  return DatabaseWaitsGivenUp{given_up_at_grace.load(), given_up_later.load()};
}

bool database_wait_given_up_for_stop() noexcept {
  const int64_t at = stop_at_ns.load();
  return at != 0 && first_given_up_ns.load() >= at;
}

void report_long_database_waits(std::chrono::milliseconds threshold, DatabaseWaitReport report) {
  WaitConditions& state = conditions();
  std::lock_guard<std::mutex> guard(state.lock);
  state.report = std::move(report);
  state.threshold = state.report ? threshold : std::chrono::milliseconds::max();
  threshold_ms.store(state.threshold.count());
  state.locked_files.clear();
  any_locked.store(false);
}

void report_unwritable_databases(DatabaseWriteReport report) {
  WriteConditions& state = write_conditions();
  std::lock_guard<std::mutex> guard(state.lock);
  state.report = std::move(report);
  state.causes.clear();
  any_unwritable.store(false);
  reporting_writes.store(static_cast<bool>(state.report));
}

std::string unwritable_cause(int file_errno, int folder_errno, uint64_t free_bytes) {
  if (file_errno == EROFS || folder_errno == EROFS) return "its volume is mounted read-only";
  if (file_errno == EACCES || file_errno == EPERM) return "the file is read-only";
  if (folder_errno == EACCES || folder_errno == EPERM) return "its folder is read-only";
  if (free_bytes < kNoSpaceBelow) return "no space left on its volume";
  return "";
}

namespace db_waits_internal {

std::chrono::milliseconds long_wait_threshold() noexcept { return std::chrono::milliseconds(threshold_ms.load()); }

void note_long_wait(const std::string& file) {
  WaitConditions& state = conditions();
  DatabaseWaitReport report;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.report || !state.locked_files.insert(file).second) return;
    any_locked.store(true);
    report = state.report;
  }
  report(true, file);
}

void note_wait_over(const std::string& file) {
  if (!any_locked.load(std::memory_order_relaxed)) return;
  WaitConditions& state = conditions();
  DatabaseWaitReport report;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.locked_files.erase(file) == 0) return;
    any_locked.store(!state.locked_files.empty());
    report = state.report;
  }
  if (report) report(false, file);
}

namespace {

// What the system says of `file` now (unwritable_cause).
std::string probe_cause(const std::string& file) {
  const size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  const int file_errno = access(file.c_str(), W_OK) == 0 ? 0 : errno;
  const int folder_errno = access(folder.c_str(), W_OK) == 0 ? 0 : errno;
  struct statvfs volume {};
  const uint64_t free_bytes = statvfs(folder.c_str(), &volume) == 0
                                  ? static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize
                                  : UINT64_MAX;
  return unwritable_cause(file_errno == ENOENT ? 0 : file_errno, folder_errno, free_bytes);
}

}  // namespace

void note_write_failed(const std::string& file) {
  if (!reporting_writes.load(std::memory_order_relaxed)) return;
  const std::string cause = probe_cause(file);
  if (cause.empty()) return;
  WriteConditions& state = write_conditions();
  DatabaseWriteReport report;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.report) return;
    auto [at, added] = state.causes.emplace(file, cause);
    if (!added) {
      if (at->second == cause) return;
      at->second = cause;  // another cause: a new condition
    }
    any_unwritable.store(true);
    report = state.report;
  }
  report(cause, file);
}

void note_write_through(const std::string& file) {
  if (!any_unwritable.load(std::memory_order_relaxed)) return;
  WriteConditions& state = write_conditions();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.causes.count(file) == 0) return;
  }
  // A connection opened before the file became read-only still writes
  // through its descriptor: the condition ends only with its cause.
  if (!probe_cause(file).empty()) return;
  DatabaseWriteReport report;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.causes.erase(file) == 0) return;
    any_unwritable.store(!state.causes.empty());
    report = state.report;
  }
  if (report) report("", file);
}

}  // namespace db_waits_internal

}  // namespace vx
