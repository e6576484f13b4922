#include "testing/process_settings_test_util.h"

#include <stdlib.h>
#include <time.h>

#include "platform/rtl/process_setting.h"

namespace vx::test {

namespace {

std::optional<std::string> env(const char* name) {
  const char* value = getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void put_env(const char* name, const std::optional<std::string>& value) {
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

}  // namespace

ProcessSettingsSaver::ProcessSettingsSaver()
    : ansi_page_(ansi_code_page()), clock_(installed_clock()), tz_(env("TZ")), registry_dir_(env("VX_REGISTRY_DIR")) {
  std::vector<ProcessSettingBase*> settings = process_settings();
  known_settings_ = settings.size();
  for (ProcessSettingBase* setting : settings) restore_.push_back(setting->snapshot());
}

ProcessSettingsSaver::~ProcessSettingsSaver() {
  for (auto& restore : restore_) restore();
  std::vector<ProcessSettingBase*> settings = process_settings();
  for (size_t i = known_settings_; i < settings.size(); ++i) settings[i]->reset_to_initial();
  set_ansi_code_page(ansi_page_);
  install_clock(clock_);
  put_env("TZ", tz_);
  tzset();
  put_env("VX_REGISTRY_DIR", registry_dir_);
}

}  // namespace vx::test
