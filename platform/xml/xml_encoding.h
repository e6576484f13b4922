// The declared encoding of XML bytes and their conversion to UTF-8 with ICU,
// for documents in the single-byte encodings of older senders
// (ISO-8859-1, ISO-8859-15, windows-1252). Internal to platform/xml;
// stateless, safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// The encoding named by the XML declaration at the start of bytes when it
// is none that the parser reads itself (UTF-8, UTF-16, UTF-32); empty when
// the bytes begin with a byte-order mark, with UTF-16 or UTF-32 text,
// without a declaration, or the declaration names no such encoding.
std::string declared_foreign_encoding(std::string_view bytes);

// bytes (in encoding) as UTF-8. False with a message in error when ICU
// does not know the encoding or a byte sequence is not valid in it.
bool foreign_encoding_to_utf8(std::string_view bytes, const std::string& encoding, std::string& utf8,
                              std::string& error);

// Serialised XML (valid UTF-8) as ISO-8859-1 bytes: a character above
// U+00FF becomes the reference "&#n;", and inside a CDATA section the
// section is closed before the reference and opened again after it.
std::string utf8_xml_to_latin1(std::string_view utf8);

}  // namespace vx
