#include "dreva/font_table_lookup.h"

#include "platform/text/case_fold.h"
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

// Entries the list calls equal have the same upper-cased text (its
// comparison ignoring case orders texts the collator calls equal by their
// upper-cased code units), so they share a bucket.
std::u16string FontTableLookup::key(const std::u16string& name) const {
  return case_sensitive_ ? name : upper_copy(name);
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
