// Fuzz target: the Pascal parser of the script engine (fuzz/script_compile_fuzz.h).
#include "fuzz/script_compile_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_script_parser(data, size, vx::script::ScriptLanguage::Pascal);
}
