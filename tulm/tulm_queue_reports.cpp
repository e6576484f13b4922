// TvxTULMManager: the reports that combine the work-queue list with the
// TULM tables: queue sizes, active stacks, the permission-object list and
// the highest sort number of a queue (see vx_tulm_manager.h).
#include <string>

#include "foundation/case_copy.h"
#include "platform/db/result_set.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "queue/queue_record.h"
#include "runtime/config_tools.h"
#include "tulm/vx_tulm_manager.h"

namespace {

// The first entry whose Id is the row's queue id, or null.
TvxTULMWorkQueue* sized_work_queue(TvxTULMWorkQueues& list, const std::u16string& queue_id) {
  // The returned pointer goes into the caller's list, so it holds only while that list is neither
  // resized nor replaced. If two entries share an id, the earlier one gets all the counts.
  for (TvxTULMWorkQueue& queue : list)
    if (queue.Id.text() == queue_id) return &queue;
  return nullptr;
}

// Queues with either flag are counted over the rows of all users; the others count only the rows
// of the user asked for.
bool counts_every_user(const TvxTULMWorkQueue& queue) { return queue.SingleInstance || queue.SingleDocValidation; }

}  // namespace

// Fills Status of each queue from two grouped queries, one over the tack table for documents and
// one over the blob table for loose blobs. The database does the counting; the loops only assign
// the group rows to queues.
void TvxTULMManager::GetWorkQueueSizes(const std::u16string& User, TvxTULMWorkQueues& WorkQueues) {
  const std::string tacks = meta_table();
  const std::string blobs = blob_table();
  vx::PooledConnection connection = CreateMyADOConnection();
  // Zeroed first because the loops below mostly add up: a second call with the same list would
  // otherwise count on top of the old numbers. A queue without rows keeps the zeros.
  for (TvxTULMWorkQueue& queue : WorkQueues) queue.Status = TvxQueueStatus();
  const std::u16string user = UpperCaseCopy(User);

  vx::Statement documents = CreateMyADODataSet(
      *connection, "SELECT DISTINCT QUEUEID, USERNAME, COUNT(QUEUEID) AS QUEUEDOCCOUNT FROM " + tacks +
                       " WHERE STATE = :IDLESTATE OR STATE = :ONHOLDSTATE GROUP BY QUEUEID, USERNAME");
  documents.bind("IDLESTATE", Variant(u"IDLE")).bind("ONHOLDSTATE", Variant(u"ONHOLD"));
  const vx::ResultSet document_rows = documents.query();
  for (size_t row = 0; row < document_rows.row_count(); ++row) {
    TvxTULMWorkQueue* queue = sized_work_queue(WorkQueues, document_rows.text(row, "QUEUEID"));
    // The queries are not limited to the given list, so rows of other queues turn up here and are
    // passed over.
    if (!queue) continue;
    const int32_t count = document_rows.value(row, "QUEUEDOCCOUNT").to_int32();
    // There is one row per queue and user. With 2 documents of user A and 3 of user B, a queue
    // that counts every user adds up to 5, while another queue asked for A takes the 2 as it
    // stands.
    if (counts_every_user(*queue))
      queue->Status.DocumentCount += count;
    else if (UpperCaseCopy(document_rows.text(row, "USERNAME")) == user)
      queue->Status.DocumentCount = count;
  }

  // Loose blobs. A user's rows of several states that are not IDLE all
  // count for ReserveBlobCount, so they are added up for every queue.
  vx::Statement loose = CreateMyADODataSet(
      *connection, "SELECT DISTINCT QUEUEID, USERNAME, STATE, COUNT(QUEUEID) AS QUEUEBLOBCOUNT FROM " + blobs +
                       " WHERE TACKID = :TACKID GROUP BY QUEUEID, USERNAME, STATE");
  loose.bind("TACKID", Variant(u""));
  const vx::ResultSet blob_rows = loose.query();
  for (size_t row = 0; row < blob_rows.row_count(); ++row) {
    TvxTULMWorkQueue* queue = sized_work_queue(WorkQueues, blob_rows.text(row, "QUEUEID"));
    if (!queue) continue;
    // User names are compared in upper case on both sides, as in the document loop above.
    if (!counts_every_user(*queue) && UpperCaseCopy(blob_rows.text(row, "USERNAME")) != user) continue;
    const int32_t count = blob_rows.value(row, "QUEUEBLOBCOUNT").to_int32();
    // A queue with 4 IDLE blobs and 1 ONHOLD blob gets StackBlobCount 4 and ReserveBlobCount 1.
    if (StrToQueueState(blob_rows.text(row, "STATE"), vxQS_Unknown) == vxQS_Idle)
      queue->Status.StackBlobCount += count;
    else
      queue->Status.ReserveBlobCount += count;
  }
}

