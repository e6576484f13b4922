/*
 * Keeps one lazily made script manager in a function-local static, with every access under its
 * mutex. The creation flag remembers a failed installation check, so later calls return early and
 * lookups give nullptr.
 */
#include "scripting/shared_script_manager.h"

#include <memory>
#include <mutex>

#include "runtime/vx_velmo.h"
#include "scripting/vx_script_manager.h"

namespace vx {

namespace {

struct SharedManager {
  std::mutex mutex;
  std::unique_ptr<TvxScriptManager> manager;
  bool creation_allowed = true;
  uint64_t made = 0;
};

// Destroyed at program end, which frees the manager.
SharedManager& shared() {
  static SharedManager state;
  return state;
}

}  // namespace

void ensure_shared_script_manager() {
  SharedManager& s = shared();
  std::lock_guard<std::mutex> hold(s.mutex);
  // Checked under the lock, so a second concurrent caller waits and then finds the manager made.
  if (s.manager || !s.creation_allowed) return;
  if (TvxVelmo::IsVelmoInstalled()) {
    // If the constructor throws, neither the count nor the flag changes, and the next call tries
    // again.
    s.manager = std::make_unique<TvxScriptManager>();
    ++s.made;
  } else {
    s.creation_allowed = false;
  }
}

TvxScriptManager* shared_script_manager() {
  SharedManager& s = shared();
  std::lock_guard<std::mutex> hold(s.mutex);
  return s.manager.get();
}

void reset_shared_script_cache() {
  SharedManager& s = shared();
  std::lock_guard<std::mutex> hold(s.mutex);
  if (s.manager) s.manager->ForceUpdate();
}

uint64_t shared_script_managers_made() {
  SharedManager& s = shared();
  std::lock_guard<std::mutex> hold(s.mutex);
  return s.made;
}

void reset_shared_script_manager_for_tests() {
  SharedManager& s = shared();
  std::lock_guard<std::mutex> hold(s.mutex);
  // The count in made is kept, so making a manager again after this reports 2.
  s.manager.reset();
  s.creation_allowed = true;
}

}  // namespace vx
