// Waits on a database of this process, process-wide: a stop request that
// ends them, and the report of a long wait for a lock.
//
// Stop: once abandon_database_waits() was called (by the stop signal, or
// by the daemon when a stop is asked otherwise), a SQLite lock wait, a
// running SQLite statement and a PostgreSQL statement (cancelled on the
// server) give up, with or without a command time-out,
// once both the stop and the wait are kStopGrace old: the process's own
// short statements and transactions during its shutdown end normally,
// a wait that nothing else would end ends. The call then fails as any
// failed statement does. resume_database_waits() takes it back (a new
// run in the same process). Both are async-signal-safe.
//
// Long waits: a SQLite lock wait that lasts the set threshold or longer
// begins a "locked" condition of its database file, reported once when it
// begins (also when the wait ends there because its time-out expired), and
// once when a later statement on that file gets through. A wait is never
// ended by the report: a connection without time-out goes on waiting.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace vx {

constexpr std::chrono::seconds kStopGrace{2};

void abandon_database_waits() noexcept;
void resume_database_waits() noexcept;
// True when a wait that has lasted `waited` gives up: a stop was requested
// kStopGrace or longer ago and `waited` is kStopGrace or longer.
bool database_waits_abandoned(std::chrono::nanoseconds waited) noexcept;

// `locked` true: the condition of `file` begins; false: it has ended.
using DatabaseWaitReport = std::function<void(bool locked, const std::string& file)>;
// Reports waits of `threshold` and longer to `report` (an empty function
// reports none, the default). Called on the waiting thread, no lock held.
void report_long_database_waits(std::chrono::milliseconds threshold, DatabaseWaitReport report);

namespace db_waits_internal {
// For the backends: the threshold (max when none), the begin of a
// condition, and a statement that got through (ends the file's condition).
std::chrono::milliseconds long_wait_threshold() noexcept;
void note_long_wait(const std::string& file);
void note_wait_over(const std::string& file);
}  // namespace db_waits_internal

}  // namespace vx
