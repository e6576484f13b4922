// TvxTULMManager: the header listing of a work queue with its four modes,
// among them the next-document rotation of queues with single-document
// validation (see vx_tulm_manager.h). Every value goes into the statements
// as a bound parameter; the subject filter is a contains-text search in
// which "%" and "_" match themselves.
#include <algorithm>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/dialect.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "queue/vx_queue_tools.h"
#include "runtime/vx_sql.h"
#include "tulm/tulm_documents_internal.h"
#include "tulm/vx_tulm_manager.h"

using namespace vx::tulm_internal;

namespace {

enum class HeaderMode { whole_queue, next_document, stack, user };

// The LIKE pattern of a subject filter: the filter without blanks (and
// characters below them) at both ends and without "*", checked by
// SecureSQL (which raises for what it refuses), with "%", "_" and "\"
// escaped, between "%" and "%". None for a filter that is empty then.
std::optional<std::u16string> header_subject_pattern(const std::u16string& filter) {
  std::u16string text;
  size_t begin = 0, end = filter.size();
  while (begin < end && filter[begin] <= u' ') ++begin;
  while (end > begin && filter[end - 1] <= u' ') --end;
  for (size_t i = begin; i < end; ++i)
    if (filter[i] != u'*') text.push_back(filter[i]);
  if (text.empty()) return std::nullopt;
  TvxSQL::SecureSQL(text, true, vxSQT_SELECT);
  std::u16string pattern = u"%";
  for (char16_t c : text) {
    if (c == u'%' || c == u'_' || c == u'\\') pattern.push_back(u'\\');
    pattern.push_back(c);
  }
  return pattern + u"%";
}

constexpr char kHeaderFilterClause[] = " AND A.SUBJECT LIKE :FILTER ESCAPE '\\'";
constexpr char kHeaderOrder[] = " ORDER BY A.PRIORITY,A.CREATIONDATE,A.ID";

// The rotation: the session gives up the document it held and locks the
// next lockable IDLE document after it (wrapping round), passing over the
// documents that other sessions of the queue hold in `locks` (a copy of
// the lock table). "nil", which names no document, when none can be had.
TIdType choose_next_tack(TvxTULMManager& manager, vx::Connection& connection, const std::string& tacks,
                         const TIdType& queue_id, const TIdType& session_id,
                         const std::optional<std::u16string>& pattern, const TvxTackLocks& locks) {
  std::vector<TIdType> excluded;
  TIdType current;
  for (const TvxTackLock& lock : locks) {
    if (!lock.Active || !(lock.QueueId == queue_id)) continue;
    if (lock.SessionId == session_id)
      current = lock.TackId;
    else
      excluded.push_back(lock.TackId);
  }
  if (!current.empty()) manager.UnlockTack(current);

  std::string sql = "SELECT A.ID FROM " + tacks + " A WHERE A.STATE = 'IDLE' AND A.QUEUEID = :QID";
  if (!excluded.empty()) {
    sql += " AND A.ID NOT IN (";
    for (size_t i = 0; i < excluded.size(); ++i) sql += (i ? ",:EX" : ":EX") + std::to_string(i);
    sql += ")";
  }
  if (pattern) sql += kHeaderFilterClause;
  vx::Statement candidates(connection, sql + kHeaderOrder);
  candidates.bind("QID", id_value(queue_id));
  for (size_t i = 0; i < excluded.size(); ++i) candidates.bind("EX" + std::to_string(i), id_value(excluded[i]));
  if (pattern) candidates.bind("FILTER", Variant(*pattern));
  const vx::ResultSet rows = candidates.query();

  // The documents after the remembered one are tried first; when none of
  // them (or no remembered one) is had, every candidate from the first on.
  const size_t count = rows.row_count();
  size_t after = count;
  if (!current.empty()) {
    const std::u16string current_text = current.text();
    for (size_t row = 0; row < count; ++row) {
      const Variant& id = rows.value(row, 0);
      const std::u16string* text = id.text();
      if (text ? *text == current_text : id.to_string() == current_text) {
        after = row + 1;
        break;
      }
    }
  }
  for (size_t tried = after; tried < count + count; ++tried) {
    const TIdType candidate = id_of(rows, tried < count ? tried : tried - count, "ID");
    if (manager.LockTack(queue_id, candidate, session_id)) return candidate;
  }
  return TIdType("nil");
}

}  // namespace

