// Helpers of the script library tests (tests only): a script run on a new
// runner with the whole registration list, its result and error as UTF-8
// text. Scripts may call TF(V), which gives a Boolean as 'True' or 'False'.
#pragma once

#include <string>

#include "platform/script/script_error.h"
#include "platform/text/text_convert.h"
#include "scripting/vx_scripter.h"

namespace vx::test {

// Runs `source` with `object` := `cls`.Create before it and `object`.Free
// after it (none when `cls` is empty).
inline Variant run_library_script(const std::string& source, const std::string& cls = {},
                                  const std::string& object = {}) {
  std::string text = "function TF(V); begin if V then Result := 'True' else Result := 'False'; end;\n";
  text +=
      cls.empty() ? source : object + " := " + cls + ".Create; try " + source + " finally " + object + ".Free; end;";
  TvxScripter runner(true);
  runner.SetSourceCode(vx::utf8_to_utf16(text));
  return runner.Execute();
}

inline std::string library_script_error(const std::string& source, const std::string& cls = {},
                                        const std::string& object = {}) {
  try {
    run_library_script(source, cls, object);
  } catch (const vx::script::ScriptError& e) {
    return vx::utf16_to_utf8(e.ErrorMessage);
  }
  return "(no error)";
}

inline std::string utf8_text(const Variant& v) { return vx::utf16_to_utf8(v.to_string()); }

// The error of a script that uses a string list after its owner freed it.
inline constexpr char kFreedList[] = "access to a freed object of class TStringList";

}  // namespace vx::test
