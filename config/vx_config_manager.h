// TvxConfigManager: the configuration store, a tree of named nodes with
// typed, named values in one table of the system database. Each object has
// its own connection, a check thread that tests and rebuilds it, and a
// cache of node ids by path with a change marker shared through the table.
// Used by every subsystem that reads settings; published to scripts.
// Internally locked: DatabaseLock (connection and statements) and
// CacheLock (node-id cache), always taken in this order; safe on any
// thread. Operations report failure by their result and leave the message
// in Message; they raise only with RaiseExceptions on (path resolution
// raises after its retries).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "config/config_keys.h"
#include "config/config_package_records.h"
#include "config/config_store_records.h"
#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "platform/classes/string_list.h"
#include "platform/datetime/date_time.h"
#include "platform/sysutils/format_settings.h"
#include "platform/variant/variant.h"

namespace vx {
class Connection;
class ResultSet;
class ConfigCheckThread;
class XmlDocument;
class XmlNode;
}  // namespace vx

class TvxConfigManager {
 public:
  // v4Init: the object is the system store (publishes the change marker,
  // makes sure the well-known class nodes exist, reads its cache settings
  // from the store). UserConStr: a connection string, empty for the
  // installation's link file. TableName: an identifier of 1 to 64
  // characters ([A-Za-z_][A-Za-z0-9_]*); any other name leaves "invalid
  // table name" in Message and every operation fails with it. Never raises.
  TvxConfigManager(bool v4Init, const std::u16string& UserConStr, const std::u16string& TableName);
  // Stops the check thread (within about 100 ms), waits for running
  // operations and closes the connection.
  ~TvxConfigManager();
  TvxConfigManager(const TvxConfigManager&) = delete;
  TvxConfigManager& operator=(const TvxConfigManager&) = delete;

  // --- Keys ----------------------------------------------------------------
  static std::u16string PrepareKey(const std::u16string& Key) { return vx::prepare_key(Key); }
  static std::u16string Convert2VisKey(const std::u16string& Key) { return vx::convert_to_vis_key(Key); }
  static std::u16string Convert2NamedRelKey(const std::u16string& Key) { return vx::convert_to_named_rel_key(Key); }
  static std::u16string EncodeKeyPart(const std::u16string& KeyPart) { return vx::encode_key_part(KeyPart); }
  static std::u16string DecodeKeyPart(const std::u16string& KeyPart) { return vx::decode_key_part(KeyPart); }
  static std::u16string GetNextLowerKey(const std::u16string& Key) { return vx::next_lower_key(Key); }
  static TvxKeyCompareResult CompareKeys(const std::u16string& Key1, const std::u16string& Key2) {
    return vx::compare_keys(Key1, Key2);
  }
  static std::u16string V4PathToWindowsPath(const std::u16string& Path);
  // Blank (white space and control characters only) counts as empty.
  static bool IsTIdStringEmpty(const TIdType& Id);

  // --- Paths and ids ----------------------------------------------------------
  // The id of the node at Key (empty when there is none), creating missing
  // levels with Create ("Unnamed" for an empty level name); the cache
  // answers unless ForceLoad. Raises Exception after its retries.
  TIdType GetParentTreeId(const std::u16string& Key, bool Create, bool ForceLoad);
  // The same without cache; with Create the last level gets DefKeyId.
  TIdType GetParentTreeId(const std::u16string& Key, const TIdType& DefKeyId, bool Create);
  // The display-form path of a node (the stored form when the cache
  // answers); "" and "node path too deep or cyclic" after 256 levels.
  std::u16string GetKeyNameByNodeId(const TIdType& NodeId);
  TTableStructureType GetTableStructureType();
  // Fill the change columns (second generation only); always true.
  bool ExtendRecord(TvxConfigRowChange& Row);
  bool ExtendRecord(TvxConfigRowChange& Row, const std::u16string& Username, TDateTime Date, bool ForceTrackChanges);
  // Raises Exception(MyMessage) when RaiseExceptions is on.
  void RaiseException(const std::u16string& MyMessage);

  // --- Connection --------------------------------------------------------------
  // Tests the connection and rebuilds it when broken and on every fifth
  // check; true when usable afterwards.
  bool CheckADOConnection();
  // The status is "1"; never rebuilds.
  bool IsConnected();
  void WStringCheckCallBackProc() { CheckADOConnection(); }

