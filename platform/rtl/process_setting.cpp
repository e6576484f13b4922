/*
 * Keeps the process-wide list that every ProcessSettingBase joins on construction.
 */
#include "platform/rtl/process_setting.h"

namespace vx {
namespace {

struct SettingList {
  std::mutex mutex;
  std::vector<ProcessSettingBase*> items;
};

// Built on first call, so a setting made during static initialisation finds it ready.
SettingList& setting_list() {
  static SettingList list;
  return list;
}

}  // namespace

ProcessSettingBase::ProcessSettingBase() {
  SettingList& list = setting_list();
  std::lock_guard<std::mutex> guard(list.mutex);
  list.items.push_back(this);
}

std::vector<ProcessSettingBase*> process_settings() {
  SettingList& list = setting_list();
  std::lock_guard<std::mutex> guard(list.mutex);
  // Copied under the lock, so callers can walk it while new settings register.
  return list.items;
}

}  // namespace vx
