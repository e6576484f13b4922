#include "data/json_member_keys.h"

#include <atomic>
#include <new>

#include "data/json_containers.h"
#include "data/json_tree_access.h"

namespace vx::json {
namespace {

// Objects this small are scanned: their pairs are read as fast as keys.
constexpr size_t kMinKeyed = 4;

// Starts at 1: an object's epoch 0 means "no keys". Relaxed is enough: a
// tree is handed between threads with a synchronisation of its own, which
// orders a change before a later lookup on the other thread.
std::atomic<uint64_t> name_epoch{1};

uint64_t current_epoch() { return name_epoch.load(std::memory_order_relaxed); }

// FNV-1a over the code units.
uint32_t key_of(std::u16string_view name) {
  uint32_t h = 2166136261u;
  for (char16_t unit : name) {
    h ^= static_cast<uint32_t>(unit);
    h *= 16777619u;
  }
  return h;
}

// The name of a pair when it is a plain string, else nil: only such names
// compare by their text alone.
const TJSONString* keyed_name(const TJSONPair& pair) {
  const TJSONString* name = pair.JsonString();
  return name && TreeAccess::kind(*name) == Kind::String ? name : nullptr;
}

}  // namespace

void note_name_change() { name_epoch.fetch_add(1, std::memory_order_relaxed); }

bool MemberKeys::current(size_t count) const { return epoch_ == current_epoch() && keys_.size() == count; }

bool MemberKeys::rebuild(const std::vector<TJSONPair*>& members) {
  epoch_ = 0;
  keys_.clear();
  try {
    keys_.reserve(members.size());
  } catch (const std::bad_alloc&) {
    return false;  // the lookup scans instead
  }
  for (const TJSONPair* pair : members) {
    const TJSONString* name = keyed_name(*pair);
    if (!name) return false;
    keys_.push_back(key_of(TreeAccess::text(*name)));
  }
  epoch_ = current_epoch();
  return true;
}

int32_t MemberKeys::find(const std::vector<TJSONPair*>& members, std::u16string_view name) {
  if (members.size() < kMinKeyed) return kNoKeys;
  if (!current(members.size()) && !rebuild(members)) return kNoKeys;
  const uint32_t key = key_of(name);
  const uint32_t* keys = keys_.data();
  for (size_t i = 0, n = keys_.size(); i < n; ++i) {
    // A matching key may be another name of the same hash.
    if (keys[i] != key) continue;
    const TJSONString* pair_name = members[i]->JsonString();
    if (pair_name && TreeAccess::text(*pair_name) == name) return static_cast<int32_t>(i);
  }
  return -1;
}

void MemberKeys::appended(const std::vector<TJSONPair*>& members) {
  if (!current(members.size() - 1)) return;
  const TJSONString* name = keyed_name(*members.back());
  if (!name) {
    invalidate();
    return;
  }
  try {
    keys_.push_back(key_of(TreeAccess::text(*name)));
  } catch (const std::bad_alloc&) {
    invalidate();  // the append itself has happened; never fail it here
  }
}

void MemberKeys::erased(const std::vector<TJSONPair*>& members, size_t index) {
  if (current(members.size() + 1))
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(index));
  else
    invalidate();
}

}  // namespace vx::json
