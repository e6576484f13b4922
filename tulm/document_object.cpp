// TvxDocument: construction, the managers made on first use, and the
// operations on the record in memory (clearing, blobs, fields, the position
// table). The stores are in document_stores.cpp.
#include <string>

#include "foundation/vx_files.h"
#include "foundation/vx_types.h"
#include "queue/queue_record_fill.h"
#include "queue/vx_queue_manager.h"
#include "queue/vx_queue_tools.h"
#include "tulm/vx_document.h"
#include "tulm/vx_tulm_manager.h"

TvxDocument::TvxDocument() : QueueTools(std::make_unique<TvxQueueTools>()) {}

// Lets the managers go before the tools, whatever order the members are declared in.
TvxDocument::~TvxDocument() {
  QueueManager.reset();
  TULMManager.reset();
  QueueTools.reset();
}

// Makes the manager on the first call, so a document used only in memory or with files never
// creates one. The lock covers the check and the creation; calls on the returned manager run
// outside it.
TvxQueueManager& TvxDocument::queue_manager() {
  std::lock_guard<std::mutex> guard(CheckLock);
  if (!QueueManager) {
    QueueManager = std::make_unique<TvxQueueManager>();
    ++queue_managers_made_;
  }
  return *QueueManager;
}

// Same pattern as queue_manager(), under the same mutex.
TvxTULMManager& TvxDocument::tulm_manager() {
  std::lock_guard<std::mutex> guard(CheckLock);
  if (!TULMManager) {
    TULMManager = std::make_unique<TvxTULMManager>();
    ++tulm_managers_made_;
  }
  return *TULMManager;
}

void TvxDocument::set_origin(TvxDocumentOrigin origin, const std::u16string& file_name) {
  FOrigin = origin;
  FFileName = file_name;
}

// Also forgets the origin: without that, a later Delete would still act on the store or file of
// the previous content. FMessage is left as it was.
bool TvxDocument::Clear() {
  set_origin(TvxDocumentOrigin::vxDO_Unknown, u"");
  InitQueueRecord(Document);
  return true;
}

bool TvxDocument::ClearFields() {
  Document.MetaData.clear();
  Document.MetaDataBuffer.clear();
  return true;
}

bool TvxDocument::ClearTable() {
  Document.MetaTableData.Header.clear();
  Document.MetaTableData.Rows.clear();
  Document.MetaTableDataBuffer.clear();
  return true;
}

// The list and the record's own count are reset together here, whereas deleting single blobs
// leaves the count alone.
bool TvxDocument::ClearBlobs() {
  Document.Blobs.clear();
  Document.BlobCount = 0;
  return true;
}

// --- Blobs ---------------------------------------------------------------------------

bool TvxDocument::delete_blob_at(size_t Index, bool DeleteFiles) {
  // Index is used unchecked, so callers must pass a position inside the list. The outcome of the
  // file deletion is not looked at: the entry leaves the list even when its file stays.
  const std::u16string link = Document.Blobs[Index].BlobLink;
  if (DeleteFiles && !link.empty()) {
    // DeleteFile32 takes a file mask; a Linux file name may hold "*" or "?",
    // which would match other files too, so such a name is deleted as it
    // stands.
    if (link.find_first_of(u"*?") == std::u16string::npos)
      TvxFiles::DeleteFile32(link, 0, false, false);
    else
      TvxFiles::ForceDeleteFile(link);
  }
  // Later blobs move down by one, so positions held by a caller are stale afterwards.
  // Document.BlobCount is not adjusted.
  Document.Blobs.erase(Document.Blobs.begin() + static_cast<std::ptrdiff_t>(Index));
  return true;
}

// BlobId is a position here: with three blobs, 0 to 2 are accepted, and -1 or 3 gives false
// without touching a file.
bool TvxDocument::DeleteBlob(int32_t BlobId, bool DeleteFiles) {
  if (BlobId < 0 || BlobId >= BlobCount()) return false;
  return delete_blob_at(static_cast<size_t>(BlobId), DeleteFiles);
}

// Takes the first blob whose Id matches exactly; "b2" does not find "B2".
bool TvxDocument::DeleteBlob(const std::string& BlobId, bool DeleteFiles) {
  for (size_t i = 0; i < Document.Blobs.size(); ++i)
    if (Document.Blobs[i].Id == BlobId) return delete_blob_at(i, DeleteFiles);
  return false;
}

// Passes the position of the blob found, so its entry is rewritten in place; AddBlob passes -1 to
// append. An unknown id gives false and adds nothing.
bool TvxDocument::UpdateBlob(const std::u16string& FileName, const std::u16string& BlobName,
                             const std::string& BlobData, const std::u16string& MimeType,
                             const std::u16string& Extension, bool ByRef, const std::u16string& RefPath,
                             const std::u16string& DocType, const std::string& BlobId, int64_t DataSize,
                             TvxCryptingMethod Encryption) {
  for (size_t i = 0; i < Document.Blobs.size(); ++i)
    if (Document.Blobs[i].Id == BlobId)
      return AddQueueRecordBlob(Document, FileName, BlobName, BlobData, MimeType, Extension, ByRef, RefPath, DocType,
                                BlobId, static_cast<int32_t>(i), DataSize, Encryption);
  return false;
}

