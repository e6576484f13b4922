// The test saver puts back every process-wide setting a test changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/zip_limits.h"
#include "platform/datetime/clock.h"
#include "platform/process/system_paths.h"
#include "platform/registry/registry_settings.h"
#include "platform/sysutils/format_settings.h"
#include "platform/text/text_convert.h"
#include "testing/process_settings_test_util.h"

namespace {

// Substitutes a marker for a null result, so that an unset variable can be told from an empty one.
// The result is a copy because a later setenv may invalidate the pointer getenv returned.
std::string env_or(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value ? value : otherwise;
}

TEST(ProcessSettingsSaver, PutsBackEverySettingChangedInItsScope) {
  const vx::CodePage page = vx::ansi_code_page();
  // This and the format settings are compared as pointers below, so the very same object must come
  // back, not an equal one.
  const auto clock = vx::installed_clock();
  const auto format = DefaultFormatSettings();
  const vx::RegistrySettings registry = vx::registry_settings();
  const vx::SystemPaths paths = vx::system_paths();
  const vx::ZipLimits limits = vx::zip_limits();
  const std::string tz = env_or("TZ", "<unset>"), registry_dir = env_or("VX_REGISTRY_DIR", "<unset>");
  {
    // Has to exist before the first change, as it can only put back what it found; its destructor
    // at the end of the block does the restoring.
    vx::test::ProcessSettingsSaver saver;
    // Picks whichever of the two pages is not in use. Setting the current page again would let the
    // check below pass without any restoring.
    vx::set_ansi_code_page(page == vx::CodePage::ibm_850 ? vx::CodePage::windows_1252 : vx::CodePage::ibm_850);
    vx::install_clock(std::make_shared<vx::FixedClock>(1000));
    SetDefaultFormatSettings(TFormatSettings::FromLocaleName(u"de-DE"));
    vx::set_registry_settings({"/nowhere/registry/", ""});
    vx::set_system_paths({"/nowhere/systemctl", "/nowhere/services", "/nowhere/hosts"});
    vx::set_zip_limits({1, 2});
    setenv("TZ", "Asia/Tokyo", 1);
    setenv("VX_REGISTRY_DIR", "/nowhere/", 1);
    // Proves that the changes took effect; otherwise the comparisons after the block would say
    // nothing. If an assertion returns early, the saver is still destroyed.
    ASSERT_EQ(vx::now_unix_msecs(), 1000);
    ASSERT_EQ(DefaultFormatSettings()->DecimalSeparator, u',');
  }
  EXPECT_EQ(vx::ansi_code_page(), page);
  EXPECT_EQ(vx::installed_clock(), clock);
  EXPECT_EQ(DefaultFormatSettings(), format);
  EXPECT_EQ(vx::registry_settings().folder, registry.folder);
  EXPECT_EQ(vx::registry_settings().mime_types_file, registry.mime_types_file);
  EXPECT_EQ(vx::system_paths().systemctl, paths.systemctl);
  EXPECT_EQ(vx::system_paths().services_file, paths.services_file);
  EXPECT_EQ(vx::system_paths().hosts_file, paths.hosts_file);
  EXPECT_EQ(vx::zip_limits().max_extracted_bytes, limits.max_extracted_bytes);
  EXPECT_EQ(vx::zip_limits().max_entries, limits.max_entries);
  // With the marker on both sides, a variable that was unset before must be unset again, not
  // merely empty.
  EXPECT_EQ(env_or("TZ", "<unset>"), tz);
  EXPECT_EQ(env_or("VX_REGISTRY_DIR", "<unset>"), registry_dir);
}

TEST(ProcessSetting, ScopedValueIsPutBack) {
  vx::ZipLimits before = vx::zip_limits();
  {
    // Replaces the limits as a whole for the block; the second number is the entry count, hence
    // the 6 expected next.
    vx::ProcessSetting<vx::ZipLimits>::Scoped scoped(vx::zip_limits_setting(), {5, 6});
    EXPECT_EQ(vx::zip_limits().max_entries, 6u);
  }
  EXPECT_EQ(vx::zip_limits().max_entries, before.max_entries);
}

}  // namespace
