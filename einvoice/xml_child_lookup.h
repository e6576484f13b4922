// XmlChildLookup: many first-element lookups below one element (a line
// item, a party, an entry of a repeated section) without walking its
// children again for each: find(path) gives what
// TXMLDocumentHelper::GetFirstNode(path, element) gives. Used by the
// section lookup, the lookup cache and the FatturaPA and ZUGFeRD 1.0
// readers. A lookup belongs to one thread and is valid while its document
// is unchanged.
#pragma once

#include <string_view>
#include <vector>

#include "einvoice/xml_name_match.h"
#include "einvoice/xml_path_steps.h"
#include "platform/xml/xml_element.h"

namespace vx {

class XmlChildLookup {
 public:
  // No element gives a lookup that finds nothing.
  explicit XmlChildLookup(XmlElement element);
  XmlElement element() const { return element_; }
  XmlElement find(std::u16string_view path) const;
  // As find, the rest of the path below each child that matches its first
  // step looked up by deeper(rest, child), which must give what
  // GetFirstNode(rest, child) gives.
  template <class Deeper>
  XmlElement find(std::u16string_view path, Deeper&& deeper) const;
  // find(path.text()) with the steps prepared already.
  XmlElement find(const XmlPathSteps& path) const {
    return find(path, 0, [&path](XmlElement child) { return first_along(path, 1, child); });
  }
  // As find(path), for the steps from level on; deeper(child) looks up the
  // steps after level below a child that matches the step at level.
  template <class Deeper>
  XmlElement find(const XmlPathSteps& path, size_t level, Deeper&& deeper) const {
    return scan(path.step(level), level + 1 < path.size(), deeper);
  }

 private:
  struct Child {
    XmlElement element;
    std::string_view local_name;
    bool ascii;  // local_name is all ASCII
  };

  // The children in document order: the first ones held here, without a
  // heap block, the rest (seldom any) in more_.
  static constexpr size_t kHeld = 12;
  XmlElement element_;
  // Only the first held_count_ slots are made (a lookup is made for every
  // entry of a document, most with few children).
  union HeldChildren {
    HeldChildren() {}
    Child items[kHeld];
  } held_;
  size_t held_count_ = 0;
  std::vector<Child> more_;

  // The first child whose local name local matches: itself when there are
  // no more steps, else the first deeper(child) found.
  template <class Deeper>
  XmlElement scan(const NameMatcher& local, bool more, Deeper&& deeper) const {
    const auto found_in = [&](const Child* begin, const Child* end) -> XmlElement {
      for (const Child* child = begin; child != end; ++child) {
        if (!local.matches(child->local_name, child->ascii)) continue;
        if (!more) return child->element;
        if (XmlElement found = deeper(child->element)) return found;
      }
      return {};
    };
    if (XmlElement found = found_in(held_.items, held_.items + held_count_)) return found;
    return found_in(more_.data(), more_.data() + more_.size());
  }
};

// GetFirstNode(path, element_) over the children read once: one leading and
// one trailing "/" dropped, the first step matched by its local name, the
// rest of the path below each match in turn.
template <class Deeper>
XmlElement XmlChildLookup::find(std::u16string_view path, Deeper&& deeper) const {
  if (!path.empty() && path.front() == u'/') path.remove_prefix(1);
  if (!path.empty() && path.back() == u'/') path.remove_suffix(1);
  size_t slash;
  const NameMatcher local = NameMatcher::first_step_local(path, slash);
  const bool more = slash != std::u16string_view::npos;
  const std::u16string_view rest = more ? path.substr(slash + 1) : std::u16string_view();
  return scan(local, more, [&](XmlElement child) { return deeper(rest, child); });
}

}  // namespace vx
