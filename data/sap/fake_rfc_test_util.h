// Test support of the SAP connector: points the binding at the fake RFC
// library (data/sap/fake/), loads it, and steers it through its control
// export; the text of an exception an action raises. Test-only; one test
// thread at a time.
#pragma once

#include <dlfcn.h>

#include <functional>
#include <string>

#include "data/sap/netweaver_api.h"
#include "platform/rtl/exception.h"

namespace vx::test {

// The message of the Exception `action` raises; "(nothing raised)" else.
inline std::string sap_error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(nothing raised)";
}

class FakeRfc {
 public:
  // Loads the main fake (or the given variant) when nothing is loaded yet,
  // and resets its scenario.
  explicit FakeRfc(const char* path = VX_FAKE_SAPNWRFC_PATH) {
    vx::sap::sapnwrfc_library_setting().set(path);
    TvxNetWeaverAPI api;
    handle_ = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    control_ = handle_ ? reinterpret_cast<Control_fn>(dlsym(handle_, "FakeRfc_Control")) : nullptr;
    Control("reset");
  }
  ~FakeRfc() {
    if (handle_) dlclose(handle_);
  }
  FakeRfc(const FakeRfc&) = delete;
  FakeRfc& operator=(const FakeRfc&) = delete;

  // The fake's answer to a command (fake_sapnwrfc.cpp lists them).
  std::string Control(const std::string& command) const {
    return control_ ? std::string(control_(command.c_str())) : std::string("fake not loaded");
  }

 private:
  using Control_fn = const char* (*)(const char*);
  void* handle_ = nullptr;
  Control_fn control_ = nullptr;
};

}  // namespace vx::test
