// TvxZUVTools: creation, the lists as a whole, the field and blob accessors.
// The reader is in zuv_reader.cpp, the grid in zuv_grid*.cpp, the queue
// record in zuv_record.cpp, the upload and the clean-up in zuv_upload.cpp
// and zuv_source_files.cpp.
#include "daemon/zuv_tools.h"

#include <exception>

#include "daemon/exception_text.h"
#include "platform/files/path_parts.h"
#include "platform/text/case_fold.h"
#include "runtime/vx_velmo.h"

TvxZUVTools::TvxZUVTools() {
  try {
    TempPath = TvxVelmo::GetTempPath(true, false);
  } catch (const std::exception& error) {
    Message = ExceptionMessage(error);
  }
}

TvxZUVTools::~TvxZUVTools() = default;

void TvxZUVTools::Clear() {
  Fields.clear();
  Blobs.clear();
  Grid.clear();
}

int32_t TvxZUVTools::GetIntFieldId(const std::u16string& Name) const {
  for (size_t i = 0; i < Fields.size(); ++i)
    if (vx::lower_equal(Fields[i].NodeName, Name)) return static_cast<int32_t>(i);
  return -1;
}

std::u16string TvxZUVTools::GetFieldValue(const std::u16string& Name, const std::u16string& Default) const {
  const int32_t index = GetIntFieldId(Name);
  return index < 0 ? Default : Fields[static_cast<size_t>(index)].Value;
}

int32_t TvxZUVTools::SetFieldValue(const std::u16string& Name, const std::u16string& Value) {
  int32_t index = GetIntFieldId(Name);
  if (index < 0) {
    Fields.emplace_back();
    Fields.back().NodeName = Name;
    index = static_cast<int32_t>(Fields.size() - 1);
  }
  TvxZUVField& field = Fields[static_cast<size_t>(index)];
  field.Value = Value;
  field.Changed = true;
  return index;
}

std::u16string TvxZUVTools::GetBlobByExtension(const std::u16string& Extension) const {
  std::u16string wanted = vx::lower_copy(Extension);
  if (wanted.empty() || wanted.front() != u'.') wanted.insert(0, u".");
  for (const TvxZUVBlob& blob : Blobs)
    if (vx::lower_copy(vx::extract_file_ext(blob.FileName)) == wanted) return blob.FileName;
  return {};
}

int32_t TvxZUVTools::AddBlob(const std::u16string& FileName, const std::u16string& BlobName) {
  TvxZUVBlob blob;
  blob.FileName = FileName;
  blob.BlobName = BlobName;
  blob.OrgFile = FileName;
  blob.Changed = true;
  Blobs.push_back(std::move(blob));
  return static_cast<int32_t>(Blobs.size() - 1);
}
