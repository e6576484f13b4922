// The frame of the Dreva toolkit object: creation, messages, string arrays,
// classification folders and the document date of recognised pages.
#include <string>
#include <string_view>

#include "dreva/vx_dreva_tools.h"
#include "foundation/vx_files.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/variant/variant.h"
#include "runtime/vx_console_tools.h"
#include "runtime/vx_velmo.h"

namespace {

// Ids become folder names: only letters, digits, "-" and "_" keep the path
// inside the classification folder.
bool is_folder_safe_id(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    const bool letter_or_digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter_or_digit && c != '-' && c != '_') return false;
  }
  return true;
}

bool is_date_type(TvxElementSubDataType type) {
  using enum TvxElementSubDataType;
  return type == vxDT_DateTime_Date || type == vxDT_DateTime_Date_YMD || type == vxDT_DateTime_Date_DMY ||
         type == vxDT_DateTime_Date_MDY;
}

// Empty, null, the number 0, the empty text or false: such a zone value
// names no date (a 0 would be the date 30.12.1899).
bool is_initial_value(const Variant& value) {
  const Variant& v = value.deref();
  if (v.is_empty() || v.is_null()) return true;
  if (const std::u16string* text = v.text()) return text->empty();
  if (const std::string* text = v.ansi_text()) return text->empty();
  const uint16_t type = v.VarType();
  if (type == varBoolean) return !v.to_bool();
  const bool number = (type >= varSmallint && type <= varDate) || (type >= varShortInt && type <= varUInt64) ||
                      v.bcd_digits() != nullptr;
  return number && v.to_double() == 0;
}

}  // namespace

TvxDrevaTools::TvxDrevaTools() : Version(u"3.2.0"), TempPath(TvxVelmo::GetTempPath(true, false)) {}

bool TvxDrevaTools::AddMessage(TvxLogInfoType Typ, const std::u16string& Msg) {
  if (Typ == vxLog_Debug && !ProcessOptions.contains(vxRO_DebugMessages)) return true;
  if (ConsoleTools == nullptr || Messages == nullptr) return true;
  Messages->Add(TvxConsoleTools::CreateLogTextW(Typ, Msg, Now(), u"localhost", false));
  return true;
}

TStringArray TvxDrevaTools::GetStringArrayFromStringList(const TStrings& List) {
  TStringArray result;
  result.reserve(static_cast<size_t>(List.Count()));
  for (int32_t i = 0; i < List.Count(); ++i) result.push_back(List.Strings(i));
  return result;
}

std::u16string TvxDrevaTools::GetClassifyLearnFolder(const TIdType& ProjectId, const TIdType& FormId,
                                                     TvxClassifyLearnFolderType FolderType) {
  if (!is_folder_safe_id(ProjectId.view()) || !is_folder_safe_id(FormId.view())) return {};
  std::u16string path = TvxVelmo::GetSysPath() + u"data/classify/" + ProjectId.text() + u"/" + FormId.text() + u"/";
  if (FolderType == vxCLF_Samples)
    path += u"samples/";
  else if (FolderType == vxCLF_Templates)
    path += u"templates/";
  TvxFiles::CreatePath(path, true);
  return path;
}

TDateTime TvxDrevaTools::GetDocumentDate(TvxDrevaPages& ProcPages, TvxElementSubDataType& DocDateType) {
  DocDateType = TvxElementSubDataType::vxDT_DateTime_Date_DMY;
  TDateTime result = Now();
  for (const TvxDrevaPage& page : ProcPages) {
    for (const TvxDrevaZone& zone : page.Zones) {
      if (!is_date_type(zone.DataType) || is_initial_value(zone.Value)) continue;
      TDateTime date = 0;
      try {
        date = zone.Value.to_date();
      } catch (const Exception&) {
        continue;  // a value that names no date is passed over
      }
      result = date;
      DocDateType = zone.DataType;
      break;
    }
  }
  return result;
}
