// Fuzz target: the Basic parser of the script engine, through
// Engine::Compile: the input (UTF-8) as the main script and, with every
// name to be declared (OptionExplicit), as a unit. A
// text that does not compile raises ScriptCompileError with a position
// inside the text, and nothing else escapes.
#include <algorithm>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "platform/script/engine.h"
#include "platform/script/script_error.h"
#include "platform/text/text_convert.h"

namespace {

void compile(vx::script::Engine& engine, const std::u16string& source) {
  try {
    engine.Compile();
  } catch (const vx::script::ScriptCompileError& error) {
    const int lines = 1 + static_cast<int>(std::count(source.begin(), source.end(), u'\n')) +
                      static_cast<int>(std::count(source.begin(), source.end(), u'\r'));
    fuzz_check(error.Line >= 1 && error.Line <= lines, "a compile error names a line of the text");
    fuzz_check(error.Column >= 1, "a compile error names a column");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string source = vx::utf8_to_utf16(std::string_view(reinterpret_cast<const char*>(data), size));
  {
    vx::script::Engine engine;
    engine.DefaultLanguage = vx::script::ScriptLanguage::Basic;
    engine.SetSourceCode(source);
    compile(engine, source);
  }
  {
    vx::script::Engine engine;
    engine.DefaultLanguage = vx::script::ScriptLanguage::Basic;
    engine.Options.OptionExplicit = true;
    engine.AddScript(u"FuzzUnit", vx::script::ScriptLanguage::Basic, source);
    compile(engine, source);
  }
  return 0;
}
