// The database connection of one document audit log call. A document
// writes 20 and more audit entries, so every calling thread keeps its open
// connections (a few, by connection string) for its next calls instead of
// opening one per statement. A call takes the thread's connection and puts
// it back only when it ended well; after any failure the connection is
// closed and the next call opens a fresh one. Used by TvxConsoleTools::DocLog.
// One object per call on one thread; the kept connections belong to their
// thread and are closed when it ends.
//
// Whether a kept connection still serves (the connection string parsed
// again, a SQLite file compared by its identity) is checked at every call,
// or, while an AuditCheckScope lives on the thread, once in the scope: the
// daemon's pipeline holds one per document, whose 20 and more lines then
// share one check. A call that fails still closes the connection, and the
// next one opens and checks a new one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/db/connection.h"

namespace vx {

struct KeptAuditConnection;

class AuditConnection {
 public:
  explicit AuditConnection(std::u16string connection_string);
  // Closes the connection unless keep() handed it back.
  ~AuditConnection();
  AuditConnection(const AuditConnection&) = delete;
  AuditConnection& operator=(const AuditConnection&) = delete;

  // The connection: at the first call the thread's kept one, when the
  // connection string still names the same database (a link file may have
  // changed, a SQLite file may have been replaced), or a new one opened
  // without a command time-out. Raises EDatabaseError.
  Connection& get();
  // True when get() gave a connection that an earlier call had used.
  bool reused() const { return reused_; }
  // Closes the connection; the next get() opens a new one.
  void discard() noexcept;
  // Hands the connection back to the thread for its next call.
  void keep() noexcept;

  // Connections opened by every thread since the process began; for
  // tests and benchmarks.
  static uint64_t opened();
  // Checks of a kept connection or of the settings of a new one (every
  // thread) since the process began; for tests and benchmarks.
  static uint64_t checks();
  // Closes the calling thread's kept connections.
  static void close_kept() noexcept;

 private:
  std::u16string connection_string_;
  std::unique_ptr<KeptAuditConnection> kept_;
  bool reused_ = false;
};

// The calling thread's kept audit connections checked once while the
// scope lives (see above). Scopes nest; the outermost one counts.
class AuditCheckScope {
 public:
  AuditCheckScope();
  ~AuditCheckScope();
  AuditCheckScope(const AuditCheckScope&) = delete;
  AuditCheckScope& operator=(const AuditCheckScope&) = delete;
};

}  // namespace vx
