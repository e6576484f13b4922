// TDaemonContext: everything the parts of one daemon instance share: the
// service objects, the two database connections, the settings, the tables
// (process queue, registered instances, hot folders, instance tasks), the
// flags through which threads and HTTP commands talk to each other, the
// statistics counters, the worker-thread references and the four locks.
// DaemonMain makes one per run; tests make several in one process. Whatever
// needs the context gets it passed in.
// Thread-safety: the service objects and the paths are set during start-up
// and freed at shutdown by the main thread; the flags and counters are
// atomics; each table is guarded by its lock (ProcessQueueLock before
// InstanceTaskLock, no other pair held together); the settings are an
// immutable snapshot swapped as a whole; RunningThreads and the thread
// objects change only in the main thread (the "exists" flags are atomic).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "daemon/daemon_connections.h"
#include "daemon/daemon_locks.h"
#include "daemon/daemon_options.h"
#include "daemon/daemon_settings.h"
#include "daemon/hot_folder_records.h"
#include "daemon/instance_records.h"
#include "daemon/instance_task_records.h"
#include "daemon/process_queue_records.h"
#include "daemon/synchronize_queue.h"
#include "daemon/thread_steps.h"
#include "daemon/worker_thread.h"
#include "platform/classes/string_list.h"
#include "platform/datetime/date_time.h"
#include "platform/rtl/unique_fd.h"

class TvxClassFactory;
class TvxConsoleTools;
class TvxConfigManager;
class TvxScriptManager;
class TvxQueueManager;
class TvxEngineManager;
class IvxTULMManager;
class TClientManager;

// Cycle bodies a test runs in place of a worker thread's own cycle (each
// one that is set); the program never sets them.
struct TDaemonTestCycleBodies {
  std::function<void()> Tasks;
  std::function<void()> Process;
  std::function<void()> Queue;
  std::function<void()> HotFolder;
};

class TDaemonContext {
 public:
  // The names the program and its class factory go by.
  static constexpr char kServerName[] = "VELMO KESP DAEMON";
  static constexpr char kTechAppName[] = "vxkespsrv";

  explicit TDaemonContext(TDaemonOptions Options = {});
  // Asks every worker thread still running to end and waits for it, then
  // frees the service objects in the shutdown order.
  ~TDaemonContext();
  TDaemonContext(const TDaemonContext&) = delete;
  TDaemonContext& operator=(const TDaemonContext&) = delete;

  // The primary has the instance id 0.
  bool IsPrimary() const { return InstanceId == 0; }
  // The registry key of this instance's "UnfinishedDocId" (HKEY_LOCAL_MACHINE).
  std::u16string InstanceRegistryKey() const;

  // --- Start parameters -------------------------------------------------------------
  const TDaemonOptions Options;
  int32_t InstanceId = 0;  // from the console tools (step 2); fixed afterwards

  // --- Service objects (created in this order during start-up, freed at shutdown) ---
  std::unique_ptr<TvxClassFactory> ClassFactory;
  std::unique_ptr<TvxConsoleTools> ConsoleTools;
  std::unique_ptr<TvxConfigManager> ConfigManager;
  std::unique_ptr<TvxScriptManager> ScriptManager;
  std::unique_ptr<TvxQueueManager> QueueManager;
  std::unique_ptr<IvxTULMManager> TULMManager;
  std::unique_ptr<TvxEngineManager> EngineManager;
  std::unique_ptr<TClientManager> ClientManager;

  // --- Database: PRAdoConnection, QUAdoConnection and their data sets ---------------
  TDaemonConnections Connections;

  // --- Identity and paths (fixed after start-up) -------------------------------------
  int32_t HttpPort = 4420;
  std::u16string EngineFolder;  // ends with "/"
  std::u16string PubRootPath;
  std::u16string TempPath;  // mode 0700
  // This process's use of TempPath (a shared flock on the folder, from the
  // start-up cleanup to the end of the process): a start of another
  // installation sharing the folder leaves the files of this one alone.
  vx::UniqueFd TempFolderUse;
  // A processed record whose deletion failed; empty when none. Read at
  // start-up, then written only by the processing thread.
  std::string UnfinishedDocId;
  TDateTime StartDate = 0;
  // The local IP addresses found at start-up followed by "127.0.0.1".
  std::vector<std::u16string> LocalAddresses;

