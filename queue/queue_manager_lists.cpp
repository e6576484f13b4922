// TvxQueueManager: counts and lists of header rows and their HTML table
// (see vx_queue_manager.h). Every filter value and search text is bound.
#include <algorithm>
#include <vector>

#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/sysutils/format_settings.h"
#include "queue/queue_manager_internal.h"
#include "queue/queue_statements.h"
#include "queue/vx_queue_manager.h"
#include "runtime/url_percent.h"
#include "runtime/vx_velmo.h"

using namespace vx::queue_internal;

namespace {

// One "column = value" test. The column name also serves as the parameter name, so a column can
// occur once per statement. The pointer is not owned; filter_conditions passes string literals.
struct Condition {
  const char* column;
  Variant value;
};

// The filter's conditions in their fixed order, each for a non-empty field.
std::vector<Condition> filter_conditions(const TvxQueueFilter& f) {
  std::vector<Condition> conditions;
  // An empty field means no condition, while the text "0" is a real one. Values are bound as
  // UTF-16, so the 8-bit fields are converted and the wide ones taken as they are.
  auto ansi = [&](const char* column, const std::string& value) {
    if (!value.empty()) conditions.push_back({column, ansi_value(value)});
  };
  auto wide = [&](const char* column, const std::u16string& value) {
    if (!value.empty()) conditions.push_back({column, Variant(value)});
  };
  ansi("STATE", f.State);
  ansi("TASK", f.Task);
  ansi("RETRIES", f.Retries);
  ansi("PRIORITY", f.Priority);
  wide("APPLICATION", f.Application);
  wide("ORIGIN", f.Origin);
  wide("PROJECT", f.Project);
  wide("USERNAME", f.Username);
  // The filter's host is compared with the CLIENT column, which the web table shows under "Host".
  wide("CLIENT", f.Host);
  return conditions;
}

// Escapes a text for a cell or an attribute: "<b>" becomes "&lt;b&gt;", and a single quote becomes
// "&apos;".
std::string html(const std::u16string& text) {
  return vx::utf16_to_utf8(TvxTools::PrepareXMLStringW(text, true));
}

}  // namespace

// Counts documents, not blobs, through SUBID = 0. Filter.SearchValue is not applied, so the count
// can exceed the list that a search returns. An error gives -1, which keeps it apart from an empty
// queue.
int32_t TvxQueueManager::GetQueueRecordCount(const TvxQueueFilter& Filter) {
  std::lock_guard<std::recursive_timed_mutex> lock(DatabaseLock);
  Message.clear();
  try {
    const std::vector<Condition> conditions = filter_conditions(Filter);
    std::string sql = "SELECT COUNT(*) AS RECORDCOUNT FROM " + table() + " WHERE SUBID = 0";
    // Application and Origin set give " AND APPLICATION = :APPLICATION AND ORIGIN = :ORIGIN".
    // Column names come from the fixed list, so no filter text enters the statement.
    for (const Condition& c : conditions) sql += std::string(" AND ") + c.column + " = :" + c.column;
    vx::Statement count(*ADOConnection, sql);
    for (const Condition& c : conditions) count.bind(c.column, c.value);
    return int32_t(int_of(count.query(), 0, "RECORDCOUNT"));
  } catch (const std::exception& e) {
    fail(u"error reading queue size (", e);
    return -1;
  }
}

// Runs a statement whose parameters are already bound and copies one page of it. The callers hold
// DatabaseLock and catch what it throws.
bool TvxQueueManager::read_headers(TDocumentQueueRecords& QueueList, vx::Statement& select, int32_t Start,
                                   int32_t RecordCount) {
  const vx::ResultSet rows = select.query();
  // Rows before Start are fetched and skipped here. Of 4 rows, Start 1 and RecordCount 2 give rows
  // 1 and 2, while Start 9 gives none. Negative arguments count as 0, as they would become huge
  // values when cast to size_t.
  QueueList.assign(size_t(std::max(RecordCount, 0)), TDocumentQueueRecord{});
  size_t filled = 0;
  for (size_t row = size_t(std::max(Start, 0)); row < rows.row_count() && filled < QueueList.size(); ++row) {
    TDocumentQueueRecord& r = QueueList[filled];
    read_listed_columns(rows, row, r);
    // A header carries one blob entry with just its name. CreateWebQueueTable shows the subject
    // only for records that have an entry.
    r.Blobs.resize(1);
    r.Blobs[0].BlobName = rows.text(row, "BLOBNAME");
    ++filled;
  }
  // Cuts the unused default records when fewer rows came than were asked for.
  QueueList.resize(filled);
  return true;
}

