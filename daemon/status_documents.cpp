/*
 * Builds the daemon's status texts: the overall status, the internal log lines and the state of
 * one job. Each builder fills a TvxConfigTools of its own with named values and turns it into one
 * string at the end, so calls share no builder state. The values come from the daemon context, its
 * current settings and the console tools; small helpers turn some of them into display text.
 * Running counters are read one after another, so they need not all belong to the same moment.
 */
#include "daemon/status_documents.h"

#include <exception>
#include <memory>
#include <vector>

#include "daemon/daemon_connections.h"
#include "daemon/daemon_context.h"
#include "daemon/daemon_internal.h"
#include "daemon/process_queue.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_files.h"
#include "foundation/vx_types.h"
#include "platform/rtl/last_error.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/text/text_convert.h"
#include "runtime/config_tools.h"
#include "runtime/vx_console_tools.h"
#include "runtime/vx_velmo.h"

namespace {

using vx::daemon_internal::u16;

// Drops the id that AddConfigParam returns; code that wants to attach an attribute has to call
// AddConfigParam itself.
void add(TvxConfigTools& tools, const char16_t* name, const Variant& value) {
  tools.AddConfigParam(name, value, false, false);
}

// "Active" when the connection reports its status "1", else "Unknown (" +
// the value + ")"; a failed read gives the text without closing bracket.
std::u16string connection_status_text(TDaemonContext& context) {
  try {
    const std::string status =
        TDaemonConnections::GetConnectionProperty(context.Connections.PRAdoConnection.Get(), "Connection Status");
    return status == "1" ? std::u16string(u"Active") : u"Unknown (" + u16(status) + u")";
  } catch (const std::exception&) {
    // Recorded here because the exception goes no further: a failed status check costs one value
    // and not the whole status text.
    vx::record_current_exception("reading the database connection status");
    return u"Unknown (statuscheck failed";
  }
}

// StartDate in the short date and long time formats of the process's
// format settings.
std::u16string start_date_text(TDateTime start) {
  // Date format, one blank and time format are joined into a single format string, so one call
  // formats both parts.
  const std::u16string format =
      vx::ansi_to_utf16(GetLocaleShortDateFormat()) + u" " + vx::ansi_to_utf16(GetLocaleLongTimeFormat());
  return FormatDateTime(format, start);
}

}  // namespace

// Converts the average milliseconds per document into documents per hour: 1500 ms gives 3600000 /
// 1500 = 2400. Zero has no rate and would divide by zero, so it gives "Unknown".
std::u16string ThroughputText(uint64_t AverageProcessTimeMsecs) {
  if (AverageProcessTimeMsecs == 0) return u"Unknown";
  const double per_hour = 3600000.0 / static_cast<double>(AverageProcessTimeMsecs);
  return u16(TvxConversion::RealToStr(per_hour, 3)) + u" documents per hour";
}

std::u16string ThreadStatusText(const TWorkerThreadRef& Thread) {
  return Thread.Exists.load() ? u"Active" : u"Inactive";
}

