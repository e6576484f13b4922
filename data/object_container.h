// TvxObjectContainer, the scripts' named store of objects: it frees what it
// holds unless told otherwise (OwnObjects) and makes data objects in
// itself. Names are compared exactly. Objects are shared; a script's
// objects come as holders (data/held_object.h). Published to scripts by
// scripting/bind_object_container.cpp. One thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "data/data_object.h"
#include "platform/classes/object.h"
#include "platform/classes/string_list.h"
#include "runtime/object_dictionary.h"

class TvxObjectContainer : public TObject {
 public:
  // What the dictionary keeps of a data object the container made.
  using DataObjectHolder = std::function<std::shared_ptr<TObject>(std::unique_ptr<TvxDataObject>)>;

  TvxObjectContainer();
  // Clear.
  ~TvxObjectContainer() override;
  TvxObjectContainer(const TvxObjectContainer&) = delete;
  TvxObjectContainer& operator=(const TvxObjectContainer&) = delete;

  // Stores the object under Item (a new id for the empty text) and gives
  // the name; raises "object <name> already exists" for a name in use.
  std::u16string Add(const std::u16string& Item, std::shared_ptr<TObject> AObject);
  // A new data object stored as Add stores; it belongs to the container.
  TvxDataObject* AddDataObject(const std::u16string& Item);
  // The same, the dictionary keeping what `Hold` makes of the new object.
  TvxDataObject* AddDataObject(const std::u16string& Item, const DataObjectHolder& Hold);
  // Removes the name; its object is freed when OwnObjects is true (an
  // exception while freeing is swallowed). A missing name does nothing.
  void Remove(const std::u16string& Item);
  bool Exists(const std::u16string& Item) const;
  // Every object freed when OwnObjects is true, then every name removed.
  void Clear();
  // Clears List and adds every name in the order the names were added.
  void GetItemList(TStrings& List) const;
  int32_t Count() const;
  bool OwnObjects() const { return FOwnObjects; }
  void SetOwnObjects(bool Value) { FOwnObjects = Value; }
  // nil for a missing name; the write replaces the object of a present
  // name without freeing the old one and raises EListError "item not
  // found" for a missing one.
  std::shared_ptr<TObject> Items(const std::u16string& Item) const;
  void SetItems(const std::u16string& Item, std::shared_ptr<TObject> Value);

  // The name Add stores under: Item, or a new id of 32 hexadecimal digits
  // for the empty text; raises "object <name> already exists" for a name
  // in use.
  std::u16string NameForAdd(const std::u16string& Item) const;

 private:
  // Holds every object strongly (a dictionary that does not own its
  // objects only watches them); OwnObjects decides about freeing.
  TvxObjectDictionary<TObject> FItems{0, true};
  bool FOwnObjects = true;
};
