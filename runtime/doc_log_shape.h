// What the document audit log needs of the columns of vx_log: the columns
// present by upper-cased name, the META_ columns, and the insert of the
// standard columns. Worked out once per list of columns and kept per
// thread while vx_log answers with the same list (a column added or
// dropped while the program runs gives a new list, and a new shape).
// Used by TvxConsoleTools::DocLog; a shape is read-only once made.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/classes/string_list.h"
#include "platform/db/result_set.h"

namespace vx {

// The standard columns of an audit row, in the order of their values.
enum class DocLogColumn { DocId, StackId, CreationDate, UserName, Service, Application, Host, LogType, LogText };
inline constexpr size_t kDocLogColumnCount = 9;

struct DocLogShape {
  // The column names as vx_log gave them.
  std::vector<std::string> source;
  // Upper-cased name -> name as the table gives it (plain identifiers only).
  std::map<std::string, std::string> present;
  TStringList meta_fields;  // the upper-cased META_ columns
  // The standard columns present, in value order: which value and the
  // table's name of its column.
  std::vector<std::pair<DocLogColumn, std::string>> standard;
  // The insert of just those columns, its parameters named as `params`.
  std::string insert_sql;
  std::vector<std::string> params;
};

// The shape of `columns` (a result of vx_log): the calling thread's last
// one when the names are the same, else a new one, kept for the next call.
std::shared_ptr<const DocLogShape> doc_log_shape(const ResultSet& columns);

// "INSERT INTO <table> (<names>) VALUES (:P0, ...)" and the parameter
// names P0, P1, ... for `names`.
std::string doc_log_insert_sql(const std::string& table, const std::vector<std::string>& names,
                               std::vector<std::string>& params);

}  // namespace vx
