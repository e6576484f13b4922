// TvxTULMManager: reading documents and blobs (see vx_tulm_manager.h): the
// document read with its page counts, the blob links and the blob lists
// with their XML forms. The header listing is in tulm_next_document.cpp.
#include <string>

#include "foundation/vx_strings.h"
#include "imaging/vx_imaging.h"
#include "platform/db/connection.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "queue/metadata_buffer.h"
#include "queue/queue_record_fill.h"
#include "queue/table_data_xml.h"
#include "queue/vx_queue_tools.h"
#include "tulm/tulm_documents_internal.h"
#include "tulm/tulm_paths.h"
#include "tulm/vx_tulm_manager.h"

using namespace vx::tulm_internal;

namespace {

// Where a blob list looks and which blobs it takes.
enum class BlobListScope { whole_queue, stack, user };
// one takes the blobs of a named document, idle_documents those of documents in state IDLE, none
// those not assigned to a document. all puts no condition on the document and none on the blob's
// state either.
enum class BlobListDocuments { one, idle_documents, none, all };

}  // namespace

// The header columns come first, then on request the parsed metadata, the blobs and their page
// counts, all over one connection. Page counts are filled in only together with the blobs, so
// GetPageCount has no effect without IncludeBlobs.
void TvxTULMManager::GetQueueRecord(TDocumentQueueRecord& QueueItem, const TIdType& Id, bool IncludeBlobs,
                                    bool ParseMetaData, bool GetPageCount) {
  const std::string tacks = meta_table();
  const std::string blobs = blob_table();
  vx::PooledConnection connection = CreateMyADOConnection();
  vx::Statement document = CreateMyADODataSet(*connection, "SELECT * FROM " + tacks + " WHERE ID = :ID");
  const vx::ResultSet row = document.bind("ID", id_value(Id)).query();
  // This is raised before QueueItem is reset, so a caller's record stays as it was when the id is
  // unknown.
  if (row.empty()) throw Exception(u"queue record with id " + Id.text() + u" not found!");
  TDocumentQueueRecord& r = QueueItem;
  // The reset comes before the columns are read. Fields not read here, such as StackId, stay as
  // InitQueueRecord leaves them.
  InitQueueRecord(r);
  r.Id = id_of(row, 0, "ID");
  // A state text that is not recognised becomes vxQS_Unknown and does not stop the read.
  r.State = StrToQueueState(row.text(0, "STATE"), vxQS_Unknown);
  r.CreationDate = date_of(row, 0, "CREATIONDATE");
  r.ChangeDate = date_of(row, 0, "CHANGEDATE");
  r.Priority = static_cast<int32_t>(int_of(row, 0, "PRIORITY"));
  r.UserName = row.text(0, "USERNAME");
  r.Client = row.text(0, "CLIENT");
  r.Application = row.text(0, "APPLICATION");
  r.Subject = row.text(0, "SUBJECT");
  r.MetaDataBuffer = bytes_of(row, 0, "METADATA");
  r.MetaTableDataBuffer = bytes_of(row, 0, "METATABLEDATA");
  r.ProcessLog = row.text(0, "PROCESSLOG");
  r.Messages = row.text(0, "MESSAGES");
  // The raw buffers are kept either way; parsing only adds the structured form. An empty buffer is
  // skipped, since it holds no XML to parse.
  if (ParseMetaData) {
    if (!r.MetaDataBuffer.empty()) r.MetaData = MetaDataFromXML(r.MetaDataBuffer);
    if (!r.MetaTableDataBuffer.empty()) r.MetaTableData = MetaTableDataFromXML(r.MetaTableDataBuffer);
  }
  if (!IncludeBlobs) return;

  vx::Statement blob_rows =
      CreateMyADODataSet(*connection, "SELECT * FROM " + blobs + " WHERE TACKID = :ID ORDER BY SORTID");
  const vx::ResultSet rows = blob_rows.bind("ID", id_value(Id)).query();
  r.Blobs.clear();
  r.Blobs.reserve(rows.row_count());
  for (size_t i = 0; i < rows.row_count(); ++i) r.Blobs.push_back(blob_of_row(rows, i, BlobPath, false));
  if (!GetPageCount) return;
  // The update is prepared once and run again with new values for each blob that needs counting.
  vx::Statement store_count =
      CreateMyADOCommand(*connection, "UPDATE " + blobs + " SET PAGECOUNT = :PAGECOUNT WHERE ID = :BLOBID");
  for (TvxBlob& blob : r.Blobs) {
    // A count of 1 or more is taken as known. New blobs are stored with -1, so they are counted on
    // the first read that asks for it, and later reads use the stored number. A count below 1 is
    // tried again each time.
    if (blob.PageCount >= 1) continue;
    // A missing or unreadable file raises; the counts written so far stay.
    blob.PageCount = TvxImaging::GetPageCount(blob.BlobLink);
    store_count.bind("PAGECOUNT", Variant(blob.PageCount)).bind("BLOBID", Variant(vx::ansi_to_utf16(blob.Id)));
    store_count.execute();
  }
}

