// TvxVelmo: identity of the running program, default ports and thread
// priority names (see vx_velmo.h).
#include <string>
#include <string_view>

#include "foundation/case_copy.h"
#include "platform/text/trim.h"
#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "foundation/vx_version_tools.h"
#include "platform/text/text_convert.h"
#include "runtime/velmo_internal.h"
#include "runtime/vx_velmo.h"

namespace {

// What an unreleased build carries in its version block.
const std::u16string kPlaceholder(28, u'#');
constexpr char16_t kBuiltInCopyright[] = u"Copyright (C) velmo";

// The family's programs by the stem of their executable. Only the programs
// of this platform have a row; any other executable keeps "Unknown".
struct ProgramName {
  // Must be lower case, since it is compared with the lower-cased result of GetProgramTechName.
  std::u16string_view stem;
  std::u16string_view display_name;
};
constexpr ProgramName kProgramNames[] = {
    {u"vxmosrelsrv", u"VELMO MOSREL DAEMON"},
    {u"vxkespsrv", u"VELMO KESP DAEMON"},
    {u"vxdrevasrv", u"VELMO DREVA DAEMON"},
    {u"vxdbinit", u"VELMO DATABASE SETUP"},
};

// Default HTTP ports, one per service program, all different.
constexpr int32_t kDefaultPorts[] = {4040, 4420, 4540, 4600, 4620, 4640, 4660, 4680, 4700,
                                     4720, 4740, 4760, 4780, 4800, 4820, 4840, 4860, 4880};

// False means that no version block could be read; each caller then gives its own fallback text.
bool read_own_info(TvxFileInfo& info) { return TvxTools::GetFileInfo(TvxTools::GetModuleFileName(), info); }

bool blank(const std::u16string& text) { return vx::trim_view(text).empty(); }

// The index is the priority level, 0 to 6. GetPriorityStr and GetPriorityFromStr both rely on this
// order and length.
constexpr const char* kPriorityNames[] = {"Idle", "Lowest", "Lower", "Normal", "Higher", "Highest", "Timecritical"};

}  // namespace

// A placeholder anywhere in the version, or a blank one, marks a development build; "unknown" is
// kept for an unreadable version block.
std::u16string TvxVelmo::GetProductVersion() {
  TvxFileInfo info;
  if (!read_own_info(info)) return u"unknown";
  const std::u16string& version = info.ProductVersion;
  if (version.find(kPlaceholder) != std::u16string::npos ||
      version.find(u"9999.9999.9999.9999") != std::u16string::npos || blank(version))
    return u"development build";
  return version;
}

// The words "unknown" and "development build" are passed to the version parser as well, not just
// numeric versions.
TvxVersion TvxVelmo::GetProductTvxVersion() { return TvxVersionTools::GetVersionFromStr(GetProductVersion()); }

std::u16string TvxVelmo::GetProgramVersionString() {
  const std::u16string module = TvxTools::GetModuleFileName();
  const std::u16string cpu = TvxTypes::GetCPUPlatformStr(TvxTools::GetExecutableCPUPlatform(module));
  TvxFileInfo info;
  if (!read_own_info(info)) return u"unknown build (" + cpu + u")";
  const std::u16string& version = info.ProductVersion;
  // Here the markers count only at the start, and the first two groups suffice: "9999.9999.1.0" is
  // a development build in this text, while GetProductVersion looks for all four groups.
  const bool development =
      version.rfind(kPlaceholder, 0) == 0 || version.rfind(u"9999.9999.", 0) == 0 || blank(version);
  return vx::ansi_to_utf16(TvxVersionTools::GetInternalFileVersionStr(module)) + u" (" + cpu + u") " +
         (development ? std::u16string(u"development build") : u"release " + version);
}

std::u16string TvxVelmo::GetProgramName() {
  TvxFileInfo info;
  if (read_own_info(info) && info.FileDescription.find(kPlaceholder) == std::u16string::npos &&
      !blank(info.LegalCopyright))
    return info.FileDescription;
  const std::u16string stem = GetProgramTechName();
  for (const ProgramName& row : kProgramNames)
    if (row.stem == stem) return std::u16string(row.display_name);
  return u"Unknown";
}

std::u16string TvxVelmo::GetProgramTechName() {
  return LowerCaseCopy(TvxFiles::ExtractPureFileName(TvxTools::GetModuleFileName()));
}

std::u16string TvxVelmo::GetProductCopyright() {
  TvxFileInfo info;
  if (!read_own_info(info) || info.LegalCopyright.find(kPlaceholder) != std::u16string::npos ||
      blank(info.LegalCopyright))
    return kBuiltInCopyright;
  return info.LegalCopyright;
}

// The service's numeric value is the index into the port table, so the table must keep the order
// of the enumeration. Value 0 gives 4040, 17 gives 4880, and 18 or a negative value gives 0.
int32_t TvxVelmo::GetDefaultServicePort(TvxMosrelService Service) {
  const int index = static_cast<int>(Service);
  if (index < 0 || index >= static_cast<int>(std::size(kDefaultPorts))) return 0;
  return kDefaultPorts[index];
}

// Levels above 6 keep their number: 12 becomes "Timecritical (12)". Negative values and those from
// 100000 on become "Unknown (...)".
std::string TvxVelmo::GetPriorityStr(int32_t Priority) {
  if (Priority >= 0 && Priority <= 6) return kPriorityNames[Priority];
  if (Priority >= 7 && Priority <= 99999) return "Timecritical (" + std::to_string(Priority) + ")";
  return "Unknown (" + std::to_string(Priority) + ")";
}

int32_t TvxVelmo::GetPriorityFromStr(const std::string& Priority) {
  // Cutting at the first blank drops the number GetPriorityStr may have added, so "Timecritical
  // (12)" comes back as 6, not 12. Without a blank the whole text is the word.
  std::string word = Priority.substr(0, Priority.find(' '));
  for (char& c : word)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  for (int32_t level = 0; level <= 6; ++level) {
    std::string name = kPriorityNames[level];
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (word == name) return level;
  }
  // An unknown or empty word gives 0, which a caller cannot tell from "Idle".
  return 0;
}
