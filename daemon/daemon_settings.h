// The daemon's settings as one immutable snapshot (TDaemonSettings) and the
// holder that publishes it (TDaemonSettingsHolder). LoadBaseConfiguration
// copies the current snapshot, assigns the values as it reads them and
// publishes the copy as a whole, so a thread that reads the settings sees
// the old or the new snapshot, never a mix. The holder is internally locked
// and safe on any thread; a snapshot, once published, never changes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/enumerations.h"
#include "scripting/scripter_options.h"

// Every value of the Basics node, the two Common values, the three service
// URLs, the derived values and the trusted addresses, with the defaults the
// loader uses for a missing value (BlobPath, BackupPath and MaxParallelTasks
// get theirs from the installation and the machine when loaded).
struct TDaemonSettings {
  // Node "/velmo/Software/velmo kesp daemon/Basics"
  int32_t ExportRetries = 10;           // a record with this many retries or more is not taken
  int32_t RetryTime = 1;                // minutes before a failed record is retried
  bool StackProcessing = false;         // one job per stack instead of one per document
  int32_t ResetExportStateTime = 1440;  // minutes until a stuck record is set back to IDLE
  int32_t MaxProcessingTime = 43200;    // seconds until a job in process is dropped
  int32_t WorkThreadPriority = 3;       // processing and hot-folder threads (0..6)
  uint32_t ProcessInterval = 10;        // cycles between two fillings of the process queue; at least 1
  uint32_t HotFolderInterval = 10;      // cycles between two hot-folder scans; as read
  bool UploadEnabled = true;            // the PUT commands are served
  std::u16string BlobPath;              // folder of the blob files, ends with "/"
  int32_t QueueStackSize = 1000;        // process-queue slots and row limit of the job queries; at most 10000
  bool IndexLog = true;
  bool ScriptPreCompiling = true;
  // The script engines' options (HKEY_LOCAL_MACHINE "SOFTWARE\velmo\System\").
  TvxScripterOptions ScripterOptions;
  bool MergeIdenticalDocuments = false;
  bool AcceptExternalRequests = false;  // serve peers outside TrustedAddresses
  bool UseTrustedIpList = true;         // "TrustedIpList" is read; uploads only from trusted peers
  std::u16string OperatingTime;         // day-and-hour tokens such as "MO08"
  bool ManageOperatingTime = false;     // work only within OperatingTime
  int32_t MaxParallelTasks = 1;         // concurrent direct-processing requests
  bool AllowNoBlobsConversion = false;
  bool CreateBackup = false;
  std::u16string BackupPath;     // ends with "/"; the installation's data backup folder when empty
  bool DistributorMode = false;  // primary only: hand out jobs, process none
  TvxBlobDestination BlobDestination = vxBD_FileSystem;
  // Megabytes that must stay free on the blob folder's volume, or the hot
  // folders import nothing (the exports, which need room for their copies,
  // drain the queue); -1: the larger of 1 % of the volume and 256 MB, 0: no
  // reserve.
  int64_t ImportSpaceReserve = -1;
  // Seconds from a stop request until the process ends whatever its
  // threads still do (their steps logged, exit code 0, as after a kill);
  // 0 or less: no deadline. Above ordinary steps, below the service
  // unit's stop time-out of 300 s.
  int32_t StopDeadline = 120;

  // Node "/velmo/Software/Basics/Common"
  std::u16string DefaultBlobNameTemplate = u"%firstfilename";
  std::u16string DefaultBlobViewNameTemplate = u"%firstviewname";

  // Service registry
  std::u16string PrimaryUrl;  // this daemon's service, cluster node 0, instance 0
  std::u16string OwnUrl;      // this daemon's service, cluster node = own id, instance 0
  std::u16string DrevaUrl;    // the Dreva extraction service, cluster node 0, instance 0

  // Derived
  int32_t LowWaterMark = 100;  // QueueStackSize / 10 rounded half to even, at least 10

  // The local addresses (with "127.0.0.1") and, with UseTrustedIpList, the
  // trimmed pieces of "TrustedIpList"; looked up by exact comparison.
  std::vector<std::u16string> TrustedAddresses;
};

// The published snapshot; never empty (a default snapshot until the first
// load).
class TDaemonSettingsHolder {
 public:
  TDaemonSettingsHolder() : current_(std::make_shared<const TDaemonSettings>()) {}
  TDaemonSettingsHolder(const TDaemonSettingsHolder&) = delete;
  TDaemonSettingsHolder& operator=(const TDaemonSettingsHolder&) = delete;

  // The current snapshot; it stays valid while the caller holds it.
  std::shared_ptr<const TDaemonSettings> Get() const {
    std::lock_guard<std::mutex> guard(lock_);
    return current_;
  }
  // Replaces the snapshot (a null pointer is ignored).
  void Publish(std::shared_ptr<const TDaemonSettings> Settings) {
    if (!Settings) return;
    std::lock_guard<std::mutex> guard(lock_);
    current_.swap(Settings);
  }

 private:
  mutable std::mutex lock_;
  std::shared_ptr<const TDaemonSettings> current_;
};
