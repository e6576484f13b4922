// TvxEngineManager: the field and blob lists handed to engines and scripts
// (see vx_engine_manager.h).
#include <exception>
#include <string>

#include "engines/vx_engine_manager.h"
#include "foundation/document_blob_slots.h"
#include "platform/rtl/last_error.h"

// Adds field values to a field list and manages blob lists, whose entries are slots addressed by
// index. The short overloads fill in defaults (page 0 and an empty zone, or an empty document
// type) and pass on to the long ones. Removing a blob frees its slot without shortening the list,
// so the other indexes stay valid until CondenseBlobList closes the gaps.
bool TvxEngineManager::AddIndex(TvxDocumentFields& IndexList, const std::u16string& Field, const Variant& Value,
                                uint16_t VarType, double Confidence, int32_t Page, const TRelRect& Zone) {
  // An unnamed field is skipped, not refused: the caller gets true and the list is unchanged.
  if (Field.empty()) return true;
  try {
    TvxDocumentField& field = IndexList.emplace_back();
    field.Name = Field;
    field.Value = Value;
    field.VarType = VarType;
    field.Confidence = Confidence;
    field.Page = Page;
    field.Zone = Zone;
    return true;
  } catch (...) {
    vx::record_current_exception("add index");
    return false;
  }
}

bool TvxEngineManager::AddIndex(TvxDocumentFields& IndexList, const std::u16string& Field, const Variant& Value,
                                uint16_t VarType, double Confidence) {
  return AddIndex(IndexList, Field, Value, VarType, Confidence, 0, TRelRect{});
}

bool TvxEngineManager::AddBlob(TvxDocumentBlobs& BlobList, const std::u16string& FileName, const std::u16string& Name,
                               const std::u16string& DocType, const std::string& Data, TvxDataOrigin Origin) {
  return vx::add_document_blob(BlobList, FileName, Name, &DocType, Data, Origin, 0);
}

bool TvxEngineManager::AddBlob(TvxDocumentBlobs& BlobList, const std::u16string& FileName, const std::u16string& Name,
                               const std::string& Data, TvxDataOrigin Origin) {
  return AddBlob(BlobList, FileName, Name, u"", Data, Origin);
}

bool TvxEngineManager::RemoveBlob(TvxDocumentBlobs& BlobList, int32_t BlobId) {
  return vx::free_document_blob(BlobList, BlobId);
}

// Changes indexes: when b is removed from a, b, c, the blob c moves from 2 to 1, so ids taken
// earlier must not be used afterwards.
bool TvxEngineManager::CondenseBlobList(TvxDocumentBlobs& BlobList) {
  TvxDocumentBlobs active;
  active.reserve(BlobList.size());
  for (TvxDocumentBlob& blob : BlobList) {
    if (blob.Active) active.push_back(std::move(blob));
  }
  // The old entries are already moved from here and go away with the assignment.
  BlobList = std::move(active);
  return true;
}
