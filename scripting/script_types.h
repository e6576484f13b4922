// The records of the script store: a loaded script (TvxScript) with its
// includes (TvxInclude) and the compiled code of its units
// (TvxUnitCompilation), a script scheme (TvxScriptScheme) with its steps
// (TvxScriptSchemePart), and the engine word of a script (TvxScriptEngine,
// TScriptLanguage). Filled by TvxScriptManager and read by the script
// runner and the engine handler. The entries live in the manager's tables
// and are guarded by its locks (scripting/vx_script_manager.h); the Update
// flags are atomic, SORTL is fixed when an entry is created.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/enum_names.h"
#include "foundation/records_basic.h"
#include "platform/datetime/date_time.h"
#include "platform/script/compiled_unit.h"
#include "scripting/shared_script_resources.h"

// The engine word of a script node ("DELPHI", "PASCAL", "BASIC").
#define VX_MEMBERS_TvxScriptEngine(X) X(vxSE_Delphi) X(vxSE_Basic) X(vxSE_Unknown)
VX_ENUM(TvxScriptEngine, VX_MEMBERS_TvxScriptEngine)

// The script classes of the engine: Pascal or Basic syntax.
#define VX_MEMBERS_TScriptLanguage(X) X(slPascal) X(slBasic)
VX_ENUM(TScriptLanguage, VX_MEMBERS_TScriptLanguage)

namespace vx {
// The engine's language of a script class.
inline script::ScriptLanguage engine_language(TScriptLanguage language) {
  return language == slBasic ? script::ScriptLanguage::Basic : script::ScriptLanguage::Pascal;
}
}  // namespace vx

// The compiled code of one include unit.
struct TvxUnitCompilation {
  std::u16string UnitName;
  vx::script::CompiledUnitHandle Compilation;
};
using TvxUnitCompilations = std::vector<TvxUnitCompilation>;

// One include of a script.
struct TvxInclude {
  std::u16string Key;       // "/velmo/Scripts/" + Name
  std::u16string Name;      // the include path in stored form, ending with "/"
  std::u16string UnitName;  // the last node name of the path
  std::string Script;       // the unlocked include text followed by CR LF
  TvxScriptEngine Engine = vxSE_Delphi;
  TScriptLanguage Language = slPascal;
  bool Secured = false;
  TIdType PWHash;
};
using TvxIncludes = std::vector<TvxInclude>;

// One loaded script.
struct TvxScript {
  bool Active = false;
  std::u16string Name;   // as requested (after a redirect: the target's name)
  std::u16string Key;    // the node path read
  std::u16string SORTL;  // the lookup key: the name as first requested, upper case
  std::string Script;    // the unlocked text, with ImplementVer 1 or less the include texts in front
  vx::script::CompiledUnitHandle Compilation;
  TvxUnitCompilations UnitCompilation;
  bool Compiled = false;
  bool Secured = false;
  TvxIncludes Includes;  // in compiling order
  TvxScriptEngine Engine = vxSE_Delphi;
  TScriptLanguage Language = slPascal;
  std::u16string ResPool;
  vx::SharedScriptResourcesHandle Resources = std::make_shared<vx::SharedScriptResources>();
  std::u16string Info;
  TDateTime CreationDate = 0;
  TDateTime ChangeDate = 0;
  int32_t ImplementVer = 1;
  TIdType PWHash;
  std::atomic<bool> Update{true};  // reload on the next request
};

// One step of a script scheme.
struct TvxScriptSchemePart {
  bool Active = false;      // the step's script was loaded
  std::u16string Name;      // the step node's name
  std::u16string ScriptName;
  int32_t ScriptIntId = -1;  // index of the script in the manager's Scripts
};
using TvxScriptSchemeParts = std::vector<TvxScriptSchemePart>;

// One loaded script scheme.
struct TvxScriptScheme {
  bool Active = false;
  std::u16string Name;
  std::u16string SORTL;
  std::u16string ResourceNode;
  vx::SharedScriptResourcesHandle Resources = std::make_shared<vx::SharedScriptResources>();  // Name and Content
  TvxScriptSchemeParts Steps;
  std::atomic<bool> Update{true};
};
