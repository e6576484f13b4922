/*
 * Gives running scripts one global object, vxScriptEngine, for reading and changing named
 * resources, writing log lines and asking about the run. The owner sets Scripter first; Init then
 * registers the script methods, whose bodies call back into the same handler. Lookups go through
 * three resource lists, script, scheme and project, in that order. A changed resource is written
 * to the configuration store first, where that applies, and then in memory.
 */
#include "scripting/vx_script_engine_handler.h"

#include "config/vx_config_manager.h"
#include "foundation/enumerations.h"
#include "foundation/vx_types.h"
#include "platform/script/engine.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "runtime/vx_console_tools.h"
#include "runtime/vx_dev_log.h"

using vx::script::CallContext;
using vx::script::ResultKind;

namespace {

// Numbers from 0 to 22 are taken as log types; 23 or -1 becomes vxLog_Unknown, so that no other
// number is cast.
TvxLogInfoType log_type_of(const Variant& value) {
  const int64_t n = value.to_int64();
  return n >= 0 && n <= 22 ? static_cast<TvxLogInfoType>(n) : vxLog_Unknown;
}

std::u16string without_leading_slash(const std::u16string& name) {
  return !name.empty() && name.front() == u'/' ? name.substr(1) : name;
}

}  // namespace

// The lists start empty rather than null, so resources can be appended before the owner puts in
// lists of its own.
TvxScriptEngineHandler::TvxScriptEngineHandler()
    : ScriptResources(std::make_shared<vx::SharedScriptResources>()),
      SchemeResources(std::make_shared<vx::SharedScriptResources>()),
      ProjectResources(std::make_shared<vx::SharedScriptResources>()) {}

TvxScriptEngineHandler::~TvxScriptEngineHandler() = default;

Variant TvxScriptEngineHandler::GetResource(const std::u16string& Name, const Variant& Default) {
  const std::u16string name = without_leading_slash(Name);
  // The first list with the name wins and a null list is skipped. Default is for a name found
  // nowhere: a resource stored with empty content is returned as empty.
  for (const vx::SharedScriptResourcesHandle& list : {ScriptResources, SchemeResources, ProjectResources}) {
    TvxScriptResource found;
    if (list && list->find(name, &found) >= 0) return found.Content;
  }
  return Default;
}

bool TvxScriptEngineHandler::SetResource(const std::u16string& Name, const Variant& Value, bool Persist) {
  const std::u16string name = without_leading_slash(Name);
  // 'Images/Logo' is looked up by its whole name but stored as value 'Logo', since its node
  // already stands for 'Images'.
  const size_t slash = name.rfind(u'/');
  const std::u16string value_name = slash == std::u16string::npos ? name : vx::trim_copy(name.substr(slash + 1));

  std::u16string node = ScriptKey;
  vx::SharedScriptResourcesHandle* lists[] = {&ScriptResources, &SchemeResources, &ProjectResources};
  int which = -1;
  int32_t position = -1;
  // The search stops at the first hit, as in GetResource, and takes over that entry's node; a name
  // found nowhere keeps ScriptKey.
  for (int i = 0; i < 3 && which < 0; ++i) {
    TvxScriptResource found;
    if (*lists[i] && (position = (*lists[i])->find(name, &found)) >= 0) {
      which = i;
      node = found.Node;
    }
  }
  if (value_name.empty()) return false;

  bool result = true;
  // An entry without a node, or a new name with an empty ScriptKey, is changed in memory only.
  if (Context == vxSEHC_Server && Persist && !node.empty()) {
    // Pool, scheme and project resources are plain values of their node;
    // a script's own (or a new) resource is its "Resource " property.
    const bool plain = which > 0 || (which == 0 && node.compare(0, 16, u"/velmo/Resources") == 0);
    TvxConfigManager store(false, u"", u"vx_configuration");
    result = store.SetConfigValue(node, plain ? value_name : u"Resource " + value_name, Value);
  }
  // A failed write ends here, so memory does not show a value the store refused.
  if (!result) return false;
  // A new resource is visible to this handler alone, whereas new content for a known one goes into
  // the shared list and reaches its other holders.
  if (which < 0) {
    // The list may be the script store's: the handler appends to a copy.
    auto own = std::make_shared<vx::SharedScriptResources>(ScriptResources ? ScriptResources->items()
                                                                           : TvxScriptResources());
    own->append({name, Value, node});
    ScriptResources = std::move(own);
  } else {
    (*lists[which])->set_content(static_cast<size_t>(position), Value);
  }
  return true;
}

