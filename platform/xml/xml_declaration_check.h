// The XML declaration's own syntax, which the parser under XmlDocument
// reads loosely: version first and of the form "1.n", then an optional
// encoding name and standalone "yes" or "no", in this order, each once,
// nothing else; and a declared encoding that agrees with the form the
// document was read in (its byte-order mark, or its UTF-16 or UTF-32 text).
// Internal to platform/xml; stateless, safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vx {

// How the parser read a document: in one Unicode form (its text then UTF-8
// for the checks), in the single-byte encoding its declaration names, or
// converted to UTF-8 from the encoding its declaration names.
enum class XmlReadAs { utf8, utf16le, utf16be, utf32le, utf32be, single_byte, converted };

// Checks the declaration text[at, end) ("<?xml" up to its "?>") of a
// document read as read_as; a UTF-8 byte-order mark at the start of text
// is the document's own (or the one its UTF-16 or UTF-32 mark became).
// False with the broken rule in what and its offset in where.
bool check_xml_declaration(std::string_view text, size_t at, size_t end, XmlReadAs read_as, std::string& what,
                           size_t& where);

}  // namespace vx
