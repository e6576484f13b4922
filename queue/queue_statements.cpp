// Statement texts of the queue table: see queue_statements.h.
#include "queue/queue_statements.h"

#include "foundation/vx_date_time.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dialect.h"
#include "platform/db/statement.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "queue/queue_record.h"

namespace vx {
namespace {

// One pass from left to right; inserted text is not searched again, so "%%%" with "%%" to "%"
// gives "%%". `from` must not be empty, or the search would never advance.
std::u16string replace_all(const std::u16string& text, std::u16string_view from, std::u16string_view to) {
  std::u16string result;
  size_t start = 0;
  for (size_t hit; (hit = text.find(from, start)) != std::u16string::npos; start = hit + from.size())
    result.append(text, start, hit - start).append(to);
  return result.append(text, start, std::u16string::npos);
}

}  // namespace

// A table name cannot be bound as a parameter, so it is checked before it goes into statement
// text. The result refers to the argument and lives no longer than it does.
const std::string& checked_queue_table_name(const std::string& name) {
  if (!is_plain_identifier(name)) throw Exception("invalid queue table name (" + name + ")");
  return name;
}

std::string idle_header_statement(TvxDatabaseType type, const std::string& table, const TvxQueueTasks& tasks,
                                  int32_t count) {
  std::string task_condition;
  if (!tasks.empty()) {
    std::string names;
    // The fixed list sets the order of the parameters, whatever the order of the set: export and
    // move give ":EXPORTTASK,:MOVETASK".
    for (TvxQueueTask task : {vxQT_Export, vxQT_Dreva, vxQT_Unknown, vxQT_Move})
      if (tasks.contains(task)) names += (names.empty() ? ":" : ",:") + queue_task_parameter(task);
    task_condition = " AND TASK IN (" + names + ") ";
  }
  const std::string n = std::to_string(count);
  const std::string from = std::string(" FROM ") + table + " WHERE SUBID = 0 AND STATE = :IDLESTATE " + task_condition;
  // Highest priority first, then the oldest document among equals.
  const std::string order = "ORDER BY PRIORITY DESC, CREATIONDATE";
  switch (type) {
    case vxDBT_MSSQL:
      return "SELECT TOP " + n + " " + kQueueHeaderColumns + from + order;
    case vxDBT_MySQL:
      return std::string("SELECT ") + kQueueHeaderColumns + from + order + " LIMIT 0," + n;
    case vxDBT_SQLite:
    case vxDBT_PostgreSQL:
      return std::string("SELECT ") + kQueueHeaderColumns + from + order + " LIMIT " + n;
    // Oracle numbers rows before it sorts them, so the limit has to stand outside the ordered
    // select; inside, it would pick arbitrary rows and sort those.
    case vxDBT_Oracle:
      return std::string("SELECT * FROM (SELECT ") + kQueueHeaderColumns + from + order + ") WHERE ROWNUM <= " + n;
    default:
      throw Exception("unsupported database type");
  }
}

std::string queue_task_parameter(TvxQueueTask task) { return QueueTaskToStr(task) + "TASK"; }

// The order of the steps matters: stars become "%" before doubled ones are merged, so "*a?" runs
// through "%*a?%", "%%a?%" and "%a?%" to "%a_%". An empty text ends as "%".
std::u16string queue_search_pattern(const std::u16string& text) {
  std::u16string pattern = u"%" + text + u"%";
  pattern = replace_all(pattern, u"*", u"%");
  pattern = replace_all(pattern, u"%%", u"%");
  return replace_all(pattern, u"?", u"_");
}

// Condition and change form one UPDATE, so of two workers after the same document the second finds
// it PROCESSING and changes no row. The retry count is compared but not raised here.
bool claim_queue_record(Connection& connection, const std::string& table, const TIdType& id, int32_t max_retries) {
  Statement claim(connection, "UPDATE " + checked_queue_table_name(table) +
                                  " SET STATE = :PROCSTATE, CHANGEDATE = :CHANGEDATE WHERE ID = :ID AND SUBID = 0 AND "
                                  "TASK = :TASK AND RETRIES < :RETRIES AND STATE IN (:STATEIDLE, :STATEERROR, :STATEWARN)");
  claim.bind("PROCSTATE", Variant(u"PROCESSING"))
      .bind("CHANGEDATE", Variant(utf8_to_utf16(TvxDateTime::DateTimeToTimeStampStr(Now(), false))))
      .bind("ID", Variant(id.text()))
      .bind("TASK", Variant(u"EXPORT"))
      .bind("RETRIES", Variant(int64_t(max_retries)))
      .bind("STATEIDLE", Variant(u"IDLE"))
      .bind("STATEERROR", Variant(u"ERROR"))
      .bind("STATEWARN", Variant(u"WARNING"));
  return claim.execute() == 1;
}

}  // namespace vx
