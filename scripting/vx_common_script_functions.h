// The common script function library that every script engine of the runner
// carries (TvxCommonScriptFunctions: 128 global routines, 200 constants and
// the variable HTTPTIMEOUT), and the engine manager's reduced variant of it
// (vx::engine_manager::TvxCommonScriptFunctions: 126 routines, 181 constants
// and an HTTPTIMEOUT of its own). Both register from one table built once per
// process (common_script_table.h). Used by the runner's registration list
// and by the engine manager's recognition scripts. A library object is used
// on the thread of the engine it initialises; the two time-outs are
// process-wide settings, safe on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/process_setting.h"
#include "platform/script/script_class.h"

// A progress text for whoever listens; no handler of the library raises it.
using TvxOnStatusEvent = std::function<void(const std::u16string& StatusMessage)>;

// The read time-out in milliseconds of the scripts' HTTP requests
// (HTTPTIMEOUT), 1800000 from program start.
vx::ProcessSetting<int32_t>& script_http_timeout_setting();

class TvxCommonScriptFunctions : public vx::script::ScriptLibrary {
 public:
  void Init(vx::script::Engine& engine) override;

  TvxOnStatusEvent FOnStatus;
};

namespace vx::engine_manager {

// The HTTPTIMEOUT of the recognition scripts, apart from the main one.
vx::ProcessSetting<int32_t>& script_http_timeout_setting();

class TvxCommonScriptFunctions : public vx::script::ScriptLibrary {
 public:
  void Init(vx::script::Engine& engine) override;

  TvxOnStatusEvent FOnStatus;
};

}  // namespace vx::engine_manager
