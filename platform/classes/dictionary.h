// The class library's generic hash dictionary, TDictionary<TKey, TValue>,
// as far as the program's keyed containers (runtime/dictionary.h) need it.
// Keys are compared exactly (std::hash and ==: for texts case-sensitive and
// ordinal). Entries enumerate in the order their keys were first added; a
// new value for a present key keeps its place. One thread at a time.
#pragma once

#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "platform/rtl/exception.h"

template <class TKey, class TValue>
class TDictionary {
 public:
  struct TPair {
    TKey Key;
    TValue Value;
  };
  using const_iterator = typename std::list<TPair>::const_iterator;

  TDictionary() = default;
  // ACapacity is a hint for the number of entries.
  explicit TDictionary(int32_t ACapacity) {
    if (ACapacity > 0) index_.reserve(static_cast<size_t>(ACapacity));
  }
  TDictionary(const TDictionary&) = delete;
  TDictionary& operator=(const TDictionary&) = delete;
  virtual ~TDictionary() = default;

  // Raises EListError "duplicates not allowed" when Key is present; the
  // dictionary is then unchanged.
  void Add(const TKey& Key, TValue Value) {
    if (index_.count(Key) != 0) throw EListError("duplicates not allowed");
    insert(Key, std::move(Value));
  }
  void AddOrSetValue(const TKey& Key, TValue Value) {
    auto found = index_.find(Key);
    if (found == index_.end())
      insert(Key, std::move(Value));
    else
      found->second->Value = std::move(Value);
  }
  bool TryGetValue(const TKey& Key, TValue& Value) const {
    auto found = index_.find(Key);
    if (found == index_.end()) return false;
    Value = found->second->Value;
    return true;
  }
  bool ContainsKey(const TKey& Key) const { return index_.count(Key) != 0; }
  // The value of Key in place, nullptr when Key is not present; valid until
  // the entry is removed (a look-up that copies nothing).
  const TValue* Find(const TKey& Key) const {
    auto found = index_.find(Key);
    return found == index_.end() ? nullptr : &found->second->Value;
  }
  // The item property; both raise EListError "item not found" for a key
  // that is not present.
  const TValue& Items(const TKey& Key) const { return entry(Key).Value; }
  void SetItems(const TKey& Key, TValue Value) { entry(Key).Value = std::move(Value); }
  // Takes the entry out and gives its value; a missing key gives TValue{}.
  TValue Extract(const TKey& Key) {
    auto found = index_.find(Key);
    if (found == index_.end()) return TValue{};
    TValue value = std::move(found->second->Value);
    entries_.erase(found->second);
    index_.erase(found);
    return value;
  }
  // A missing key does nothing.
  void Remove(const TKey& Key) { Extract(Key); }
  void Clear() {
    index_.clear();
    entries_.clear();
  }
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }

  std::vector<TKey> Keys() const {
    std::vector<TKey> keys;
    keys.reserve(entries_.size());
    for (const TPair& pair : entries_) keys.push_back(pair.Key);
    return keys;
  }
  std::vector<TValue> Values() const {
    std::vector<TValue> values;
    values.reserve(entries_.size());
    for (const TPair& pair : entries_) values.push_back(pair.Value);
    return values;
  }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

 private:
  using Entries = std::list<TPair>;

  void insert(const TKey& key, TValue value) {
    entries_.push_back(TPair{key, std::move(value)});
    index_.emplace(key, std::prev(entries_.end()));
  }
  TPair& entry(const TKey& key) const {
    auto found = index_.find(key);
    if (found == index_.end()) throw EListError("item not found");
    return *found->second;
  }

  Entries entries_;
  std::unordered_map<TKey, typename Entries::iterator> index_;
};
