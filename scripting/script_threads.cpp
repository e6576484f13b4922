/*
 * Keeps a list of script entries, each with a name and a work thread of its own, and runs them in
 * parallel. Callers add entries, bind parameters and call Start, which returns once the started
 * threads have ended; then they read results, errors and changed parameters. The lookups share one
 * key rule, by which a numeric key is an index and other keys are names. The range checks sit in
 * the callers of that lookup.
 */
#include "scripting/vx_script_threads.h"

#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "scripting/shared_script_manager.h"

namespace {

[[noreturn]] void raise_index_error(int32_t index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

TvxScriptThread::TvxScriptThread(const std::u16string& Name, TThreadPriority Priority, const std::u16string& Script)
    : FName(Name), FThread(std::make_unique<vxScriptThread::TvxWorkThread>(Priority, Script)) {}

TvxScriptThreads::TvxScriptThreads() { (void)FFormContext; }

TvxScriptThreads::~TvxScriptThreads() = default;

int32_t TvxScriptThreads::Add(const std::u16string& Script, TThreadPriority Priority, const std::u16string& Name) {
  FScriptThreads.push_back(std::make_unique<TvxScriptThread>(Name, Priority, Script));
  return Count() - 1;
}

// A numeric key comes back unchecked, so 42 in a set of ten entries yields 42. Names compare
// exactly and the first match wins; -1 means no such name.
int32_t TvxScriptThreads::IndexOfScriptThread(const Variant& NameOrId) const {
  if (TvxTypes::IsNumericVariant(NameOrId)) return TvxTypes::VarToInteger(NameOrId);
  const std::u16string name = TvxTypes::VarToStr(NameOrId);
  for (size_t i = 0; i < FScriptThreads.size(); ++i)
    if (FScriptThreads[i]->Name() == name) return static_cast<int32_t>(i);
  return -1;
}

TvxScriptThread& TvxScriptThreads::entry(const Variant& NameOrId) {
  const int32_t index = IndexOfScriptThread(NameOrId);
  if (index < 0 || index >= Count()) raise_index_error(index);
  return *FScriptThreads[static_cast<size_t>(index)];
}

int32_t TvxScriptThreads::AddThreadParameter(const Variant& NameOrId, const std::u16string& Parameter,
                                             const Variant& Value) {
  TvxVariantFields& parameters = entry(NameOrId).Thread().Parameters;
  parameters.push_back({Parameter, Value});
  return static_cast<int32_t>(parameters.size()) - 1;
}

// Searches from the front, so with V added as 1 and then as 2 the value of the first one is
// returned.
Variant TvxScriptThreads::GetThreadParameter(const Variant& NameOrId, const std::u16string& Parameter,
                                             const Variant& Default) {
  for (const TvxVariantField& parameter : entry(NameOrId).Thread().Parameters)
    if (parameter.Name == Parameter) return parameter.Value;
  return Default;
}

std::u16string TvxScriptThreads::GetErrorMessage(const Variant& NameOrId) {
  return entry(NameOrId).Thread().ErrorMessage;
}

Variant TvxScriptThreads::GetThreadResult(const Variant& NameOrId) { return entry(NameOrId).Thread().SubResult; }

bool TvxScriptThreads::Start() {
  vx::ensure_shared_script_manager();
  size_t started = 0;
  try {
    for (; started < FScriptThreads.size(); ++started) FScriptThreads[started]->Thread().Start();
  } catch (...) {
    // A failed start leaves its index in started, so the entries before it are waited for before
    // the error goes on to the caller.
    for (size_t i = 0; i < started; ++i) FScriptThreads[i]->Thread().WaitFor();
    throw;
  }
  for (const auto& thread : FScriptThreads) thread->Thread().WaitFor();
  return true;
}

void TvxScriptThreads::ResetScriptCache() { vx::reset_shared_script_cache(); }

TvxScriptThread* TvxScriptThreads::GetItem(const Variant& Item) {
  const int32_t index = IndexOfScriptThread(Item);
  if (index < 0) return nullptr;
  if (index >= Count()) raise_index_error(index);
  return FScriptThreads[static_cast<size_t>(index)].get();
}

// Takes ownership of Value: a negative index or an unknown name drops it, and a replaced entry
// waits for its running thread while it is destroyed.
void TvxScriptThreads::SetItem(const Variant& Item, std::unique_ptr<TvxScriptThread> Value) {
  const int32_t index = IndexOfScriptThread(Item);
  if (index < 0) return;
  if (index >= Count()) raise_index_error(index);
  FScriptThreads[static_cast<size_t>(index)] = std::move(Value);
}