// Collects the values in a fixed order under the name vxStatus. Two of them, RegisteredInstances
// and ProcessQueueSize, are added only on the primary instance, so a reader must cope with their
// absence.
std::string BuildStatusXml(TDaemonContext& Context) {
  TDaemonContext& c = Context;
  // Holding this pointer keeps one settings object alive to the end, so all settings values below
  // belong together even if the context gets new settings meanwhile.
  const std::shared_ptr<const TDaemonSettings> settings = c.Settings.Get();
  TvxConsoleTools& log = *c.ConsoleTools;
  TvxConfigTools tools;
  add(tools, u"ServerName", Variant(u16(TDaemonContext::kServerName)));
  add(tools, u"ServerVersion", Variant(TvxVelmo::GetProgramVersionString()));
  add(tools, u"InstanceId", Variant(c.InstanceId));
  add(tools, u"InstanceToken", Variant(log.InstanceToken));
  if (c.IsPrimary()) {
    int32_t slots = 0;
    {
      // The lock covers only the reading of the size and is released before the value is added.
      std::lock_guard<TDaemonLock> guard(c.ProcessQueueLock);
      slots = static_cast<int32_t>(c.Instances.size());
    }
    // One more than the list holds, so an empty list is reported as 1 and two entries as 3.
    add(tools, u"RegisteredInstances", Variant(slots + 1));
  }
  add(tools, u"StartDate", Variant(start_date_text(c.StartDate)));
  add(tools, u"UpTime", Variant(static_cast<int64_t>(log.GetServiceUpTime())));
  add(tools, u"HttpRequests", Variant(static_cast<int64_t>(c.HttpRequests.load())));
  add(tools, u"HttpUploadEnabled", Variant(settings->UploadEnabled));
  add(tools, u"HttpUploads", Variant(c.HttpUploads.load()));
  add(tools, u"HotFolderUploads", Variant(c.HotFolderUploads.load()));
  add(tools, u"ExportRetries", Variant(settings->ExportRetries));
  add(tools, u"RetryTime", Variant(settings->RetryTime));
  add(tools, u"DbConnectionStatus", Variant(connection_status_text(c)));
  add(tools, u"ProcessThreadStatus", Variant(ThreadStatusText(c.ProcessThread)));
  add(tools, u"HotFolderThreadStatus", Variant(ThreadStatusText(c.HotFolderThread)));
  add(tools, u"QueueThreadStatus", Variant(ThreadStatusText(c.QueueThread)));
  add(tools, u"TasksThreadStatus", Variant(ThreadStatusText(c.TasksThread)));
  add(tools, u"ProcessInterval", Variant(u16(std::to_string(settings->ProcessInterval)) + u"sec"));
  add(tools, u"HotFolderInterval", Variant(u16(std::to_string(settings->HotFolderInterval)) + u"sec"));
  if (c.IsPrimary()) add(tools, u"ProcessQueueSize", Variant(ActiveQueueEntryCount(c)));
  add(tools, u"ProcessedDocuments", Variant(static_cast<int64_t>(c.ProcessedDocuments.load())));
  add(tools, u"ProcessedData",
      Variant(u16(TvxFiles::ByteToMb(static_cast<int64_t>(c.ProcessedData.load()))) + u" MByte"));
  // Read once, so that the average and the throughput computed from it agree even when the counter
  // changes in between.
  const uint64_t average = c.AverageProcessTime.load();
  add(tools, u"AverageProcessTime", Variant(u16(std::to_string(average)) + u"ms"));
  add(tools, u"Throughput", Variant(ThroughputText(average)));
  add(tools, u"LogFile", Variant(log.GetActiveLogFile()));
  add(tools, u"LogLevel", Variant(log.GetLogLevel()));
  add(tools, u"LogCount", Variant(static_cast<int64_t>(log.LogCount.load())));
  add(tools, u"CurrentWarnings", Variant(static_cast<int64_t>(log.SysWarningsToday())));
  add(tools, u"CurrentErrors", Variant(static_cast<int64_t>(log.SysErrorsToday())));
  add(tools, u"CurrentCriticals", Variant(static_cast<int64_t>(log.SysCriticalsToday())));
  add(tools, u"OverallWarnings", Variant(static_cast<int64_t>(log.SysWarnings())));
  add(tools, u"OverallErrors", Variant(static_cast<int64_t>(log.SysErrors())));
  add(tools, u"OverallCriticals", Variant(static_cast<int64_t>(log.SysCriticals())));
  return tools.BuiltConfigString(u"vxStatus", false, false, false);
}

std::string BuildStatusLogXml(TDaemonContext& Context) {
  TvxConfigTools tools;
  // Every line is added under the same name, Log, so repeated names have to be allowed before the
  // loop.
  tools.AllowMultiParams = true;
  for (const std::u16string& line : Context.ConsoleTools->IntLogLines()) add(tools, u"Log", Variant(line));
  return tools.BuiltConfigString(u"vxStatusLog", false, false, false);
}

// Describes one queue entry under the name vxJob. An inactive entry still gives JobId and StackId,
// both with empty text, but no DocId, so the result keeps its basic shape.
std::string BuildJobXml(const TProcessQueueEntry& Job) {
  TvxConfigTools tools;
  tools.AllowMultiParams = true;
  // Read once, so the ids and the record list follow the same answer.
  const bool active = Job.Active;
  add(tools, u"JobId", Variant(active ? Job.JobId : std::string()));
  add(tools, u"StackId", Variant(active ? Job.StackId : std::string()));
  if (active) {
    for (const TvxJobRecordEntry& record : Job.Records) {
      // The returned id ties the KeyHash to this one DocId, which its name could not do, as the
      // name repeats for each record.
      const int32_t id = tools.AddConfigParam(u"DocId", Variant(record.DocId.str()), false, false);
      tools.AddAttribute(id, u"KeyHash", Variant(record.KeyHash.str()));
    }
  }
  return tools.BuiltConfigString(u"vxJob", false, false, false);
}
