/*
 * Keeps shared objects in a dictionary under exact names and lets one flag decide how they end.
 * Both ways of adding get their name from NameForAdd first, so a name in use is refused before
 * anything is stored. On removal the names leave the dictionary first, and only then are the
 * objects freed or, without ownership, merely released.
 */
#include "data/object_container.h"

#include <utility>
#include <vector>

#include "data/held_object.h"
#include "foundation/vx_tools.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/last_error.h"

TvxObjectContainer::TvxObjectContainer() = default;

TvxObjectContainer::~TvxObjectContainer() { Clear(); }

std::u16string TvxObjectContainer::NameForAdd(const std::u16string& Item) const {
  std::u16string name = Item.empty() ? TvxTools::CreateId().text() : Item;
  if (FItems.ContainsKey(name)) throw Exception(u"object " + name + u" already exists");
  return name;
}

std::u16string TvxObjectContainer::Add(const std::u16string& Item, std::shared_ptr<TObject> AObject) {
  std::u16string name = NameForAdd(Item);
  FItems.Add(name, std::move(AObject));
  return name;
}

TvxDataObject* TvxObjectContainer::AddDataObject(const std::u16string& Item) { return AddDataObject(Item, nullptr); }

TvxDataObject* TvxObjectContainer::AddDataObject(const std::u16string& Item, const DataObjectHolder& Hold) {
  const std::u16string name = NameForAdd(Item);
  auto object = std::make_unique<TvxDataObject>();
  // Taken before the move below empties the unique_ptr. The caller gets a plain pointer that it
  // must not delete, as ownership goes to the dictionary or to what Hold returns.
  TvxDataObject* made = object.get();
  FItems.Add(name, Hold ? Hold(std::move(object)) : std::shared_ptr<TObject>(std::move(object)));
  return made;
}

// The name leaves the dictionary before its object is freed, and nothing
// of this object is touched afterwards: freeing a script's object may free
// the container itself (a data object it holds that holds it).
void TvxObjectContainer::Remove(const std::u16string& Item) {
  if (!FItems.ContainsKey(Item)) return;
  std::shared_ptr<TObject> object = FItems.Extract(Item);
  if (!FOwnObjects) return;
  try {
    vx::free_stored_object(std::move(object));
  } catch (...) {
    vx::record_current_exception("TvxObjectContainer.Remove");
  }
}

bool TvxObjectContainer::Exists(const std::u16string& Item) const { return FItems.ContainsKey(Item); }

void TvxObjectContainer::Clear() {
  // The references are copied out and the dictionary is emptied before the first object is freed,
  // so code that runs during the freeing finds the old names gone.
  std::vector<std::shared_ptr<TObject>> objects = FItems.Values();
  FItems.Clear();
  if (!FOwnObjects) return;
  for (std::shared_ptr<TObject>& object : objects) vx::free_stored_object(std::move(object));
}

void TvxObjectContainer::GetItemList(TStrings& List) const {
  List.Clear();
  List.SetCapacity(FItems.Count());
  for (const std::u16string& name : FItems.Keys()) List.Add(name);
}

int32_t TvxObjectContainer::Count() const { return FItems.Count(); }

std::shared_ptr<TObject> TvxObjectContainer::Items(const std::u16string& Item) const {
  std::shared_ptr<TObject> object;
  // A missing name and a stored object that is no longer alive both read as nil; Exists and Count
  // still include the latter.
  return FItems.TryGetValue(Item, object) ? vx::live_stored_object(object) : nullptr;
}

// The replaced object is let go of only after the new one is in place.
void TvxObjectContainer::SetItems(const std::u16string& Item, std::shared_ptr<TObject> Value) {
  std::shared_ptr<TObject> replaced = FItems.Items(Item);
  FItems.SetItems(Item, std::move(Value));
}
