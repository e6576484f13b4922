// TvxVelmo: install root, folders and registry flags (see vx_velmo.h).
#include <string>

#include "foundation/case_copy.h"
#include "platform/text/trim.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_files.h"
#include "foundation/vx_registry.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "runtime/velmo_internal.h"
#include "runtime/vx_console_tools.h"
#include "runtime/vx_velmo.h"

namespace vx::velmo {

// The type of Default decides how the value is read, so callers pass a Variant of the type they
// convert to afterwards.
Variant system_value(HKEY root, const char16_t* name, Variant Default) {
  return TvxRegistry::GetValue(root, kSystemKey, name, Default, false);
}

Variant user_overridable_value(const char16_t* name, Variant Default) {
  // The inner HKLM read runs first and its result serves as the default of the HKCU read. With
  // "DE" under HKLM and "EN" under HKCU the result is "EN"; without the HKCU value it is "DE".
  return system_value(HKEY_CURRENT_USER, name, system_value(HKEY_LOCAL_MACHINE, name, std::move(Default)));
}

std::u16string executable_folder() {
  const std::u16string module = TvxTools::GetModuleFileName();
  // The + 1 keeps the slash: "/opt/velmo/sys/vxdbinit" gives "/opt/velmo/sys/". Without any slash,
  // npos + 1 wraps to 0 and the folder is empty.
  return module.substr(0, module.rfind(u'/') + 1);
}

}  // namespace vx::velmo

