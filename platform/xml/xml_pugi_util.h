// Helpers of the two sources that work on pugixml's tree (xml_document.cpp,
// xml_element.cpp): a node handle from pugixml's node pointer, and pugixml's
// UTF-8 text as UTF-16. Used inside platform/xml only; stateless.
#pragma once

#include <string>

#include <pugixml.hpp>

#include "platform/text/text_convert.h"

namespace vx {

inline pugi::xml_node wrap(pugi::xml_node_struct* node) { return pugi::xml_node(node); }
// A null text counts as empty.
inline std::u16string utf16(const char* text) { return utf8_to_utf16(text ? text : ""); }

}  // namespace vx
