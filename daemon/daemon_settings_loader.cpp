// The settings loaders of the daemon: see daemon_settings_loader.h.
#include "daemon/daemon_settings_loader.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/vx_config_manager.h"
#include "daemon/daemon_context.h"
#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/last_error.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "queue/queue_record.h"
#include "runtime/vx_console_tools.h"
#include "runtime/vx_velmo.h"

namespace {

constexpr char16_t kBasicsNode[] = u"/velmo/Software/velmo kesp daemon/Basics";
constexpr char16_t kCommonNode[] = u"/velmo/Software/Basics/Common";
constexpr char16_t kHotFoldersNode[] = u"/velmo/Software/velmo kesp daemon/Hot folders";
constexpr char16_t kTasksNode[] = u"/velmo/Software/velmo kesp daemon/Tasks";

constexpr int32_t kMaxQueueStackSize = 10000;
constexpr int32_t kMinLowWaterMark = 11;
constexpr int32_t kDefaultLowWaterMark = 10;

void log_debug(TDaemonContext& context, const std::u16string& text) {
  context.ConsoleTools->Log(vxLog_Debug, text, u"localhost", 0, vxLOT_System);
}

// Reads one value of a node; Create writes the default when it is missing.
class ValueReader {
 public:
  ValueReader(TvxConfigManager& store, std::u16string node) : store_(store), node_(std::move(node)) {}
  Variant value(const char16_t* name, const Variant& fallback, bool create) {
    return store_.GetConfigValue(node_, name, fallback, create);
  }
  int32_t integer(const char16_t* name, int32_t fallback, bool create) {
    return value(name, Variant(fallback), create).to_int32();
  }
  // Kept unsigned 32-bit: a negative value wraps as the conversion does.
  uint32_t cardinal(const char16_t* name, int32_t fallback, bool create) {
    return static_cast<uint32_t>(value(name, Variant(fallback), create).to_int64());
  }
  bool boolean(const char16_t* name, bool fallback, bool create) {
    return value(name, Variant(fallback), create).to_bool();
  }
  std::u16string text(const char16_t* name, const std::u16string& fallback, bool create) {
    return value(name, Variant(fallback), create).to_string();
  }

 private:
  TvxConfigManager& store_;
  const std::u16string node_;
};

// QueueStackSize / 10 rounded to the nearest integer, halves to the even
// neighbour (125 gives 12, 115 gives 12, 105 gives 10); 10 below 11.
int32_t low_water_mark(int32_t queue_stack_size) {
  if (queue_stack_size < 0) return kDefaultLowWaterMark;
  int32_t mark = queue_stack_size / 10;
  const int32_t rest = queue_stack_size % 10;
  if (rest > 5 || (rest == 5 && mark % 2 == 1)) ++mark;
  return mark >= kMinLowWaterMark ? mark : kDefaultLowWaterMark;
}

// The trimmed pieces of a comma-separated list, empty pieces left out.
std::vector<std::u16string> comma_pieces(const std::u16string& list) {
  std::vector<std::u16string> pieces;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(u',', start);
    if (end == std::u16string::npos) end = list.size();
    std::u16string piece = vx::trim_copy(std::u16string_view(list).substr(start, end - start));
    if (!piece.empty()) pieces.push_back(std::move(piece));
    start = end + 1;
  }
  return pieces;
}

