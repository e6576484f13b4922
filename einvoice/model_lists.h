// Small helpers of the e-invoice model over its keyed lists: the count key
// of a new entry ("0", "1", ...), appending an owned entry under a key and
// reading an entry by position with its class, and appending an entry that
// a reader fills unless it raises. Internal to the model and
// the marshallers; stateless.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/vx_hash_lists.h"
#include "platform/rtl/last_error.h"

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

// Appends a new T that read(T&) filled, under the decimal text of the
// list's count. When read raises, the entry is left out, the exception is
// recorded for operation (vx::record_current_exception) and the result is
// false.
template <class T, class Read>
bool append_read_entry(TvxObjectHashList& list, const char* operation, Read&& read) {
  try {
    auto entry = std::make_unique<T>();
    read(*entry);
    append_counted(list, std::move(entry));
    return true;
  } catch (...) {
    record_current_exception(operation);
    return false;
  }
}

// The entry at position index (0 to Count() - 1; outside raises the list's
// index error).
template <class T>
T* entry_at(const TvxObjectHashList& list, int32_t index) {
  return static_cast<T*>(list.Objects(index));
}

}  // namespace vx