std::string TvxScriptEngineHandler::GetApplicationName() { return vx::upper_copy_ansi(vx::utf16_to_ansi(AppName)); }

Variant TvxScriptEngineHandler::Log(const Variant& TypeOrCaption, const Variant& Text) {
  // A number picks the log type; any other value goes to the console tools as a caption, and
  // DevLog files the text under vxLog_Debug.
  const bool typed = TvxTypes::IsNumericVariant(TypeOrCaption);
  Variant result;
  if (ConsoleTools) {
    const std::u16string text = Text.to_string();
    result = Variant(typed ? ConsoleTools->Log(log_type_of(TypeOrCaption), text, u"localhost", 0, vxLOT_User)
                           : ConsoleTools->Log(TypeOrCaption.to_string(), text, u"localhost", 0, vxLOT_User));
  }
  if (DevLog) DevLog->Add(Text, typed ? log_type_of(TypeOrCaption) : vxLog_Debug);
  return result;
}

Variant TvxScriptEngineHandler::GetInstanceId() {
  // An empty value, not 0, tells a script that no console tools are attached.
  return ConsoleTools ? Variant(ConsoleTools->InstanceId) : Variant();
}

Variant TvxScriptEngineHandler::GetInstanceToken() {
  return ConsoleTools ? Variant(ConsoleTools->InstanceToken) : Variant();
}

Variant TvxScriptEngineHandler::GetAsService() { return ConsoleTools ? Variant(ConsoleTools->AsService) : Variant(); }

// The bound bodies capture `this`, so the handler must stay alive for as long as the engine may
// run them.
void TvxScriptEngineHandler::Init() {
  if (!Scripter) return;
  vx::script::ClassEntry& cls = Scripter->DefineClass(u"TvxScriptEngineHandler");
  auto define = [&](const char16_t* name, int args, ResultKind kind, auto body) {
    return &cls.DefineMethod(name, args, kind, nullptr, [body](CallContext& c) { c.ReturnOutputArg(body(c)); });
  };
  define(u"GetResource", 2, ResultKind::Variant,
         [this](CallContext& c) { return GetResource(c.GetInputArgAsWideString(0), c.GetInputArg(1)); });
  define(u"SetResource", 3, ResultKind::Boolean, [this](CallContext& c) {
    // DefArgCount below lets scripts leave out the third argument; the write to the store is then
    // on.
    const bool persist = c.InputArgCount() < 3 || c.GetInputArgAsBoolean(2);
    return Variant(SetResource(c.GetInputArgAsWideString(0), c.GetInputArg(1), persist));
  })->DefArgCount = 1;
  define(u"EngineVersion", 0, ResultKind::String, [this](CallContext&) { return Variant(GetEngineVersion()); });
  define(u"ScriptName", 0, ResultKind::String, [this](CallContext&) { return Variant(GetScriptName()); });
  define(u"SchemeName", 0, ResultKind::String, [this](CallContext&) { return Variant(GetSchemeName()); });
  define(u"ScriptInfo", 0, ResultKind::String, [this](CallContext&) { return Variant(GetScriptInfo()); });
  define(u"Application", 0, ResultKind::String, [this](CallContext&) { return Variant(GetApplicationName()); });
  define(u"Log", 2, ResultKind::Boolean, [this](CallContext& c) { return Log(c.GetInputArg(0), c.GetInputArg(1)); });
  define(u"InstanceId", 0, ResultKind::Integer, [this](CallContext&) { return GetInstanceId(); });
  define(u"InstanceToken", 0, ResultKind::String, [this](CallContext&) { return GetInstanceToken(); });
  define(u"AsService", 0, ResultKind::Boolean, [this](CallContext&) { return GetAsService(); });
  Scripter->SetClassType(cls, typeid(TvxScriptEngineHandler));
  Scripter->AddObject(u"vxScriptEngine", this, cls);
}
