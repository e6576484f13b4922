/*
 * Looks after the scripts and schemes held in memory: finds them by name, hands out sources,
 * resources and compiled units, and marks entries for reloading. A script's position in the list
 * serves as its id, and a text name is turned into one by comparing upper-case names. ScriptLock
 * covers reads of a script entry's contents, store_mutex_ the one shared configuration manager,
 * and message_mutex_ the last message. GetScriptSource loads a named script first; the other
 * lookups work on what is already loaded.
 */
#include <functional>

#include "foundation/case_copy.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "scripting/script_manager_internal.h"
#include "scripting/vx_script_manager.h"

TvxScriptManager::TvxScriptManager()
    : ConfigManager(std::make_unique<TvxConfigManager>(true, u"", u"vx_configuration")) {
  // Reads may now be answered from the cache, which is why ForceUpdate has to reset it.
  ConfigManager->CacheEnabled = true;
  Variant automatic;
  store([&] {
    automatic = ConfigManager->GetConfigValue(u"/velmo/Software/Basics/Common", u"AutoScriptIncludeManagement",
                                              Variant(true), false);
    return true;
  });
  // A missing setting, or one that is no Boolean, leaves include management on.
  FAutoIncludeManagement = vx::scripting::to_bool_or(automatic, true);
}

TvxScriptManager::~TvxScriptManager() = default;

std::u16string TvxScriptManager::Message() const {
  std::lock_guard lock(message_mutex_);
  return message_;
}

void TvxScriptManager::set_message(std::u16string text) {
  std::lock_guard lock(message_mutex_);
  message_ = std::move(text);
}

bool TvxScriptManager::store(const std::function<bool()>& call, std::u16string* failure) {
  std::lock_guard lock(store_mutex_);
  const bool ok = call();
  // The message is copied under the lock, before another thread's call can replace it.
  if (!ok && failure) *failure = ConfigManager->Message;
  return ok;
}

// Compares exactly, so callers pass an upper-case name; they also hold ScriptLock.
int32_t TvxScriptManager::script_index(const std::u16string& sortl) const {
  const size_t count = Scripts.size();
  for (size_t i = 0; i < count; ++i)
    if (Scripts[i].SORTL == sortl) return static_cast<int32_t>(i);
  return -1;
}

int32_t TvxScriptManager::GetScriptIntId(const std::u16string& ScriptName) {
  set_message({});
  TReadLockHold hold(ScriptLock);
  return script_index(UpperCaseCopy(ScriptName));
}

int32_t TvxScriptManager::GetSchemeIntId(const std::u16string& SchemeName) {
  set_message({});
  // No lock: entries never move and their SORTL is fixed when they are made.
  const std::u16string sortl = UpperCaseCopy(SchemeName);
  const size_t count = Schemes.size();
  for (size_t i = 0; i < count; ++i)
    if (Schemes[i].SORTL == sortl) return static_cast<int32_t>(i);
  return -1;
}

TvxScriptEngine TvxScriptManager::GetScriptEngineFromStr(const std::u16string& EngineStr) {
  // Anything but 'BASIC' in any case, an empty text included, means Delphi.
  return UpperCaseCopy(EngineStr) == u"BASIC" ? vxSE_Basic : vxSE_Delphi;
}

TScriptLanguage TvxScriptManager::GetScriptLanguageFromEngine(TvxScriptEngine Engine) {
  return Engine == vxSE_Basic ? slBasic : slPascal;
}

bool TvxScriptManager::SetScriptCompilation(int32_t ScriptId, vx::script::CompiledUnitHandle Code) {
  if (ScriptId < 0 || static_cast<size_t>(ScriptId) >= Scripts.size()) return false;
  TvxScript& script = Scripts[static_cast<size_t>(ScriptId)];
  script.Compilation = std::move(Code);
  script.Compiled = true;
  return true;
}

vx::script::CompiledUnitHandle TvxScriptManager::GetScriptCompilation(int32_t ScriptId) {
  TReadLockHold hold(ScriptLock);
  if (ScriptId < 0 || static_cast<size_t>(ScriptId) >= Scripts.size()) return nullptr;
  // The copied handle keeps the unit alive for the caller when a reload resets the entry.
  return Scripts[static_cast<size_t>(ScriptId)].Compilation;
}

