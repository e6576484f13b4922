// TvxRQScriptLibrary: the script library of the remote query client. It
// publishes TvxRemoteQuery (config/vx_remote_query.h) with its constructor,
// 12 methods and 15 properties; every member hands its arguments to one
// operation or field of the client. The script runner adds it to every
// engine it prepares. Registration runs on the engine's thread.
#pragma once

#include "platform/script/script_class.h"

class TvxRQScriptLibrary : public vx::script::ScriptLibrary {
 public:
  void Init(vx::script::Engine& engine) override;
};

// Adds the library to `engine` (the runner's registration row).
void AddRQScriptLibrary(vx::script::Engine& engine);
