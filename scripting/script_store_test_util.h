// Test fixture of the scripting tests (tests only): an installed layout
// whose link file names a SQLite database with the system tables, a key
// ring of the test, and a writer of store values.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/vx_config_manager.h"
#include "runtime/installed_layout_test_util.h"
#include "runtime/key_ring_test_util.h"
#include "scripting/vx_script_manager.h"
#include "testing/utf16_test_util.h"

class ScriptStoreTest : public InstalledLayoutTest {
 protected:
  void SetUp() override {
    InstalledLayoutTest::SetUp();
    install();
    writer_ = std::make_unique<TvxConfigManager>(false, u"", u"vx_configuration");
  }
  void TearDown() override {
    writer_.reset();
    InstalledLayoutTest::TearDown();
  }

  // Writes one value (a node path, a value name, the value).
  void set(const std::u16string& node, const std::u16string& name, const Variant& value) {
    ASSERT_TRUE(writer_->SetConfigValue(node, name, value)) << vx::test::u8(writer_->Message);
  }
  // A script node below "/velmo/Scripts/" with its text.
  void script(const std::u16string& path, const std::string& text) {
    set(u"/velmo/Scripts/" + path, u"Script", Variant(text));
  }

  vx::test::ScopedTestKeyRing ring_;
  std::unique_ptr<TvxConfigManager> writer_;
};
