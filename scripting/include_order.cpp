/*
 * Turns a script's include tree into a load order by repeated passes that append an entry once its
 * includes are in the result.
 */
#include "scripting/include_order.h"

#include <algorithm>

#include "platform/rtl/exception.h"

namespace vx {

std::vector<std::u16string> order_includes(std::vector<IncludeTreeEntry> tree) {
  std::vector<std::u16string> ordered;
  auto is_ordered = [&](const std::u16string& path) {
    return std::find(ordered.begin(), ordered.end(), path) != ordered.end();
  };
  size_t rounds = tree.size() * tree.size();
  // With A using B and listed before it, round one puts A into `left` and appends B, round two
  // appends A; N*N bounds the loop when a pass makes no progress.
  while (!tree.empty() && rounds > 0) {
    --rounds;
    std::vector<IncludeTreeEntry> left;
    for (IncludeTreeEntry& entry : tree) {
      bool ready = true;
      for (const std::u16string& include : entry.includes) {
        if (is_ordered(include)) continue;
        if (include == entry.path) throw Exception(u"circular reference in " + entry.path);
        ready = false;
        break;
      }
      if (!ready) {
        left.push_back(std::move(entry));
      } else if (!is_ordered(entry.path)) {
        ordered.push_back(entry.path);
      }
    }
    tree = std::move(left);
  }
  return ordered;
}

}  // namespace vx
