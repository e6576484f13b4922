#include "data/data_object.h"

#include <utility>
#include <vector>

#include "data/held_object.h"
#include "foundation/case_copy.h"

namespace {

using Item = TvxDataObject::TvxDataObjectItem;

// Frees the entry's object when the ownership rule says so; otherwise the
// entry's share just goes with it.
void end_entry(Item& item, bool own_objects) {
  if (item.ValType != TvxDataObject::vxDT_Object || !item.ObjValue) return;
  if (item.Owned == TvxDataObject::vxOO_True || (item.Owned == TvxDataObject::vxOO_Undefined && own_objects))
    vx::free_stored_object(std::move(item.ObjValue));
}

}  // namespace

TvxDataObject::TvxDataObject() = default;

TvxDataObject::~TvxDataObject() { Clear(); }

bool TvxDataObject::PropertyExists(const std::u16string& Item) const { return FItems.ContainsKey(UpperCaseCopy(Item)); }

Variant TvxDataObject::GetValue(const std::u16string& Item, const Variant& Default) const {
  TvxDataObjectItem item;
  return FItems.TryGetValue(UpperCaseCopy(Item), item) ? item.VarValue : Default;
}

void TvxDataObject::GetPropertyList(TStrings& List) const {
  List.Clear();
  for (const std::u16string& key : FItems.Keys()) List.Add(key);
}

// The entry leaves the dictionary before its object is freed, and nothing
// of this object is touched afterwards: freeing a script's object may free
// the data object itself (a container it holds that holds it).
void TvxDataObject::RemoveProperty(const std::u16string& Item) {
  const std::u16string key = UpperCaseCopy(Item);
  if (!FItems.ContainsKey(key)) return;
  TvxDataObjectItem item = FItems.Extract(key);
  end_entry(item, FOwnObjects);
}

void TvxDataObject::Clear() {
  std::vector<TvxDataObjectItem> items = FItems.Values();
  FItems.Clear();
  const bool own_objects = FOwnObjects;
  for (TvxDataObjectItem& item : items) end_entry(item, own_objects);
}

void TvxDataObject::AddObject(const std::u16string& Item, std::shared_ptr<TObject> Value, bool Owned) {
  store(UpperCaseCopy(Item), {Variant::Null(), std::move(Value), vxDT_Object, Owned ? vxOO_True : vxOO_False});
}

bool TvxDataObject::IsObjectAssigned(const std::u16string& Item) const {
  TvxDataObjectItem item;
  return FItems.TryGetValue(UpperCaseCopy(Item), item) && item.ValType == vxDT_Object &&
         vx::live_stored_object(item.ObjValue) != nullptr;
}

int32_t TvxDataObject::Count() const { return FItems.Count(); }

Variant TvxDataObject::Properties(const std::u16string& Item) const { return GetValue(Item, Variant::Null()); }

void TvxDataObject::SetProperties(const std::u16string& Item, const Variant& Value) {
  store(UpperCaseCopy(Item), {Value, nullptr, vxDT_Variant, vxOO_Undefined});
}

std::shared_ptr<TObject> TvxDataObject::Objects(const std::u16string& Item) const {
  TvxDataObjectItem item;
  return FItems.TryGetValue(UpperCaseCopy(Item), item) ? vx::live_stored_object(item.ObjValue) : nullptr;
}

void TvxDataObject::SetObjects(const std::u16string& Item, std::shared_ptr<TObject> Value) {
  store(UpperCaseCopy(Item), {Variant::Null(), std::move(Value), vxDT_Object, vxOO_Undefined});
}

// The replaced entry's object is let go of only after the new entry is in
// place.
void TvxDataObject::store(const std::u16string& key, TvxDataObjectItem item) {
  TvxDataObjectItem replaced;
  FItems.TryGetValue(key, replaced);
  FItems.AddOrSetValue(key, std::move(item));
}