bool TvxQueueManager::GetQueueRecordHeader(TDocumentQueueRecords& QueueList, int32_t Start, int32_t RecordCount,
                                           const TvxQueueFilter& Filter) {
  std::lock_guard<std::recursive_timed_mutex> lock(DatabaseLock);
  Message.clear();
  QueueList.clear();
  try {
    const std::vector<Condition> conditions = filter_conditions(Filter);
    std::string where;
    // Each condition ends in " AND" so that the search group can follow directly.
    for (const Condition& c : conditions) where += std::string(" ") + c.column + " = :" + c.column + " AND";
    const bool search = !Filter.SearchValue.empty();
    // Without a search group nothing follows the last " AND", so its 4 characters are cut: " STATE
    // = :STATE AND" becomes " STATE = :STATE".
    if (!search && !where.empty()) where.resize(where.size() - 4);
    if (search) {
      const bool pg = ADOConnection->engine() == vx::DbEngine::postgresql;
      // PostgreSQL's LIKE minds case, hence ILIKE. The empty ESCAPE turns off the backslash as
      // escape character there, so a backslash in the search text matches itself.
      const std::string like = pg ? " ILIKE :SEARCHPATTERN ESCAPE ''" : " LIKE :SEARCHPATTERN";
      where += " (    ID = :SEARCHVALUE   OR STATE = :SEARCHVALUE   OR TASK = :SEARCHVALUE";
      // ID, STATE and TASK are compared with the search text as typed; these columns are compared
      // with the pattern built from it. The parentheses around the group keep its ORs from
      // overriding the filter conditions.
      for (const char* column : {"APPLICATION", "ORIGIN", "PROJECT", "USERNAME", "CLIENT", "DESTINATION",
                                 "EXPORTTITLE", "EXTENSION", "MIMETYPE", "BLOBNAME", "PROCESSLOG", "EXPORTSERVICE",
                                 "ENGINEBUFFER", "CONVERTSCHEME", "SCRIPTSCHEME", "POSTSCRIPTSCHEME", "EXPORTSCHEME",
                                 "METADATA"})
        where += std::string("   OR ") + column + like;
      where += " )";
    }
    if (!where.empty()) where = "AND " + where;
    vx::Statement select(*ADOConnection, std::string("SELECT ") + vx::kQueueHeaderColumns + " FROM " + table() +
                                             " WHERE SUBID = 0 " + where + " ORDER BY PRIORITY DESC, CREATIONDATE");
    for (const Condition& c : conditions) select.bind(c.column, c.value);
    // The two search parameters exist in the statement only when there is a search text, so they
    // are bound under the same condition.
    if (search) {
      select.bind("SEARCHVALUE", Variant(Filter.SearchValue));
      select.bind("SEARCHPATTERN", Variant(vx::queue_search_pattern(Filter.SearchValue)));
    }
    return read_headers(QueueList, select, Start, RecordCount);
  } catch (const std::exception& e) {
    fail(u"error reading queue records (", e);
    return false;
  }
}