  // --- Settings: the Basics values, the service URLs, TrustedAddresses ---------------
  TDaemonSettingsHolder Settings;

  // --- Tables -----------------------------------------------------------------------
  TProcessQueue ProcessQueue;      // ProcessQueueLock
  TInstances Instances;            // ProcessQueueLock
  TvxKESPHotFolders HotFolders;    // HotFolderLock
  TvxInstanceTasks InstanceTasks;  // InstanceTaskLock
  // Jobs whose queue state could not be written (a full disk, a failing
  // database): not queued again before the time given, their retry
  // interval later. Expired entries go at the next filling.
  std::map<std::string, TDateTime> HeldBackJobs;  // ProcessQueueLock
  // The hot folders' import is paused for lack of free space (hot-folder
  // thread only).
  bool ImportPausedForSpace = false;

  // --- Flags ------------------------------------------------------------------------
  std::atomic<bool> StopRequested{false};
  std::atomic<bool> QueueTrigger{false};
  std::atomic<bool> ProcessTrigger{false};
  std::atomic<bool> HotFolderTrigger{false};
  std::atomic<bool> RefreshRequested{false};
  std::atomic<bool> Registered{false};
  std::atomic<bool> ProxyMode{false};

  // --- Counters (64 bits: a 32-bit millisecond total wraps after 49.7 days) -----------
  std::atomic<uint64_t> HttpRequests{0};
  std::atomic<int64_t> HttpUploads{0};
  std::atomic<int64_t> HotFolderUploads{0};
  std::atomic<uint64_t> ProcessedDocuments{0};
  std::atomic<uint64_t> ProcessedData{0};
  std::atomic<uint64_t> TotalProcessTime{0};    // milliseconds
  std::atomic<uint64_t> AverageProcessTime{0};  // milliseconds
  std::atomic<int64_t> RunningThreads{0};       // changed by the main thread only
  std::atomic<int64_t> RunningDirectRequests{0};

  // --- Worker threads and their end notices -----------------------------------------
  TWorkerThreadRef TasksThread;
  TWorkerThreadRef ProcessThread;
  TWorkerThreadRef QueueThread;
  TWorkerThreadRef HotFolderThread;
  // Calls for the main thread (end notices), run by the main loop.
  TSynchronizeQueue MainThreadQueue;

  // --- Locks ------------------------------------------------------------------------
  TDaemonLock ProcessQueueLock{TDaemonLockRank::ProcessQueue};
  TDaemonLock HotFolderLock{TDaemonLockRank::HotFolder};
  TDaemonLock InstanceTaskLock{TDaemonLockRank::InstanceTask};
  TDaemonLock DirectProcessingLock{TDaemonLockRank::DirectProcessing};

  // The worker threads and HTTP handlers at work, with their steps (what the
  // stop deadline logs).
  TThreadSteps ThreadSteps;

  // --- Seams for tests --------------------------------------------------------------
  // The host's IP addresses (TvxNet::GetLocalIP by default).
  std::function<bool(TStrings& Addresses)> LocalAddressLookup;
  // The number of processors (TvxTools::GetNumberOfProcessors by default).
  std::function<int32_t()> ProcessorCount;
  TDaemonTestCycleBodies TestCycleBodies;
  // Called by the hot-folder import with a file's name between its loading
  // and its claim (tests change the file there); the program never sets it.
  std::function<void(const std::u16string& FileName)> HotFolderBeforeClaim;

  // Asks every worker thread that exists to terminate and waits for each,
  // without end notices (used when the start-up failed half-way).
  void StopWorkerThreadsNow();
};
