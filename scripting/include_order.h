// The dependency order of a script's include tree: each include after the
// includes it uses. Used by TvxScriptManager's LoadScript. Stateless; safe
// on any thread.
#pragma once

#include <string>
#include <vector>

namespace vx {

// One include path of the tree with its own include paths, in the order
// the tree was collected (depth first, each path once).
struct IncludeTreeEntry {
  std::u16string path;
  std::vector<std::u16string> includes;
};

// The paths ordered so that every path comes after its includes. In each
// of at most N*N rounds every remaining entry is visited once in tree
// order; an entry whose includes are all ordered is appended. Entries
// still left then (includes of each other through two or more steps) are
// left out. Raises Exception "circular reference in <path>" for an entry
// whose first unordered include is itself.
std::vector<std::u16string> order_includes(std::vector<IncludeTreeEntry> tree);

}  // namespace vx
