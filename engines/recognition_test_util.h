// Test fixture of the recognitions (tests only): the engine manager's
// fixture with a routine that stores the fake plug-in as a recognition
// engine with a field script, and the fake's log lines from a point on.
#pragma once

#include <string>
#include <vector>

#include "engines/engine_manager_test_util.h"

namespace vx::test {

class RecognitionTest : public EngineManagerTest {
 protected:
  // Stores the fake as a recognition engine whose configuration names the
  // log and adds `config` (a later "log=" wins), with the field script
  // `script`, and downloads it; its id, or -1.
  int32_t add_recognition(const std::u16string& name, const std::u16string& config,
                          const std::u16string& script = u"") {
    const std::u16string node = TvxEngineManager::GetEngineConfigPathFromType(vxET_RecognitionEngine) + name + u"/";
    store_library(node, VX_FAKE_ENGINE_PATH, u" Linux64", engine_config(config));
    EXPECT_TRUE(store().SetConfigValue(node, u"Script", Variant(script)));
    if (!manager().DownloadEngine(name, vxET_RecognitionEngine)) return -1;
    return manager().GetEngineIntId(vxET_RecognitionEngine, name);
  }
  // The configuration text of an engine stored with `config`.
  std::u16string engine_config(const std::u16string& config) const {
    return config.empty() ? log_config() : log_config() + u";" + config;
  }
  // The lines of the fake's log from line `first` on.
  std::vector<std::string> lines_from(size_t first) const {
    const std::vector<std::string> lines = log_lines();
    if (first >= lines.size()) return {};
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end());
  }
};

}  // namespace vx::test
