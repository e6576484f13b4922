// TvxKespScriptFunctions: the script library the daemon adds to every
// script engine of its scheme runs. It defines the global function
// WriteLog(Text): Boolean, which writes Text to the daemon log of its
// context with the type "userlog" and returns true. A library object is
// used on the thread of the engine it initialises; the console tools it
// writes to are safe on any thread.
#pragma once

#include "platform/script/script_class.h"

class TDaemonContext;

class TvxKespScriptFunctions : public vx::script::ScriptLibrary {
 public:
  explicit TvxKespScriptFunctions(TDaemonContext& Context) : context_(Context) {}
  void Init(vx::script::Engine& engine) override;

 private:
  TDaemonContext& context_;
};
