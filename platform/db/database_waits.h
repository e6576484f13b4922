// Waits on a database of this process, process-wide: a stop request that
// ends them, and the report of a long wait for a lock.
//
// Stop: once abandon_database_waits() was called (by the stop signal, or
// by the daemon when a stop is asked otherwise), a SQLite lock wait, a
// running SQLite statement and a PostgreSQL statement (cancelled on the
// server) give up, with or without a command time-out,
// once both the stop and the wait are kStopGrace old: the process's own
// short statements and transactions during its shutdown end normally,
// a wait that nothing else would end ends. Once one wait was so given up,
// every later wait of the same stop gives up once it is kGivenUpWait old:
// the later waits of the thread that gave it up, and a wait on any thread
// that begins after it. A thread that goes on through a list of
// statements after the stop, and each request that arrives during it, so
// cost nothing beyond the stop's one grace; the waits already running
// when the first was given up keep their grace. The call then fails as
// any failed statement does. resume_database_waits() takes it back (a new
// run in the same process). Both are async-signal-safe.
//
// Long waits: a SQLite lock wait that lasts the set threshold or longer
// begins a "locked" condition of its database file, reported once when it
// begins (also when the wait ends there because its time-out expired), and
// once when a later statement on that file gets through. A wait is never
// ended by the report: a connection without time-out goes on waiting.
//
// Unwritable files: a SQLite statement or open that fails because the
// database cannot be written ("attempt to write a readonly database",
// "disk I/O error", "unable to open database file", "database or disk is
// full") is explained once per file and condition: the file or its folder
// is read-only, or its volume has no space left; its end is reported once
// when a later write on that file gets through. A failure that none of
// these explains is not reported. A write that gets through while the cause
// still holds (a connection opened before the file became read-only still
// writes through its descriptor) does not end the condition.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace vx {

constexpr std::chrono::seconds kStopGrace{2};
// Long enough for a statement that finds no lock to end on its own.
constexpr std::chrono::milliseconds kGivenUpWait{10};

void abandon_database_waits() noexcept;
void resume_database_waits() noexcept;
// True when a wait of the calling thread that has lasted `waited` gives
// up: a stop was requested kStopGrace or longer ago and `waited` is
// kStopGrace or longer, or `waited` is kGivenUpWait or longer and this
// thread gave up a wait of the same stop before, or the wait began after
// the stop's first give-up. The caller ends the wait when it is true.
bool database_waits_abandoned(std::chrono::nanoseconds waited) noexcept;
// The waits given up for the current stop (since the last
// resume_database_waits): at the grace, and the later ones at
// kGivenUpWait. A PostgreSQL statement asked to cancel again counts again.
struct DatabaseWaitsGivenUp {
  uint64_t at_grace = 0;
  uint64_t later = 0;
};
DatabaseWaitsGivenUp database_waits_given_up() noexcept;
// True once a wait was given up for the current stop (on any thread):
// callers whose work is best effort (the document audit log) then leave
// the database alone.
bool database_wait_given_up_for_stop() noexcept;

// `locked` true: the condition of `file` begins; false: it has ended.
using DatabaseWaitReport = std::function<void(bool locked, const std::string& file)>;
// Reports waits of `threshold` and longer to `report` (an empty function
// reports none, the default). Called on the waiting thread, no lock held.
void report_long_database_waits(std::chrono::milliseconds threshold, DatabaseWaitReport report);

// `cause` the reason the file cannot be written (the condition begins), or
// empty (it has ended).
using DatabaseWriteReport = std::function<void(const std::string& cause, const std::string& file)>;
// Reports unwritable database files to `report` (empty: none, the default).
// Called on the failing thread, no lock held.
void report_unwritable_databases(DatabaseWriteReport report);

// Why a database file cannot be written, from what the system says of it:
// the errno of a write-access check of the file and of its folder (0:
// writable) and the free bytes of its volume; "" when none of these
// explains it.
std::string unwritable_cause(int file_errno, int folder_errno, uint64_t free_bytes);

namespace db_waits_internal {
// For the backends: the threshold (max when none), the begin of a
// condition, and a statement that got through (ends the file's condition).
std::chrono::milliseconds long_wait_threshold() noexcept;
void note_long_wait(const std::string& file);
void note_wait_over(const std::string& file);
// A write of `file` failed as one of an unwritable file: checks the file,
// its folder and its volume and reports what explains it; a write that got
// through (ends the file's condition once its cause no longer holds).
void note_write_failed(const std::string& file);
void note_write_through(const std::string& file);
}  // namespace db_waits_internal

}  // namespace vx
