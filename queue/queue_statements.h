// Statement texts of the queue table that more than one caller needs: the
// check of the table name that goes into statement text, the header select
// list of the queue lists, the row-limited list of idle documents per
// database type, the search pattern of the lists, and the claim of a
// document for processing (on any connection of the database layer: the
// queue manager's and the daemon pipeline's own). Stateless; safe on any
// thread (a connection is used by one thread at a time).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/enumerations.h"
#include "foundation/records_basic.h"

namespace vx {

class Connection;

// `name` itself when it is a plain SQL identifier; raises Exception
// "invalid queue table name (" + name + ")" otherwise.
const std::string& checked_queue_table_name(const std::string& name);

// The columns of a header list.
inline constexpr char kQueueHeaderColumns[] =
    "ID,SUBID,STACKID,STATE,TASK,RETRIES,CREATIONDATE,CHANGEDATE,RETRYDATE,PRIORITY,USERNAME,CLIENT,APPLICATION,"
    "ORIGIN,BLOBNAME,SUBJECT,MESSAGES";

// The list of at most `count` IDLE header rows of the tasks (every task
// when empty), in queue order, in the row-limit form of the database type:
// TOP (MS SQL), LIMIT (MySQL, SQLite, PostgreSQL) or ROWNUM around the
// ordered select (Oracle). Binds :IDLESTATE and one :TASKn per task.
// Raises Exception "unsupported database type" for the other types.
std::string idle_header_statement(TvxDatabaseType type, const std::string& table, const TvxQueueTasks& tasks,
                                  int32_t count);

// The parameter of a task in the idle list: its text + "TASK" (EXPORTTASK,
// DREVATASK, UNKNOWNTASK, MOVETASK), bound to the task text.
std::string queue_task_parameter(TvxQueueTask task);

// The LIKE pattern of a search text: "%" + text + "%", then every "*"
// becomes "%", "%%" becomes "%" and "?" becomes "_" (one pass each).
std::u16string queue_search_pattern(const std::u16string& text);

// Marks the document PROCESSING when it is an EXPORT document in state
// IDLE, ERROR or WARNING with fewer than max_retries retries; true when
// exactly one row changed. Runs outside any open transaction. Raises
// EDatabaseError, and the table name's failure.
bool claim_queue_record(Connection& connection, const std::string& table, const TIdType& id, int32_t max_retries);

}  // namespace vx
