#include "einvoice/xml_child_lookup.h"

#include "einvoice/xml_document_helper.h"
#include "einvoice/xml_name_match.h"

namespace vx {

XmlChildLookup::XmlChildLookup(XmlElement element) : element_(element) {
  for (XmlElement child = element.first_child(); child; child = child.next_sibling()) {
    const Child entry{child, child.local_name_utf8()};
    if (held_count_ < kHeld)
      held_[held_count_++] = entry;
    else
      more_.push_back(entry);
  }
}

// GetFirstNode(path, element_) over the children read once: one leading and
// one trailing "/" dropped, the first step matched by its local name, the
// rest of the path below each match in turn.
XmlElement XmlChildLookup::find(std::u16string_view path) const {
  if (!path.empty() && path.front() == u'/') path.remove_prefix(1);
  if (!path.empty() && path.back() == u'/') path.remove_suffix(1);
  const size_t slash = path.find(u'/');
  const bool more = slash != std::u16string_view::npos;
  const NameMatcher local(local_part(path.substr(0, slash)));
  const std::u16string_view deeper = more ? path.substr(slash + 1) : std::u16string_view();
  const auto found_in = [&](const Child* begin, const Child* end) -> XmlElement {
    for (const Child* child = begin; child != end; ++child) {
      if (!local.matches(child->local_name)) continue;
      if (!more) return child->element;
      if (XmlElement found = TXMLDocumentHelper::GetFirstNode(deeper, child->element)) return found;
    }
    return {};
  };
  if (XmlElement found = found_in(held_.data(), held_.data() + held_count_)) return found;
  return found_in(more_.data(), more_.data() + more_.size());
}

}  // namespace vx