std::string TvxTULMManager::GetQueueRecordXML(const TIdType& Id, bool IncludeBlobs, bool GetPageCount) {
  TDocumentQueueRecord record;
  // The writer builds the metadata sections from the buffers itself.
  GetQueueRecord(record, Id, IncludeBlobs, false, GetPageCount);
  std::string xml;
  // The queue tools are shared and report failure through their Message. The lock therefore covers
  // both the call and the reading of Message, or another thread could replace the text in between.
  // It is taken after the database read so that others do not wait for that.
  std::lock_guard<std::mutex> lock(FQueueToolsLock);
  if (!FQueueTools->CreateDocumentXML(record, xml, true)) throw Exception(FQueueTools->Message);
  return xml;
}

// Only the columns named in the query are read, and BlobPath supplies the root of the path. An
// unknown id raises; an empty link is not used to signal it.
std::u16string TvxTULMManager::GetBlobLink(const TIdType& BlobId) {
  const std::string blobs = blob_table();
  vx::PooledConnection connection = CreateMyADOConnection();
  vx::Statement link =
      CreateMyADODataSet(*connection, "SELECT ID,QUEUEID,BLOBLINK,EXTENSION FROM " + blobs + " WHERE ID = :ID");
  const vx::ResultSet row = link.bind("ID", id_value(BlobId)).query();
  if (row.empty()) throw Exception(u"blob record with id " + BlobId.text() + u" not found!");
  return blob_link_of(row, 0, BlobPath);
}

// The path is put together from the blob id alone, without reading the blob's row. A negative
// PageId returns the bare prefix shared by the page images; from 0 up the result is the .jpg name
// of one page.
std::u16string TvxTULMManager::GetBlobAlternativeLink(const TIdType& BlobId, int32_t PageId) {
  const std::u16string prefix = vx::tulm_path(vx::TulmPath::page_image_prefix, BlobPath, u"", BlobId.text(), u"");
  if (PageId < 0) return prefix;
  return prefix + u"_" + vx::ansi_to_utf16(TvxStrings::FillIntNull(PageId, 5)) + u".jpg";
}