  // --- Node-id cache and change marker --------------------------------------
  bool InitCache();
  bool ResetCache();
  bool GetCacheKeyId(const std::u16string& Key, TIdType& KeyId, bool CheckState);
  bool GetCacheKeyById(const TIdType& KeyId, std::u16string& Key);
  bool SetCacheKeyId(const std::u16string& Key, const TIdType& KeyId);
  bool RemoveKeyFromCache(const std::u16string& Key);
  // Frees every active entry of the id (a node may be cached under several keys).
  bool RemoveKeyIdFromCache(const TIdType& KeyId);
  bool SetDatabaseChangeState();
  bool CheckDatabaseChangeState();
  bool SetSpecificDatabaseChangeState(const std::u16string& Flag);
  bool CheckSpecificDatabaseChangeState(const std::u16string& Flag);

  // --- Values ----------------------------------------------------------------------
  // Key: a node path, or (without "/") a node id. A failed read gives the
  // empty (unassigned) value, not Default.
  Variant GetConfigValue(const std::u16string& Key, const std::u16string& VarName, const Variant& Default,
                         bool Create);
  Variant GetConfigValueById(const TIdType& Id, const Variant& Default, bool Raw);
  bool ConfigValueExists(const std::u16string& Key, const std::u16string& VarName);
  bool ConfigValueChangedByUser(const std::u16string& Key, const std::u16string& VarName);
  bool SetConfigValue(const std::u16string& Key, const std::u16string& VarName, const Variant& Value);
  bool SetConfigValue(const std::u16string& Key, const std::u16string& VarName, const Variant& Value,
                      bool KeepUserContent);
  bool SetConfigValue(const std::u16string& Key, const std::u16string& VarName, const Variant& Value,
                      const std::u16string& DataType);
  // A literal type name would otherwise choose the KeepUserContent form.
  bool SetConfigValue(const std::u16string& Key, const std::u16string& VarName, const Variant& Value,
                      const char16_t* DataType) = delete;
  bool SetConfigValue(const std::u16string& Key, const std::u16string& VarName, const Variant& Value,
                      const std::u16string& DataType, bool KeepUserContent);
  bool SetConfigValue(const std::u16string& Key, const std::u16string& VarName, const Variant& Value,
                      const std::u16string& DataType, const std::u16string& User, TDateTime Date,
                      bool ForceTrackChanges);

  // --- Nodes and trees -----------------------------------------------------------
  bool GetChildNodes(const std::u16string& Key, TConfigNodes& NodeList, bool Create);
  bool GetRootNodes(TConfigNodes& NodeList);
  // The subtree depth first (each node before its descendants, siblings by
  // name); leaves only unless AddParentNodes, the leaves right below the
  // root only with AddRootNodes, the root itself first with AddRootKey.
  bool GetRecursiveChildNodes(const std::u16string& RootKey, TConfigNodes& NodeList, bool AddParentNodes,
                              bool AddRootNodes, bool AddRootKey);
  // By Name, code unit by code unit, stable.
  static bool SortNodes(TConfigNodes& NodeList);
  bool ChildNodesExists(const std::u16string& Key);
  bool ChildNodesExistsFast(const TIdType& ParentId);
  bool NodeExists(const std::u16string& Key, bool CanCreate);
  // True without values (child nodes do not count) and for a missing node.
  bool IsNodeEmpty(const std::u16string& Key);
  // Deletes the value rows named VarName (with DeleteAlike: beginning with
  // it) directly below the node; node rows are never deleted here.
  bool DeleteConfigValue(const std::u16string& Key, const std::u16string& VarName, bool DeleteAlike);
  bool DeleteConfigValueById(const TIdType& PropertyId);

  // --- Node properties -------------------------------------------------------------
  // The value rows of a node whose names begin with PropertyPrefix, by
  // name. ValueSeparator takes part in no step.
  bool GetNodeProperties(const std::u16string& Key, TProperties& Properties, bool WithValues, bool Raw,
                         bool CanCreate, const std::u16string& PropertyPrefix, const std::string& ValueSeparator,
                         bool ExtendList, bool WithBinaries, bool AllowDuplicates);
  bool GetRecursiveNodeProperties(const std::u16string& Key, TProperties& Properties, bool WithValues,
                                  bool AddRelativePaths);
  // The group PropertyPrefix + sub name ("Field1", "Field 2", "Field_x").
  bool GetNodeSubProperties(const std::u16string& Key, TProperties& Properties, const std::u16string& PropertyPrefix,
                            bool WithValues, bool NumSort);
  bool SaveNodeProperties(const std::u16string& Key, TProperties& Properties, bool ForceDataType,
                          bool UsePropertyPath, const TProgressCallBackProc& CallBack);
  // The by-name operations work on the list only (names without regard to case).
  static int32_t GetPropertyIdByName(const std::u16string& Name, TProperties& Properties);
  Variant GetPropertyValueByName(const std::u16string& Name, const Variant& Default, TProperties& Properties,
                                 bool Extend);
  static Variant GetPropertyValueByName(const std::u16string& Name, const Variant& Default, TProperties& Properties,
                                        TProperties& DefaultProperties);
  bool SetPropertyValueByName(const std::u16string& Name, const std::u16string& SubName, const Variant& Value,
                              TProperties& Properties);
  bool SetPropertyValueByName(const std::u16string& Name, const Variant& Value, TProperties& Properties);
  static bool DeletePropertyValueByName(const std::u16string& Name, TProperties& Properties);
  // The help text of a topic: the system node first, then the customer node.
  bool Check4ContextHelp(const std::u16string& Key, std::u16string& HelpBuffer, TContextHelpArea& CHArea);