bool TvxScriptManager::SetScriptUnitCompilation(int32_t ScriptId, int32_t IncludeId,
                                                vx::script::CompiledUnitHandle Code) {
  if (ScriptId < 0 || static_cast<size_t>(ScriptId) >= Scripts.size()) return false;
  TvxUnitCompilations& units = Scripts[static_cast<size_t>(ScriptId)].UnitCompilation;
  // load_script empties this list, so after a reload ids are refused until it has been sized
  // again.
  if (IncludeId < 0 || static_cast<size_t>(IncludeId) >= units.size()) return false;
  units[static_cast<size_t>(IncludeId)].Compilation = std::move(Code);
  return true;
}

vx::script::CompiledUnitHandle TvxScriptManager::GetScriptUnitCompilation(int32_t ScriptId, int32_t IncludeId) {
  TReadLockHold hold(ScriptLock);
  if (ScriptId < 0 || static_cast<size_t>(ScriptId) >= Scripts.size()) return nullptr;
  const TvxUnitCompilations& units = Scripts[static_cast<size_t>(ScriptId)].UnitCompilation;
  if (IncludeId < 0 || static_cast<size_t>(IncludeId) >= units.size()) return nullptr;
  return units[static_cast<size_t>(IncludeId)].Compilation;
}

int32_t TvxScriptManager::GetIncludeId(int32_t ScriptId, const std::u16string& UnitName) {
  TReadLockHold hold(ScriptLock);
  if (ScriptId < 0 || static_cast<size_t>(ScriptId) >= Scripts.size()) return -1;
  const TvxIncludes& includes = Scripts[static_cast<size_t>(ScriptId)].Includes;
  // Compared with case and against UnitName, the last part of the include's path.
  for (size_t i = 0; i < includes.size(); ++i)
    if (includes[i].UnitName == UnitName) return static_cast<int32_t>(i);
  return -1;
}

int32_t TvxScriptManager::index_of(const Variant& Script) {
  // A number is used as the position itself; a text is searched for and gives -1 when it is not
  // loaded, so the message then reads 'internal script id -1 not found'.
  const int32_t index = TvxTypes::IsNumericVariant(Script) ? Script.to_int32() : GetScriptIntId(Script.to_string());
  if (index < 0 || static_cast<size_t>(index) >= Scripts.size())
    throw Exception(u"internal script id " + vx::utf8_to_utf16(std::to_string(index)) + u" not found");
  return index;
}

std::string TvxScriptManager::GetScriptSource(Variant& Script, bool ForceUpdate) {
  try {
    if (!TvxTypes::IsNumericVariant(Script)) {
      std::u16string name = Script.to_string();
      if (!LoadScript(name, ForceUpdate, u"", 0)) throw Exception(Message());
      // The load may have followed a redirect, and the entry is kept under the target's name, so
      // index_of must search for that one.
      Script = Variant(name);
    }
    TReadLockHold hold(ScriptLock);
    return Scripts[static_cast<size_t>(index_of(Script))].Script;
  } catch (const Exception& e) {
    throw Exception(u"error get script source (" + e.Message() + u")");
  }
}

vx::SharedScriptResourcesHandle TvxScriptManager::GetResources(const Variant& Script) {
  TReadLockHold hold(ScriptLock);
  // Callers share the list; a reload gives the entry a new one and leaves theirs untouched.
  return Scripts[static_cast<size_t>(index_of(Script))].Resources;
}

bool TvxScriptManager::ForceUpdate() {
  // The cache goes first, so that a load set off by an Update flag reads fresh values. Nothing is
  // loaded here.
  store([&] { return ConfigManager->ResetCache(); });
  // No ScriptLock or SchemeLock: the flags are atomic and entries never move.
  for (size_t i = 0, n = Schemes.size(); i < n; ++i) Schemes[i].Update = true;
  for (size_t i = 0, n = Scripts.size(); i < n; ++i) Scripts[i].Update = true;
  return true;
}
