// Test fixture for the operations of the Dreva toolkit object (tests only):
// an installed layout in a temp folder, so the object's temporary folder is
// made there, and one toolkit object; and zones by position and size.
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

namespace vx::test {

// A zone from its left, top, width and height.
inline TRelRect zone_of(double left, double top, double width, double height) {
  return TRelRect{left, top, left + width, top + height, width, height};
}

}  // namespace vx::test
