// vx::SharedScriptResources: one resource list of a loaded script or scheme,
// shared between the script store and the engine handlers of the runs that
// use it. A changed Content of an entry is seen by every holder; a reload
// builds a new list, and whoever holds the old one keeps it. Internally
// locked (a mutex of its own); safe on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/records_basic.h"
#include "platform/variant/variant.h"

namespace vx {

class SharedScriptResources {
 public:
  SharedScriptResources() = default;
  explicit SharedScriptResources(TvxScriptResources items) : items_(std::move(items)) {}

  // A copy of the entries.
  TvxScriptResources items() const;
  size_t size() const;
  // The position of the first entry whose Name equals `name` exactly; -1
  // when there is none. With `found`, that entry is copied there.
  int32_t find(const std::u16string& name, TvxScriptResource* found = nullptr) const;
  // Sets the Content of the entry at `index` (an index find gave).
  void set_content(size_t index, const Variant& content);
  void append(TvxScriptResource entry);

 private:
  mutable std::mutex mutex_;
  TvxScriptResources items_;
};

using SharedScriptResourcesHandle = std::shared_ptr<SharedScriptResources>;

}  // namespace vx
