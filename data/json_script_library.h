// TvxJsonScriptLibrary: publishes the path-addressed JSON document TvxJSON
// (vx_json.h) to scripts: the class with its constructor and 44 methods in
// the order of json_script_methods(), the property JPathSeparator and the
// seven type constants vxJS_STRING (0) to vxJS_NULL (6). Scripts create
// and free the documents; values that GetValueFromArray hands out stay the
// document's (a script that keeps one past its removal gets the engine's
// freed-object error). Used by the runner's registration list (row 13).
// Registration runs on the engine's thread; the handlers on the thread of
// the engine that runs them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "data/vx_json.h"
#include "platform/script/script_class.h"

class TvxJsonScriptLibrary : public vx::script::ScriptLibrary {
 public:
  void Init(vx::script::Engine& engine) override;
  static std::u16string LibraryName() { return u"TvxJsonScriptLibrary"; }
};

// Adds the library to `engine` (the runner's registration row).
void AddJsonScriptLibrary(vx::script::Engine& engine);

namespace vx::json {

// One published method: its name, the accepted argument counts and the
// result kind it declares (Boolean stands for the original's enumeration
// kind); the handler is null for Create, the class-method constructor.
struct ScriptMethodRow {
  const char16_t* Name;
  int8_t MinArgs;
  int8_t MaxArgs;
  vx::script::ResultKind Result;
  void (*Handle)(vx::script::CallContext&);
};

// The methods in the order Init registers them.
std::span<const ScriptMethodRow> json_script_methods();

// The script's type constant of a value kind, and the value kind a script
// constant asks AddSimpleArray for (numbers, Booleans, else strings).
int32_t script_type_of(JSON_TYPES type);
JSON_TYPES array_type_of(int32_t script_type);

}  // namespace vx::json
