// TvxConsoleTools: the document audit log in vx_log and vx_meta (see
// vx_console_tools.h). Every step of a call runs on the calling thread's
// audit connection (doc_log_connection.h), kept for the next call when
// this one ended well.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/database_waits.h"
#include "platform/db/db_error.h"
#include "platform/db/result_set.h"
#include "platform/db/statement.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "runtime/doc_log_connection.h"
#include "runtime/doc_log_shape.h"
#include "runtime/doc_log_settings.h"
#include "runtime/vx_console_tools.h"

namespace {

constexpr char kLogShapeQuery[] = "SELECT * FROM vx_log LIMIT 0";

// The columns of vx_log, read at every call so that columns added while
// the program runs are seen.
vx::ResultSet read_log_shape(vx::AuditConnection& audit) {
  try {
    return vx::Statement(audit.get(), kLogShapeQuery).query();
  } catch (const vx::EDatabaseError&) {
    // A kept connection may have been closed by the server since the last
    // call, and PostgreSQL refuses a statement prepared on it before vx_log
    // changed its columns. Nothing is written yet: a fresh connection does
    // what one opened for this call would have done.
    if (!audit.reused() || vx::database_wait_given_up_for_stop()) throw;
    audit.discard();
    return vx::Statement(audit.get(), kLogShapeQuery).query();
  }
}

// Inserts one row: `sql` names the parameters `params`, one per value in
// order.
void insert_row(vx::Connection& connection, const std::string& sql, const std::vector<std::string>& params,
                std::vector<Variant> values) {
  vx::Statement insert(connection, sql);
  for (size_t i = 0; i < values.size(); ++i) insert.bind(params[i], std::move(values[i]));
  insert.execute();
}

}  // namespace

void TvxConsoleTools::LoadDocLogSettings() {
  if (!((DocLogCount == 0 && WriteDocLogDatabase) || WriteDocMetaDatabase)) return;
  const std::optional<vx::DocLogSettings> settings = vx::read_doc_log_settings(ConnectionString);
  if (!settings) return;
  WriteDocLogDatabase = settings->doc_log_create;
  WriteDocMetaDatabase = settings->doc_meta_create;
  DocLogRetention = settings->doc_log_retention;
  DocLogLevel = settings->doc_log_level;
}

bool TvxConsoleTools::DocLog(TvxLogInfoType LogType, const std::u16string& Msg, const TIdType& DocId,
                             const TIdType& StackId, const std::u16string& Address, const std::u16string& User,
                             const std::u16string& Application, const TvxMetaData& MetaData) {
  if (vx::database_wait_given_up_for_stop()) return false;
  int32_t level;
  {
    std::lock_guard<std::mutex> guard(doc_log_lock_);
    LoadDocLogSettings();
    level = DocLogLevel;
  }
  if (!IsLogTypeEnabled(level, LogType)) return true;
  return DocLog(GetLogTypeText(LogType), Msg, DocId, StackId, Address, User, Application, MetaData, LogType);
}