// Lists idle documents for the given tasks. The row limit is already part of the statement, in the
// form the database type needs; an unsupported type throws there and ends up in Message.
bool TvxQueueManager::GetQueueRecordHeader(TDocumentQueueRecords& QueueList, int32_t RecordCount,
                                           const TvxQueueTasks& QueueTasks) {
  std::lock_guard<std::recursive_timed_mutex> lock(DatabaseLock);
  Message.clear();
  QueueList.clear();
  try {
    vx::Statement select(*ADOConnection, vx::idle_header_statement(DatabaseType, table(), QueueTasks, RecordCount));
    select.bind("IDLESTATE", Variant(u"IDLE"));
    // Binds just the tasks that are in the set, as the statement names a parameter for those. An
    // empty set puts no condition on the task.
    for (TvxQueueTask task : {vxQT_Export, vxQT_Dreva, vxQT_Unknown, vxQT_Move})
      if (QueueTasks.contains(task)) select.bind(vx::queue_task_parameter(task), ansi_value(QueueTaskToStr(task)));
    return read_headers(QueueList, select, 0, RecordCount);
  } catch (const std::exception& e) {
    fail(u"error reading queue records (", e);
    return false;
  }
}

// Builds the table as UTF-8 text. Both folder arguments are put directly before a name, so they
// must end with a slash.
std::string TvxQueueManager::CreateWebQueueTable(TDocumentQueueRecords& QueueList, const std::string& RootFolder,
                                                 const std::string& StyleFolder) {
  std::string out =
      "<table border=\"0\" width=\"100%\" cellspacing=\"1px\" cellpadding=\"2px\">\r\n"
      "<tr id=\"infotabheader\"><td width=\"80px\" colspan=\"2\"><img src=\"" +
      StyleFolder +
      "tabdots.gif\" align=\"absmiddle\">State</td><td width=\"80px\">Task</td><td width=\"60px\">Priority</td>"
      "<td width=\"60px\">Retries</td><td width=\"100px\">Changed</td><td>Origin</td><td>Host</td>"
      "<td>User name</td><td>Subject</td></tr>";
  if (QueueList.empty()) {
    out += "<tr id=\"infotabtext\"><td width=\"150\">Queue is empty</td>";
    // The header spans 10 columns, its first cell covering two. The message cell and these 9 empty
    // ones fill the row.
    for (int i = 0; i < 9; ++i) out += "<td></td>";
    out += "</tr>\r\n";
  }
  const auto settings = DefaultFormatSettings();
  const std::u16string date_format = settings->ShortDateFormat + u" " + settings->LongTimeFormat;
  for (const TDocumentQueueRecord& r : QueueList) {
    // The link as a quoted script text: the id percent-encoded, then escaped
    // for the script and for the attribute.
    const std::string link = RootFolder + "queuedetail?id=" + vx::url_encode_table(r.Id.str());
    // The id "ID'1" is "ID%271" in the link by now. The script step turns "/" into "\/", and html
    // turns the quotes around the text into "&apos;", so none of them ends the attribute.
    const std::string onclick = html(u"window.location='" +
                                     TvxStrings::StringToJScriptString(vx::ansi_to_utf16(link)) + u"'");
    const char* image = r.State == vxQS_Error ? "tagerror.gif" : r.State == vxQS_Warning ? "tagwarn.gif" : "tagnone.gif";
    out += "<tr id=\"infotabtext\" onmouseover=\"setRowCol(this,ResRowSelColor)\" onmouseout=\"setRowCol(this,'')\" "
           "onclick=\"" + onclick + "\">";
    out += "<td width=\"21\"><img src=\"" + StyleFolder + image + "\"><img src=\"" + StyleFolder + "taglnk.gif\"></td>";
    out += "<td>" + html(vx::ansi_to_utf16(QueueStateToStr(r.State))) + "</td>";
    out += "<td>" + html(vx::ansi_to_utf16(QueueTaskToStr(r.Task))) + "</td>";
    out += "<td>" + html(vx::ansi_to_utf16(TvxVelmo::GetPriorityStr(r.Priority))) + "</td>";
    out += "<td>" + std::to_string(r.Retries) + "</td>";
    out += "<td nowrap=\"nowrap\">" + html(FormatDateTime(date_format, r.ChangeDate)) + "&nbsp;</td>";
    out += "<td>" + html(r.Origin) + "</td><td>" + html(r.Client) + "</td><td>" + html(r.UserName) + "</td>";
    out += "<td>" + (r.Blobs.empty() ? std::string() : html(r.Subject)) + "</td></tr>\r\n";
  }
  return out + "</table>\r\n";
}