void TvxTULMManager::GetQueueRecordHeaders(const std::u16string& QueueName, TDocumentQueueRecords& QueueList,
                                           const std::u16string& UserName, const std::u16string& StackId,
                                           const TIdType& SessionId, int32_t RecordCount,
                                           const std::u16string& Filter) {
  QueueList.clear();
  const std::string tacks = meta_table();
  const std::string blobs = blob_table();
  std::shared_ptr<const TvxTULMWorkQueues> snapshot;
  const int32_t index = find_work_queue(QueueName, snapshot);
  if (index < 0) return;
  const TvxTULMWorkQueue& queue = (*snapshot)[static_cast<size_t>(index)];
  if (!queue.SingleInstance && UserName.empty()) throw Exception("invalid request - no username provided");
  const std::optional<std::u16string> pattern = header_subject_pattern(Filter);
  const HeaderMode mode = queue.SingleInstance        ? HeaderMode::whole_queue
                          : queue.SingleDocValidation ? HeaderMode::next_document
                          : !StackId.empty()          ? HeaderMode::stack
                                                      : HeaderMode::user;

  vx::PooledConnection connection = CreateMyADOConnection();
  std::string sql = "SELECT A.ID,A.STATE,A.CREATIONDATE,A.CHANGEDATE,A.PRIORITY,";
  if (mode == HeaderMode::stack) sql += "A.STACKID,";
  sql += "A.USERNAME,A.CLIENT,A.APPLICATION,A.SUBJECT,A.MESSAGES,(SELECT COUNT(*) FROM " + blobs +
         " WHERE TACKID = A.ID) AS BLOBCOUNT FROM " + tacks + " A WHERE A.STATE = 'IDLE' AND A.QUEUEID = :QID";
  TIdType chosen;
  switch (mode) {
    case HeaderMode::whole_queue:
      break;
    case HeaderMode::next_document: {
      TvxTackLocks locks;
      {
        std::shared_lock<std::shared_mutex> hold(FTackLock);
        locks = FTackLocks;
      }
      chosen = choose_next_tack(*this, *connection, tacks, queue.Id, SessionId, pattern, locks);
      sql += " AND A.ID = :TACKID";
      break;
    }
    case HeaderMode::stack:
      sql += " AND A.STACKID = :STACKID";
      break;
    case HeaderMode::user:
      sql += " AND A.USERNAME = :USERNAME";
      break;
  }
  if (pattern) sql += kHeaderFilterClause;
  vx::Statement headers = CreateMyADODataSet(*connection, connection->dialect().first_rows(sql + kHeaderOrder));
  headers.bind("QID", id_value(queue.Id));
  if (mode == HeaderMode::next_document) headers.bind("TACKID", id_value(chosen));
  if (mode == HeaderMode::stack) headers.bind("STACKID", Variant(StackId));
  if (mode == HeaderMode::user) headers.bind("USERNAME", Variant(UserName));
  if (pattern) headers.bind("FILTER", Variant(*pattern));
  headers.bind(vx::Dialect::row_limit_parameter, Variant(std::max<int32_t>(RecordCount, 0)));
  const vx::ResultSet rows = headers.query();
  QueueList.resize(std::min<size_t>(rows.row_count(), static_cast<size_t>(std::max<int32_t>(RecordCount, 0))));
  for (size_t row = 0; row < QueueList.size(); ++row) {
    TDocumentQueueRecord& header = QueueList[row];
    header.Id = id_of(rows, row, "ID");
    header.State = StrToQueueState(rows.text(row, "STATE"), vxQS_Unknown);
    header.CreationDate = date_of(rows, row, "CREATIONDATE");
    header.ChangeDate = date_of(rows, row, "CHANGEDATE");
    header.Priority = static_cast<int32_t>(int_of(rows, row, "PRIORITY"));
    header.UserName = rows.text(row, "USERNAME");
    header.Client = rows.text(row, "CLIENT");
    header.Application = rows.text(row, "APPLICATION");
    header.Subject = rows.text(row, "SUBJECT");
    header.Messages = rows.text(row, "MESSAGES");
    header.BlobCount = static_cast<int32_t>(int_of(rows, row, "BLOBCOUNT"));
  }
}

std::string TvxTULMManager::GetQueueRecordHeadersXML(const std::u16string& QueueName, const std::u16string& UserName,
                                                     const std::u16string& StackId, const TIdType& SessionId,
                                                     int32_t RecordCount, const std::u16string& Filter) {
  TDocumentQueueRecords list;
  GetQueueRecordHeaders(QueueName, list, UserName, StackId, SessionId, RecordCount, Filter);
  std::string xml;
  std::lock_guard<std::mutex> lock(FQueueToolsLock);
  if (!FQueueTools->CreateDocumentListXML(list, xml)) throw Exception(FQueueTools->Message);
  return xml;
}
