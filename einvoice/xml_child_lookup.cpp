#include "einvoice/xml_child_lookup.h"

#include "einvoice/xml_document_helper.h"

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

XmlElement XmlChildLookup::find(std::u16string_view path) const {
  return find(path, [](std::u16string_view rest, XmlElement child) {
    return TXMLDocumentHelper::GetFirstNode(rest, child);
  });
}

}  // namespace vx
