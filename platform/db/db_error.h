// The one exception of the database layer: a failed open, prepare, bind or
// statement, with the engine's message. Raised by every class of
// platform/db; callers that report failures by result catch it.
#pragma once

#include <string>

#include "platform/rtl/exception.h"

namespace vx {

class EDatabaseError : public Exception {
 public:
  enum class Kind { other, primary_key_violation, timeout };

  explicit EDatabaseError(const std::string& message, Kind kind = Kind::other)
      : Exception(message), kind_(kind) {}

  // A statement broke a primary-key or unique constraint (SQLite's
  // constraint codes, PostgreSQL's SQLSTATE 23505).
  bool primary_key_violation() const { return kind_ == Kind::primary_key_violation; }
  // The command time-out ended the statement.
  bool timed_out() const { return kind_ == Kind::timeout; }

 private:
  Kind kind_;
};

}  // namespace vx
