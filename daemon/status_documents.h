// The three documents of the HTTP interface, each a config string: the
// status document (root "vxStatus", 34 parameters in a fixed order, the
// primary's two extra ones only on the primary), the log document (root
// "vxStatusLog", one "Log" per line of the in-memory log, oldest first) and
// the job description (root "vxJob": "JobId", "StackId", then one "DocId"
// with the attribute "KeyHash" per record). Built on the calling HTTP
// connection thread; the statistics are read without locks and may be one
// document old. Stateless apart from what they read of the context.
#pragma once

#include <cstdint>
#include <string>

#include "daemon/process_queue_records.h"

class TDaemonContext;
struct TWorkerThreadRef;

// The "vxStatus" document of this instance.
std::string BuildStatusXml(TDaemonContext& Context);

// The "vxStatusLog" document: the console tools' in-memory log lines.
std::string BuildStatusLogXml(TDaemonContext& Context);

// The "vxJob" description of Job; a job that is not active gives empty
// "JobId" and "StackId" and no "DocId".
std::string BuildJobXml(const TProcessQueueEntry& Job);

// "Unknown" while the average is 0, else 3600000 / average with exactly
// three decimals and " documents per hour".
std::u16string ThroughputText(uint64_t AverageProcessTimeMsecs);

// "Active" while the thread exists, "Inactive" otherwise (worker threads
// are never suspended).
std::u16string ThreadStatusText(const TWorkerThreadRef& Thread);
