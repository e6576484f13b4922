// TvxConsoleTools: the document audit log in vx_log and vx_meta (see
// vx_console_tools.h). Every step of a call runs on the calling thread's
// audit connection (doc_log_connection.h), kept for the next call when
// this one ended well.
#include <map>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/dialect.h"
#include "platform/db/result_set.h"
#include "platform/db/statement.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "runtime/doc_log_connection.h"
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
    if (!audit.reused()) throw;
    audit.discard();
    return vx::Statement(audit.get(), kLogShapeQuery).query();
  }
}

// Inserts one row of the named columns; the values in column order.
void insert_row(vx::Connection& connection, const std::string& table,
                const std::vector<std::pair<std::string, Variant>>& values) {
  std::string columns, params;
  for (size_t i = 0; i < values.size(); ++i) {
    columns += (i ? ", " : "") + values[i].first;
    params += (i ? ", :P" : ":P") + std::to_string(i);
  }
  vx::Statement insert(connection, "INSERT INTO " + table + " (" + columns + ") VALUES (" + params + ")");
  for (size_t i = 0; i < values.size(); ++i) insert.bind("P" + std::to_string(i), values[i].second);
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
      const vx::ResultSet shape = read_log_shape(audit);
      std::map<std::string, std::string> present;  // upper-cased name -> name as the table gives it
      TStringList meta_fields;
      for (size_t i = 0; i < shape.column_count(); ++i) {
        const std::string& name = shape.column_name(i);
        if (!vx::is_plain_identifier(name)) continue;
        const std::string upper = vx::ascii_upper_copy(name);
        present[upper] = name;
        if (upper.rfind("META_", 0) == 0) meta_fields.Add(vx::utf8_to_utf16(upper));
      }
      {
        std::lock_guard<std::mutex> guard(doc_log_lock_);
        DocLogMetaFields.Assign(meta_fields);
      }
      const std::pair<const char*, Variant> standard[] = {
          {"DOCID", Variant(doc_id)},
          {"STACKID", Variant(StackId.text())},
          {"CREATIONDATE", Variant::FromDate(CurrentTime())},
          {"USERNAME", Variant(vx::lower_copy(User.empty() ? u"SYSTEM" : User))},
          {"SERVICE", Variant(vx::lower_copy(ServerTechName))},
          {"APPLICATION", Variant(vx::lower_copy(Application))},
          {"HOST", Variant(vx::lower_copy(Address.empty() ? u"localhost" : Address))},
          {"LOGTYPE", Variant(vx::lower_copy(LogTypeStr))},
          {"LOGTEXT", Variant(Msg)},
      };
      std::vector<std::pair<std::string, Variant>> row;
      for (const auto& [column, value] : standard)
        if (auto it = present.find(column); it != present.end()) row.emplace_back(it->second, value);
      std::vector<std::pair<std::string, Variant>> with_meta = row;
      for (const TvxMetaField& field : MetaData) {
        const std::string column = "META_" + vx::utf16_to_utf8(vx::upper_copy(field.ExtField));
        auto it = present.find(vx::ascii_upper_copy(column));
        if (it == present.end() || column.size() <= 5) continue;
        bool replaced = false;
        for (auto& entry : with_meta)
          if (entry.first == it->second) entry.second = field.VarValue, replaced = true;
        if (!replaced) with_meta.emplace_back(it->second, field.VarValue);
      }
      try {
        insert_row(audit.get(), "vx_log", with_meta);
      } catch (const vx::EDatabaseError&) {
        // A META_ column that cannot take its value stays empty; the row is
        // still written. The failed insert left no transaction open, so the
        // connection serves the second one (a broken connection fails it
        // and is closed with the call).
        if (with_meta.size() == row.size()) throw;
        insert_row(audit.get(), "vx_log", row);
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
