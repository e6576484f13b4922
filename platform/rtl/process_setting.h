// vx::ProcessSetting<T>: one process-wide setting (the system paths, the
// registry settings, the default format settings, the zip limits, ...) behind
// a lock: get a copy, set a new value, or set one for a scope. Each setting is
// one function-local static instance behind its module's accessor; every
// setting of the process is listed in docs/architecture.md, "Seams for
// tests", and tests put them all back with vx::test::ProcessSettingsSaver
// (testing/process_settings_test_util.h). Internally locked; safe on any
// thread.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace vx {

// What every setting offers the test saver. Each instance enters a
// process-wide list when it is made.
class ProcessSettingBase {
 public:
  // A function that puts the current value back.
  virtual std::function<void()> snapshot() = 0;
  // Puts back the value the setting started with.
  virtual void reset_to_initial() = 0;

 protected:
  ProcessSettingBase();
  ~ProcessSettingBase() = default;
};

// The settings made so far, in the order they were made (made on first use,
// so the list grows). Internally locked.
std::vector<ProcessSettingBase*> process_settings();

template <class T>
class ProcessSetting final : public ProcessSettingBase {
 public:
  ProcessSetting() = default;
  explicit ProcessSetting(T initial) : value_(initial), initial_(std::move(initial)) {}
  ProcessSetting(const ProcessSetting&) = delete;
  ProcessSetting& operator=(const ProcessSetting&) = delete;

  std::function<void()> snapshot() override {
    return [this, saved = get()] { set(saved); };
  }
  void reset_to_initial() override { set(initial_); }

  // A copy of the current value.
  T get() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return value_;
  }
  // Replaces the value; calls that read it afterwards see the new one.
  void set(T value) {
    std::lock_guard<std::mutex> guard(mutex_);
    value_ = std::move(value);
  }
  // Sets the value for the life of the object and puts the previous one back.
  class Scoped {
   public:
    Scoped(ProcessSetting& setting, T value) : setting_(setting), saved_(setting.get()) {
      setting_.set(std::move(value));
    }
    ~Scoped() { setting_.set(std::move(saved_)); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

   private:
    ProcessSetting& setting_;
    T saved_;
  };

 private:
  mutable std::mutex mutex_;
  T value_{};
  const T initial_{};
};

}  // namespace vx
