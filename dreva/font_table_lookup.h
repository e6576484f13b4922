// The font table of a compiler result read: finds a font name as the
// table's own IndexOf finds it (the list's case rule, the first entry of a
// name) through a hash built once per result, and adds names to both.
// Used by the result readers (dreva_tools_compiler_results.cpp). One
// instance per read; the table must change only through it meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/classes/string_list.h"

namespace vx {

class FontTableLookup {
 public:
  // Hashes the names table holds now. A sorted list, or a list of another
  // kind than TStringList, is asked itself (its IndexOf is no scan, or its
  // rule is its own).
  explicit FontTableLookup(TStrings& table);

  // The table's IndexOf of name: the first entry equal to it, -1 for none.
  int32_t index_of(const std::u16string& name) const;
  // The table's Add of name; the index it went to.
  int32_t add(const std::u16string& name);

 private:
  std::string key(const std::u16string& name) const;
  bool same(const std::u16string& entry, const std::u16string& name) const;

  TStrings& table_;
  bool hashed_ = false;
  bool case_sensitive_ = false;
  // Entries by key, each bucket in ascending index order. Only names the
  // list calls equal share a key, so a bucket holds one name's entries.
  std::unordered_map<std::string, std::vector<int32_t>> buckets_;
};

}  // namespace vx
