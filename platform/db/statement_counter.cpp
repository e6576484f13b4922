/*
 * Counts statements and, while a capture is on, keeps copies of them in one process-wide list.
 * note raises the atomic count first and takes the mutex only if the capture flag is set, so runs
 * without a capture never wait on it. start_capture and stop_capture change the flag under that
 * mutex. Without VX_DB_STATEMENT_COUNTER the same functions have no effect and give false, 0 or an
 * empty list.
 */
#include "platform/db/statement_counter.h"

#include <atomic>
#include <mutex>

namespace vx {

#ifdef VX_DB_STATEMENT_COUNTER

namespace {

std::atomic<uint64_t> statements{0};
std::atomic<bool> capturing{false};
std::mutex capture_lock;
std::vector<CapturedStatement> captured;  // capture_lock

}  // namespace

bool StatementCounter::available() { return true; }

uint64_t StatementCounter::count() { return statements.load(std::memory_order_relaxed); }

void StatementCounter::start_capture() {
  std::lock_guard<std::mutex> guard(capture_lock);
  // Also brings the list back to a known state after stop_capture has moved its contents out.
  captured.clear();
  capturing.store(true);
}

std::vector<CapturedStatement> StatementCounter::stop_capture() {
  std::lock_guard<std::mutex> guard(capture_lock);
  capturing.store(false);
  return std::move(captured);
}

void StatementCounter::note(const Connection& connection, DbEngine engine, const std::string& sql,
                            const NamedValue* params, size_t param_count) {
  statements.fetch_add(1, std::memory_order_relaxed);
  if (!capturing.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> guard(capture_lock);
  // Checked again under the lock, because stop_capture may have run since the first look;
  // otherwise a late statement would enter a list already handed over.
  if (!capturing.load()) return;
  captured.push_back({&connection, engine, sql, std::vector<NamedValue>(params, params + param_count)});
}

#else

bool StatementCounter::available() { return false; }
uint64_t StatementCounter::count() { return 0; }
void StatementCounter::start_capture() {}
std::vector<CapturedStatement> StatementCounter::stop_capture() { return {}; }
void StatementCounter::note(const Connection&, DbEngine, const std::string&, const NamedValue*, size_t) {}

#endif

}  // namespace vx