// The values of the Basics and Common nodes, in the order they are read,
// into `s`; what is read before a failure stays assigned.
void read_base_configuration(TDaemonContext& context, TDaemonSettings& s) {
  TvxConfigManager& store = *context.ConfigManager;
  TvxConsoleTools& tools = *context.ConsoleTools;
  ValueReader basics(store, kBasicsNode);
  ValueReader common(store, kCommonNode);

  // Each value is in force as soon as it is read; the log thread and
  // every logging thread read them under the console tools' lock.
  tools.SetLogSettings(basics.text(u"LogFile", tools.LogFile, false), tools.LogToFile, tools.LogLevel, tools.MaxIntLog);
  tools.SetLogSettings(tools.LogFile, basics.boolean(u"LogToFile", true, true), tools.LogLevel, tools.MaxIntLog);
  tools.SetLogSettings(tools.LogFile, tools.LogToFile, basics.integer(u"LogLevel", 4, true), tools.MaxIntLog);
  tools.SetLogSettings(tools.LogFile, tools.LogToFile, tools.LogLevel, basics.integer(u"MaxIntLog", 100, false));
  s.ExportRetries = basics.integer(u"ExportRetries", 10, true);
  s.RetryTime = basics.integer(u"RetryTime", 1, true);
  s.StackProcessing = basics.boolean(u"StackProcessing", false, false);
  s.ResetExportStateTime = basics.integer(u"ResetExportStateTime", 1440, false);
  s.MaxProcessingTime = basics.integer(u"MaxProcessingTime", 43200, false);
  s.StopDeadline = basics.integer(u"StopDeadline", 120, false);
  s.WorkThreadPriority = basics.integer(u"WorkThreadPriority", 3, true);
  s.ProcessInterval = basics.cardinal(u"ProcessInterval", 10, true);
  s.HotFolderInterval = basics.cardinal(u"HotFolderInterval", 10, true);
  s.UploadEnabled = basics.boolean(u"UploadEnabled", true, true);

  s.PrimaryUrl = store.GetServiceUrl(vxESVC_KESP, 0, 0);
  s.OwnUrl = store.GetServiceUrl(vxESVC_KESP, context.InstanceId, 0);
  s.DrevaUrl = store.GetServiceUrl(vxESVC_DREVA, 0, 0);

  s.BlobPath = TvxFiles::CheckPathExt(basics.text(u"BlobPath", TvxVelmo::GetBlobPath(), false));
  s.ImportSpaceReserve = basics.integer(u"ImportSpaceReserve", -1, false);
  s.QueueStackSize = basics.integer(u"QueueStackSize", 1000, false);
  s.IndexLog = basics.boolean(u"IndexLog", true, true);
  s.ScriptPreCompiling = basics.boolean(u"ScriptPreCompiling", true, false);
  s.ScripterOptions = TvxScripterOptions::Read();
  s.MergeIdenticalDocuments = basics.boolean(u"MergeIdenticalDocuments", false, true);
  s.AcceptExternalRequests = basics.boolean(u"AcceptExternalRequests", false, true);
  s.UseTrustedIpList = basics.boolean(u"UseTrustedIpList", true, true);
  s.OperatingTime = basics.text(u"OperatingTime", u"", true);
  s.ManageOperatingTime = basics.boolean(u"ManageOperatingTime", false, true);
  const int32_t processors = context.ProcessorCount ? context.ProcessorCount() : TvxTools::GetNumberOfProcessors();
  s.MaxParallelTasks = basics.integer(u"MaxParallelTasks", processors, true);
  s.AllowNoBlobsConversion = basics.boolean(u"AllowNoBlobsConversion", false, true);
  s.DefaultBlobNameTemplate = common.text(u"DefaultBlobNameTemplate", u"%firstfilename", true);
  s.DefaultBlobViewNameTemplate = common.text(u"DefaultBlobViewNameTemplate", u"%firstviewname", true);
  s.CreateBackup = basics.boolean(u"CreateBackup", false, true);
  const std::u16string data_backup_path = TvxVelmo::GetDataBackupPath();
  s.BackupPath = TvxFiles::CheckPathExt(basics.text(u"BackupPath", data_backup_path, true));
  if (s.BackupPath.empty()) s.BackupPath = data_backup_path;
  std::u16string trusted_list;
  if (s.UseTrustedIpList) trusted_list = basics.text(u"TrustedIpList", u"", true);

  // Derived values. The number of process-queue slots stays as made at
  // start-up; the row limit of the job data sets follows.
  if (s.ProcessInterval < 1) s.ProcessInterval = 1;
  if (s.QueueStackSize > kMaxQueueStackSize - 1) s.QueueStackSize = kMaxQueueStackSize;
  s.LowWaterMark = low_water_mark(s.QueueStackSize);
  context.Connections.QUAdoQuery.SetRowLimit(s.QueueStackSize);
  context.Connections.STAdoQuery.SetRowLimit(s.QueueStackSize);

  s.TrustedAddresses = context.LocalAddresses;
  for (std::u16string& piece : comma_pieces(trusted_list)) s.TrustedAddresses.push_back(std::move(piece));

  if (context.IsPrimary()) {
    s.DistributorMode = basics.boolean(u"DistributorMode", false, false);
    context.Registered = true;
  } else {
    s.DistributorMode = false;
    context.Registered = false;
  }

  const std::u16string destination = UpperCaseCopy(vx::trim_copy(basics.text(u"BlobDestination", u"FILESYSTEM", true)));
  s.BlobDestination = destination == u"DATABASE" ? vxBD_Database : vxBD_FileSystem;
  if (!s.BlobPath.empty()) TvxFiles::CreatePath(s.BlobPath, true);
}

