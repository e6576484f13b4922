// The rules of XML 1.0 well-formedness that the parser under XmlDocument
// does not enforce itself, checked on the text it has just parsed: unique
// attribute names, references only to the five predefined entities (a
// document type definition, the only place to declare others, is refused
// before) and to characters, characters of the Char production only, no "<"
// in attribute values, no "--" inside a comment, no "]]>" in text, names
// of the Name production (elements, attributes, processing-instruction
// targets), no reference outside the document element, and the XML
// declaration at the very start only, of its own syntax
// (xml_declaration_check.h). Internal to platform/xml; stateless, safe on
// any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/xml/xml_declaration_check.h"
#include "platform/xml/xml_encoding.h"

namespace vx {

// Whether text, which the parser took as a document read as read_as, obeys
// those rules. text is UTF-8 (valid, as first_invalid_sequence checks it)
// except for XmlReadAs::single_byte (every byte one character). False with
// the broken rule and its offset ("... at offset N") in error.
bool check_well_formed(std::string_view text, XmlReadAs read_as, std::string& error);

// Valid UTF-16 or UTF-32 bytes as UTF-8 (a byte-order mark kept as U+FEFF),
// for the check above.
std::string xml_unicode_to_utf8(std::string_view bytes, XmlUnicodeForm form);

}  // namespace vx
