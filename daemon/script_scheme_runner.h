// ExecuteScriptScheme: the one runner of stored script schemes on a
// document, for the pre- and post-processing of the pipeline and for direct
// processing. A run builds a fresh script engine with the daemon's library,
// publishes the document as "vxDocument" and the run context as
// "vxScriptEngine", runs every step of the scheme in order and hands the
// document and the flags the scripts set back to the caller.
// Runs in the calling thread; several runs on different threads are fine,
// each with its own engine and objects. Runs meet at the script manager's
// SchemeLock: a run loads its scheme under the write side and then holds the
// read side until it ends, so a run waits in its load while another runs.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/records_document.h"
#include "queue/queue_record.h"

class TDaemonContext;
namespace vx::script {
class Engine;
}

// The classes every scheme run's engine has besides the script libraries,
// registered once per process into what its runner starts from: the
// document object's class, then TvxEINVOICEDocumentProxy with the model
// classes its Document reaches.
void SchemeRunClasses(vx::script::Engine& engine);

// Runs the scheme SchemeName on the document. StackId, JobDocCount and
// JobDocStep become the document object's JobId, JobDocCount and
// JobDocStep. Blobs is condensed first. True when every step ran: Record,
// Fields, Blobs, the four flags and Message (the scripts' message) then
// hold what the scripts left. False with ErrorMessage "script processing
// exception (...)" (logged as an error) when the scheme cannot be loaded or
// a step fails; the caller's values then stay as they were (Blobs
// condensed). An empty SchemeName gives false at once and logs nothing.
// The context's ConsoleTools, ScriptManager and EngineManager must be set.
bool ExecuteScriptScheme(TDaemonContext& Context, const std::u16string& SchemeName, const std::string& StackId,
                         int32_t JobDocCount, int32_t JobDocStep, TDocumentQueueRecord& Record,
                         TvxDocumentFields& Fields, TvxDocumentBlobs& Blobs, bool& AllowProcessing,
                         bool& DeleteFromQueue, bool& RetriesChanged, bool& RetryDateChanged, std::u16string& Message,
                         std::u16string& ErrorMessage);
