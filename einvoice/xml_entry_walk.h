// Walking the repeated entries of an e-invoice below one parent: the entry
// test by the element's full name (prefix included, as written), without
// regard to case and surrounding blanks, and the following-sibling walks
// of the UBL and FatturaPA readers. Internal; stateless, safe on any thread
// (a document belongs to one thread at a time).
#pragma once

#include <string_view>

#include "einvoice/xml_name_match.h"
#include "platform/xml/xml_element.h"

namespace vx {

// The element's full name equals name (trimmed, case ignored).
inline bool has_full_name(XmlElement element, std::u16string_view name) {
  return element && name_equals(element.name_utf8(), name);
}

// The first of element and its following siblings whose full name is name;
// no element when none.
inline XmlElement this_or_next_named(XmlElement element, std::u16string_view name) {
  while (element && !has_full_name(element, name)) element = element.next_sibling();
  return element;
}

// The next following sibling of element whose full name is name.
inline XmlElement next_named(XmlElement element, std::u16string_view name) {
  return element ? this_or_next_named(element.next_sibling(), name) : XmlElement();
}

}  // namespace vx
