// TvxEngineManager: the recognition of one zone of an image, with the
// engine's field script and the caller's (see vx_engine_manager.h).
#include <exception>
#include <string>

#include "engines/engine_field_script.h"
#include "engines/engine_internal.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_types.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

using vx::engine_internal::number;

// The length unit as the engine reads it: the member name ("vxLU_Twips").
std::u16string unit_text(TvxLengthUnit unit) { return vx::utf8_to_utf16(TvxTypes::EnumToStr(unit, false, false)); }

// Left, top, right and bottom in decimal, separated by ",".
std::u16string area_text(const TRect& area) {
  return number(area.Left) + u"," + number(area.Top) + u"," + number(area.Right) + u"," + number(area.Bottom);
}

}  // namespace

void TvxEngineManager::recognition_engine(int32_t id, std::u16string& config, std::u16string& script) {
  std::lock_guard list(EngineListLock);
  if (!valid_id(id)) throw Exception("bad engineid selected");
  const TEngine& engine = Engines[id];
  if (engine.EngineType != vxET_RecognitionEngine) throw Exception("wrong engine type selected");
  config = engine.Config;
  script = engine.Script;
}

std::u16string TvxEngineManager::recognition_call(int32_t id, int32_t code, const std::u16string& value) {
  std::u16string answer, message;
  if (ExecEngineFuncEx2(id, code, value, answer, message) != 0)
    throw Exception(u"recognition engine library returned an error (" + number(code) + u") - " + Message.get());
  return answer;
}

bool TvxEngineManager::ExecuteRecognition(int32_t EngineId, const std::u16string& ImageFile, const TRect& Area,
                                          TvxLengthUnit LengthUnit, const std::string& FieldScript,
                                          std::u16string& RecoResult) {
  RecoResult.clear();
  const uint32_t start = vx::tick_count();
  std::lock_guard recognition(RecognitionLock);
  try {
    std::u16string script;
    {
      // No other thread finalizes or replaces the engine between its codes
      // 110 and 200. The scripts come after the last call and run without
      // the lock, so conversions and exports do not wait for them.
      auto calls = ScopeEngineCalls();
      std::u16string config;
      recognition_engine(EngineId, config, script);
      recognition_call(EngineId, 110, config);
      recognition_call(EngineId, 112, unit_text(LengthUnit));
      recognition_call(EngineId, 120, area_text(Area));
      RecoResult = recognition_call(EngineId, 200, ImageFile);
    }
    if (!vx::trim_copy(script).empty()) {
      vx::engine_manager::EngineFieldScript engine_script(script, RecoResult);
      engine_script.Run();
      if (engine_script.StopReco) throw Exception("processing stopped by engine script!");
    }
    if (!vx::trim_copy(FieldScript).empty())
      vx::engine_manager::RunCallerFieldScript(vx::ansi_to_utf16(FieldScript), RecoResult);
    Message = u"successfully recognized (" + number(static_cast<uint32_t>(vx::tick_count() - start)) + u"ms)";
    return true;
  } catch (const std::exception& error) {
    Message = vx::utf8_to_utf16(error.what());
    return false;
  }
}

bool TvxEngineManager::ExecuteRecognition(const std::u16string& Engine, const std::u16string& ImageFile,
                                          const TRect& Area, TvxLengthUnit LengthUnit, std::u16string& RecoResult) {
  RecoResult.clear();
  try {
    if (!DownloadEngine(Engine, vxET_RecognitionEngine)) throw Exception(Message.get());
    const int32_t id = GetEngineIntId(vxET_RecognitionEngine, Engine);
    if (id < 0) throw Exception(u"engine " + Engine + u" not found");
    return ExecuteRecognition(id, ImageFile, Area, LengthUnit, std::string(), RecoResult);
  } catch (const std::exception& error) {
    Message = vx::utf8_to_utf16(error.what());
    return false;
  }
}
