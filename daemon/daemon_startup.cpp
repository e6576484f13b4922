#include "daemon/daemon_startup.h"

#include <sys/stat.h>

#include <cerrno>

#include "daemon/daemon_context.h"
#include "daemon/daemon_internal.h"
#include "daemon/daemon_log.h"
#include "daemon/token_mask.h"
#include "daemon/working_file_notes.h"
#include "engines/engine_folder.h"
#include "foundation/vx_files.h"
#include "foundation/vx_registry.h"
#include "foundation/vx_strings.h"
#include "platform/classes/string_list.h"
#include "platform/datetime/clock.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_console_tools.h"
#include "runtime/vx_velmo.h"

namespace {

using vx::daemon_internal::kLocalhost;
using vx::daemon_internal::log_line;
using vx::daemon_internal::number;

constexpr uint32_t kAddressRetryMsecs = 5000;
constexpr uint32_t kAddressLimitSecs = 301;

// The instance's own temp folder: the installation's temp folder + the
// program's short name + "-" + the id in three digits + "~~~/", made with
// mode 0700 (the pipeline's file names there carry the instance token).
std::u16string instance_temp_path(int32_t instance_id) {
  const std::u16string path = TvxVelmo::GetTempPath(false, false) + TvxVelmo::GetProgramTechName() + u"-" +
                              TvxStrings::FillIntNullW(instance_id, 3) + u"~~~/";
  TvxFiles::CreatePath(path.substr(0, path.size() - 1), true);  // the levels above it
  const std::string os_path = vx::utf16_to_utf8(path);
  if (::mkdir(os_path.c_str(), 0700) != 0 && errno == EEXIST) ::chmod(os_path.c_str(), 0700);
  return path;
}

}  // namespace

bool ParseDaemonPort(const std::u16string& Text, int32_t& Port) {
  if (Text.empty() || Text.size() > 5) return false;
  int32_t value = 0;
  for (char16_t c : Text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  if (value < 1 || value > 65535) return false;
  Port = value;
  return true;
}

void ApplyStartParameters(TDaemonContext& Context) {
  TvxConsoleTools& tools = *Context.ConsoleTools;
  const TDaemonOptions& options = Context.Options;
  if (options.SvcMode) tools.AsService = *options.SvcMode;
  if (options.InstanceToken) tools.InstanceToken = *options.InstanceToken;
  if (options.InstanceId) {
    tools.InstanceId = *options.InstanceId;
    const std::u16string instance = vx::utf8_to_utf16(TDaemonContext::kTechAppName) + u"-" + number(tools.InstanceId);
    tools.MutexName = instance;
    tools.LogFile = TvxVelmo::GetLogPath() + instance;
  }
  Context.InstanceId = tools.InstanceId;
}

bool ReadHttpPort(TDaemonContext& Context, std::string& Error) {
  std::u16string text;
  if (Context.Options.Port) {
    text = *Context.Options.Port;
  } else {
    text = Context.ConsoleTools->GetStartParameter(u"port", Variant(std::u16string(u"4420")), "--", "=").to_string();
  }
  if (ParseDaemonPort(text, Context.HttpPort)) return true;
  Error = "invalid port parameter \"" + vx::utf16_to_utf8(text) + "\" (a number from 1 to 65535)";
  return false;
}

void LogBanner(TDaemonContext& Context) {
  log_line(Context, vxLog_Startup, u"welcome to " + vx::utf8_to_utf16(TDaemonContext::kServerName));
  log_line(Context, vxLog_Startup, u"version " + TvxVelmo::GetProgramVersionString());
  log_line(
      Context, vxLog_Startup,
      Context.IsPrimary() ? u"instance id is 0 (primary instance)" : u"instance id is " + number(Context.InstanceId));
  // The token is the secret of the commands that need an AuthCode: only
  // its beginning goes to the log.
  log_line(Context, vxLog_Startup, u"instance token is " + MaskedToken(Context.ConsoleTools->InstanceToken));
}

void InitializeContextValues(TDaemonContext& Context) {
  Context.PubRootPath = TvxVelmo::GetPubRootPath();
  Context.TempPath = instance_temp_path(Context.InstanceId);
  Context.EngineFolder = vx::engine_folder(u"", Context.InstanceId);
  Context.StartDate = Now();
  Context.HttpRequests = 0;
  Context.ProcessedDocuments = 0;
  Context.ProcessedData = 0;
  Context.QueueTrigger = false;
  Context.ProcessTrigger = false;
  Context.HotFolderTrigger = false;
  Context.TotalProcessTime = 0;
  Context.AverageProcessTime = 0;
  Context.HttpUploads = 0;
  Context.HotFolderUploads = 0;
  Context.RefreshRequested = false;
  Context.RunningDirectRequests = 0;
  {
    std::lock_guard<TDaemonLock> guard(Context.ProcessQueueLock);
    Context.Instances.clear();
  }
  {
    std::lock_guard<TDaemonLock> guard(Context.HotFolderLock);
    Context.HotFolders.clear();
  }
  Context.ProxyMode = TvxVelmo::IsProxy();
  Variant none(std::u16string{});
  Context.UnfinishedDocId = vx::utf16_to_ansi(
      TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, Context.InstanceRegistryKey(), u"UnfinishedDocId", none, false)
          .to_string());
}

void DeleteEarlierRunsWorkingFiles(TDaemonContext& Context) {
  const int32_t deleted = DeleteEarlierWorkingFiles(Context.TempPath, &Context.TempFolderUse);
  if (deleted > 0)
    log_line(Context, vxLog_Warning,
             u"deleted " + number(deleted) + u" working file" + (deleted == 1 ? u"" : u"s") +
                 u" of earlier runs from " + Context.TempPath);
}

void CollectLocalAddresses(TDaemonContext& Context) {
  log_line(Context, vxLog_Startup, u"determining local ip addresses");
  TStringList found;
  const uint32_t start = vx::tick_count();
  bool ok = false;
  for (;;) {
    found.Clear();
    ok = Context.LocalAddressLookup(found) && found.Count() > 0 && found[0] != u"0.0.0.0";
    if (ok) break;
    vx::sleep_msecs(kAddressRetryMsecs);
    if ((vx::tick_count() - start) / 1000 >= kAddressLimitSecs) break;
  }
  Context.LocalAddresses.clear();
  if (!ok) {
    log_line(Context, vxLog_Warning, u"unable to determine local ips");
  } else {
    std::u16string joined;
    for (int32_t i = 0; i < found.Count(); ++i) {
      Context.LocalAddresses.push_back(found[i]);
      joined += (i > 0 ? u" " : u"") + found[i];
    }
    log_line(Context, vxLog_Startup, (found.Count() == 1 ? u"local ip is " : u"local ips are ") + joined);
  }
  Context.LocalAddresses.push_back(u"127.0.0.1");
}

void LogProcessorCount(TDaemonContext& Context) {
  const int32_t count = Context.ProcessorCount();
  log_line(Context, vxLog_Startup, u"running on " + number(count) + u" cpu core" + (count == 1 ? u"" : u"s"));
}

std::u16string QueueRecordCountLine(int64_t Count) {
  return number(Count) + u" queue record" + (Count == 1 ? u"" : u"s") + u" found";
}
