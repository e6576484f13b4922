// Small helpers of the e-invoice model over its keyed lists: the count key
// of a new entry ("0", "1", ...), appending an owned entry under a key and
// reading an entry by position with its class. Internal to the model and
// the marshallers; stateless.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/vx_hash_lists.h"

namespace vx {

// The decimal text of n.
std::u16string decimal_key(int64_t n);

// Appends entry under key (a second entry under an existing key is added,
// not merged) and returns it, now owned by the list.
template <class T>
T* append_entry(TvxObjectHashList& list, const std::u16string& key, std::unique_ptr<T> entry) {
  list.Put(key, entry.get(), false);
  return entry.release();
}

// Appends entry under the decimal text of the list's count.
template <class T>
T* append_counted(TvxObjectHashList& list, std::unique_ptr<T> entry) {
  return append_entry(list, decimal_key(list.Count()), std::move(entry));
}

// The entry at position index (0 to Count() - 1; outside raises the list's
// index error).
template <class T>
T* entry_at(const TvxObjectHashList& list, int32_t index) {
  return static_cast<T*>(list.Objects(index));
}

}  // namespace vx