namespace {

// The whole queue for a shared queue, else the stack when one is named,
// else the user's blobs.
BlobListScope blob_list_scope(const TvxTULMWorkQueue& queue, const std::u16string& stack_id) {
  // The queue's flags are checked first, so a stack id passed for such a queue is ignored.
  if (queue.SingleInstance || queue.SingleDocValidation) return BlobListScope::whole_queue;
  return stack_id.empty() ? BlobListScope::user : BlobListScope::stack;
}

// The statement of a blob list, without its parameters.
std::string blob_list_statement(BlobListScope scope, BlobListDocuments documents, const std::string& blobs,
                                const std::string& tacks) {
  // The callers must bind exactly the parameters that end up in this text, so a change to a
  // condition here needs the same change in both GetBlobList methods.
  std::string sql;
  switch (scope) {
    case BlobListScope::whole_queue:
      sql =
          "SELECT ID,SORTID,QUEUEID,TACKID,CREATIONDATE,EXTENSION,MIMETYPE,BLOBNAME,BLOBLINK,BLOBSIZE,COMPRESSED,"
          "STATE FROM ";
      break;
    case BlobListScope::user:
      sql =
          "SELECT ID,SORTID,QUEUEID,TACKID,CREATIONDATE,USERNAME,EXTENSION,MIMETYPE,BLOBNAME,BLOBLINK,BLOBSIZE,"
          "COMPRESSED,STATE FROM ";
      break;
    case BlobListScope::stack:
      sql =
          "SELECT ID,SORTID,QUEUEID,STACKID,TACKID,CREATIONDATE,EXTENSION,MIMETYPE,BLOBNAME,BLOBLINK,BLOBSIZE,"
          "COMPRESSED,STATE FROM ";
      break;
  }
  sql += blobs;
  // Without a document choice the state condition is dropped too, and :STATE must not be bound.
  sql += documents == BlobListDocuments::all ? " WHERE QUEUEID = :QID" : " WHERE STATE = :STATE AND QUEUEID = :QID";
  if (scope == BlobListScope::user) sql += " AND USERNAME = :USERNAME";
  if (scope == BlobListScope::stack) sql += " AND STACKID = :STACKID";
  switch (documents) {
    case BlobListDocuments::one:
      sql += " AND TACKID = :TACKID";
      break;
    case BlobListDocuments::idle_documents:
      sql += " AND ( TACKID IN ( SELECT ID FROM " + tacks + " WHERE STATE = :TACKSTATE ) )";
      break;
    case BlobListDocuments::none:
      // An unassigned blob may have an empty TACKID or NULL. Comparing with an empty text does not
      // find NULL, so both are asked for.
      sql += " AND ( TACKID = :TACKID OR TACKID IS NULL )";
      break;
    case BlobListDocuments::all:
      break;
  }
  // Lists can span several documents, each numbered from 0, so equal sort ids are put in order by
  // their creation date.
  return sql + " ORDER BY SORTID,CREATIONDATE";
}

}  // namespace

void TvxTULMManager::GetBlobList(const std::u16string& QueueName, TvxQueueState BlobState, bool Tacked,
                                 const std::u16string& TackId, const std::u16string& UserName,
                                 const std::u16string& StackId, TvxBlobs& Blobs) {
  // The list is cleared first, so an unknown queue gives an empty list and no error.
  Blobs.clear();
  // An id made of blanks counts as no id and selects the idle documents.
  const std::u16string tack_id = vx::trim_copy(TackId);
  const std::string tacks = meta_table();
  const std::string blobs = blob_table();
  // The reference to the queue taken below points into this snapshot, so the snapshot has to live
  // as long as the reference is used.
  std::shared_ptr<const TvxTULMWorkQueues> snapshot;
  const int32_t index = find_work_queue(QueueName, snapshot);
  if (index < 0) return;
  const TvxTULMWorkQueue& queue = (*snapshot)[static_cast<size_t>(index)];
  // The name is demanded unless SingleInstance is set, even when the scope turns out to be a stack
  // or the whole queue and the name is not bound.
  if (!queue.SingleInstance && UserName.empty()) throw Exception("invalid request - no username provided");
  const BlobListScope scope = blob_list_scope(queue, StackId);
  // With Tacked false the TackId plays no part: the list holds unassigned blobs only.
  const BlobListDocuments documents = !Tacked           ? BlobListDocuments::none
                                      : tack_id.empty() ? BlobListDocuments::idle_documents
                                                        : BlobListDocuments::one;

  vx::PooledConnection connection = CreateMyADOConnection();
  vx::Statement list = CreateMyADODataSet(*connection, blob_list_statement(scope, documents, blobs, tacks));
  list.bind("STATE", state_value(BlobState)).bind("QID", id_value(queue.Id));
  if (scope == BlobListScope::user) list.bind("USERNAME", Variant(UserName));
  if (scope == BlobListScope::stack) list.bind("STACKID", Variant(StackId));
  // The statement contains either :TACKSTATE or :TACKID, never both. For unassigned blobs :TACKID
  // is bound to an empty text, which goes with the NULL test in the statement.
  if (documents == BlobListDocuments::idle_documents)
    list.bind("TACKSTATE", Variant(u"IDLE"));
  else
    list.bind("TACKID", Variant(documents == BlobListDocuments::one ? tack_id : std::u16string()));
  const vx::ResultSet rows = list.query();
  Blobs.reserve(rows.row_count());
  for (size_t i = 0; i < rows.row_count(); ++i) Blobs.push_back(blob_of_row(rows, i, BlobPath, true));
}

