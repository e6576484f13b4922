// Helpers for the script engine tests.
#pragma once

#include <string>

#include "platform/script/engine.h"
#include "platform/text/text_convert.h"

namespace vx::script::testing {

inline std::u16string u(const char* utf8) { return vx::utf8_to_utf16(utf8); }

// Runs `source` as a main script on a fresh engine.
inline Variant run(const std::u16string& source) {
  Engine engine;
  engine.SetSourceCode(source);
  return engine.Execute();
}

// The message of the script error the engine's run raises.
inline std::u16string error_of(Engine& engine) {
  try {
    engine.Execute();
  } catch (const ScriptError& e) {
    return e.ErrorMessage;
  }
  return u"(no error)";
}

// The array's elements as text ("2,1,55"), for comparing whole results.
inline std::string items_text(const Variant& v) {
  std::string out;
  for (const Variant& item : v.array_items()) {
    if (!out.empty()) out += ",";
    out += vx::utf16_to_utf8(item.to_string());
  }
  return out;
}

}  // namespace vx::script::testing
