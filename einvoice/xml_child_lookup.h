// XmlChildLookup: many first-element lookups below one element (a line
// item, a party, an entry of a repeated section) without walking its
// children again for each: find(path) gives what
// TXMLDocumentHelper::GetFirstNode(path, element) gives. Used by the
// section lookup and the FatturaPA reader. A lookup belongs to one thread
// and is valid while its document is unchanged.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "platform/xml/xml_element.h"

namespace vx {

class XmlChildLookup {
 public:
  // No element gives a lookup that finds nothing.
  explicit XmlChildLookup(XmlElement element);
  XmlElement element() const { return element_; }
  XmlElement find(std::u16string_view path) const;

 private:
  struct Child {
    XmlElement element;
    std::string_view local_name;
  };

  // The children in document order: the first ones held here, without a
  // heap block, the rest (seldom any) in more_.
  static constexpr size_t kHeld = 12;
  XmlElement element_;
  std::array<Child, kHeld> held_;
  size_t held_count_ = 0;
  std::vector<Child> more_;
};

}  // namespace vx