  // --- Deleting trees and properties (config_delete.cpp) ---------------------------
  // With BackupChanges an export of what goes first ("backup failed (...)!"
  // and nothing deleted when it cannot be written); false for a missing
  // node. Rows go one at a time, descendants before their parents.
  bool DeleteConfigTree(const std::u16string& Key);
  // The value rows of the node; its child nodes stay. "backup failed!"
  // when the backup export reports a message.
  bool DeleteNodeProperties(const std::u16string& Key);

  // --- Rename, search and format settings (config_rename_search.cpp) ------------
  // False with "configuration node with name <name> already exists!" when
  // any row of the same parent (the node itself included) has the name.
  // Drops the cached paths at and below the node's old path.
  bool RenameKeyById(const TIdType& KeyId, const std::u16string& NewName);
  // False, Message untouched, for a missing node.
  bool RenameKey(const std::u16string& Key, const std::u16string& NewName);
  // Names and values matching Value ("*" any text; without one, anywhere);
  // binary values never. MaxHits 0 or less: every hit.
  bool Search(const std::u16string& Value, int32_t MaxHits, TSearchResults& Results);
  // The process's format settings with the formats and separators of
  // "/velmo/Classes/Behaviour/Local", writing missing values with the
  // process's ones.
  TFormatSettings GetV4FormatSettings();

  // --- Node XML, key segments and value backups (config_node_xml.cpp) -----------
  // The config string "vxConfig" of the node's values; empty when they
  // cannot be read.
  std::string GetNodeXML(const std::u16string& Key);
  // The config string "vxNodes" with one "Node" per child (or descendant).
  std::string GetNodesXML(const std::u16string& Key, bool Recursive, bool RelativeNames, bool JustNames);
  // False when XML is no config string; else its parameters become values
  // of the node.
  bool SaveNodeXML(const std::u16string& Key, std::string& XML);
  // The segments of the stored form, as stored ("%2F" stays); always true.
  static bool GetNodeParts(const std::u16string& Key, TStrings& NodeParts);
  static std::u16string GetTopNodeName(const std::u16string& Key);
  // Path itself when it fits MaxLen, else its leading folders that fit,
  // ".../" and the last node name.
  static std::u16string GetShortPath(const std::u16string& Path, int32_t MaxLen);
  // Below one of the folders of script and resource namespaces (any case).
  static bool IsNameSpaceNode(const std::u16string& Key);
  // Copies the named values of Key into a new node "Backup_<time stamp>"
  // below "/velmo/Classes/Backups" + Key, after deleting the oldest
  // non-persistent backups beyond MaxBackups (none when negative).
  bool CreateBackup(const std::u16string& Key, const std::vector<std::u16string>& Properties,
                    const std::u16string& Comment, int32_t MaxBackups, bool Persistent);

  // --- Export and import (config_export.cpp, config_import.cpp) --------------------
  // Writes the subtree at RootKey to FileName (extension ".xml"): a new
  // file replaces an existing one only when complete, so a failure leaves
  // it as it was; a package without OverwritePackage is added to an
  // existing package file. ValidProperties may be null (every value).
  bool Export(const std::u16string& RootKey, const std::u16string& FileName, bool SubNodes, bool AsPackage,
              const std::u16string& PackageName, const std::u16string& PackageVersion,
              const std::u16string& InfoText, bool OverwritePackage, TCharEncodeType Encoding,
              const TProgressCallBackProc& CallBack, TStrings* ValidProperties,
              TvxPackageDescriptionType InfoTextType, bool PWProtectScripts, const std::string& ScriptPassword,
              bool IncludeChangeInfos, const std::u16string& ReleaseRequired,
              TvxExportFormatVersion FormatVersion);
  // Reads an export file, or each member of a ZIP archive of them, into the
  // store. Archive members are extracted by their base name into a private
  // folder that is removed afterwards; names leaving the folder refuse the
  // archive. False without a message for a missing file. The object's
  // TrackChanges and Username change for the whole run, so no other thread
  // may use it meanwhile. Imported values include scripts the daemon runs:
  // an import is as trusted as the file's source (the package digest
  // detects damage, not forgery).
  bool Import(const std::u16string& RootKey, const std::u16string& FileName, std::u16string& InfoText,
              const TProgressCallBackProc& CallBack, bool Overwrite, bool UploadPackageData, bool OnlyNodeCallback,
              bool KeepUserContent, bool IgnoreReleaseWarning);

