/*
 * Answers path lookups below a repeated section: the first matching section is asked through its
 * prepared child lookup, and only when that misses are its later namesakes searched one by one.
 */
#include "einvoice/xml_section_lookup.h"

#include "einvoice/xml_document_helper.h"

namespace vx {

XmlSectionLookup::XmlSectionLookup(std::u16string_view step_local, XmlElement parent)
    : step_(step_local), first_(TXMLDocumentHelper::GetFirstNode(step_local, parent)) {}

XmlElement XmlSectionLookup::find(std::u16string_view rest) const {
  if (!first_.element()) return {};
  if (XmlElement found = first_.find(rest)) return found;
  // With two matching sections of which only the second holds rest, first_ misses and this walk
  // finds it in the second.
  for (XmlElement candidate = first_.element().next_sibling(); candidate; candidate = candidate.next_sibling()) {
    if (!step_.matches_local(candidate.name_utf8())) continue;
    if (XmlElement found = TXMLDocumentHelper::GetFirstNode(rest, candidate)) return found;
  }
  return {};
}

XmlElement XmlSectionLookup::find(const XmlPathSteps& rest) const {
  if (!first_.element()) return {};
  if (XmlElement found = first_.find(rest)) return found;
  for (XmlElement candidate = first_.element().next_sibling(); candidate; candidate = candidate.next_sibling()) {
    if (!step_.matches_local(candidate.name_utf8())) continue;
    if (XmlElement found = first_along(rest, candidate)) return found;
  }
  return {};
}

}  // namespace vx
