// XmlSectionLookup: many first-element lookups below one section of a
// document (a line item's product, agreement, delivery, settlement) without
// walking the section's parent, or the section's children, again for each.
// find(rest) gives what TXMLDocumentHelper::GetFirstNode(step + "/" + rest,
// parent) gives. Used by the CII reader. A lookup belongs to one thread and
// is valid while its document is unchanged.
#pragma once

#include <string_view>

#include "einvoice/xml_child_lookup.h"
#include "einvoice/xml_name_match.h"
#include "einvoice/xml_path_steps.h"
#include "platform/xml/xml_element.h"

namespace vx {

class XmlSectionLookup {
 public:
  // step_local: a local name; the text outlives the lookup.
  XmlSectionLookup(std::u16string_view step_local, XmlElement parent);
  XmlElement find(std::u16string_view rest) const;
  // find(rest.text()) with the steps prepared already.
  XmlElement find(const XmlPathSteps& rest) const;

 private:
  NameMatcher step_;
  XmlChildLookup first_;  // below the first child of parent that matches step
};

}  // namespace vx
