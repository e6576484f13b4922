// TvxObjectDictionary, the program's dictionary from texts to objects that
// can own them. Objects are shared: whoever holds a std::shared_ptr to one
// (a caller, later a script) keeps it alive, so nothing ever points to a
// freed object. An owning dictionary holds each object strongly and lets go
// of it on Remove, Clear and destruction: an object nobody else holds is
// freed exactly once then. A dictionary that does not own its objects only
// watches them (std::weak_ptr) and never keeps one alive; an entry whose
// object its holders let go reads as nullptr. As with the class library's
// dictionary, replacing the object of a key or extracting an entry leaves
// the old object to the caller. Used by the multipart form data and the
// script data classes. No lock: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/classes/object.h"
#include "runtime/dictionary.h"

template <class T = TObject>
class TvxObjectDictionary {
 public:
  using ObjectPtr = std::shared_ptr<T>;

  TvxObjectDictionary(int32_t ACapacity, bool OwnObjects) : FOwnObjects(OwnObjects), items_(ACapacity) {}
  virtual ~TvxObjectDictionary() = default;
  TvxObjectDictionary(const TvxObjectDictionary&) = delete;
  TvxObjectDictionary& operator=(const TvxObjectDictionary&) = delete;

  bool OwnObjects() const { return FOwnObjects; }
  // Turning ownership on makes the dictionary hold every live object;
  // turning it off lets go of them (objects nobody else holds are freed).
  void SetOwnObjects(bool Value) {
    if (Value == FOwnObjects) return;
    FOwnObjects = Value;
    for (const std::u16string& key : items_.Keys()) items_.SetItems(key, slot(items_.Items(key).get()));
  }

  // Raises the duplicate-key error (EListError) when Key is present.
  void Add(const std::u16string& Key, ObjectPtr Value) { items_.Add(Key, slot(std::move(Value))); }
  void AddOrSetValue(const std::u16string& Key, ObjectPtr Value) { items_.AddOrSetValue(Key, slot(std::move(Value))); }
  bool TryGetValue(const std::u16string& Key, ObjectPtr& Value) const {
    Slot found;
    if (!items_.TryGetValue(Key, found)) return false;
    Value = found.get();
    return true;
  }
  bool ContainsKey(const std::u16string& Key) const { return items_.ContainsKey(Key); }
  // Raise EListError "item not found" for a missing key.
  ObjectPtr Items(const std::u16string& Key) const { return items_.Items(Key).get(); }
  void SetItems(const std::u16string& Key, ObjectPtr Value) { items_.SetItems(Key, slot(std::move(Value))); }
  ObjectPtr GetValue(const std::u16string& Key, const ObjectPtr& Default) const {
    ObjectPtr value;
    return TryGetValue(Key, value) ? value : Default;
  }
  // As TvxDictionary::RenameKey.
  void RenameKey(const std::u16string& Key, const std::u16string& NewKey) { items_.RenameKey(Key, NewKey); }
  // Takes the entry out and hands its object to the caller.
  ObjectPtr Extract(const std::u16string& Key) { return items_.Extract(Key).get(); }
  // Removes the entry; an owned object is let go of. A missing key does nothing.
  virtual void Remove(const std::u16string& Key) { items_.Remove(Key); }
  virtual void Clear() { items_.Clear(); }
  int32_t Count() const { return items_.Count(); }

  // Keys and objects in the dictionary's order.
  std::vector<std::u16string> Keys() const { return items_.Keys(); }
  std::vector<ObjectPtr> Values() const {
    std::vector<ObjectPtr> values;
    values.reserve(static_cast<size_t>(items_.Count()));
    for (const auto& pair : items_) values.push_back(pair.Value.get());
    return values;
  }

 protected:
  // For descendants that share one dictionary between threads under their
  // own lock (not part of the class library's dictionary, and so not
  // published to scripts): the object of Key without taking a reference to
  // it, for a dictionary that owns its objects. Valid while its entry
  // stays; nullptr when Key is missing, and always for a dictionary that
  // only watches its objects.
  T* FindOwned(const std::u16string& Key) const {
    const Slot* found = items_.Find(Key);
    return found == nullptr ? nullptr : found->owned.get();
  }

 private:
  // The reference to one object: strong when the dictionary owns it.
  struct Slot {
    std::weak_ptr<T> watched;
    ObjectPtr owned;
    ObjectPtr get() const { return watched.lock(); }
  };
  Slot slot(ObjectPtr object) const {
    Slot s;
    s.watched = object;
    if (FOwnObjects) s.owned = std::move(object);
    return s;
  }

  bool FOwnObjects;
  TvxDictionary<std::u16string, Slot> items_;
};
