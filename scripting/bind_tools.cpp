// Script binding of TvxTools: every public class method, one line each.
#include "foundation/vx_tools.h"
#include "platform/script/script_binder.h"
#include "scripting/class_bindings.h"
#include "scripting/id_type_conversion.h"

using namespace vx::script;

namespace {

using S = const std::u16string&;

// The list form takes an existing list: the script owns its lists, so a
// list the host would make for a nil argument would belong to nobody.
bool GetConfigStringParameters(S ConfigString, S Parameter, TStringList& Values) {
  // TvxTools::GetConfigStringParameters works on a list pointer, while the script's argument
  // arrives as a reference, so the address is put into a named variable first. The pointer cannot
  // be null here, which rules out the case in which the host would make a list of its own. The
  // variable is local: if the callee set it to another list, the script's variable would not
  // follow.
  TStringList* list = &Values;
  // The TvxTools:: prefix is needed, since the bare name means this wrapper inside its own body.
  // The bool goes back to the script unchanged.
  return TvxTools::GetConfigStringParameters(ConfigString, Parameter, list);
}

// Forms of one name differ here in two ways. ExecProcess is bound with two, four and six arguments
// and GetProgramVersion with none, one and five, so the count tells them apart. KillProcess takes
// either a text or a uint32_t as its single argument, and ProcessExists has such a pair too, so
// there the type of the value has to decide. Non-const references such as the uint32_t& of
// ExecAndWait are var parameters for the script. GetConfigStringParameters is the one line that
// binds the wrapper above; binding the TvxTools method directly would bring back the pointer
// parameter.
void bind_tools(ClassBinder<TvxTools>& c) {
  // Each line pairs a script name with a member pointer, and the compiler does not check that the
  // two agree: FileVersion next to &TvxFileInfo::ProductVersion would compile if both members have
  // the same type. The test over the public members looks at the class TvxTools alone, so a field
  // missing from this record is not reported by it.
  c.Record<TvxFileInfo>(u"TvxFileInfo")
      .Field(u"CompanyName", &TvxFileInfo::CompanyName)
      .Field(u"FileDescription", &TvxFileInfo::FileDescription)
      .Field(u"FileVersion", &TvxFileInfo::FileVersion)
      .Field(u"InternalName", &TvxFileInfo::InternalName)
      .Field(u"LegalCopyright", &TvxFileInfo::LegalCopyright)
      .Field(u"LegalTrademarks", &TvxFileInfo::LegalTrademarks)
      .Field(u"OriginalFilename", &TvxFileInfo::OriginalFilename)
      .Field(u"ProductName", &TvxFileInfo::ProductName)
      .Field(u"ProductVersion", &TvxFileInfo::ProductVersion)
      .Field(u"Comment", &TvxFileInfo::Comment);

  // Processes and services.
  c.Method(u"ExecAndWait", static_cast<bool (*)(S, S, uint16_t, uint32_t&, S)>(&TvxTools::ExecAndWait))
      .Method(u"ExecAndWait", static_cast<bool (*)(S, S, uint16_t, S)>(&TvxTools::ExecAndWait))
      .Method(u"ExecProcess", static_cast<bool (*)(S, S, uint16_t, S)>(&TvxTools::ExecProcess))
      .Method(u"ExecProcess", static_cast<bool (*)(S, S, uint32_t, uint16_t, uintptr_t&, S)>(&TvxTools::ExecProcess))
      .Method(u"ExecProcess", static_cast<bool (*)(S, uint16_t)>(&TvxTools::ExecProcess))
      .Method(u"ShellExecute", &TvxTools::ShellExecute)
      .Method(u"KillProcess", static_cast<bool (*)(S)>(&TvxTools::KillProcess))
      .Method(u"KillProcess", static_cast<bool (*)(uint32_t)>(&TvxTools::KillProcess))
      .Method(u"ProcessExists", static_cast<bool (*)(S)>(&TvxTools::ProcessExists))
      .Method(u"ProcessExists", static_cast<bool (*)(uint32_t)>(&TvxTools::ProcessExists))
      .Method(u"ProcessExists", static_cast<bool (*)(uint32_t, S)>(&TvxTools::ProcessExists))
      .Method(u"RemoteCloseApplication", &TvxTools::RemoteCloseApplication)
      .Method(u"GetProcessMemoryUsage", &TvxTools::GetProcessMemoryUsage)
      .Method(u"GetServiceStatus", &TvxTools::GetServiceStatus)
      .Method(u"StopService", &TvxTools::StopService)
      .Method(u"StartService", &TvxTools::StartService)
      .Method(u"SetServiceSettings", &TvxTools::SetServiceSettings)
      .Method(u"GetServicesPort", &TvxTools::GetServicesPort)
      .Method(u"SystemShutDown", &TvxTools::SystemShutDown);

  // System information.
  c.Method(u"GetComputerName", &TvxTools::GetComputerName)
      .Method(u"GetComputerNameEx", &TvxTools::GetComputerNameEx)
      .Method(u"GetUserName", &TvxTools::GetUserName)
      .Method(u"GetUserNameEx", &TvxTools::GetUserNameEx)
      .Method(u"GetEnvironmentString", &TvxTools::GetEnvironmentString)
      .Method(u"GetEnvironmentStringEx", &TvxTools::GetEnvironmentStringEx)
      .Method(u"GetProgramFilesPath", &TvxTools::GetProgramFilesPath)
      .Method(u"GetLastErrorMessage", &TvxTools::GetLastErrorMessage)
      .Method(u"GetWindowsLanguage", &TvxTools::GetWindowsLanguage)
      .Method(u"GetShortWindowsLanguage", &TvxTools::GetShortWindowsLanguage)
      .Method(u"GetMemoryUsage", &TvxTools::GetMemoryUsage)
      .Method(u"GetDriveTypeStr", &TvxTools::GetDriveTypeStr)
      .Method(u"IsWindowsThemeActive", &TvxTools::IsWindowsThemeActive)
      .Method(u"GetWindowsVersion", &TvxTools::GetWindowsVersion)
      .Method(u"GetModulePath", &TvxTools::GetModulePath)
      .Method(u"IsRDPSession", &TvxTools::IsRDPSession)
      .Method(u"IsRemoteSession", &TvxTools::IsRemoteSession)
      .Method(u"GetActiveWindowTitle", &TvxTools::GetActiveWindowTitle)
      .Method(u"GetAppDataPath", &TvxTools::GetAppDataPath)
      .Method(u"GetSpecialFolderPath", &TvxTools::GetSpecialFolderPath)
      .Method(u"IsExecutablex64", &TvxTools::IsExecutablex64)
      .Method(u"GetExecutableCPUPlatform", &TvxTools::GetExecutableCPUPlatform)
      .Method(u"GetOSPlatform", &TvxTools::GetOSPlatform)
      .Method(u"GetOSPlatformFromApplicationEnvironment", &TvxTools::GetOSPlatformFromApplicationEnvironment)
      .Method(u"GetNativeWindowsSystem32Folder", &TvxTools::GetNativeWindowsSystem32Folder)
      .Method(u"GetVolumeLabel", &TvxTools::GetVolumeLabel)
      .Method(u"GetNumberOfProcessors", &TvxTools::GetNumberOfProcessors)
      .Method(u"GetTickCount", &TvxTools::GetTickCount)
      .Method(u"GetModuleFileName", &TvxTools::GetModuleFileName)
      .Method(u"GetModuleFileNameInfo", &TvxTools::GetModuleFileNameInfo)
      .Method(u"GetResource", &TvxTools::GetResource)
      .Method(u"PrepareXMLStringW", &TvxTools::PrepareXMLStringW);

  // Start parameters and key-value parameters.
  c.Method(u"GetStartParam", &TvxTools::GetStartParam)
      .Method(u"GetConfigStringParameter", &TvxTools::GetConfigStringParameter)
      .Method(u"GetConfigStringParameters", &GetConfigStringParameters)
      .Method(u"SetHostSettings", &TvxTools::SetHostSettings)
      .Method(u"GetHostSettings", &TvxTools::GetHostSettings);

  // Database link files.
  c.Method(u"CreateUDLFile", &TvxTools::CreateUDLFile)
      .Method(u"GetConnectionstringFromUdlFile", &TvxTools::GetConnectionstringFromUdlFile)
      .Method(u"EditUDLFile", &TvxTools::EditUDLFile)
      .Method(u"EditConnectionString", &TvxTools::EditConnectionString);

  // Versions.
  c.Method(u"GetFileInfo", &TvxTools::GetFileInfo)
      .Method(u"GetProgramVersion", static_cast<std::u16string (*)()>(&TvxTools::GetProgramVersion))
      .Method(u"GetProgramVersion", static_cast<std::u16string (*)(S)>(&TvxTools::GetProgramVersion))
      .Method(u"GetProgramVersion",
              static_cast<bool (*)(S, uint16_t&, uint16_t&, uint16_t&, uint16_t&)>(&TvxTools::GetProgramVersion))
      .Method(u"GetFileBuild", &TvxTools::GetFileBuild)
      .Method(u"GetProgramCopyrightString", &TvxTools::GetProgramCopyrightString)
      .Method(u"GetProgramCopyright", &TvxTools::GetProgramCopyright)
      .Method(u"GetProgramProductString", &TvxTools::GetProgramProductString)
      .Method(u"GetProgramDescription", &TvxTools::GetProgramDescription)
      .Method(u"CompareVersions", &TvxTools::CompareVersions);

  // Desktop tools.
  c.Method(u"TakeScreenShot", &TvxTools::TakeScreenShot)
      .Method(u"GeneratePassword", &TvxTools::GeneratePassword)
      .Method(u"qdl", &TvxTools::qdl)
      .Method(u"ShowMessage", &TvxTools::ShowMessage)
      .Method(u"PromptForCredentials", &TvxTools::PromptForCredentials)
      .Method(u"PushApplicationToFront", &TvxTools::PushApplicationToFront)
      .Method(u"CreateLinkFile", &TvxTools::CreateLinkFile)
      .Method(u"InstallINF", &TvxTools::InstallINF)
      .Method(u"RegisterFileType", &TvxTools::RegisterFileType)
      .Method(u"ShowFileInExplorer", &TvxTools::ShowFileInExplorer)
      .Method(u"CopyHTMLToClipBoard", &TvxTools::CopyHTMLToClipBoard)
      .Method(u"ClearKeyboardBuffer", &TvxTools::ClearKeyboardBuffer)
      .Method(u"CreateGuidStr", &TvxTools::CreateGuidStr)
      .Method(u"CreateId", &TvxTools::CreateId);
}

}  // namespace

// Joins bind_tools to an engine. It can be called for any number of engines, and each needs its
// own call before its scripts can name TvxTools.
void RegisterTvxToolsClass(Engine& engine) {
  // Only the first call in the process pays for running through the member list; later calls find
  // the table ready. The captured state is nil, as bind_tools is a plain function that depends on
  // nothing but its binder argument, and so the table comes out the same whichever engine happens
  // to be first.
  static const auto table = MakeClassTable<TvxTools>(u"TvxTools", {}, bind_tools);
  // Must stay outside the initialiser of the static. Inside it, the first engine alone would get
  // the class, and every later one would be left without TvxTools.
  table->DefineIn(engine);
}
