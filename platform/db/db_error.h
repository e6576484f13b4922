// The one exception of the database layer: a failed open, prepare, bind or
// statement, with the engine's message. Raised by every class of
// platform/db; callers that report failures by result catch it.
#pragma once

#include <string>

#include "platform/rtl/exception.h"

namespace vx {

class EDatabaseError : public Exception {
 public:
  enum class Kind { other, primary_key_violation, timeout, lock_conflict };

  explicit EDatabaseError(const std::string& message, Kind kind = Kind::other)
      : Exception(message), kind_(kind) {}

  // A statement broke a primary-key or unique constraint (SQLite's
  // constraint codes, PostgreSQL's SQLSTATE 23505).
  bool primary_key_violation() const { return kind_ == Kind::primary_key_violation; }
  // The command time-out ended the statement.
  bool timed_out() const { return kind_ == Kind::timeout; }
  // Another connection held a lock the statement needed, or the server
  // chose it as a deadlock victim (SQLite's busy and locked codes,
  // PostgreSQL's SQLSTATE 40P01 and 40001): running it again may succeed.
  bool lock_conflict() const { return kind_ == Kind::lock_conflict; }

 private:
  Kind kind_;
};

}  // namespace vx
