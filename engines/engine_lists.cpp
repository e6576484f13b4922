// TvxEngineManager: the field and blob lists handed to engines and scripts
// (see vx_engine_manager.h).
#include <exception>
#include <string>

#include "engines/vx_engine_manager.h"
#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "platform/files/file_attributes.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/last_error.h"

bool TvxEngineManager::AddIndex(TvxDocumentFields& IndexList, const std::u16string& Field, const Variant& Value,
                                uint16_t VarType, double Confidence, int32_t Page, const TRelRect& Zone) {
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
  size_t slot = 0;
  while (slot < BlobList.size() && BlobList[slot].Active) ++slot;
  try {
    if (slot == BlobList.size()) BlobList.emplace_back();
    TvxDocumentBlob& blob = BlobList[slot];
    blob.FileName = FileName;
    blob.Name = Name.empty() && !FileName.empty() ? TvxFiles::ExtractPureFileName(FileName) : Name;
    blob.DocType = DocType;
    blob.Data = Data;
    blob.Origin = Origin;
    blob.Extension = UpperCaseCopy(vx::extract_file_ext(FileName));
    blob.MimeType = UpperCaseCopy(TvxFiles::GetMIMEType(FileName, u""));
    if (Data.empty()) {
      blob.Size = static_cast<uint32_t>(TvxFiles::GetSizeOfFile(FileName));
      const int32_t attributes = FileName.empty() ? -1 : FileGetAttr(FileName);
      blob.Attributes = attributes < 0 ? 0 : static_cast<uint16_t>(attributes);
    } else {
      blob.Size = static_cast<uint32_t>(Data.size());
      blob.Attributes = 0;
    }
    blob.Active = true;
    return true;
  } catch (...) {
    vx::record_current_exception("add blob");
    return false;
  }
}

bool TvxEngineManager::AddBlob(TvxDocumentBlobs& BlobList, const std::u16string& FileName, const std::u16string& Name,
                               const std::string& Data, TvxDataOrigin Origin) {
  return AddBlob(BlobList, FileName, Name, u"", Data, Origin);
}

bool TvxEngineManager::RemoveBlob(TvxDocumentBlobs& BlobList, int32_t BlobId) {
  if (BlobId < 0 || static_cast<size_t>(BlobId) >= BlobList.size()) return false;
  TvxDocumentBlob& blob = BlobList[BlobId];
  blob.Active = false;
  blob.FileName.clear();
  blob.Data.clear();
  blob.Extension.clear();
  blob.MimeType.clear();
  blob.Name.clear();
  blob.Size = 0;
  blob.Origin = vxDO_Unknown;
  return true;
}

bool TvxEngineManager::CondenseBlobList(TvxDocumentBlobs& BlobList) {
  TvxDocumentBlobs active;
  active.reserve(BlobList.size());
  for (TvxDocumentBlob& blob : BlobList) {
    if (blob.Active) active.push_back(std::move(blob));
  }
  BlobList = std::move(active);
  return true;
}
