// The shared body of the script parser targets: the input (UTF-8) compiled
// by Engine::Compile as the main script and, with every name to be declared
// (OptionExplicit), as a unit. A text that does not compile raises
// ScriptCompileError with a position inside the text, and nothing else
// escapes.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "platform/script/engine.h"
#include "platform/script/script_error.h"
#include "platform/text/text_convert.h"

inline void fuzz_compile_script(vx::script::Engine& engine, const std::u16string& source) {
  try {
    engine.Compile();
  } catch (const vx::script::ScriptCompileError& error) {
    const int lines = 1 + static_cast<int>(std::count(source.begin(), source.end(), u'\n')) +
                      static_cast<int>(std::count(source.begin(), source.end(), u'\r'));
    fuzz_check(error.Line >= 1 && error.Line <= lines, "a compile error names a line of the text");
    fuzz_check(error.Column >= 1, "a compile error names a column");
  }
}

inline int fuzz_script_parser(const uint8_t* data, size_t size, vx::script::ScriptLanguage language) {
  const std::u16string source = vx::utf8_to_utf16(std::string_view(reinterpret_cast<const char*>(data), size));
  {
    vx::script::Engine engine;
    engine.DefaultLanguage = language;
    engine.SetSourceCode(source);
    fuzz_compile_script(engine, source);
  }
  {
    vx::script::Engine engine;
    engine.DefaultLanguage = language;
    engine.Options.OptionExplicit = true;
    engine.AddScript(u"FuzzUnit", language, source);
    fuzz_compile_script(engine, source);
  }
  return 0;
}
