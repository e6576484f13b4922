// A statement of the database layer with named ":NAME" parameters (names
// without regard to ASCII case), bound from Variant: null, integers,
// double, Boolean, date-time, UTF-16 text (sent as UTF-8) and bytes
// (Variant::FromBytes). Runs on its Connection, whose prepared statement
// for the same text is reused. One thread at a time, as its connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/db_backend.h"
#include "platform/db/result_set.h"
#include "platform/variant/variant.h"

namespace vx {

class Statement {
 public:
  Statement(Connection& connection, std::string sql) : connection_(&connection), sql_(std::move(sql)) {}

  // Sets the value of :NAME (replacing an earlier value of the name).
  Statement& bind(std::string_view name, Variant value);
  void clear_bindings() { params_.clear(); }
  const std::string& sql() const { return sql_; }

  // Runs a query and gives all its rows. Raises EDatabaseError.
  ResultSet query();
  // Runs a statement and gives the number of rows it changed.
  int64_t execute();

 private:
  Connection* connection_;
  std::string sql_;
  std::vector<NamedValue> params_;
};

}  // namespace vx
