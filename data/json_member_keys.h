// The name keys of a JSON object: one small hash per member, kept beside
// the member list, so that a lookup by name reads one contiguous array and
// touches only the pairs whose key matches (their real name is compared
// then). Used by TJSONObject for Get, GetValue and RemovePair and, through
// the tree access, by the path lookups of TvxJSON.
//
// The keys are made on the first lookup of an object of four or more
// members (smaller ones are scanned) and follow appends and removals; any
// other change of the list drops them until the next lookup. A name can also change behind the object's back
// (a pair given another name string, a character appended to a name), so
// such changes move a process-wide name epoch on, and keys made in an
// earlier epoch are made again. An object whose members are not all plain
// named strings (a pair without a name, a number as name) has no keys: its
// lookups scan the pairs. Like its tree, used by one thread at a time
// (lookups write the keys); the epoch itself is atomic.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class TJSONPair;

namespace vx::json {

// To be called after a name that an object may hold changed in place or a
// pair got another name string: every object makes its keys again.
void note_name_change();

class MemberKeys {
 public:
  // What find gives when the object has no keys: the caller scans.
  static constexpr int32_t kNoKeys = -2;

  // The position of the first member whose name's text equals name, -1
  // when there is none, or kNoKeys.
  int32_t find(const std::vector<TJSONPair*>& members, std::u16string_view name);
  // The list gained its last member by an append that names it already.
  void appended(const std::vector<TJSONPair*>& members);
  // The member at index left the list (members is the list without it).
  void erased(const std::vector<TJSONPair*>& members, size_t index);
  // The list changed otherwise: keys are made again on the next lookup.
  void invalidate() { epoch_ = 0; }

 private:
  bool current(size_t count) const;
  bool rebuild(const std::vector<TJSONPair*>& members);

  std::vector<uint32_t> keys_;
  uint64_t epoch_ = 0;  // 0: no keys
};

}  // namespace vx::json
