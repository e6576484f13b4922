// TvxADO and TvxADODataSet: the data-set layer the system's database code
// runs on. A data set is a statement on a connection whose rows are fetched
// whole (a client-side cursor) and walked with First / Next / Eof;
// ExecSQL runs a statement that returns no rows. Appending and editing are
// explicit INSERT and UPDATE statements. One thread at a time, as its
// connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/connection.h"
#include "platform/db/result_set.h"
#include "platform/db/statement.h"
#include "platform/variant/variant.h"

class TvxADO {
 public:
  TvxADO() = delete;
  // Binds the bytes of Value (8-bit characters of the ANSI code page) as
  // the one text parameter Param of the command, whatever their length.
  // PostgreSQL text holds no NUL byte; binary columns are bytea.
  static void SetADOParamValueByStream(vx::Statement& ADOCommand, const std::u16string& Param, std::string& Value);
};

class TvxADODataSet {
 public:
  explicit TvxADODataSet(vx::Connection& Connection) : connection_(Connection), statement_(Connection, "") {}

  // A new statement text drops the parameter values and closes the set.
  void SetCommandText(const std::string& SQL);
  const std::string& CommandText() const { return statement_.sql(); }
  TvxADODataSet& SetParameter(std::string_view Name, Variant Value);

  // Runs the query and fetches every row; raises vx::EDatabaseError.
  void Open();
  void Close();
  bool Active() const { return active_; }
  // Runs a statement without rows; the number of rows it changed.
  int64_t ExecSQL();

  bool Eof() const { return !active_ || row_ >= rows_.row_count(); }
  void First() { row_ = 0; }
  void Next() { ++row_; }
  int32_t RecordCount() const { return active_ ? static_cast<int32_t>(rows_.row_count()) : 0; }
  int32_t FieldCount() const { return static_cast<int32_t>(rows_.column_count()); }
  std::string FieldName(int32_t Index) const { return rows_.column_name(static_cast<size_t>(Index)); }
  bool HasField(std::string_view Name) const { return rows_.column_index(Name) >= 0; }
  // Values of the current row; raise vx::EDatabaseError at Eof or for an
  // unknown field.
  Variant FieldByName(std::string_view Name) const { return rows_.value(row_, Name); }
  Variant Fields(int32_t Index) const { return rows_.value(row_, static_cast<size_t>(Index)); }
  const vx::ResultSet& Rows() const { return rows_; }

 private:
  vx::Connection& connection_;
  vx::Statement statement_;
  vx::ResultSet rows_;
  size_t row_ = 0;
  bool active_ = false;
};
