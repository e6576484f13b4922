// TvxDataObject, the scripts' property bag: named variant values and named
// objects, each object entry with its own ownership flag. Names are
// case-insensitive (folded with UpperCaseCopy). Objects are shared; a
// script's objects come as holders (data/held_object.h). Published to
// scripts by scripting/bind_data_object.cpp. Trackable: a script that keeps
// one after its container freed it gets the freed-object error. One thread
// at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/classes/object.h"
#include "platform/classes/string_list.h"
#include "platform/script/trackable.h"
#include "platform/variant/variant.h"
#include "runtime/dictionary.h"

class TvxDataObject : public TObject, public vx::script::Trackable {
 public:
  enum TvxDataType { vxDT_Variant = 0, vxDT_Object = 1 };
  enum TvxObjectOwned { vxOO_Undefined = 0, vxOO_True = 1, vxOO_False = 2 };
  // A variant entry has ObjValue nil, an object entry VarValue Null.
  struct TvxDataObjectItem {
    Variant VarValue;
    std::shared_ptr<TObject> ObjValue;
    TvxDataType ValType = vxDT_Variant;
    TvxObjectOwned Owned = vxOO_Undefined;
  };

  TvxDataObject();
  // Clear.
  ~TvxDataObject() override;
  TvxDataObject(const TvxDataObject&) = delete;
  TvxDataObject& operator=(const TvxDataObject&) = delete;

  bool PropertyExists(const std::u16string& Item) const;
  // The entry's VarValue (Null for an object entry); Default without one.
  Variant GetValue(const std::u16string& Item, const Variant& Default) const;
  // Clears List and adds every key (the upper-cased names) in the order
  // the names were first stored.
  void GetPropertyList(TStrings& List) const;
  // Removes the entry; its object is freed under the ownership rule: when
  // Owned is vxOO_True, or vxOO_Undefined while OwnObjects is true.
  void RemoveProperty(const std::u16string& Item);
  // Every entry's object freed under the ownership rule, all entries gone.
  void Clear();
  // Stores an object entry owned (vxOO_True) or not (vxOO_False). Storing
  // over an entry never frees the object it held.
  void AddObject(const std::u16string& Item, std::shared_ptr<TObject> Value, bool Owned);
  // An object entry whose object is there (not nil, not gone).
  bool IsObjectAssigned(const std::u16string& Item) const;
  int32_t Count() const;
  bool OwnObjects() const { return FOwnObjects; }
  void SetOwnObjects(bool Value) { FOwnObjects = Value; }
  // Null without an entry; the write stores a variant entry.
  Variant Properties(const std::u16string& Item) const;
  void SetProperties(const std::u16string& Item, const Variant& Value);
  // nil without an object; the write stores an object entry whose
  // ownership OwnObjects decides at its removal.
  std::shared_ptr<TObject> Objects(const std::u16string& Item) const;
  void SetObjects(const std::u16string& Item, std::shared_ptr<TObject> Value);

 private:
  void store(const std::u16string& key, TvxDataObjectItem item);

  TvxDictionary<std::u16string, TvxDataObjectItem> FItems{0};
  bool FOwnObjects = true;
};