// Folders become the pattern of their ".xml" files.
void apply_path_rule(TvxKESPHotFolder& folder) {
  if (LowerCaseCopy(folder.Path).find(u".xml") == std::u16string::npos)
    folder.Path = TvxFiles::CheckPathExt(folder.Path) + u"*.xml";
}

// The properties of a listed node; false when they cannot be read.
bool read_node_properties(TvxConfigManager& store, const std::u16string& key, TProperties& properties) {
  try {
    return store.GetNodeProperties(key, properties, true, false, false, u"", "", false, false, false);
  } catch (const std::exception&) {
    vx::record_current_exception("read node properties");
    return false;
  }
}

// Reads the properties by name (without regard to case) and adds a missing
// one with its default, so that writing the list back creates it.
class PropertyReader {
 public:
  PropertyReader(TvxConfigManager& store, TProperties& properties) : store_(store), properties_(properties) {}
  Variant value(const char16_t* name, const Variant& fallback) {
    return store_.GetPropertyValueByName(name, fallback, properties_, true);
  }
  bool boolean(const char16_t* name, bool fallback) { return value(name, Variant(fallback)).to_bool(); }
  int32_t integer(const char16_t* name, int32_t fallback) { return value(name, Variant(fallback)).to_int32(); }
  std::u16string text(const char16_t* name, const std::u16string& fallback) {
    return value(name, Variant(fallback)).to_string();
  }

 private:
  TvxConfigManager& store_;
  TProperties& properties_;
};

// Appends one slot per node at any depth below `root` and fills them in
// list order, one per node whose properties can be read, from
// fill(node, values); each such node's properties go back to the store,
// which creates the values that were missing. Slots left over at the end
// stay empty (inactive).
template <typename Record, typename Fill>
void fill_from_nodes(TvxConfigManager& store, const char16_t* root, std::vector<Record>& table, Fill fill) {
  TConfigNodes nodes;
  store.GetRecursiveChildNodes(root, nodes, true, true, false);
  size_t next = table.size();
  table.resize(table.size() + nodes.size());
  for (const TConfigNode& node : nodes) {
    TProperties properties;
    if (!read_node_properties(store, node.Key, properties)) continue;
    PropertyReader values(store, properties);
    table[next++] = fill(node, values);
    store.SaveNodeProperties(node.Key, properties, false, false, nullptr);
  }
}

}  // namespace

void LoadBaseConfiguration(TDaemonContext& Context) {
  log_debug(Context, u"loading base service configuration");
  auto settings = std::make_shared<TDaemonSettings>(*Context.Settings.Get());
  try {
    read_base_configuration(Context, *settings);
  } catch (...) {
    // What was read before the failure stays in force.
    Context.Settings.Publish(settings);
    throw;
  }
  // The PUT commands take no AuthCode: with external requests on and the
  // trusted list off, any peer may upload.
  const bool uploads_open = settings->AcceptExternalRequests && !settings->UseTrustedIpList;
  Context.Settings.Publish(std::move(settings));
  if (uploads_open)
    Context.ConsoleTools->Log(vxLog_Warning, u"uploads are open to every address", u"localhost", 0, vxLOT_System);
}

