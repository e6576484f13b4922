// The script-thread library: publishes TvxScriptThreads to scripts (Create,
// Add, AddParameter, GetParameter, GetErrorMessage, GetResult, Start and
// the one-index properties Count and NumberOfProcessors). Used by the
// runner's registration list, so the script of a script thread can start
// threads of its own. Safe to call from any thread, each with its own engine.
#pragma once

namespace vx::script {
class Engine;
}

void RegisterTvxScriptThreadScriptLibrary(vx::script::Engine& engine);
