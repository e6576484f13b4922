/*
 * Puts the public operations of the JSON nodes on top of the shared tree walks, adding the range
 * checks and the pointer types. ToBytes needs its checks because write_bytes receives only a start
 * pointer, not the buffer's length.
 */
#include "data/json_ancestor.h"

#include <cstdio>
#include <limits>

#include "data/json_tree_walk.h"

int64_t TJSONAncestor::EstimatedByteSize() const { return vx::json::estimated_byte_size(*this); }

int32_t TJSONAncestor::ToBytes(std::span<uint8_t> Data, int32_t Offset) const {
  const int64_t estimate = EstimatedByteSize();
  char message[160];
  // The sum is formed in 64 bits and cannot wrap: offset 10 with an estimate of 2147483640 gives
  // 2147483650, above the limit of 2147483647.
  if (Offset < 0 || Offset + estimate > std::numeric_limits<int32_t>::max()) {
    std::snprintf(message, sizeof message, "json text of up to %lld bytes at offset %d leaves the 32-bit range",
                  static_cast<long long>(estimate), Offset);
    throw TJSONException(std::string(message));
  }
  // The estimate is an upper bound, so a buffer that would just hold the real text can still be
  // refused.
  if (static_cast<int64_t>(Data.size()) < Offset + estimate) {
    std::snprintf(message, sizeof message, "json buffer of %zu bytes is too small for offset %d and up to %lld bytes",
                  Data.size(), Offset, static_cast<long long>(estimate));
    throw TJSONException(std::string(message));
  }
  uint8_t* end = vx::json::write_bytes(*this, Data.data() + Offset);
  return static_cast<int32_t>(end - Data.data());
}

std::u16string TJSONAncestor::ToString() const { return vx::json::write_text(*this); }

std::unique_ptr<TJSONAncestor> TJSONAncestor::Clone() const {
  return std::unique_ptr<TJSONAncestor>(vx::json::clone_tree(*this));
}

std::unique_ptr<TJSONValue> TJSONValue::Clone() const {
  return std::unique_ptr<TJSONValue>(static_cast<TJSONValue*>(vx::json::clone_tree(*this)));
}
