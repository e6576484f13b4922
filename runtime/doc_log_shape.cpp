// doc_log_shape (see doc_log_shape.h).
#include "runtime/doc_log_shape.h"

#include <utility>

#include "platform/db/dialect.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"

namespace vx {
namespace {

constexpr std::pair<DocLogColumn, const char*> kStandardColumns[kDocLogColumnCount] = {
    {DocLogColumn::DocId, "DOCID"},
    {DocLogColumn::StackId, "STACKID"},
    {DocLogColumn::CreationDate, "CREATIONDATE"},
    {DocLogColumn::UserName, "USERNAME"},
    {DocLogColumn::Service, "SERVICE"},
    {DocLogColumn::Application, "APPLICATION"},
    {DocLogColumn::Host, "HOST"},
    {DocLogColumn::LogType, "LOGTYPE"},
    {DocLogColumn::LogText, "LOGTEXT"},
};

bool same_names(const DocLogShape& shape, const ResultSet& columns) {
  if (shape.source.size() != columns.column_count()) return false;
  for (size_t i = 0; i < shape.source.size(); ++i)
    if (shape.source[i] != columns.column_name(i)) return false;
  return true;
}

std::shared_ptr<const DocLogShape> make_shape(const ResultSet& columns) {
  auto shape = std::make_shared<DocLogShape>();
  for (size_t i = 0; i < columns.column_count(); ++i) {
    const std::string& name = columns.column_name(i);
    shape->source.push_back(name);
    if (!is_plain_identifier(name)) continue;
    const std::string upper = ascii_upper_copy(name);
    shape->present[upper] = name;
    if (upper.rfind("META_", 0) == 0) shape->meta_fields.Add(utf8_to_utf16(upper));
  }
  std::vector<std::string> names;
  for (const auto& [column, upper] : kStandardColumns)
    if (auto it = shape->present.find(upper); it != shape->present.end()) {
      shape->standard.emplace_back(column, it->second);
      names.push_back(it->second);
    }
  shape->insert_sql = doc_log_insert_sql("vx_log", names, shape->params);
  return shape;
}

}  // namespace

std::shared_ptr<const DocLogShape> doc_log_shape(const ResultSet& columns) {
  // Per thread: audit calls of one thread follow each other, and a shape
  // never changes once made, so none is shared between threads.
  thread_local std::shared_ptr<const DocLogShape> last;
  if (!last || !same_names(*last, columns)) last = make_shape(columns);
  return last;
}

std::string doc_log_insert_sql(const std::string& table, const std::vector<std::string>& names,
                               std::vector<std::string>& params) {
  std::string columns, values;
  params.clear();
  for (size_t i = 0; i < names.size(); ++i) {
    params.push_back("P" + std::to_string(i));
    columns += (i ? ", " : "") + names[i];
    values += (i ? ", :" : ":") + params.back();
  }
  return "INSERT INTO " + table + " (" + columns + ") VALUES (" + values + ")";
}

}  // namespace vx