// This form lists the blobs of the same scope whatever their state and whether or not they belong
// to a document. The rules for an unknown queue and a missing user name are those of the longer
// form.
void TvxTULMManager::GetBlobList(const std::u16string& QueueName, const std::u16string& UserName,
                                 const std::u16string& StackId, TvxBlobs& Blobs) {
  Blobs.clear();
  const std::string tacks = meta_table();
  const std::string blobs = blob_table();
  std::shared_ptr<const TvxTULMWorkQueues> snapshot;
  const int32_t index = find_work_queue(QueueName, snapshot);
  if (index < 0) return;
  const TvxTULMWorkQueue& queue = (*snapshot)[static_cast<size_t>(index)];
  if (!queue.SingleInstance && UserName.empty()) throw Exception("invalid request - no username provided");
  const BlobListScope scope = blob_list_scope(queue, StackId);

  vx::PooledConnection connection = CreateMyADOConnection();
  vx::Statement list =
      CreateMyADODataSet(*connection, blob_list_statement(scope, BlobListDocuments::all, blobs, tacks));
  // Only the queue and, depending on the scope, the user or stack are bound, because the statement
  // for all has no state or document parameter.
  list.bind("QID", id_value(queue.Id));
  if (scope == BlobListScope::user) list.bind("USERNAME", Variant(UserName));
  if (scope == BlobListScope::stack) list.bind("STACKID", Variant(StackId));
  const vx::ResultSet rows = list.query();
  Blobs.reserve(rows.row_count());
  for (size_t i = 0; i < rows.row_count(); ++i) Blobs.push_back(blob_of_row(rows, i, BlobPath, true));
}

std::string TvxTULMManager::GetBlobListXML(const std::u16string& QueueName, TvxQueueState BlobState, bool Tacked,
                                           const std::u16string& TackId, const std::u16string& UserName,
                                           const std::u16string& StackId) {
  TvxBlobs list;
  // An unknown queue comes back as an empty list, so the caller gets the XML of an empty list and
  // no exception. A missing user name still raises from here.
  GetBlobList(QueueName, BlobState, Tacked, TackId, UserName, StackId, list);
  std::string xml;
  std::lock_guard<std::mutex> lock(FQueueToolsLock);
  if (!FQueueTools->CreateBlobListXML(list, xml)) throw Exception(FQueueTools->Message);
  return xml;
}

std::string TvxTULMManager::GetBlobListXML(const std::u16string& QueueName, const std::u16string& UserName,
                                           const std::u16string& StackId) {
  TvxBlobs list;
  // The list is read before the lock is taken, so the shared queue tools are held only while the
  // XML is written.
  GetBlobList(QueueName, UserName, StackId, list);
  std::string xml;
  std::lock_guard<std::mutex> lock(FQueueToolsLock);
  if (!FQueueTools->CreateBlobListXML(list, xml)) throw Exception(FQueueTools->Message);
  return xml;
}
