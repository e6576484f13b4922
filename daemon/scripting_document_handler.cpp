// TvxScriptingDocumentHandler: construction, hand-over and the lookups of
// fields, blobs and table columns (see scripting_document_handler.h).
#include "daemon/scripting_document_handler.h"

#include <cstdint>
#include <utility>

#include "foundation/case_copy.h"
#include "foundation/text_search.h"
#include "foundation/vx_types.h"
#include "platform/files/path_parts.h"
#include "queue/queue_record_fill.h"

// Carries one document into a script run and out again, and turns script keys into list positions.
// HandOver copies the caller's lists and record in, the lookups then search those copies, and
// HandBack moves them out. Each lookup scans from the front, so the first match wins among
// duplicates, and -1 means not found.
TvxScriptingDocumentHandler::TvxScriptingDocumentHandler() { InitQueueRecord(Document); }

void TvxScriptingDocumentHandler::HandOver(const TvxDocumentFields& Fields, const TvxDocumentBlobs& Blobs,
                                           const TDocumentQueueRecord& Record, const std::string& StackId,
                                           int32_t DocCount, int32_t DocStep, const std::u16string& SchemeName) {
  ProcIndexList = Fields;
  ProcBlobList = Blobs;
  Document = Record;
  JobId = StackId;
  JobDocCount = DocCount;
  JobDocStep = DocStep;
  CurrentScriptScheme = SchemeName;
}

void TvxScriptingDocumentHandler::HandBack(TDocumentQueueRecord& Record, TvxDocumentFields& Fields,
                                           TvxDocumentBlobs& Blobs, bool& AllowProcessingOut, bool& DeleteFromQueueOut,
                                           bool& RetriesChangedOut, bool& RetryDateChangedOut,
                                           std::u16string& MessageOut) {
  // Lists and record are moved, so the handler's document must not be used afterwards until
  // another HandOver fills it.
  Fields = std::move(ProcIndexList);
  Blobs = std::move(ProcBlobList);
  AllowProcessingOut = AllowProcessing;
  DeleteFromQueueOut = DeleteFromQueue;
  RetriesChangedOut = RetriesChanged;
  RetryDateChangedOut = RetryDateChanged;
  MessageOut = ProcessingMessage;
  Record = std::move(Document);
}

int32_t TvxScriptingDocumentHandler::IndexOfField(const std::u16string& Name) const {
  // The key is folded once; each name is folded unit by unit as it is
  // compared (the same folding, length-preserving), without copies.
  const std::u16string key = UpperCaseCopy(Name);
  for (size_t i = 0; i < ProcIndexList.size(); ++i) {
    const std::u16string& name = ProcIndexList[i].Name;
    // Folding keeps the length, so names of different length cannot match and are skipped without
    // folding.
    if (name.size() != key.size()) continue;
    size_t j = 0;
    while (j < key.size() && vx::fold_unit(name[j]) == key[j]) ++j;
    if (j == key.size()) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t TvxScriptingDocumentHandler::IndexOfBlob(const std::u16string& Key) const {
  const std::u16string key = UpperCaseCopy(Key);
  for (size_t i = 0; i < ProcBlobList.size(); ++i) {
    const TvxDocumentBlob& blob = ProcBlobList[i];
    // Both tests run on one slot before the next is looked at, so an earlier file name beats a
    // later blob name: if slot 0 has the file in/A.pdf and slot 1 is named a.pdf, the key a.pdf
    // gives 0.
    if (UpperCaseCopy(blob.Name) == key || UpperCaseCopy(vx::extract_file_name(blob.FileName)) == key)
      return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t TvxScriptingDocumentHandler::IndexOfTableColumn(const Variant& Key) const {
  const Variant& key = Key.deref();
  if (TvxTypes::IsNumericVariant(key)) {
    // A key beyond the 32-bit range names no column (rather than the low bits of its value).
    const int64_t index = key.to_int64();
    // Negative numbers and positions past the last column pass through here, so the caller must
    // check the result against the header before indexing.
    return index >= INT32_MIN && index <= INT32_MAX ? static_cast<int32_t>(index) : -1;
  }
  const std::u16string text = TvxTypes::VarToStr(key);
  const TvxMetaTableDataHeader& header = Document.MetaTableData.Header;
  for (size_t i = 0; i < header.size(); ++i) {
    if (header[i].Name == text || header[i].ExtName == text) return static_cast<int32_t>(i);
  }
  return -1;
}

namespace {

// The index a numeric key gives in a list of `size` entries; -1 outside it.
int32_t checked_index(const Variant& key, size_t size) {
  // The range is tested on the 64-bit value before narrowing. With 3 entries, 2 gives 2 and 3
  // gives -1; 4294967296 also gives -1, where narrowing first would have made it 0.
  const int64_t index = key.to_int64();
  return index >= 0 && static_cast<uint64_t>(index) < size ? static_cast<int32_t>(index) : -1;
}

}  // namespace

int32_t TvxScriptingDocumentHandler::field_index(const Variant& key) const {
  const Variant& k = key.deref();
  if (TvxTypes::IsNumericVariant(k)) return checked_index(k, ProcIndexList.size());
  // A text key is searched in place, without a copy; the text "2" therefore looks for a field
  // named 2, not for the third entry. Other non-numeric values are searched by their text form.
  if (const std::u16string* name = k.text()) return IndexOfField(*name);
  return IndexOfField(TvxTypes::VarToStr(k));
}

int32_t TvxScriptingDocumentHandler::blob_index(const Variant& key) const {
  const Variant& k = key.deref();
  if (TvxTypes::IsNumericVariant(k)) return checked_index(k, ProcBlobList.size());
  // Text keys may match a blob's name or its file name, as IndexOfBlob compares both.
  return IndexOfBlob(TvxTypes::VarToStr(k));
}
