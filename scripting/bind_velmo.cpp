// Script binding of TvxVelmo: every public class method, one line each.
#include "platform/script/script_binder.h"
#include "runtime/vx_velmo.h"
#include "scripting/class_bindings.h"

using namespace vx::script;

namespace {

// IsProxy is the one overloaded name here: one form without arguments and one with a
// std::u16string& that the host can write a text to. Its two casts name plain function pointers,
// which works because the methods are static. The other methods are bound by their bare address.
// If one of them gains a second form in runtime/vx_velmo.h, that address becomes ambiguous and its
// line needs a cast as well.
void bind_velmo(ClassBinder<TvxVelmo>& c) {
  // Makes the four parts of a version readable by name in scripts, as in V.Major. Methods that
  // hand out a TvxVersion depend on this record, so it belongs to the same table as they do.
  c.Record<TvxVersion>(u"TvxVersion")
      .Field(u"Major", &TvxVersion::Major)
      .Field(u"Minor", &TvxVersion::Minor)
      .Field(u"Revision", &TvxVersion::Revision)
      .Field(u"Build", &TvxVersion::Build);

  // The installation.
  c.Method(u"IsVelmoInstalled", &TvxVelmo::IsVelmoInstalled)
      .Method(u"IsDevModeActive", &TvxVelmo::IsDevModeActive)
      .Method(u"IsDocuModeActive", &TvxVelmo::IsDocuModeActive)
      .Method(u"IsDatabaseAvailable", &TvxVelmo::IsDatabaseAvailable)
      .Method(u"GetDatabaseVersion", &TvxVelmo::GetDatabaseVersion)
      .Method(u"StyleDefinitionExists", &TvxVelmo::StyleDefinitionExists)
      .Method(u"GetStyleDefinitionPath", &TvxVelmo::GetStyleDefinitionPath)
      .Method(u"GetLanguage", &TvxVelmo::GetLanguage);

  // Folders.
  c.Method(u"GetSysPath", &TvxVelmo::GetSysPath)
      .Method(u"GetPubRootPath", &TvxVelmo::GetPubRootPath)
      .Method(u"GetSupplyPath", &TvxVelmo::GetSupplyPath)
      .Method(u"GetOCRDataPath", &TvxVelmo::GetOCRDataPath)
      .Method(u"GetFineReaderEnginePath", &TvxVelmo::GetFineReaderEnginePath)
      .Method(u"GetLogPath", &TvxVelmo::GetLogPath)
      .Method(u"GetBatchLogPath", &TvxVelmo::GetBatchLogPath)
      .Method(u"GetBackupPath", &TvxVelmo::GetBackupPath)
      .Method(u"GetConfigPath", &TvxVelmo::GetConfigPath)
      .Method(u"GetBinaryPath", &TvxVelmo::GetBinaryPath)
      .Method(u"GetComponentPath", &TvxVelmo::GetComponentPath)
      .Method(u"GetDebugPath", &TvxVelmo::GetDebugPath)
      .Method(u"GetDataPath", &TvxVelmo::GetDataPath)
      .Method(u"GetDataBackupPath", &TvxVelmo::GetDataBackupPath)
      .Method(u"GetBlobPath", &TvxVelmo::GetBlobPath)
      .Method(u"GetDocPath", &TvxVelmo::GetDocPath)
      .Method(u"GetPackagesPath", &TvxVelmo::GetPackagesPath)
      .Method(u"GetPluginsPath", &TvxVelmo::GetPluginsPath)
      .Method(u"GetAppDataPath", &TvxVelmo::GetAppDataPath)
      .Method(u"GetPluginsWorkPath", &TvxVelmo::GetPluginsWorkPath)
      .Method(u"GetPluginsUploadPath", &TvxVelmo::GetPluginsUploadPath)
      .Method(u"GetPluginsUpdatePath", &TvxVelmo::GetPluginsUpdatePath)
      .Method(u"GetPluginsSupplyPath", &TvxVelmo::GetPluginsSupplyPath)
      .Method(u"GetTempPath", &TvxVelmo::GetTempPath)
      .Method(u"GetTempWorkPath", &TvxVelmo::GetTempWorkPath);

  // The running program, the database and the cluster.
  c.Method(u"GetProgramVersionString", &TvxVelmo::GetProgramVersionString)
      .Method(u"GetProgramName", &TvxVelmo::GetProgramName)
      .Method(u"GetDefaultServicePort", &TvxVelmo::GetDefaultServicePort)
      .Method(u"GetProgramTechName", &TvxVelmo::GetProgramTechName)
      .Method(u"GetProductVersion", &TvxVelmo::GetProductVersion)
      .Method(u"GetProductTvxVersion", &TvxVelmo::GetProductTvxVersion)
      .Method(u"GetProductCopyright", &TvxVelmo::GetProductCopyright)
      .Method(u"GetConnectionString", &TvxVelmo::GetConnectionString)
      .Method(u"IsVelmoThemeActive", &TvxVelmo::IsVelmoThemeActive)
      .Method(u"IsProxy", static_cast<bool (*)()>(&TvxVelmo::IsProxy))
      .Method(u"IsProxy", static_cast<bool (*)(std::u16string&)>(&TvxVelmo::IsProxy))
      .Method(u"ProxyName", &TvxVelmo::ProxyName)
      .Method(u"GetClusterNode", &TvxVelmo::GetClusterNode)
      .Method(u"GetV4ClusterNodePath", &TvxVelmo::GetV4ClusterNodePath)
      .Method(u"GetV4ClusterNodeServicePath", &TvxVelmo::GetV4ClusterNodeServicePath)
      .Method(u"GetPriorityStr", &TvxVelmo::GetPriorityStr)
      .Method(u"GetPriorityFromStr", &TvxVelmo::GetPriorityFromStr)
      .Method(u"GetDatabaseType", &TvxVelmo::GetDatabaseType);
}

}  // namespace

// Called once for each engine whose scripts use TvxVelmo. It reads nothing from the engine
// beforehand, so the calls for different classes do not depend on each other here.
void RegisterTvxVelmoClass(Engine& engine) {
  // Building the table only stores names and function addresses; none of the bound TvxVelmo
  // methods is called by the lines above. Paths, versions and the database are therefore not asked
  // for until a script calls the method concerned.
  static const auto table = MakeClassTable<TvxVelmo>(u"TvxVelmo", {}, bind_velmo);
  // The shared table is applied to the one engine passed in; engines set up earlier are not
  // touched.
  table->DefineIn(engine);
}
