// TvxEngineManager: the checks and calls shared by the conversion, the
// export and the user exit, the user exit itself and the export engine's
// output folder (see vx_engine_manager.h).
#include <exception>
#include <mutex>
#include <string>

#include "engines/engine_internal.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_files.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_console_tools.h"

namespace {

using vx::engine_internal::error_text;

std::u16string elapsed_text(uint32_t start) {
  return u"(" + vx::utf8_to_utf16(std::to_string(vx::tick_count() - start)) + u"ms)";
}

}  // namespace

// Throws at the first check that fails, and the callers turn that text into Message.
// EngineListLock covers the lookup alone; the returned reference refers into Engines and is used
// after the lock is released, while ExecuteUserexit and GetExportPath still hold EngineCallLock.
TEngine& TvxEngineManager::checked_engine(int32_t id, TEngineType type, const char* kind_text) {
  std::lock_guard list(EngineListLock);
  if (id < 0 || static_cast<size_t>(id) >= Engines.size()) throw Exception("bad engineid selected");
  TEngine& engine = Engines[id];
  if (engine.EngineType != type) throw Exception(kind_text);
  if (!engine.Registered) throw Exception("engine is not registered");
  if (!engine.Initialized) throw Exception("engine is not initialized");
  return engine;
}

std::u16string TvxEngineManager::sequence_call(int32_t id, int32_t code, const std::u16string& value,
                                               const char16_t* prefix, std::u16string* engine_message) {
  std::u16string answer, message;
  // Turns a nonzero result into an exception, so callers can list their calls without testing each
  // one. A failing code 200 from the user exit reads "library returned an error (200) - " followed
  // by Message.
  if (ExecEngineFuncEx2(id, code, value, answer, message) != 0)
    throw Exception(prefix + (u"(" + vx::utf8_to_utf16(std::to_string(code)) + u") - ") + Message.get());
  if (engine_message) *engine_message = std::move(message);
  return answer;
}

void TvxEngineManager::log_process(const std::u16string& text) {
  if (ConsoleTools) ConsoleTools->Log(vxLog_Process, text, u"localhost", 0, vxLOT_System);
}

bool TvxEngineManager::ExecuteUserexit(int32_t EngineId, const std::u16string& CallingField,
                                       TvxUserexitResultSet& ResultSet) {
  constexpr const char16_t* kFailed = u"library returned an error ";
  // Taken once for the whole exchange, because the engine gathers values over several calls and
  // another thread's calls must not come between them.
  std::lock_guard call(EngineCallLock);
  const uint32_t start = vx::tick_count();
  try {
    const TEngine& engine = checked_engine(EngineId, vxET_UserExit, "wrong engine type selected");
    if (engine.InterfaceVersion < 2) throw Exception("engine is not designed for server processing");
    // The order matters: configuration first, then the calling field, then every value by code
    // 300, and code 400 before any result is fetched by code 500.
    sequence_call(EngineId, 110, engine.Config, kFailed);
    sequence_call(EngineId, 102, u"True", kFailed);
    sequence_call(EngineId, 200, CallingField, kFailed);
    for (const TvxUserexitResult& entry : ResultSet)
      sequence_call(EngineId, 300, entry.Field + u"=" + entry.Value, kFailed);
    sequence_call(EngineId, 400, CallingField, kFailed);
    std::u16string last;
    // Results overwrite the entries in place. If a code-500 call fails, the entries before it
    // already hold their new values and the rest keep the old ones.
    for (TvxUserexitResult& entry : ResultSet) {
      entry.Value = sequence_call(EngineId, 500, entry.Field, kFailed);
      last = entry.Value;
    }
    // Only the last entry's value is reported: answers 5 and 7 give "successfully processed: 7
    // (0ms)" when no time has passed.
    Message = u"successfully processed: " + last + u" " + elapsed_text(start);
    return true;
  } catch (const std::exception& error) {
    Message = error_text(error);
    return false;
  }
}

std::u16string TvxEngineManager::GetExportPath(int32_t EngineId) {
  std::lock_guard call(EngineCallLock);
  try {
    checked_engine(EngineId, vxET_ExportService, "wrong enginetype selected");
    const std::u16string path =
        TvxFiles::CheckPathExt(sequence_call(EngineId, 120, u"", u"library returned an error "));
    if (!path.empty() && !TvxFiles::PathExists(path)) TvxFiles::CreatePath(path, true);
    return path;
  } catch (const std::exception& error) {
    // Failure also returns an empty path, so the reason is found in Message alone.
    Message = error_text(error);
    return {};
  }
}
