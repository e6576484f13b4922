// TvxVelmo: where the installation lives and what it holds: the install
// root and its folders, the registry flags of "SOFTWARE\velmo\System\", the
// database link file, connection string, type, version and availability of
// the system database, and the identity of the running program. Class
// methods only, worked out afresh on every call from the registry, the
// environment, the command line, the file system and the program's version
// block. Published to scripts. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/enumerations.h"
#include "foundation/records_basic.h"

class TvxVelmo {
 public:
  TvxVelmo() = delete;

  // "Path" exists under HKLM, its folder exists, the link file exists in
  // the configuration folder and the main server program ("vxmosrelsrv",
  // ".exe" optional) in the binary folder.
  static bool IsVelmoInstalled();
  // "Development", or the start parameter --Debug is a yes-word.
  static bool IsDevModeActive();
  // "DocuMode" under HKLM, overridden by HKCU.
  static bool IsDocuModeActive();
  // Installed, and the system database opens.
  static bool IsDatabaseAvailable();
  // Type text + " (" + the server's version values + ")", or "Unable to get
  // database version for " + type text + " (" + error + ")".
  static std::u16string GetDatabaseVersion();
  // "vxStyle.xml" beside the executable or in the configuration folder.
  static bool StyleDefinitionExists();
  static std::u16string GetStyleDefinitionPath();
  // "Language" (HKLM, then HKCU), by default the short language of the
  // system (Default when it is not known); upper case.
  static std::u16string GetLanguage(const std::u16string& Default);

  // --- Folders: each ends with "/" -------------------------------------------
  // "Path" of HKLM, else $VELMOSYS, else the executable's folder; trimmed.
  static std::u16string GetSysPath();
  static std::u16string GetPubRootPath();  // R + "sys/pub/"
  static std::u16string GetSupplyPath();   // R + "sys/pub/supply/"
  // R + "sys/com/ocr/" + engine folder when installed, else beside the
  // executable + "ocr/" + engine folder.
  static std::u16string GetOCRDataPath(TvxOCREngine OCREngine);
  // The FineReader engine library, located by path only.
  static std::u16string GetFineReaderEnginePath();
  static std::u16string GetLogPath();       // R + "log/"
  static std::u16string GetBatchLogPath();  // R + "log/batch/"
  static std::u16string GetBackupPath();    // R + "sys/backup/", created
  static std::u16string GetConfigPath();    // R + "cfg/"
  static std::u16string GetBinaryPath();    // R + "sys/"
  // R + "sys/com/", or R + "sys/com/" + Version + "/" unless Version is -1.
  static std::u16string GetComponentPath(int32_t Version);
  // --DebugPath, else "DebugPath" of HKLM, else R + "log/debug/".
  static std::u16string GetDebugPath();
  static std::u16string GetDataPath();        // R + "data/"
  static std::u16string GetDataBackupPath();  // R + "backup/"
  static std::u16string GetBlobPath();        // R + "data/blobs/"
  static std::u16string GetDocPath();         // R + "doc/"
  static std::u16string GetPackagesPath();    // R + "packages/"
  static std::u16string GetPluginsPath();     // R + "sys/plugins/"
  // The shared (Common) or the user's application-data folder + "velmo/".
  static std::u16string GetAppDataPath(bool Common);
  // GetAppDataPath(false) + "plugins/work/" + service (or the program's
  // name) lower-cased + "-" + InstanceId in three digits + "~~~/" +
  // platform text + "/", created. vxOSP_Unknown takes the platform of the
  // running executable (x64 gives Win64); raises "unknown cpu platform for
  // runtime application" when that cannot be read.
  static std::u16string GetPluginsWorkPath(TvxOSPlatform OSPlatform, const std::u16string& Service,
                                           int32_t InstanceId);
  static std::u16string GetPluginsUploadPath(TvxOSPlatform OSPlatform);
  static std::u16string GetPluginsUpdatePath(TvxOSPlatform OSPlatform);
  // An engine type without folder name keeps its two separators in a row.
  static std::u16string GetPluginsSupplyPath(TvxOSPlatform OSPlatform, TEngineType EngineType);
  // R + "sys/temp/" when installed, else the system's temp folder; with
  // ServiceSpecific + tech name + "-" + --instanceid in three digits +
  // "~~~/"; with CheckAndCreatePath created.
  static std::u16string GetTempPath(bool CheckAndCreatePath, bool ServiceSpecific);
  // A new folder GetTempPath(false, false) + "work-" + new id + "~~~/".
  static std::u16string GetTempWorkPath();

  // --- The running program ------------------------------------------------------
  static std::u16string GetProgramVersionString();
  static std::u16string GetProgramName();
  // The default HTTP port of a service program; 0 for other values.
  static int32_t GetDefaultServicePort(TvxMosrelService Service);
  // The executable's file name without folder and extension, lower case.
  static std::u16string GetProgramTechName();
  static std::u16string GetProductVersion();
  static TvxVersion GetProductTvxVersion();
  static std::u16string GetProductCopyright();

  // "FILE NAME=" + the link file with FileLink, else the connection string
  // in the link file ("" when it is missing or unreadable).
  static std::u16string GetConnectionString(bool FileLink);
  static TvxThemeOption IsVelmoThemeActive();
  static bool IsProxy();
  static bool IsProxy(std::u16string& ProxyName);
  static std::u16string ProxyName();
  // "ClusterNode"; a negative value gives 0.
  static int32_t GetClusterNode();
  static std::u16string GetV4ClusterNodePath(int32_t ClusterNode);
  static std::u16string GetV4ClusterNodeServicePath(const std::u16string& Service, int32_t ClusterNode,
                                                    int32_t InstanceId);
  // "Idle" ... "Timecritical", "Timecritical (n)", "Unknown (n)".
  static std::string GetPriorityStr(int32_t Priority);
  // The level of such a text (the part before the first blank); 0 otherwise.
  static int32_t GetPriorityFromStr(const std::string& Priority);
  // "DatabaseType" (default the link file's provider, else "MSSQL"): by
  // prefix with GetCommonType, as a whole text without; Default otherwise.
  static TvxDatabaseType GetDatabaseType(bool GetCommonType, TvxDatabaseType Default);
};
