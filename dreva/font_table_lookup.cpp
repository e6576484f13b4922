#include "dreva/font_table_lookup.h"

#include "platform/text/collate.h"

namespace vx {

FontTableLookup::FontTableLookup(TStrings& table) : table_(table) {
  const auto* list = dynamic_cast<const TStringList*>(&table);
  if (list == nullptr || list->Sorted()) return;
  hashed_ = true;
  case_sensitive_ = list->CaseSensitive();
  const int32_t count = list->Count();
  buckets_.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) buckets_[key(list->Strings(i))].push_back(i);
}

// The list's comparison ignoring case calls two names equal when the
// collator does and their upper-cased code units are the same: the key is
// both, so names that only upper-case alike ("i" and the dotless "ı"
// both give "I") have buckets of their own. Case-sensitive: the name.
std::string FontTableLookup::key(const std::u16string& name) const {
  if (case_sensitive_) return std::string(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(char16_t));
  return collation_key(name, true);
}

bool FontTableLookup::same(const std::u16string& entry, const std::u16string& name) const {
  if (entry == name) return true;
  return !case_sensitive_ && collate(entry, name, true) == 0;
}

int32_t FontTableLookup::index_of(const std::u16string& name) const {
  if (!hashed_) return table_.IndexOf(name);
  const auto found = buckets_.find(key(name));
  if (found == buckets_.end()) return -1;
  for (const int32_t index : found->second)
    if (same(table_.Strings(index), name)) return index;
  return -1;
}

int32_t FontTableLookup::add(const std::u16string& name) {
  const int32_t index = table_.Add(name);
  if (hashed_) buckets_[key(name)].push_back(index);
  return index;
}

}  // namespace vx
