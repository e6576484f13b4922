// XmlPathSet: a tree of the paths' steps and one walk below the start
// element along it.
#include "einvoice/xml_path_set.h"

namespace vx {
namespace {

// Equal local names, ASCII case ignored (the steps of the readers' paths are
// ASCII; other names only share a node when they are the same text).
bool same_step(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (NameMatcher::ascii_lower(a[i]) != NameMatcher::ascii_lower(b[i])) return false;
  return true;
}

}  // namespace

XmlPathSet::XmlPathSet(std::initializer_list<std::u16string_view> paths) {
  nodes_.push_back(Node{std::u16string_view(), NameMatcher(std::u16string_view()), {}, {}});
  for (std::u16string_view path : paths) {
    size_t node = 0;
    for (size_t start = 0;;) {
      const size_t slash = path.find(u'/', start);
      const std::u16string_view local = local_part(path.substr(start, slash - start));
      size_t next = 0;
      for (size_t child : nodes_[node].children)
        if (same_step(nodes_[child].local, local)) next = child;
      if (next == 0) {
        next = nodes_.size();
        nodes_.push_back(Node{local, NameMatcher(local), {}, {}});
        nodes_[node].children.push_back(next);
      }
      node = next;
      if (slash == std::u16string_view::npos) break;
      start = slash + 1;
    }
    nodes_[node].ends.push_back(paths_++);
  }
}

void XmlPathSet::resolve(XmlElement start, std::vector<XmlElement>& found) const {
  found.assign(paths_, XmlElement());
  size_t missing = paths_;
  if (start) walk(0, start, found, missing);
}

// The children in document order, each below every step it matches: the
// first element that completes a path is the one GetFirstNode's
// depth-first search reaches first.
bool XmlPathSet::walk(size_t node, XmlElement element, std::vector<XmlElement>& found, size_t& missing) const {
  for (XmlElement child = element.first_child(); child; child = child.next_sibling()) {
    const std::string_view name = child.name_utf8();
    for (size_t step : nodes_[node].children) {
      const Node& next = nodes_[step];
      if (!next.matcher.matches_local(name)) continue;
      for (size_t path : next.ends)
        if (!found[path]) {
          found[path] = child;
          if (--missing == 0) return false;
        }
      if (!next.children.empty() && !walk(step, child, found, missing)) return false;
    }
  }
  return true;
}

}  // namespace vx
