// TvxScriptEngineHandler: the run context a script reaches as the object
// "vxScriptEngine": the resources of its script, scheme and project, the
// names of the script and the scheme, the engine version, the hosting
// application's name, instance data and log. The daemon makes one per
// scheme run and sets its fields before each step. The resource lists are
// shared with the script store's entries (scripting/shared_script_resources.h).
// Used by the thread of its run.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/enum_names.h"
#include "platform/variant/variant.h"
#include "scripting/shared_script_resources.h"

namespace vx::script {
class Engine;
}
class TvxConsoleTools;
class TvxDevLog;

// Resource writes reach the configuration store only in the server context.
#define VX_MEMBERS_TvxScriptEngineHandlerContext(X) X(vxSEHC_Server) X(vxSEHC_Client)
VX_ENUM(TvxScriptEngineHandlerContext, VX_MEMBERS_TvxScriptEngineHandlerContext)

class TvxScriptEngineHandler {
 public:
  TvxScriptEngineHandler();
  ~TvxScriptEngineHandler();
  TvxScriptEngineHandler(const TvxScriptEngineHandler&) = delete;
  TvxScriptEngineHandler& operator=(const TvxScriptEngineHandler&) = delete;

  // Searched in this order. Appending a new resource gives the handler a
  // script list of its own first; a changed Content of an existing entry
  // is seen by every holder of its list.
  vx::SharedScriptResourcesHandle ScriptResources;
  vx::SharedScriptResourcesHandle SchemeResources;
  vx::SharedScriptResourcesHandle ProjectResources;
  std::u16string ScriptName;
  std::u16string ScriptKey;  // the node of a new script resource
  std::u16string SchemeName;
  std::u16string ScriptInfo;
  std::u16string AppName;
  TvxConsoleTools* ConsoleTools = nullptr;  // not owned; nil: no log, no instance data
  vx::script::Engine* Scripter = nullptr;   // not owned
  TvxScriptEngineHandlerContext Context = vxSEHC_Server;
  TvxDevLog* DevLog = nullptr;  // not owned; nil: no developer log

  // Defines the class TvxScriptEngineHandler in Scripter with the script
  // methods below, bound to this handler, and publishes the handler as
  // "vxScriptEngine". Nothing without an engine.
  void Init();

  // The Content of the first resource named Name (a leading "/" removed,
  // case counts), else Default.
  Variant GetResource(const std::u16string& Name, const Variant& Default);
  // Changes (or adds) the resource; in the server context with Persist it
  // is written to the store at its node: "Resource " + value name for a
  // script's own and a new resource, the value name for pool, scheme and
  // project resources. False for a name ending in "/" and for a failed
  // write (the lists then stay unchanged).
  bool SetResource(const std::u16string& Name, const Variant& Value, bool Persist);
  std::string GetEngineVersion() { return "6.0.0"; }
  std::u16string GetScriptName() { return ScriptName; }
  std::u16string GetSchemeName() { return SchemeName; }
  std::u16string GetScriptInfo() { return ScriptInfo; }
  // AppName in upper case (8-bit rules).
  std::string GetApplicationName();
  // Writes a line to the console tools: an integer first argument selects
  // the log type (0-22, else unknown), any other is the line's type text.
  // The line as written; Empty without console tools. Also adds Text to the
  // developer log when one is set.
  Variant Log(const Variant& TypeOrCaption, const Variant& Text);
  // The console tools' values; Empty without console tools.
  Variant GetInstanceId();
  Variant GetInstanceToken();
  Variant GetAsService();
};