  // --- Packages (config_packages.cpp) ------------------------------------------------
  static TvxExportFormatVersion GetExportFormatVersion(const std::u16string& Version);
  static std::u16string GetExportFormatVersionStr(TvxExportFormatVersion Version);
  static TvxPackageDescriptionType GetPackageDescriptionType(const std::u16string& DType);
  static std::u16string GetPackageDescriptionTypeStr(TvxPackageDescriptionType DType);
  // Reads the header of a loaded export document into Info. "Unknown XML
  // filetype!" for another root and "Package hash mismatch (<hash>)!" for a
  // package whose digest does not fit, in Message (raised with
  // RaiseExceptions); the digest is an unkeyed MD5 and detects damage only.
  void GetPackageInformation(vx::XmlDocument& XMLDocument, Tv4PackageInformation& Info);
  // The same for a file; a missing file leaves Info unchanged.
  void GetPackageInformation(const std::u16string& FileName, Tv4PackageInformation& Info);
  // The header and the node list of a file (value names with
  // IncludeProperties).
  Tv4PackageInformation GetPackageDetails(const std::u16string& FileName, bool IncludeProperties);
  bool GetPackageDetails(const std::u16string& FileName, bool& IsPackage, std::u16string& InfoText,
                         std::u16string& InfoTextType, std::u16string& PackageName, std::u16string& PackageVersion,
                         std::u16string& PackageId, TvxPackageNodes& NodeList);

  // --- Service registry and permission objects (config_service_registry.cpp) ----------
  // The file name of a program path after its last "\" or "/", lower case,
  // without ".exe": Windows and Linux entries of one program compare equal.
  static std::u16string ProgramStem(const std::u16string& Path);
  // Writes token, process id and (with a port above 0, unless the URLs are
  // kept by hand) port and URL at every service entry that names the
  // running program or whose RootPort plus InstanceId is InstancePort. The
  // token is readable in the store by design (peers read it there).
  bool PublishInstanceToken(const TIdType& Token, int32_t InstanceId, int32_t InstancePort);
  // Marks the instance ready at the first entry naming the running program.
  bool PublishReadyState(int32_t InstanceId);
  // InstanceReady false for every expected instance of the active services
  // of the cluster node; always true.
  bool ResetReadyStates(int32_t ClusterNode);
  // The instances with a token that are not ready yet.
  int32_t CheckReadyStates(int32_t ClusterNode);
  // The registered root URL with a final "/"; else the local default port's
  // URL; the main server's URL as stored ("http://localhost:4040" when none).
  std::u16string GetServiceUrl(TvxMosrelService Service, int32_t ClusterNode, int32_t InstanceId);
  // The registered token, empty when none (for the main server an empty
  // InstanceToken value is created when missing).
  std::u16string GetServiceToken(TvxMosrelService Service, int32_t ClusterNode, int32_t InstanceId);
  // Asks the main server to notify the instance of a kind of change; true
  // exactly when it answers 200; any failure leaves its text in Message.
  bool RegisterServiceToChangeEvent(const std::u16string& ChangeEvent, const std::u16string& InstanceToken);
  // Mirrors the tree at SourcePath into "/velmo/Permissions/Objects/" +
  // PermissionObject: nodes whose source is gone (or inactive with
  // CheckActiveState) are deleted unless a session holds them
  // (SessionToken); Roles and SingleInstance are copied. False when a
  // listing, a deletion or a write failed.
  bool PublishPermissionObjects(const std::u16string& SourcePath, const std::u16string& PermissionObject,
                                bool SingleInstance, bool CheckActiveState);

  // --- Test seam -----------------------------------------------------------------
  // The number of level queries path resolutions have run.
  uint64_t LevelQueryCount() const { return level_queries_.load(); }

