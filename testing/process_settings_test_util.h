// Puts every process-wide setting back at the end of a scope, whatever the
// test changed meanwhile: each vx::ProcessSetting (system paths, registry
// settings, default format settings, zip limits, ...; one made during the
// scope goes back to its initial value), the ANSI code page, the installed
// clock, and the environment variables TZ and VX_REGISTRY_DIR. Modelled on
// Abseil's FlagSaver. Test-only; one saver at a time, on the test's thread,
// with no other thread changing settings meanwhile.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/datetime/clock.h"
#include "platform/text/text_convert.h"

namespace vx::test {

class ProcessSettingsSaver {
 public:
  ProcessSettingsSaver();
  ~ProcessSettingsSaver();
  ProcessSettingsSaver(const ProcessSettingsSaver&) = delete;
  ProcessSettingsSaver& operator=(const ProcessSettingsSaver&) = delete;

 private:
  std::vector<std::function<void()>> restore_;
  size_t known_settings_ = 0;
  CodePage ansi_page_;
  std::shared_ptr<const Clock> clock_;
  std::optional<std::string> tz_, registry_dir_;
};

}  // namespace vx::test
