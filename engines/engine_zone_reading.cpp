// TvxEngineManager: the reading of every zone the engine finds on an image
// (see vx_engine_manager.h).
#include <climits>
#include <exception>
#include <memory>
#include <string>

#include "engines/engine_field_script.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_conversion.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

// The text before the next "," of `rest`, which keeps what follows it; when
// no "," is left the part is empty and `rest` stays whole.
std::u16string cut_part(std::u16string& rest) {
  const size_t comma = rest.find(u',');
  if (comma == std::u16string::npos) return u"";
  std::u16string part = rest.substr(0, comma);
  rest.erase(0, comma + 1);
  return part;
}

// A coordinate of a zone answer: a whole number, 0 for the empty text, -1
// for anything else.
int32_t coordinate(const std::u16string& part) {
  const int64_t value = TvxConversion::StrToInt(part, -1);
  return value < INT32_MIN || value > INT32_MAX ? -1 : static_cast<int32_t>(value);
}

}  // namespace

bool TvxEngineManager::ExecuteSCORecognition(int32_t EngineId, const std::u16string& ImageFile, TvxSCOZones& SCOZones) {
  SCOZones.clear();
  const uint32_t start = vx::tick_count();
  std::lock_guard recognition(RecognitionLock);
  try {
    // The engine keeps the image of code 250 until the last code 310, and
    // the scripts run between the calls: nothing else may call or replace
    // the engine meanwhile.
    auto calls = ScopeEngineCalls();
    std::u16string config, script;
    recognition_engine(EngineId, config, script);
    recognition_call(EngineId, 110, config);
    recognition_call(EngineId, 250, ImageFile);
    const std::u16string count_text = recognition_call(EngineId, 300, u"");
    const int64_t count = TvxConversion::StrToInt(count_text, -1);
    if (count < 0 || count > INT32_MAX)
      throw Exception(u"recognition engine returned an invalid zone count (" + count_text + u")");
    SCOZones.resize(static_cast<size_t>(count));

    std::u16string reco_result;
    std::unique_ptr<vx::engine_manager::EngineFieldScript> engine_script;
    if (!vx::trim_copy(script).empty()) {
      engine_script = std::make_unique<vx::engine_manager::EngineFieldScript>(script, reco_result);
      engine_script->Compile();
    }
    for (size_t i = 0; i < SCOZones.size(); ++i) {
      std::u16string rest = recognition_call(EngineId, 310, vx::utf8_to_utf16(std::to_string(i)));
      TRect rect;
      rect.Left = coordinate(cut_part(rest));
      rect.Top = coordinate(cut_part(rest));
      rect.Right = coordinate(cut_part(rest));
      rect.Bottom = coordinate(cut_part(rest));
      reco_result = rest;
      if (engine_script) {
        engine_script->Run();
        if (engine_script->StopReco)
          throw Exception(u"processing stopped by engine script (" + engine_script->StopMsg + u")!");
      }
      SCOZones[i].Rect = rect;
      SCOZones[i].Text = reco_result;
    }
    Message = u"successfully recognized (" + vx::utf8_to_utf16(std::to_string(vx::tick_count() - start)) + u"ms)";
    return true;
  } catch (const std::exception& error) {
    Message = vx::utf8_to_utf16(error.what());
    return false;
  }
}