 private:
  void LoadClassKeyIds(bool Force);
  TIdType class_id(const TIdType& field);
  TIdType resolve_path(const std::u16string& stored, bool Create, bool ForceLoad);
  TIdType query_level(const std::u16string& name, const TIdType& parent, bool first_level);
  TIdType insert_node(const std::u16string& name, const TIdType& parent, const TIdType& id);
  TIdType node_id_of(const std::u16string& Key, bool Create);
  void open_connection(bool constructing);
  void fail(const std::exception& error);
  // Message is written and read inside the object under DatabaseLock (the
  // check thread writes it too).
  void set_message(std::u16string text);
  std::u16string message();
  static std::u16string error_text(const std::exception& error);
  void require_table() const;
  const std::string& table() const { return table_utf8_; }
  // Statements on the object's connection under DatabaseLock; every value bound.
  using SqlParams = std::vector<std::pair<const char*, Variant>>;
  vx::ResultSet query(const std::string& sql, const SqlParams& params);
  int64_t execute(const std::string& sql, const SqlParams& params);
  void insert_row(const TIdType& id, const TIdType& parent, const std::u16string& name, const std::u16string& type,
                  const Variant& value, const TvxConfigRowChange& change);
  // Sets the columns (named as their parameters) and the change columns of row id.
  void update_row(const std::u16string& id, SqlParams columns, const TvxConfigRowChange& change);
  bool first_child_exists(const TIdType& ParentId);
  void append_listed_nodes(const vx::ResultSet& rows, const std::u16string& base, TConfigNodes& NodeList);
  void visit_nodes(const std::u16string& root, const std::u16string& key, const std::u16string& name,
                   const TIdType& id, int level, bool AddParentNodes, bool AddRootNodes, TConfigNodes& NodeList);
  struct ExportContext;
  void export_node(ExportContext& context, const std::u16string& key, const std::u16string& name,
                   vx::XmlNode& parent);
  struct ImportContext;
  void import_file(ImportContext& context, const std::u16string& file);
  void import_node(ImportContext& context, const std::u16string& key, const TProperties& values);
  bool service_entries(TConfigNodes& Entries);
  std::u16string service_entry_stem(const TConfigNode& Entry);
  bool ssl_flag();
  // Calls Visit with the path of every expected instance of the active
  // service entries on the cluster node (Reset: writes the node-0 copies).
  void walk_cluster_instances(int32_t ClusterNode, bool Reset,
                              const std::function<void(const std::u16string&)>& Visit);
  std::u16string registered_instance_value(TvxMosrelService Service, int32_t ClusterNode, int32_t InstanceId,
                                           const std::u16string& Name);
  bool write_value(const std::u16string& Key, const std::u16string& VarName, const Variant& Value,
                   const std::u16string* DataType, const std::u16string& User, TDateTime Date, bool ForceTrackChanges);

  // The fields of the store, first the private ones, in their order.
  std::unique_ptr<vx::Connection> ADOConnection;
  std::u16string ConnectionString;
  bool v4Mode = false;
  std::recursive_mutex DatabaseLock;
  std::recursive_mutex CacheLock;
  std::unique_ptr<vx::ConfigCheckThread> HelperThread;
  std::vector<TConfigCacheRecord> ConfigCache;
  std::atomic<uint32_t> LastDbChangeTicks{0};
  std::atomic<uint32_t> LastDbChangeTicksTest{0};
  std::vector<TDbChangeFlag> DbChangeFlags;
  int32_t MaxDbRetry = 2;
  TvxDatabaseType DatabaseType = vxDBT_Unknown;
  int32_t ADOConCheckCount = 0;

 public:
  std::u16string Message;
  std::string Version = "5.4.0";
  std::u16string CfgTabName;
  bool BackupChanges = true;
  int32_t CacheSize = 1000;
  uint32_t CacheLeaseTime = 600000;
  uint32_t CacheCheckTime = 5000;
  bool CacheEnabled = true;
  bool RaiseExceptions = false;
  std::u16string Username;
  TTableStructureType TableStructureType = TST_V1;
  bool TrackChanges = false;
  TIdType KId_ClassesStyleIcons;
  TIdType KId_ClassesContextHelpSys;
  TIdType KId_ClassesContextHelpCus;
  TIdType KId_ClassesStatus;
  TIdType KId_ClassesLocale;

 private:
  bool table_ok_ = false;
  // Why the last open of ADOConnection failed (under DatabaseLock); empty
  // after one that succeeded. IsConnected names it for a store never opened.
  std::u16string open_failure_;
  std::string table_utf8_;
  std::atomic<uint64_t> level_queries_{0};
  std::mutex flags_mutex_;  // taken before DatabaseLock, never inside it
};
