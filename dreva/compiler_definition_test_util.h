// Test fixture for the loading of page-compiler definitions (tests only):
// an installed layout with its SQLite store and a store object of the
// test's own that writes the definition nodes below
// "/velmo/Software/velmo Dreva/Compiler/".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/vx_config_manager.h"
#include "runtime/installed_layout_test_util.h"
#include "testing/utf16_test_util.h"

class CompilerDefinitionTest : public InstalledLayoutTest {
 protected:
  void SetUp() override {
    InstalledLayoutTest::SetUp();
    install();
    store_ = std::make_unique<TvxConfigManager>(false, u"", u"vx_configuration");
  }
  void TearDown() override {
    store_.reset();
    InstalledLayoutTest::TearDown();
  }

  static std::u16string definition_node(const std::u16string& definition) {
    return u"/velmo/Software/velmo Dreva/Compiler/" + definition;
  }
  // Writes a value below the node of a definition ("" for the node itself).
  void set(const std::u16string& definition, const std::u16string& below, const std::u16string& name,
           const Variant& value) {
    const std::u16string node = definition_node(definition) + (below.empty() ? u"" : u"/" + below);
    ASSERT_TRUE(store_->SetConfigValue(node, name, value)) << vx::test::u8(store_->Message);
  }
  void make_node(const std::u16string& definition, const std::u16string& below) {
    const std::u16string node = definition_node(definition) + (below.empty() ? u"" : u"/" + below);
    ASSERT_TRUE(store_->NodeExists(node, true)) << vx::test::u8(store_->Message);
  }

  std::unique_ptr<TvxConfigManager> store_;
};
