#include "einvoice/xml_child_lookup.h"

#include "einvoice/xml_document_helper.h"
#include "einvoice/xml_name_match.h"

namespace vx {

XmlChildLookup::XmlChildLookup(XmlElement element) : element_(element) {
  children_.reserve(12);  // the sections of an invoice seldom hold more
  for (XmlElement child = element.first_child(); child; child = child.next_sibling())
    children_.push_back({child, child.local_name_utf8()});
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
  for (const Child& child : children_) {
    if (!local.matches(child.local_name)) continue;
    if (!more) return child.element;
    if (XmlElement found = TXMLDocumentHelper::GetFirstNode(deeper, child.element)) return found;
  }
  return {};
}

}  // namespace vx