void LoadHotFolders(TDaemonContext& Context) {
  log_debug(Context, u"loading hot folders");
  TvxConfigManager& store = *Context.ConfigManager;
  TvxKESPHotFolders table;

  TProperties legacy;
  store.GetNodeProperties(kHotFoldersNode, legacy, true, false, false, u"", "", false, false, false);
  for (const TProperty& property : legacy) {
    TvxKESPHotFolder folder;
    folder.Active = true;
    folder.Name = property.Name;
    folder.Path = property.Value.to_string();
    folder.QueueState = vxQS_Import;
    apply_path_rule(folder);
    table.push_back(std::move(folder));
  }

  fill_from_nodes(store, kHotFoldersNode, table, [](const TConfigNode& node, PropertyReader& values) {
    TvxKESPHotFolder folder;
    folder.Active = values.boolean(u"Active", true);
    folder.Name = TvxConfigManager::Convert2VisKey(node.RelKey);
    folder.Path = values.text(u"Path", u"");
    folder.QueueTask = StrToQueueTask(values.text(u"QueueTask", u"Export"), vxQT_Export);
    folder.QueueState = vxQS_Idle;
    folder.ExportService = values.text(u"ExportService", u"");
    folder.ExportScheme = values.text(u"ExportScheme", u"");
    folder.Destination = values.text(u"ExportDestination", u"");
    folder.ConversionScheme = values.text(u"ConversionScheme", u"");
    folder.PreScriptScheme = values.text(u"PreScriptScheme", u"");
    folder.PostScriptScheme = values.text(u"PostScriptScheme", u"");
    folder.Project = values.text(u"Project", u"");
    folder.SourceAppName = values.text(u"Application", u"velmo KESP daemon");
    folder.Subject = values.text(u"Subject", u"");
    folder.Priority = values.integer(u"Priority", 0);
    folder.OverwriteXMLCfg = values.boolean(u"OverwriteXMLConfig", false);
    folder.RemoveMetaData = values.boolean(u"RemoveMetaData", false);
    folder.ZUVGenTableFld = values.text(u"ZUVGentableField", u"");
    folder.BackupPath = values.text(u"BackupPath", u"");
    if (!folder.BackupPath.empty()) folder.BackupPath = TvxFiles::CheckPathExt(folder.BackupPath);
    folder.AllowedPaths = values.text(u"AllowedPaths", u"");
    apply_path_rule(folder);
    return folder;
  });

  // A folder that does not exist is said once a load (a placeholder left in
  // an imported path, a typing error); the scans stay as they are.
  for (const TvxKESPHotFolder& folder : table) {
    if (!folder.Active) continue;
    const std::u16string path = vx::extract_file_path(folder.Path);
    struct stat st {};
    if (path.empty() || (::stat(vx::utf16_to_utf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode))) continue;
    Context.ConsoleTools->Log(vxLog_Warning,
                              u"hot folder " + folder.Name + u": folder " + path + u" does not exist",
                              u"localhost", 0, vxLOT_System);
  }

  std::lock_guard<TDaemonLock> guard(Context.HotFolderLock);
  Context.HotFolders.swap(table);
}

void LoadInstanceTasks(TDaemonContext& Context) {
  log_debug(Context, u"loading instance tasks");
  TvxConfigManager& store = *Context.ConfigManager;
  TvxInstanceTasks table;
  fill_from_nodes(store, kTasksNode, table, [](const TConfigNode&, PropertyReader& values) {
    TvxInstanceTask task;
    task.Active = values.boolean(u"Active", false);
    task.InstanceId = values.integer(u"InstanceId", -1);
    task.InstanceToken = values.text(u"InstanceToken", u"");
    task.Priority = values.integer(u"Priority", -1);
    task.Application = values.text(u"Application", u"");
    task.Origin = values.text(u"Origin", u"");
    task.User = values.text(u"User", u"");
    task.Host = values.text(u"Host", u"");
    task.Subject = values.text(u"Subject", u"");
    task.Project = values.text(u"Project", u"");
    CompileInstanceTaskFilters(task);
    return task;
  });

  std::lock_guard<TDaemonLock> guard(Context.InstanceTaskLock);
  Context.InstanceTasks.swap(table);
}
