// TvxScriptingDocumentHandler: the blob members of scripts (see
// scripting_document_handler.h).
#include <exception>

#include "daemon/scripting_document_handler.h"
#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/last_error.h"
#include "platform/text/text_convert.h"

namespace {

bool valid(const TvxDocumentBlobs& blobs, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < blobs.size();
}

}  // namespace

bool TvxScriptingDocumentHandler::AddBlob(const std::u16string& FileName, const std::u16string& BlobName,
                                          const std::u16string& Data) {
  try {
    TvxDocumentBlob& blob = ProcBlobList.emplace_back();
    blob.Active = true;
    blob.FileName = FileName;
    blob.Name = BlobName;
    blob.Data = vx::utf16_to_ansi(Data);
    blob.Extension = UpperCaseCopy(vx::extract_file_ext(FileName));
    blob.MimeType = UpperCaseCopy(TvxFiles::GetMIMEType(FileName, u""));
    if (blob.Data.empty()) {
      blob.Size = static_cast<uint32_t>(TvxFiles::GetSizeOfFile(FileName));
      blob.Origin = vxDO_FileSystem;
    } else {
      blob.Size = static_cast<uint32_t>(blob.Data.size());
      blob.Origin = vxDO_TempData;
    }
    return true;
  } catch (...) {
    vx::record_current_exception("add blob");
    return false;
  }
}

std::u16string TvxScriptingDocumentHandler::GetFileName(int32_t Index) const {
  return valid(ProcBlobList, Index) ? ProcBlobList[static_cast<size_t>(Index)].FileName : std::u16string();
}

std::u16string TvxScriptingDocumentHandler::GetBlobName(int32_t Index) const {
  return valid(ProcBlobList, Index) ? ProcBlobList[static_cast<size_t>(Index)].Name : std::u16string();
}

bool TvxScriptingDocumentHandler::SetBlobName(int32_t Index, const std::u16string& Name) {
  if (!valid(ProcBlobList, Index)) return false;
  ProcBlobList[static_cast<size_t>(Index)].Name = Name;
  return true;
}

std::u16string TvxScriptingDocumentHandler::GetBlobDocType(int32_t Index) const {
  return valid(ProcBlobList, Index) ? ProcBlobList[static_cast<size_t>(Index)].DocType : std::u16string();
}

bool TvxScriptingDocumentHandler::SetBlobDocType(int32_t Index, const std::u16string& DocType) {
  if (!valid(ProcBlobList, Index)) return false;
  ProcBlobList[static_cast<size_t>(Index)].DocType = DocType;
  return true;
}

std::string TvxScriptingDocumentHandler::GetBlobData(int32_t Index) const {
  if (!valid(ProcBlobList, Index)) return {};
  const TvxDocumentBlob& blob = ProcBlobList[static_cast<size_t>(Index)];
  if (!blob.Data.empty() || !TvxFiles::FileExists(blob.FileName)) return blob.Data;
  std::string data;
  TvxFiles::LoadFileToString(blob.FileName, data);
  return data;
}

int64_t TvxScriptingDocumentHandler::GetBlobSize(int32_t Index) const {
  return valid(ProcBlobList, Index) ? static_cast<int64_t>(ProcBlobList[static_cast<size_t>(Index)].Size) : -1;
}

bool TvxScriptingDocumentHandler::DeleteBlob(const Variant& Key) {
  const int32_t index = blob_index(Key);
  if (index < 0) return false;
  // The runner squeezes the slot out after the step; until then it counts.
  TvxDocumentBlob& blob = ProcBlobList[static_cast<size_t>(index)];
  blob.Active = false;
  blob.Name.clear();
  blob.FileName.clear();
  blob.Data.clear();
  blob.Size = 0;
  return true;
}

bool TvxScriptingDocumentHandler::DeleteBlob2(const Variant& Key) {
  const int32_t index = blob_index(Key);
  if (index < 0) return false;
  ProcBlobList.erase(ProcBlobList.begin() + index);
  return true;
}

bool TvxScriptingDocumentHandler::ClearBlobs() {
  ProcBlobList.clear();
  return true;
}
