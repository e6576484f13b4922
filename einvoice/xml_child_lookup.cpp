#include "einvoice/xml_child_lookup.h"

#include <new>

#include "einvoice/xml_document_helper.h"

namespace vx {

XmlChildLookup::XmlChildLookup(XmlElement element) : element_(element) {
  for (XmlElement child = element.first_child(); child; child = child.next_sibling()) {
    // The local name (after the last ":") and whether it is ASCII, in one
    // pass from the end.
    const std::string_view name = child.name_utf8();
    size_t local = name.size();
    unsigned char any = 0;
    for (; local > 0 && name[local - 1] != ':'; --local) any |= static_cast<unsigned char>(name[local - 1]);
    const Child entry{child, name.substr(local), any < 0x80};
    if (held_count_ < kHeld)
      new (&held_.items[held_count_++]) Child(entry);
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
