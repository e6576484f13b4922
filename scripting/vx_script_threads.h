// TvxScriptThreads: a set of script threads that a running script starts
// in parallel. Each entry (TvxScriptThread) holds a script (source text or
// stored-script reference), a priority, an optional name and named
// parameters; Start runs every entry's subroutine "vxThread" in a thread of
// its own and waits for all of them; afterwards the results, error texts
// and (possibly changed) parameters are read. Stored scripts are loaded by
// the process-wide shared script manager (scripting/shared_script_manager.h).
// Published to scripts by the script-thread library (row 14 of the
// runner's registration list); ResetScriptCache is called by the daemon's
// configuration refresh.
//
// Thread-safety: a set is used by one thread (the caller waits inside
// Start); ResetScriptCache is safe on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/enumerations.h"
#include "platform/variant/variant.h"
#include "scripting/script_work_thread.h"

// One entry of a set: its name (empty when none; names need not be unique)
// and its work thread, which it owns.
class TvxScriptThread {
 public:
  TvxScriptThread(const std::u16string& Name, TThreadPriority Priority, const std::u16string& Script);
  const std::u16string& Name() const { return FName; }
  vxScriptThread::TvxWorkThread& Thread() { return *FThread; }

 private:
  std::u16string FName;
  std::unique_ptr<vxScriptThread::TvxWorkThread> FThread;
};

class TvxScriptThreads {
 public:
  TvxScriptThreads();
  // Frees the entries; each waits for its running thread first.
  ~TvxScriptThreads();
  TvxScriptThreads(const TvxScriptThreads&) = delete;
  TvxScriptThreads& operator=(const TvxScriptThreads&) = delete;

  // Appends an entry with a new thread that is not started; its index.
  int32_t Add(const std::u16string& Script, TThreadPriority Priority, const std::u16string& Name);
  // The operations on one entry raise EListError "List index out of bounds
  // (<n>)" when NameOrId names no entry. The index of the new parameter.
  int32_t AddThreadParameter(const Variant& NameOrId, const std::u16string& Parameter, const Variant& Value);
  // The value of the first parameter named exactly Parameter, else Default.
  Variant GetThreadParameter(const Variant& NameOrId, const std::u16string& Parameter, const Variant& Default);
  std::u16string GetErrorMessage(const Variant& NameOrId);
  Variant GetThreadResult(const Variant& NameOrId);
  // Makes the shared script manager on first need, starts every entry's
  // thread in list order and waits for them in list order; true. A second
  // Start raises EThread at the first entry, before anything starts. When
  // a thread cannot be made, the threads already started are waited for
  // and the platform's error is raised.
  bool Start();
  // Marks the shared script manager's content for reloading.
  static void ResetScriptCache();

  // The index an integer Variant gives (unchecked), or the first entry
  // whose name equals the text exactly; -1 when none.
  int32_t IndexOfScriptThread(const Variant& NameOrId) const;
  // The entry; nullptr for a negative index; EListError at or beyond the count.
  TvxScriptThread* GetItem(const Variant& Item);
  // Replaces (and frees) the entry; nothing for a negative index (Value is
  // then dropped); EListError at or beyond the count.
  void SetItem(const Variant& Item, std::unique_ptr<TvxScriptThread> Value);
  int32_t Count() const { return static_cast<int32_t>(FScriptThreads.size()); }

 private:
  // The entry NameOrId names; EListError when it names none.
  TvxScriptThread& entry(const Variant& NameOrId);

  std::vector<std::unique_ptr<TvxScriptThread>> FScriptThreads;
  // Whether the process had a main window; a service has none. Nothing reads it.
  bool FFormContext = false;
};