bool TvxConsoleTools::DocLog(const std::u16string& LogTypeStr, const std::u16string& Msg, const TIdType& DocId,
                             const TIdType& StackId, const std::u16string& Address, const std::u16string& User,
                             const std::u16string& Application, const TvxMetaData& MetaData,
                             TvxLogInfoType LogType) {
  // The stop gave up a wait on the database already: a line would wait,
  // be cancelled and cost its connection, on every call until the end.
  if (vx::database_wait_given_up_for_stop()) return false;
  bool result = false;
  try {
    vx::AuditConnection audit(ConnectionString);
    bool write_log, write_meta;
    int32_t retention;
    {
      std::lock_guard<std::mutex> guard(doc_log_lock_);
      LoadDocLogSettings();
      write_log = WriteDocLogDatabase;
      write_meta = WriteDocMetaDatabase;
      retention = DocLogRetention;
    }
    const std::u16string doc_id = DocId.text();
    if (write_log) {
      const std::shared_ptr<const vx::DocLogShape> shape = vx::doc_log_shape(read_log_shape(audit));
      {
        std::lock_guard<std::mutex> guard(doc_log_lock_);
        DocLogMetaFields.Assign(shape->meta_fields);
      }
      std::vector<Variant> row;
      row.reserve(shape->standard.size());
      for (const auto& [column, name] : shape->standard) {
        switch (column) {
          case vx::DocLogColumn::DocId: row.emplace_back(doc_id); break;
          case vx::DocLogColumn::StackId: row.emplace_back(StackId.text()); break;
          case vx::DocLogColumn::CreationDate: row.push_back(Variant::FromDate(CurrentTime())); break;
          case vx::DocLogColumn::UserName: row.emplace_back(vx::lower_copy(User.empty() ? u"SYSTEM" : User)); break;
          case vx::DocLogColumn::Service: row.emplace_back(vx::lower_copy(ServerTechName)); break;
          case vx::DocLogColumn::Application: row.emplace_back(vx::lower_copy(Application)); break;
          case vx::DocLogColumn::Host:
            row.emplace_back(vx::lower_copy(Address.empty() ? u"localhost" : Address));
            break;
          case vx::DocLogColumn::LogType: row.emplace_back(vx::lower_copy(LogTypeStr)); break;
          case vx::DocLogColumn::LogText: row.emplace_back(Msg); break;
        }
      }
      // The META_ columns the metadata fills, after the standard ones; a
      // field named twice gives its last value.
      std::vector<std::string> meta_names;
      std::vector<Variant> meta_values;
      for (const TvxMetaField& field : MetaData) {
        const std::string column = "META_" + vx::utf16_to_utf8(vx::upper_copy(field.ExtField));
        auto it = shape->present.find(vx::ascii_upper_copy(column));
        if (it == shape->present.end() || column.size() <= 5) continue;
        bool replaced = false;
        for (size_t i = 0; i < meta_names.size(); ++i)
          if (meta_names[i] == it->second) meta_values[i] = field.VarValue, replaced = true;
        if (!replaced) meta_names.push_back(it->second), meta_values.push_back(field.VarValue);
      }
      if (meta_names.empty()) {
        insert_row(audit.get(), shape->insert_sql, shape->params, std::move(row));
      } else {
        std::vector<std::string> names, params;
        for (const auto& [column, name] : shape->standard) names.push_back(name);
        names.insert(names.end(), meta_names.begin(), meta_names.end());
        std::vector<Variant> values = row;
        values.insert(values.end(), meta_values.begin(), meta_values.end());
        try {
          insert_row(audit.get(), vx::doc_log_insert_sql("vx_log", names, params), params, std::move(values));
        } catch (const vx::EDatabaseError&) {
          // A META_ column that cannot take its value stays empty; the row
          // is still written. The failed insert left no transaction open,
          // so the connection serves the second one (a broken connection
          // fails it and is closed with the call).
          insert_row(audit.get(), shape->insert_sql, shape->params, std::move(row));
        }
      }
      const uint64_t count = ++DocLogCount;
      result = true;
      if (retention > 0 && (count == 1 || count % 1000 == 0)) {
        vx::Statement(audit.get(), "DELETE FROM vx_log WHERE CREATIONDATE < :KILLDATE")
            .bind("KILLDATE", Variant::FromDate(CurrentTime() - retention))
            .execute();
      }
    }
    if (write_meta) {
      if (LogType == vxLog_Modify || LogType == vxLog_Delete) {
        vx::Statement(audit.get(), "DELETE FROM vx_meta WHERE DOCID = :DOCID").bind("DOCID", Variant(doc_id)).execute();
      }
      if (LogType == vxLog_Create || LogType == vxLog_Modify) {
        vx::Statement insert(audit.get(), "INSERT INTO vx_meta (DOCID, FIELDNAME, FIELDVALUE) VALUES (:DOCID, :NAME, :VALUE)");
        for (const TvxMetaField& field : MetaData) {
          insert.bind("DOCID", Variant(doc_id)).bind("NAME", Variant(field.IntField)).bind("VALUE", Variant(field.Value));
          insert.execute();
        }
      }
    }
    audit.keep();
  } catch (...) {
    // The audit trail is best effort: the caller goes on; rows written
    // before the failure stay. The connection was closed with `audit`.
    return false;
  }
  return result;
}
