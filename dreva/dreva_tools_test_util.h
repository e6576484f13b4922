// Test fixture for the operations of the Dreva toolkit object (tests only):
// an installed layout in a temp folder, so the object's temporary folder is
// made there, and one toolkit object.
#pragma once

#include <memory>

#include "dreva/vx_dreva_tools.h"
#include "runtime/installed_layout_test_util.h"

class DrevaToolsTest : public InstalledLayoutTest {
 protected:
  void SetUp() override {
    InstalledLayoutTest::SetUp();
    install(u"Provider=SQLite;Data Source=data/system.db", false);
    tools_ = std::make_unique<TvxDrevaTools>();
  }
  void TearDown() override {
    tools_.reset();
    InstalledLayoutTest::TearDown();
  }

  TvxDrevaTools& tools() { return *tools_; }

 private:
  std::unique_ptr<TvxDrevaTools> tools_;
};
