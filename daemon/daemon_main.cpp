#include "daemon/daemon_main.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "config/vx_class_factory.h"
#include "config/vx_config_manager.h"
#include "daemon/client_manager.h"
#include "daemon/console_control.h"
#include "daemon/daemon_context.h"
#include "daemon/daemon_log.h"
#include "daemon/daemon_settings_loader.h"
#include "daemon/daemon_startup.h"
#include "daemon/daemon_threads.h"
#include "daemon/exception_text.h"
#include "daemon/first_start.h"
#include "daemon/hot_folder_import.h"
#include "daemon/process_queue.h"
#include "daemon/startup_checks.h"
#include "daemon/stop_deadline.h"
#include "daemon/tulm_adapter.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_types.h"
#include "platform/console/terminal.h"
#include "platform/db/database_waits.h"
#include "platform/db/db_backend.h"
#include "platform/process/service_notify.h"
#include "platform/rtl/last_error.h"
#include "platform/rtl/test_seams.h"
#include "platform/text/text_convert.h"
#include "queue/vx_queue_manager.h"
#include "runtime/doc_log_connection.h"
#include "runtime/store_probe.h"
#include "runtime/vx_console_tools.h"
#include "runtime/vx_velmo.h"
#include "scripting/vx_script_manager.h"

namespace {

using vx::daemon_internal::kLocalhost;
using vx::daemon_internal::log_line;

constexpr auto kMainLoopStep = std::chrono::milliseconds(10);

// A failure before logging works: the message to standard error.
int fail_before_logging(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

// The console control handler from step 1 to shutdown step 4, also on the
// ways out before it.
class ConsoleCtrlRegistration {
 public:
  ConsoleCtrlRegistration() { InstallConsoleCtrlHandler(); }
  ~ConsoleCtrlRegistration() { Remove(); }
  void Remove() {
    if (installed_) RemoveConsoleCtrlHandler();
    installed_ = false;
  }

 private:
  bool installed_ = true;
};

// Makes the install root's embedded default installation when it has none
// (the first start). False with `error` when that failed; `created` names
// the root when one was made.
bool PrepareInstallRoot(std::u16string& created, std::string& error) {
  created.clear();
  error.clear();
  const std::u16string root = TvxVelmo::GetSysPath();
  try {
    if (CreateEmbeddedInstallation(root)) created = root;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

// Delivers the end notices and the stop signal to the context.
void service_main_thread_queue(TDaemonContext& context) {
  context.MainThreadQueue.CheckSynchronize();
  if (ConsoleStopRequested()) context.StopRequested = true;
}

void start_thread(TDaemonContext& context, TWorkerThreadRef& ref, std::unique_ptr<TWorkerThread> thread) {
  ref.Exists = true;
  ref.Thread = std::move(thread);
  ref.Thread->Start(context.MainThreadQueue,
                    [&context](TWorkerThread& sender) { context.ClientManager->ThreadTerminated(sender); });
}

// Why the store cannot serve a start, in the database's own words
// (runtime/store_probe.h); empty when it can. With `serving_only`, a SQLite
// file that cannot be opened, a lock or a time-out are left to the load,
// which reports them.
std::u16string store_open_failure(bool serving_only) {
  std::u16string connection_string;
  try {
    connection_string = TvxVelmo::GetConnectionString(true);
  } catch (const std::exception& e) {
    return serving_only ? u"" : vx::utf8_to_utf16(e.what());
  }
  return vx::system_store_failure(connection_string,
                                  serving_only ? vx::StoreProbe::serving_only : vx::StoreProbe::every_failure);
}

// Console tools that only log (to the daily log of the instance and the
// console), for a start that ends before the configuration is read.
std::unique_ptr<TvxConsoleTools> log_only_console_tools(bool svc_mode) {
  auto tools = std::make_unique<TvxConsoleTools>(false);
  tools->ServerName = vx::utf8_to_utf16(TDaemonContext::kServerName);
  tools->ServerTechName = vx::utf8_to_utf16(TDaemonContext::kTechAppName);
  tools->AsService = svc_mode;
  tools->InstanceId = tools->GetStartParameter(u"instanceid", Variant(int32_t{0}), "--", "=").to_int32();
  tools->MutexName = tools->ServerTechName + u"-" + vx::daemon_internal::number(tools->InstanceId);
  tools->LogFile = TvxVelmo::GetLogPath() + tools->MutexName;
  tools->LogToFile = true;
  return tools;
}

// A start that ends for a store that cannot serve it, before or while the
// configuration is read: the reason and "initialization failed" go to the
// daily log and the console, and the run ends with exit code 0 like every
// other failed start.
int end_for_store(TDaemonContext& c, TStopDeadline& deadline, bool svc_mode, const std::u16string& reason) {
  deadline.SetConsoleTools(nullptr);
  c.ConsoleTools.reset();
  c.ClassFactory.reset();
  c.ConsoleTools = log_only_console_tools(svc_mode);
  deadline.SetConsoleTools(c.ConsoleTools.get());
  ApplyStartParameters(c);
  log_line(c, vxLog_Error, u"config manager database error (" + reason + u")");
  log_line(c, vxLog_Error, u"initialization failed");
  deadline.SetConsoleTools(nullptr);
  c.ConsoleTools.reset();  // writes the lines
  return 0;
}

// A lock wait on the database longer than the daemon's command time-out
// is logged once, and its end once (the wait itself goes on where the
// connection has no time-out). So is a database file that cannot be
// written, with its cause (each failed write still logs its own line).
void report_database_waits(TDaemonContext& c) {
  TvxConsoleTools* tools = c.ConsoleTools.get();
  vx::report_long_database_waits(
      std::chrono::seconds(vx::OpenOptions().command_timeout_secs), [tools](bool locked, const std::string& file) {
        const std::u16string name = vx::utf8_to_utf16(file);
        if (locked)
          tools->Log(vxLog_Warning, u"database is locked (" + name + u")", kLocalhost, 0, vxLOT_System);
        else
          tools->Log(vxLog_Info, u"database is no longer locked (" + name + u")", kLocalhost, 0, vxLOT_System);
      });
  vx::report_unwritable_databases([tools](const std::string& cause, const std::string& file) {
    const std::u16string name = vx::utf8_to_utf16(file);
    if (!cause.empty())
      tools->Log(vxLog_Error, u"database cannot be written (" + name + u"): " + vx::utf8_to_utf16(cause), kLocalhost, 0,
                 vxLOT_System);
    else
      tools->Log(vxLog_Info, u"database can be written again (" + name + u")", kLocalhost, 0, vxLOT_System);
  });
}

// Steps 6 to 23; false when the configuration store is not reachable
// ("initialization failed": the run ends at once).
bool start_up(TDaemonContext& c) {
  report_database_waits(c);
  // 6, 7
  InitializeContextValues(c);
  DeleteEarlierRunsWorkingFiles(c);
  // 8
  log_line(c, vxLog_Debug, u"engine work path is " + c.EngineFolder);
  if (c.ProxyMode) log_line(c, vxLog_Startup, u"running in proxy mode");
  // 9, 10
  CollectLocalAddresses(c);
  LogProcessorCount(c);
  // 11
  log_line(c, vxLog_Startup, u"starting config manager version 5.4.0");
  c.ConfigManager = std::make_unique<TvxConfigManager>(true, u"", u"vx_configuration");
  c.ConfigManager->CacheEnabled = true;
  c.ConfigManager->RaiseExceptions = true;
  if (!c.ConfigManager->IsConnected()) {
    // The database's own reason first: the run ends with the two lines below.
    const std::u16string status = c.ConfigManager->Message;
    if (const std::u16string reason = store_open_failure(false); !reason.empty())
      log_line(c, vxLog_Error, u"config manager database error (" + reason + u")");
    log_line(c, vxLog_Error, u"config manager is not connected to database (" + status + u")");
    log_line(c, vxLog_Error, u"initialization failed");
    return false;
  }
  // 12
  log_line(c, vxLog_Startup, u"publishing instance token");
  c.ConfigManager->PublishInstanceToken(TIdType(c.ConsoleTools->InstanceToken), c.InstanceId, c.HttpPort);
  // 13
  log_line(c, vxLog_Startup, u"loading configuration");
  LoadBaseConfiguration(c);
  LoadHotFolders(c);
  LoadInstanceTasks(c);
  // 14
  log_line(c, vxLog_Startup, u"starting script manager version 6.0.0");
  c.ScriptManager = std::make_unique<TvxScriptManager>();
  // 15
  log_line(c, vxLog_Startup, u"starting queue manager version 4.0.2");
  c.QueueManager = std::make_unique<TvxQueueManager>();
  if (const std::u16string blob_path = c.Settings.Get()->BlobPath; !blob_path.empty())
    c.QueueManager->BlobPath = blob_path;
  if (!c.QueueManager->IsConnected())
    log_line(c, vxLog_Warning, u"queue manager is not connected to database (" + c.QueueManager->Message + u")");
  // 16
  log_line(c, vxLog_Startup, u"starting tulm manager version 3.0.0");
  c.TULMManager = std::make_unique<TvxTULMManagerAdapter>();
  c.TULMManager->SetConsoleTools(c.ConsoleTools.get());
  c.TULMManager->RefreshWorkQueueList();
  // 17
  log_line(c, vxLog_Startup, u"starting engine manager version 8.6.1");
  c.EngineManager = std::make_unique<TvxEngineManager>();
  c.EngineManager->ConsoleTools = c.ConsoleTools.get();
  c.EngineManager->DefEnginePath = c.EngineFolder;
  c.EngineManager->ClearPluginPath();
  // 18
  log_line(c, vxLog_Startup, u"initializing queue database connections");
  c.Connections.Open(*c.ConsoleTools, c.Settings.Get()->QueueStackSize);
  // 19
  log_line(c, vxLog_Startup, u"checking queue table");
  const vx::ResultSet count =
      c.Connections.PRAdoQuery.Open("SELECT COUNT(*) AS DOCCOUNT FROM vx_queue WHERE SUBID = 0 AND TASK = :TASK",
                                    {{"TASK", Variant(std::u16string(u"EXPORT"))}});
  log_line(c, vxLog_Startup, QueueRecordCountLine(count.empty() ? 0 : count.value(0, "DOCCOUNT").to_int64()));
  // Hot-folder files claimed by a run that ended during their import are
  // settled before the process queue is filled and any thread runs.
  if (c.IsPrimary()) RecoverClaimedHotFolderFiles(c);
  // 20
  if (c.IsPrimary()) {
    log_line(c, vxLog_Startup, u"preparing process queue");
    PrepareProcessQueue(c);
    CheckDatabaseProcessQueue(c);
    FillProcessQueue(c);
  }
  // 21
  log_line(c, vxLog_Startup, u"starting client manager");
  c.ClientManager = std::make_unique<TClientManager>(c, c.HttpPort);
  // 22
  log_line(c, vxLog_Startup, u"starting threads");
  c.RunningThreads = 0;
  if (!c.ProxyMode) {
    const TThreadPriority work_priority = TvxTypes::GetThreadPriority(c.Settings.Get()->WorkThreadPriority);
    c.RunningThreads = 2;
    start_thread(c, c.TasksThread, std::make_unique<TTasksThread>(c, tpNormal));
    start_thread(c, c.ProcessThread, std::make_unique<TProcessThread>(c, work_priority));
    if (c.IsPrimary()) {
      c.RunningThreads = 4;
      start_thread(c, c.QueueThread, std::make_unique<TQueueThread>(c, tpNormal));
      start_thread(c, c.HotFolderThread, std::make_unique<THotFolderThread>(c, work_priority));
    }
  }
  // 23
  c.ConfigManager->PublishReadyState(c.InstanceId);
  log_line(c, vxLog_Startup, u"waiting for some work");
  vx::notify_service_manager("READY=1");
  return true;
}

void main_loop(TDaemonContext& c) {
  c.StopRequested = false;
  do {
    service_main_thread_queue(c);
    std::this_thread::sleep_for(kMainLoopStep);
  } while (!c.StopRequested);
  // A stop asked through HTTP ends the database waits as the signal does.
  vx::abandon_database_waits();
}

// Shutdown step 1: every worker thread is asked to end, and its end notice
// is awaited. Whatever happens, no worker thread runs afterwards.
void stop_threads(TDaemonContext& c) {
  log_line(c, vxLog_Shutdown, u"waiting for threads");
  vx::notify_service_manager("STOPPING=1");
  try {
    for (TWorkerThreadRef* ref : {&c.ProcessThread, &c.QueueThread, &c.HotFolderThread, &c.TasksThread})
      if (ref->Thread) ref->Thread->Terminate();
    while (c.RunningThreads > 0) {
      c.MainThreadQueue.CheckSynchronize();
      std::this_thread::sleep_for(kMainLoopStep);
    }
  } catch (const std::exception& e) {
    log_line(c, vxLog_Error, u"thread shutdown exception (" + ExceptionMessage(e) + u")");
  }
  c.StopWorkerThreadsNow();
}

// Shutdown step 3: each object in its own guard.
void free_service_objects(TDaemonContext& c) {
  auto guarded = [](auto&& free) {
    try {
      free();
    } catch (...) {
      vx::record_current_exception("freeing a daemon service object");
    }
  };
  guarded([&] { c.EngineManager.reset(); });
  guarded([&] { c.ScriptManager.reset(); });
  guarded([&] { c.ClientManager.reset(); });
  guarded([&] { c.QueueManager.reset(); });
  guarded([&] { c.TULMManager.reset(); });
  guarded([&] { c.ConfigManager.reset(); });
  guarded([&] { c.Connections.Close(); });
  guarded([&] { c.ClassFactory.reset(); });
  vx::report_long_database_waits({}, {});
  vx::report_unwritable_databases({});
}

}  // namespace

int DaemonMain(const TDaemonOptions& Options) {
  TDaemonContext context(Options);
  return DaemonMain(context);
}

int DaemonMain(TDaemonContext& Context) {
  TDaemonContext& c = Context;
  std::u16string created_root;
  std::string error;
  if (!PrepareInstallRoot(created_root, error)) return fail_before_logging(error);
  // After the first start, which installs the key ring they check.
  if (!RunStartupSelfTests(error)) return fail_before_logging(error);

  // 1
  const bool svc_mode = c.Options.SvcMode ? *c.Options.SvcMode
                                          : TvxConsoleTools::GetStartParam(u"svcmode", Variant(false), "--").to_bool();
  if (!svc_mode) vx::set_terminal_title(TDaemonContext::kServerName);
  ConsoleCtrlRegistration console_ctrl;
  // From a stop request on, the run ends by the deadline at the latest.
  TStopDeadline deadline(c);

  // A store that cannot serve (a SQLite file without the system's table or
  // with another shape, a server that refuses or does not answer within a
  // few seconds, a database without the tables) ends the start before any
  // read of the configuration, each of which would wait its connect
  // time-out and be tried again after a pause.
  if (const std::u16string reason = store_open_failure(true); !reason.empty())
    return end_for_store(c, deadline, svc_mode, reason);

  // 2, 3
  try {
    c.ClassFactory = std::make_unique<TvxClassFactory>();
    c.ClassFactory->ServerName = TDaemonContext::kServerName;
    c.ClassFactory->TechAppName = TDaemonContext::kTechAppName;
    c.ClassFactory->LoadV4Configuration();
    c.ConsoleTools = c.ClassFactory->CreateMosrelServiceConsoleTools();
    deadline.SetConsoleTools(c.ConsoleTools.get());
    ApplyStartParameters(c);
  } catch (const std::exception& e) {
    // After a failed read the store's message is the text of its connection
    // check ("... successful restored"), not the database's reason.
    std::u16string reason = store_open_failure(false);
    // A stop during the start gave up the read's waits: the start ends as
    // for a store that cannot serve.
    if (reason.empty() && ConsoleStopRequested()) reason = ExceptionMessage(e);
    if (!reason.empty()) return end_for_store(c, deadline, svc_mode, reason);
    return fail_before_logging(std::string("unable to start (") + e.what() + ")");
  }
  if (!ReadHttpPort(c, error)) return fail_before_logging(error);

  try {
    // 4
    if (!c.ConsoleTools->RegisterMutex(c.ConsoleTools->MutexName)) {
      deadline.SetConsoleTools(nullptr);
      c.ConsoleTools.reset();
      c.ClassFactory.reset();
      return 0;
    }
    // 5
    LogBanner(c);
    if (!created_root.empty()) log_line(c, vxLog_Startup, u"embedded installation created in " + created_root);
    if (!start_up(c)) {
      // The run ends here, without "done": as at the end of a process, the
      // objects go and the log lines written so far reach their outputs.
      c.ConsoleTools->CloseMutex(c.ConsoleTools->MutexName);
      free_service_objects(c);
      deadline.SetConsoleTools(nullptr);
      c.ConsoleTools.reset();
      return 0;
    }
    main_loop(c);
    // Shutdown 1 to 4
    stop_threads(c);
    log_line(c, vxLog_Shutdown, u"threads finished");
    log_line(c, vxLog_Shutdown, u"deallocating interfaces and buffers");
    free_service_objects(c);
    console_ctrl.Remove();
    c.ConsoleTools->CloseMutex(c.ConsoleTools->MutexName);
  } catch (const std::exception& e) {
    log_line(c, vxLog_Error, u"server exception (" + ExceptionMessage(e) + u")");
    c.ConsoleTools->CloseMutex(c.ConsoleTools->MutexName);
    // No worker thread may outlive the run, and nothing may log to the
    // console tools once they are gone.
    c.StopWorkerThreadsNow();
    free_service_objects(c);
  } catch (...) {
    log_line(c, vxLog_Error, u"server exception (unknown exception)");
    c.ConsoleTools->CloseMutex(c.ConsoleTools->MutexName);
    c.StopWorkerThreadsNow();
    free_service_objects(c);
  }
  // 5
  log_line(c, vxLog_Shutdown, u"done");
  deadline.SetConsoleTools(nullptr);
  c.ConsoleTools.reset();
  const vx::DatabaseWaitsGivenUp given_up = vx::database_waits_given_up();
  vx::test_wait_report("at_grace=" + std::to_string(given_up.at_grace) + " later=" + std::to_string(given_up.later) +
                       " audit_opened=" + std::to_string(vx::AuditConnection::opened()));
  vx::resume_database_waits();
  return 0;
}
