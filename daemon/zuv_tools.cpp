// Placeholder until the reader lands.
#include "daemon/zuv_tools.h"

TvxZUVTools::TvxZUVTools() = default;
TvxZUVTools::~TvxZUVTools() = default;
void TvxZUVTools::Clear() {}
bool TvxZUVTools::LoadZUVXML(const std::u16string&, const std::u16string&) {
  Message = u"not built";
  return false;
}
int32_t TvxZUVTools::GetIntFieldId(const std::u16string&) const { return -1; }
std::u16string TvxZUVTools::GetFieldValue(const std::u16string&, const std::u16string& Default) const {
  return Default;
}
int32_t TvxZUVTools::SetFieldValue(const std::u16string&, const std::u16string&) { return -1; }
std::u16string TvxZUVTools::GetBlobByExtension(const std::u16string&) const { return {}; }
int32_t TvxZUVTools::AddBlob(const std::u16string&, const std::u16string&) { return -1; }
bool TvxZUVTools::ParseGridField(const std::u16string&, const std::u16string&) { return false; }
int32_t TvxZUVTools::GetGridRowCount() const { return 0; }
std::u16string TvxZUVTools::GetGridFieldValue(int32_t, const std::u16string&, const std::u16string& Default) const {
  return Default;
}
bool TvxZUVTools::ClearGrid() { return true; }
bool TvxZUVTools::SetGridFieldValue(int32_t, const std::u16string&, const std::u16string&) { return false; }
std::u16string TvxZUVTools::GetGridString() const { return {}; }
bool TvxZUVTools::DeleteSourceFiles() { return false; }
bool TvxZUVTools::SendWorkflowChanges(const std::u16string&, const std::u16string&) { return false; }
TDocumentQueueRecord TvxZUVTools::GetDocumentQueueRecord() { return {}; }
