#include "platform/process/system_paths.h"

#include <mutex>

namespace vx {
namespace {

struct PathsSetting {
  std::mutex lock;
  SystemPaths paths;
};

PathsSetting& setting() {
  static PathsSetting instance;
  return instance;
}

}  // namespace

SystemPaths system_paths() {
  PathsSetting& s = setting();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.paths;
}

void set_system_paths(const SystemPaths& paths) {
  PathsSetting& s = setting();
  std::lock_guard<std::mutex> guard(s.lock);
  s.paths = paths;
}

}  // namespace vx