namespace {

using vx::velmo::system_value;

// Plain concatenation, so it depends on the root ending in a separator and on relative not
// starting with one. The root is looked up again on each call, so a changed registry value takes
// effect at once.
std::u16string root_folder(const char16_t* relative) { return TvxVelmo::GetSysPath() + relative; }

// Decimal digits and the minus sign are ASCII, so each char can be widened to UTF-16 by itself.
std::u16string number_text(int64_t value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string platform_folder(TvxOSPlatform platform) { return TvxTypes::GetOSPlatformStr(platform) + u"/"; }

// The instance number comes from the "--instanceid" start parameter and is 0 without it;
// GetTempPath uses it to keep instances of one program apart.
int32_t start_param_instance_id() {
  return TvxConsoleTools::GetStartParamEx(u"instanceid", Variant(int32_t(0)), "--", varInteger).to_int32();
}

}  // namespace

// The root is sought in the registry, then in the VELMOSYS environment variable, then beside the
// executable; a blank text counts as missing at each step. It must not call IsVelmoInstalled,
// which itself needs this root through GetConfigPath.
std::u16string TvxVelmo::GetSysPath() {
  try {
    std::u16string path;
    if (TvxRegistry::ValueExists(HKEY_LOCAL_MACHINE, vx::velmo::kSystemKey, u"Path"))
      path = system_value(HKEY_LOCAL_MACHINE, u"Path", Variant(std::u16string())).to_string();
    // The 64-bit registry view of a 32-bit build never applies: there is no 32-bit build.
    if (vx::trim_view(path).empty()) path = TvxTools::GetEnvironmentString(u"VELMOSYS");
    if (vx::trim_view(path).empty()) path = vx::velmo::executable_folder();
    return TvxFiles::CheckPathExt(path);
  } catch (const std::exception&) {
    // An exception on the way also ends at the executable's folder, so the folder getters built on
    // this root still get an answer.
    return vx::velmo::executable_folder();
  }
}

// Needs a registry "Path" that exists as a folder, the link file and the server program. A root
// found only through VELMOSYS or the executable's folder does not count as an installation.
bool TvxVelmo::IsVelmoInstalled() {
  if (!TvxRegistry::ValueExists(HKEY_LOCAL_MACHINE, vx::velmo::kSystemKey, u"Path")) return false;
  const std::u16string path = system_value(HKEY_LOCAL_MACHINE, u"Path", Variant(std::u16string())).to_string();
  if (!TvxFiles::PathExists(TvxFiles::CheckPathExt(path))) return false;
  if (!TvxFiles::FileExists(GetConfigPath() + vx::velmo::kLinkFileName)) return false;
  // Program files are compared by their stem: ".exe" is optional.
  const std::u16string server = GetBinaryPath() + TvxTypes::GetMosrelServiceStr(vxESVC_MOSREL);
  return TvxFiles::FileExists(server) || TvxFiles::FileExists(server + u".exe");
}

bool TvxVelmo::IsDevModeActive() {
  // The registry flag is tested first, so "--Debug" can switch development mode on but cannot
  // switch it off when the flag is set.
  if (system_value(HKEY_LOCAL_MACHINE, u"Development", Variant(false)).to_bool()) return true;
  Variant debug = TvxConsoleTools::GetStartParam(u"Debug", Variant(std::u16string(u"false")), "--");
  return TvxConversion::StrToBool(debug.to_string());
}

bool TvxVelmo::IsDocuModeActive() { return vx::velmo::user_overridable_value(u"DocuMode", Variant(false)).to_bool(); }

TvxThemeOption TvxVelmo::IsVelmoThemeActive() {
  return vx::velmo::user_overridable_value(u"ThemeActive", Variant(false)).to_bool() ? vxTO_Enabled : vxTO_Disabled;
}

std::u16string TvxVelmo::GetLanguage(const std::u16string& Default) {
  // The system language is determined before the registry is read, and is used only when neither
  // HKCU nor HKLM has "Language".
  Variant language =
      vx::velmo::user_overridable_value(u"Language", Variant(TvxTools::GetShortWindowsLanguage(Default)));
  return UpperCaseCopy(language.to_string());
}

bool TvxVelmo::IsProxy() { return system_value(HKEY_LOCAL_MACHINE, u"Proxy", Variant(false)).to_bool(); }

bool TvxVelmo::IsProxy(std::u16string& ProxyName) {
  // The name is filled in even when the result is false; without a registry value it is "Default".
  ProxyName = TvxVelmo::ProxyName();
  return IsProxy();
}

std::u16string TvxVelmo::ProxyName() {
  return system_value(HKEY_LOCAL_MACHINE, u"ProxyName", Variant(std::u16string(u"Default"))).to_string();
}

int32_t TvxVelmo::GetClusterNode() {
  int32_t node = system_value(HKEY_LOCAL_MACHINE, u"ClusterNode", Variant(int32_t(0))).to_int32();
  // A negative node number is treated as node 0.
  return node < 0 ? 0 : node;
}

bool TvxVelmo::StyleDefinitionExists() {
  return TvxFiles::FileExists(vx::velmo::executable_folder() + u"vxStyle.xml") ||
         TvxFiles::FileExists(GetConfigPath() + u"vxStyle.xml");
}

// A file beside the executable wins over the one in the configuration folder. The latter path is
// returned without a test, so StyleDefinitionExists has to tell whether there is a file at all.
std::u16string TvxVelmo::GetStyleDefinitionPath() {
  const std::u16string beside = vx::velmo::executable_folder() + u"vxStyle.xml";
  return TvxFiles::FileExists(beside) ? beside : GetConfigPath() + u"vxStyle.xml";
}

std::u16string TvxVelmo::GetPubRootPath() { return root_folder(u"sys/pub/"); }
std::u16string TvxVelmo::GetSupplyPath() { return root_folder(u"sys/pub/supply/"); }
std::u16string TvxVelmo::GetLogPath() { return root_folder(u"log/"); }
std::u16string TvxVelmo::GetBatchLogPath() { return root_folder(u"log/batch/"); }
std::u16string TvxVelmo::GetConfigPath() { return root_folder(u"cfg/"); }
std::u16string TvxVelmo::GetBinaryPath() { return root_folder(u"sys/"); }
std::u16string TvxVelmo::GetDataPath() { return root_folder(u"data/"); }
std::u16string TvxVelmo::GetDataBackupPath() { return root_folder(u"backup/"); }
std::u16string TvxVelmo::GetBlobPath() { return root_folder(u"data/blobs/"); }
std::u16string TvxVelmo::GetDocPath() { return root_folder(u"doc/"); }
std::u16string TvxVelmo::GetPackagesPath() { return root_folder(u"packages/"); }
std::u16string TvxVelmo::GetPluginsPath() { return root_folder(u"sys/plugins/"); }

// Unlike the plain folder getters above, this one creates the folder as a side effect.
std::u16string TvxVelmo::GetBackupPath() {
  std::u16string path = root_folder(u"sys/backup/");
  TvxFiles::CreatePath(path, true);  // a failure shows when the folder is used
  return path;
}

std::u16string TvxVelmo::GetComponentPath(int32_t Version) {
  std::u16string path = root_folder(u"sys/com/");
  // -1 stands for no version and gives the common folder; version 3 gives "sys/com/3/" under the
  // root.
  if (Version != -1) path += number_text(Version) + u"/";
  return path;
}

std::u16string TvxVelmo::GetDebugPath() {
  std::u16string param =
      TvxConsoleTools::GetStartParam(u"DebugPath", Variant(std::u16string()), "--").to_string();
  // The "--DebugPath" start parameter wins over the registry, and the registry over "log/debug/".
  // Both configured paths go through CheckPathExt, whereas the fallback already ends in a slash.
  if (!param.empty()) return TvxFiles::CheckPathExt(param);
  const std::u16string fallback = root_folder(u"log/debug/");
  if (TvxRegistry::ValueExists(HKEY_LOCAL_MACHINE, vx::velmo::kSystemKey, u"DebugPath"))
    return TvxFiles::CheckPathExt(system_value(HKEY_LOCAL_MACHINE, u"DebugPath", Variant(fallback)).to_string());
  return fallback;
}

std::u16string TvxVelmo::GetOCRDataPath(TvxOCREngine OCREngine) {
  const char16_t* sub = u"";
  switch (OCREngine) {
    case vxOCR_FineReader: sub = u"finereader/data/"; break;
    case vxOCR_Transym: sub = u"transym/"; break;
    case vxOCR_Tesseract: sub = u"tesseract/"; break;
    case vxOCR_Nicomsoft: sub = u"nicomsoft/"; break;
    // An engine without a case keeps sub empty, so the result is the "ocr/" folder itself.
    default: break;
  }
  // Without a full installation the data is expected beside the executable.
  if (IsVelmoInstalled()) return root_folder(u"sys/com/ocr/") + sub;
  return vx::velmo::executable_folder() + u"ocr/" + sub;
}

// Tries the installed library, then the one under the path registered for QUARNEL. The last
// candidate, beside the executable, is returned without a test, so a result does not prove that
// the file exists.
std::u16string TvxVelmo::GetFineReaderEnginePath() {
  const std::u16string installed = root_folder(u"sys/com/fr10/FREngine.dll");
  if (TvxFiles::FileExists(installed)) return installed;
  Variant empty{std::u16string()};
  const std::u16string workflow = TvxFiles::CheckPathExt(
      TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\QUARNEL\\", u"Path", empty, false).to_string());
  if (!workflow.empty() && TvxFiles::FileExists(workflow + u"ocr/finereader/10/FREngine.dll"))
    return workflow + u"ocr/finereader/10/FREngine.dll";
  return vx::velmo::executable_folder() + u"FREngine.dll";
}

// Common selects which special folder holds "velmo/"; the folder is named here, not created.
std::u16string TvxVelmo::GetAppDataPath(bool Common) {
  return TvxFiles::CheckPathExt(TvxTools::GetSpecialFolderPath(Common ? 0x23 : 0x1C)) + u"velmo/";
}

std::u16string TvxVelmo::GetPluginsWorkPath(TvxOSPlatform OSPlatform, const std::u16string& Service,
                                            int32_t InstanceId) {
  // An empty Service means the running program. The name is lower-cased below, so differently
  // spelled names share one folder.
  std::u16string service = Service.empty() ? TvxFiles::ExtractPureFileName(TvxTools::GetModuleFileName()) : Service;
  // An unknown platform is derived from the executable's own CPU type. Only x86 and x64 have a
  // mapping; any other type raises, so a caller on such a CPU has to pass the platform itself.
  if (OSPlatform == vxOSP_Unknown) {
    switch (TvxTools::GetExecutableCPUPlatform(TvxTools::GetModuleFileName())) {
      case vxCPU_x86: OSPlatform = vxOSP_Win32; break;
      case vxCPU_x64: OSPlatform = vxOSP_Win64; break;
      default: throw Exception("unknown cpu platform for runtime application");
    }
  }
  std::u16string path = GetAppDataPath(false) + u"plugins/work/" + LowerCaseCopy(service) + u"-" +
                        TvxStrings::FillIntNullW(InstanceId, 3) + u"~~~/" + platform_folder(OSPlatform);
  // Created only once service, instance and platform are part of the path, so the caller gets a
  // folder ready for use.
  TvxFiles::CreatePath(path, true);
  return path;
}

std::u16string TvxVelmo::GetPluginsUploadPath(TvxOSPlatform OSPlatform) {
  return GetPluginsPath() + u"upload/" + platform_folder(OSPlatform);
}

std::u16string TvxVelmo::GetPluginsUpdatePath(TvxOSPlatform OSPlatform) {
  return GetPluginsPath() + u"updates/" + platform_folder(OSPlatform);
}

std::u16string TvxVelmo::GetPluginsSupplyPath(TvxOSPlatform OSPlatform, TEngineType EngineType) {
  const char16_t* kind = u"";
  switch (EngineType) {
    case vxET_ExportService: kind = u"export"; break;
    case vxET_ConversionEngine: kind = u"conversion"; break;
    case vxET_UserExit: kind = u"userexit"; break;
    case vxET_RecognitionEngine: kind = u"recognition"; break;
    default: break;
  }
  return GetPluginsPath() + u"supply/" + kind + u"/" + platform_folder(OSPlatform);
}

std::u16string TvxVelmo::GetTempPath(bool CheckAndCreatePath, bool ServiceSpecific) {
  std::u16string path;
  try {
    path = IsVelmoInstalled() ? root_folder(u"sys/temp/") : TvxFiles::GetTempPath();
  } catch (const std::exception&) {
    // If the installation test raises, the system's temporary folder is used, as it is when
    // nothing is installed.
    path = TvxFiles::GetTempPath();
  }
  // Program name and instance number form a subfolder, so that services and their instances do not
  // share files.
  if (ServiceSpecific)
    path += GetProgramTechName() + u"-" + TvxStrings::FillIntNullW(start_param_instance_id(), 3) + u"~~~/";
  // Follows the service suffix so that the complete path is created; without CheckAndCreatePath
  // the folder may not exist yet.
  if (CheckAndCreatePath) TvxFiles::CreatePath(path, true);
  return path;
}

std::u16string TvxVelmo::GetTempWorkPath() {
  // A new id on each call gives each caller a folder of its own. The base path is requested
  // without creation, because the full path is created next.
  std::u16string path = GetTempPath(false, false) + u"work-" + TvxTools::CreateId().text() + u"~~~/";
  TvxFiles::CreatePath(path, true);
  return path;
}

std::u16string TvxVelmo::GetV4ClusterNodePath(int32_t ClusterNode) {
  // This path and the service variant below end without a slash, unlike the folder getters, so
  // callers that append to them must add one.
  return u"/velmo/Software/velmo mosrel daemon/Cluster/Node " + number_text(ClusterNode);
}

std::u16string TvxVelmo::GetV4ClusterNodeServicePath(const std::u16string& Service, int32_t ClusterNode,
                                                     int32_t InstanceId) {
  std::u16string path =
      u"/velmo/Software/velmo mosrel daemon/Services/" + Service + u"/Cluster/Node " + number_text(ClusterNode);
  // A negative InstanceId leaves the path at the node, while 0 is a real instance: node 2 with
  // instance 0 ends in "/Cluster/Node 2/Instance 0".
  if (InstanceId >= 0) path += u"/Instance " + number_text(InstanceId);
  return path;
}
