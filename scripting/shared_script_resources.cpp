/*
 * Guards a resource list with one mutex held for a single call, handing out copies rather than
 * references into the vector.
 */
#include "scripting/shared_script_resources.h"

namespace vx {

TvxScriptResources SharedScriptResources::items() const {
  std::lock_guard lock(mutex_);
  return items_;
}

size_t SharedScriptResources::size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

// The index stays usable after the lock is released, because entries are only appended, never
// removed or reordered.
int32_t SharedScriptResources::find(const std::u16string& name, TvxScriptResource* found) const {
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].Name != name) continue;
    if (found) *found = items_[i];
    return static_cast<int32_t>(i);
  }
  return -1;
}

void SharedScriptResources::set_content(size_t index, const Variant& content) {
  std::lock_guard lock(mutex_);
  // An index past the end, including a -1 converted to size_t, is ignored.
  if (index < items_.size()) items_[index].Content = content;
}

void SharedScriptResources::append(TvxScriptResource entry) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(entry));
}

}  // namespace vx