std::string TvxTULMManager::GetActiveStacksXML(const std::u16string& QueueName) {
  const std::string blobs = blob_table();
  const TIdType queue_id = GetWorkQueueId(QueueName);
  vx::PooledConnection connection = CreateMyADOConnection();
  vx::Statement stacks =
      CreateMyADODataSet(*connection, "SELECT DISTINCT STACKID FROM " + blobs +
                                          " WHERE QUEUEID = :QID AND STATE = :STATE ORDER BY STACKID");
  stacks.bind("QID", Variant(queue_id.text())).bind("STATE", Variant(u"IDLE"));
  const vx::ResultSet rows = stacks.query();
  TvxConfigTools config;
  for (size_t row = 0; row < rows.row_count(); ++row) {
    const std::u16string stack = rows.text(row, "STACKID");
    // Blobs without a stack, whose id is empty or blank, form no active stack and get no entry.
    if (!vx::trim_view(stack).empty()) config.AddConfigParam(u"Stack", Variant(stack), false, false);
  }
  return config.BuiltConfigString(u"vxStacks", false, false, false);
}

std::string TvxTULMManager::ExtendOWYPermObjectsXML(const std::string& XML, const std::u16string& User,
                                                    const std::u16string& LangCode) {
  // A copy of the shared list, because GetWorkQueueSizes writes into Status and the snapshot must
  // stay unchanged for its other readers.
  TvxTULMWorkQueues queues = *WorkQueueList();
  GetWorkQueueSizes(User, queues);
  TvxConfigTools config;
  std::string text = XML;
  std::u16string root;
  // Whatever the parse delivered is extended, also after a failure.
  config.ParseConfigString(text, root, false);
  for (size_t slot = 0; slot < config.ConfigList.size(); ++slot) {
    TvxConfigPart& part = config.ConfigList[slot];
    if (!part.Active) continue;
    const std::u16string application = part.Value.to_string();
    const int32_t index = GetWorkQueueListId(application, queues);
    // An application that names no work queue is switched off in place; the slots of the other
    // entries do not move, so the loop index stays valid.
    if (index < 0) {
      part.Active = false;
      continue;
    }
    const TvxTULMWorkQueue& queue = queues[static_cast<size_t>(index)];
    std::u16string display_name = queue.TopName;
    // The first name in the wanted language wins, and TopName remains when there is none. The
    // comparison is exact, so "de" does not find "DE".
    for (const TvxDisplayName& name : queue.DisplayName)
      if (name.Language == LangCode) {
        display_name = name.Name;
        break;
      }
    const int32_t id = static_cast<int32_t>(slot);
    config.AddAttribute(id, u"Id", Variant(queue.Id.text()));
    config.AddAttribute(id, u"Application", Variant(application));
    config.AddAttribute(id, u"DisplayName", Variant(display_name));
    config.AddAttribute(id, u"StackProcessing", Variant(queue.StackProcessing));
    config.AddAttribute(id, u"Color", Variant(queue.Color));
    config.AddAttribute(id, u"DocumentCount", Variant(queue.Status.DocumentCount));
    config.AddAttribute(id, u"StackBlobCount", Variant(queue.Status.StackBlobCount));
    config.AddAttribute(id, u"ReserveBlobCount", Variant(queue.Status.ReserveBlobCount));
    // Overwritten last: Value held the application name, which by now is kept in the Application
    // attribute.
    config.ConfigList[slot].Value = Variant(queue.Description);
  }
  return config.BuiltConfigString(root, false, false, false);
}

// COALESCE turns the NULL of a queue without blobs into 1, so 1 means either an empty queue or a
// highest number of 1. An aggregate without GROUP BY yields one row, which leaves 0 as a mere
// fallback.
int32_t TvxTULMManager::GetMaxSortId(const std::u16string& QueueName) {
  const std::string blobs = blob_table();
  const TIdType queue_id = GetWorkQueueId(QueueName);
  vx::PooledConnection connection = CreateMyADOConnection();
  vx::Statement highest = CreateMyADODataSet(
      *connection, "SELECT COALESCE(MAX(SORTID),1) AS MAXSORTID FROM " + blobs + " WHERE QUEUEID = :QID");
  highest.bind("QID", Variant(queue_id.text()));
  const vx::ResultSet rows = highest.query();
  return rows.row_count() == 0 ? 0 : rows.value(0, "MAXSORTID").to_int32();
}

// Returns the SQL text instead of running it, and asks for the next number, not the highest: with
// a highest SORTID of 7 GetMaxSortId gives 7 and this statement 8. For an empty queue both give 1.
std::u16string TvxTULMManager::GetMaxSortIdStatement(const TIdType& QueueId) {
  std::u16string literal;
  for (char16_t c : QueueId.text()) {
    literal.push_back(c);
    // The id becomes part of the text and cannot be bound, so each quote is doubled: a'b is
    // written as 'a''b'.
    if (c == u'\'') literal.push_back(u'\'');
  }
  return u"SELECT COALESCE(MAX(SORTID)+1,1) AS MAXSORTID FROM " + BlobTableName + u" WHERE QUEUEID = '" + literal +
         u"'";
}
