// TvxScriptManager: the in-memory store of the stored scripts and script
// schemes of the configuration store. Loads a script node with its
// redirects, protected text, includes (in dependency order) and resources,
// loads a scheme with its steps, and keeps the compiled code of each loaded
// script and its include units for the script runner. The daemon keeps one
// for its scheme runs; script threads share another.
//
// Thread-safety: safe on any thread. ScriptLock guards the script entries,
// SchemeLock the scheme entries (multi-reader single-writer; lock order
// SchemeLock before ScriptLock). Entries are never removed and never move,
// so an index stays valid for the manager's life; ForceUpdate and
// GetSchemeIntId take no lock. Message has a mutex of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "config/vx_config_manager.h"
#include "platform/sysutils/multi_read_sync.h"
#include "platform/variant/variant.h"
#include "scripting/include_order.h"
#include "scripting/script_types.h"
#include "scripting/stable_table.h"

class TvxScriptManager {
 public:
  // Opens its own configuration store object on the installation's system
  // database ("vx_configuration", initialised, node cache on) and reads
  // "AutoScriptIncludeManagement".
  TvxScriptManager();
  ~TvxScriptManager();
  TvxScriptManager(const TvxScriptManager&) = delete;
  TvxScriptManager& operator=(const TvxScriptManager&) = delete;

  // Loads the script named ScriptName (a path below "/velmo/Scripts/" or a
  // full store path beginning with "velmo/") unless it is loaded, active
  // and not marked. Follows at most ten "Redirect"s; ScriptName then holds
  // the name of the script loaded. False with Message "error loading
  // script <name> (<reason>)". Callers pass "" and 0 for the last two.
  bool LoadScript(std::u16string& ScriptName, bool ForceUpdate, const std::u16string& AdditionalResNode,
                  int32_t RedirectDeepth);
  // Loads the scheme below "/velmo/Schemes/Scripting/" with the scripts of
  // its steps, under SchemeLock for writing. False with Message "error
  // loading scriptscheme definition <name> (<reason>)".
  bool LoadScheme(const std::u16string& SchemeName);

  // The index of the loaded entry whose name equals ScriptName without
  // regard to case; -1 when none. Both clear Message.
  int32_t GetScriptIntId(const std::u16string& ScriptName);
  int32_t GetSchemeIntId(const std::u16string& SchemeName);

  // "DELPHI"/"PASCAL" (any case) and every other word give vxSE_Delphi,
  // "BASIC" gives vxSE_Basic.
  static TvxScriptEngine GetScriptEngineFromStr(const std::u16string& EngineStr);
  static TScriptLanguage GetScriptLanguageFromEngine(TvxScriptEngine Engine);

  // The compiled-code cache. The setters take no lock: the caller holds
  // ScriptLock for writing; SetScriptCompilation sets Compiled. The unit
  // setter fills an entry of UnitCompilation that the caller sized and
  // named. The getters take ScriptLock for reading. An index outside the
  // entries gives false / no code.
  bool SetScriptCompilation(int32_t ScriptId, vx::script::CompiledUnitHandle Code);
  vx::script::CompiledUnitHandle GetScriptCompilation(int32_t ScriptId);
  bool SetScriptUnitCompilation(int32_t ScriptId, int32_t IncludeId, vx::script::CompiledUnitHandle Code);
  vx::script::CompiledUnitHandle GetScriptUnitCompilation(int32_t ScriptId, int32_t IncludeId);

  // The index of the first include of the script whose UnitName equals
  // UnitName exactly; -1 when none.
  int32_t GetIncludeId(int32_t ScriptId, const std::u16string& UnitName);
  // The text of a script given by index or by name (a name is loaded first
  // and Script becomes the loaded name). Raises "error get script source
  // (...)".
  std::string GetScriptSource(Variant& Script, bool ForceUpdate);
  // The script's resource list itself (shared with the entry), by index or
  // by name (not loaded). Raises "internal script id <n> not found".
  vx::SharedScriptResourcesHandle GetResources(const Variant& Script);

  // Empties the store object's node cache and marks every script and scheme
  // for reloading on its next request; always true.
  bool ForceUpdate();

  // The last error text (a copy; another thread's call may replace it).
  std::u16string Message() const;

  // The manager's own store object (owned).
  std::unique_ptr<TvxConfigManager> ConfigManager;
  const std::string Version = "6.0.0";
  // The loaded entries: read them under the lock that guards them.
  vx::StableTable<TvxScript> Scripts;
  vx::StableTable<TvxScriptScheme> Schemes;
  TMultiReadExclusiveWriteSynchronizer SchemeLock;
  TMultiReadExclusiveWriteSynchronizer ScriptLock;

 private:
  void set_message(std::u16string text);
  // Runs a call of the store object under store_mutex_, so its Message is
  // read by the caller that failed.
  bool store(const std::function<bool()>& call, std::u16string* failure = nullptr);
  // The index of a script entry by upper-case key; the caller holds ScriptLock.
  int32_t script_index(const std::u16string& sortl) const;
  int32_t index_of(const Variant& Script);
  // LoadScript's parts (script_manager_load.cpp).
  bool load_script(std::u16string& ScriptName, bool ForceUpdate, const std::u16string& AdditionalResNode,
                   int32_t RedirectDeepth);
  void collect_includes(const std::u16string& name, int depth, const std::u16string& script_node,
                        std::vector<vx::IncludeTreeEntry>& tree);
  TvxIncludes read_includes(const std::u16string& script_node);
  // Every property of every node of the subtree at `root` (the root first).
  TvxScriptResources read_pool(const std::u16string& root);

  bool FAutoIncludeManagement = true;
  mutable std::mutex message_mutex_;
  std::u16string message_;
  std::mutex store_mutex_;
};
