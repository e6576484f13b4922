// The argument and result helpers that the handlers of the common script
// function library share (common_script_*.cpp). Internal to scripting/;
// each runs on the thread of the engine that calls the handler.
#pragma once

#include <string>
#include <utility>

#include "platform/script/engine.h"
#include "scripting/common_script_handlers.h"

namespace vx::common_script {

// Argument i as UTF-16 text.
inline std::u16string text(Ctx& c, int i) { return c.GetInputArgAsString(i); }
inline void ret(Ctx& c, Variant value) { c.ReturnOutputArg(std::move(value)); }
// An 8-bit text result.
inline void ret_ansi(Ctx& c, std::string value) { c.ReturnOutputArg(Variant(std::move(value))); }

}  // namespace vx::common_script