bool TvxDocument::AddBlob(const std::u16string& FileName, const std::u16string& BlobName, const std::string& BlobData,
                          const std::u16string& MimeType, const std::u16string& Extension, bool ByRef,
                          const std::u16string& RefPath, const std::u16string& DocType, const std::string& BlobId,
                          int64_t DataSize, TvxCryptingMethod Encryption) {
  return AddQueueRecordBlob(Document, FileName, BlobName, BlobData, MimeType, Extension, ByRef, RefPath, DocType,
                            BlobId, -1, DataSize, Encryption);
}

// --- Fields ----------------------------------------------------------------------------

int32_t TvxDocument::SetField(const std::u16string& IntField, const std::u16string& ExtField, const Variant& Value,
                              double Confidence, const TRelRect& Zone, int32_t Page) {
  // The result is the field's position: an existing field with the same internal name is
  // overwritten and keeps its place, a new one goes to the end, and an empty internal name gives
  // -1. The variant type is derived from the value.
  return AddQueueRecordExtMetaValue(Document, IntField, ExtField, Value, TvxTypes::GetVarType(Value), true, Confidence,
                                    Zone, Page);
}

int32_t TvxDocument::SetField(const std::u16string& IntField, const std::u16string& ExtField, const Variant& Value) {
  return SetField(IntField, ExtField, Value, 100.0, TRelRect(), 0);
}

// --- Position table ---------------------------------------------------------------------

namespace {

// Grow to `wanted` always; shrink only when allowed and by two or more.
bool document_resize_applies(size_t current, int32_t wanted, bool can_shrink) {
  // Signed arithmetic matters: for an empty table n - 1 is -1, where size_t would wrap round. With
  // 5 entries and shrinking allowed, a wish for 4 fails both tests (4 >= 5, 4 < 4) and is dropped,
  // while 3 passes (3 < 4).
  const int64_t n = static_cast<int64_t>(current);
  return wanted >= n || (can_shrink && wanted < n - 1);
}

}  // namespace

// Rows and columns are decided separately, so one may change while the other stays. True means the
// sizes were acceptable, not that anything was resized.
bool TvxDocument::ResizeTable(int32_t Columns, int32_t Rows, bool CanShrink) {
  if (Columns < 0 || Rows < 0) return false;
  TvxMetaTableData& table = Document.MetaTableData;
  if (document_resize_applies(table.Rows.size(), Rows, CanShrink)) {
    table.Rows.resize(static_cast<size_t>(Rows));
    // Runs for old rows as well as new ones, and also when the row count is unchanged: each row is
    // cut or filled to the present header width. If the columns change too, the next step evens
    // the rows again to the new width.
    for (TvxMetaTableDataRow& row : table.Rows) row.Columns.resize(table.Header.size());
  }
  if (document_resize_applies(table.Header.size(), Columns, CanShrink)) {
    table.Header.resize(static_cast<size_t>(Columns));
    for (TvxMetaTableDataRow& row : table.Rows) row.Columns.resize(static_cast<size_t>(Columns));
  }
  return true;
}

int32_t TvxDocument::GetTableColumnId(const Variant& Column) {
  // A number is taken as the column position itself, with no check against the header: 2.6 gives
  // 3, and 7 or -4 come back even if no such column exists. Callers must check the range.
  if (TvxTypes::IsNumericVariant(Column) || TvxTypes::IsFloatVariant(Column)) return TvxTypes::VarToInteger(Column);
  // A Null equals nothing, as in a variant comparison.
  if (Column.deref().is_null()) return -1;
  const std::u16string name = TvxTypes::VarToStr(Column);
  const TvxMetaTableDataHeader& header = Document.MetaTableData.Header;
  for (size_t i = 0; i < header.size(); ++i)
    if (header[i].Name == name || header[i].ExtName == name) return static_cast<int32_t>(i);
  return -1;
}

std::u16string TvxDocument::GetTableColumnName(int32_t Column) {
  const TvxMetaTableDataHeader& header = Document.MetaTableData.Header;
  if (Column < 0 || static_cast<size_t>(Column) >= header.size()) return {};
  return header[static_cast<size_t>(Column)].Name;
}

// When every column has a name the result is the header size, one past the last column, so the
// table must grow before that position is used.
int32_t TvxDocument::GetEmptyTableColumn() {
  const TvxMetaTableDataHeader& header = Document.MetaTableData.Header;
  for (size_t i = 0; i < header.size(); ++i)
    if (header[i].Name.empty()) return static_cast<int32_t>(i);
  return static_cast<int32_t>(header.size());
}
