#include "einvoice/xml_section_lookup.h"

#include "einvoice/xml_document_helper.h"

namespace vx {

XmlSectionLookup::XmlSectionLookup(std::u16string_view step_local, XmlElement parent)
    : step_(step_local), first_(TXMLDocumentHelper::GetFirstNode(step_local, parent)) {
  children_.reserve(8);  // a line's sections seldom hold more
  for (XmlElement child = first_.first_child(); child; child = child.next_sibling())
    children_.push_back({child, child.local_name_utf8()});
}

XmlElement XmlSectionLookup::find(std::u16string_view rest) const {
  if (!first_) return {};
  if (XmlElement found = find_in_first(rest)) return found;
  for (XmlElement candidate = first_.next_sibling(); candidate; candidate = candidate.next_sibling()) {
    if (!step_.matches(candidate.local_name_utf8())) continue;
    if (XmlElement found = TXMLDocumentHelper::GetFirstNode(rest, candidate)) return found;
  }
  return {};
}

// GetFirstNode(rest, first_) over the children read once: one leading and
// one trailing "/" dropped, the first step matched by its local name, the
// rest of the path below each match in turn.
XmlElement XmlSectionLookup::find_in_first(std::u16string_view rest) const {
  if (!rest.empty() && rest.front() == u'/') rest.remove_prefix(1);
  if (!rest.empty() && rest.back() == u'/') rest.remove_suffix(1);
  const size_t slash = rest.find(u'/');
  const bool more = slash != std::u16string_view::npos;
  const NameMatcher local(local_part(rest.substr(0, slash)));
  const std::u16string_view deeper = more ? rest.substr(slash + 1) : std::u16string_view();
  for (const Child& child : children_) {
    if (!local.matches(child.local_name)) continue;
    if (!more) return child.element;
    if (XmlElement found = TXMLDocumentHelper::GetFirstNode(deeper, child.element)) return found;
  }
  return {};
}

}  // namespace vx
