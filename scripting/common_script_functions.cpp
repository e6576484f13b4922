// TvxCommonScriptFunctions and the engine manager's variant: both register
// the one table, each with its own HTTPTIMEOUT.
#include "scripting/common_script_table.h"
#include "scripting/vx_common_script_functions.h"

namespace {

constexpr int32_t kHttpTimeoutAtStart = 1800000;

}  // namespace

vx::ProcessSetting<int32_t>& script_http_timeout_setting() {
  static vx::ProcessSetting<int32_t> setting(kHttpTimeoutAtStart);
  return setting;
}

void TvxCommonScriptFunctions::Init(vx::script::Engine& engine) {
  vx::common_script::register_library(engine, false, script_http_timeout_setting());
}

namespace vx::engine_manager {

vx::ProcessSetting<int32_t>& script_http_timeout_setting() {
  static vx::ProcessSetting<int32_t> setting(kHttpTimeoutAtStart);
  return setting;
}

void TvxCommonScriptFunctions::Init(vx::script::Engine& engine) {
  vx::common_script::register_library(engine, true, script_http_timeout_setting());
}

}  // namespace vx::engine_manager
