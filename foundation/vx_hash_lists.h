// The program's keyed lists on the platform's hashed string list:
// TvxObjectHashList (text keys with objects, optionally owning them, with an
// approximate key lookup) and TvxSimpleHashMap (key=value texts). Both keep
// insertion order, allow duplicate keys (lookups find the first), ignore
// case, and sort in the seven TSORT_TYPE orders with the platform's
// quicksort. One thread at a time per list (lookups rebuild hashes lazily).
// TvxObjectHashList is Trackable: a script that keeps a list whose owner
// freed it gets an error, not a dangling pointer.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/enum_names.h"
#include "platform/classes/string_list.h"
#include "platform/script/trackable.h"

#define VX_MEMBERS_TSORT_TYPE(X) \
  X(NUMBER) X(ALPHA_NUM) X(ALPHA_NUM_TRIM) X(ALPHA_NUM_UPPER) X(ALPHA_NUM_DESC) X(ALPHA_NUM_TRIM_UPPER_DESC) X(DATE)
VX_ENUM(TSORT_TYPE, VX_MEMBERS_TSORT_TYPE)

// Text keys, each with an object. The list holds its entries in a hashed
// string list (Items()) rather than deriving from it, because its Clear
// returns the number of entries while the base list's Clear, which it does
// not replace, returns nothing. Entries removed through Items() are never
// freed.
class TvxObjectHashList : public vx::script::Trackable {
 public:
  TvxObjectHashList();
  explicit TvxObjectHashList(bool AOwnObjects);
  ~TvxObjectHashList();
  TvxObjectHashList(const TvxObjectHashList&) = delete;
  TvxObjectHashList& operator=(const TvxObjectHashList&) = delete;

  // Appends (Key, Value); with DestroyInstance the first entry of Key is
  // removed first (its object freed when the list owns it).
  void Put(const std::u16string& Key, TObject* Value, bool DestroyInstance);
  // The object of the first entry with Key; nullptr when there is none.
  TObject* Get(const std::u16string& Key);
  // The object of the first entry (list order) whose key reaches MaxDistance
  // percent edit-distance accuracy; RealDistance gets each score computed.
  TObject* GetFirstAboutDistance(const std::u16string& Key, bool TrimBefore, bool IgnoreCase,
                                 const double& MaxDistance, double& RealDistance);
  // Deletes the first entry with Key; its object, or nullptr when absent or
  // freed because the list owns it.
  TObject* Remove(const std::u16string& Key);
  bool Contains(const std::u16string& Key);
  // Deletes every entry (freeing owned objects); the number it held.
  int32_t Clear();
  bool IsValueNotNil(const std::u16string& Key);
  // False for a value outside TSORT_TYPE. DATE raises EConvertError for a
  // key that is no date.
  bool SortW(TSORT_TYPE SortType);

  int32_t Count() const { return items_.Count(); }
  const std::u16string& Strings(int32_t Index) const { return items_.Strings(Index); }
  TObject* Objects(int32_t Index) const { return items_.Objects(Index); }
  bool OwnObjects() const { return FOwnObjects; }
  // The stop-word cache makes its list owning before it deletes from it.
  void SetOwnObjects(bool Value) { FOwnObjects = Value; }
  THashedStringList& Items() { return items_; }

 private:
  void delete_entry(int32_t index);

  THashedStringList items_;
  bool FOwnObjects = false;
};

// Key=value texts.
class TvxSimpleHashMap : public THashedStringList {
 public:
  TvxSimpleHashMap() = default;
  ~TvxSimpleHashMap() override = default;

  using THashedStringList::Get;
  using THashedStringList::Put;
  // Appends Key=Value, also when Key is already there.
  void Put(const std::u16string& Key, const std::u16string& Value);
  // The value of the first entry named Key; empty when there is none.
  std::u16string Get(const std::u16string& Key);
  bool Contains(const std::u16string& Key);
  void Remove(const std::u16string& Key);
  // Sorts the whole entry texts; false for a value outside TSORT_TYPE.
  bool SortW(TSORT_TYPE SortType);
};
