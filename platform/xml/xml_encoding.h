// The declared encoding of XML bytes and their conversion to UTF-8 with ICU,
// for documents in the single-byte encodings of older senders
// (ISO-8859-1, ISO-8859-15, windows-1252), and the check that bytes are
// valid in the Unicode form the parser reads them in. Internal to
// platform/xml; stateless, safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vx {

enum class XmlUnicodeForm { utf8, utf16le, utf16be, utf32le, utf32be };

// The offset of the first byte sequence of `bytes` that is not valid in
// `form` (an ill-formed or overlong UTF-8 sequence, an unpaired UTF-16
// surrogate, a UTF-32 value beyond U+10FFFF or a surrogate, an incomplete
// last unit); npos when every byte is valid.
size_t first_invalid_sequence(std::string_view bytes, XmlUnicodeForm form);

// The encoding named by the XML declaration at the start of bytes when it
// is none that the parser reads itself (UTF-8, UTF-16, UTF-32); empty when
// the bytes begin with a byte-order mark, with UTF-16 or UTF-32 text,
// without a declaration, or the declaration names no such encoding.
std::string declared_foreign_encoding(std::string_view bytes);

// bytes (in encoding) as UTF-8. False with a message in error when ICU
// does not know the encoding or a byte sequence is not valid in it (with
// its offset).
bool foreign_encoding_to_utf8(std::string_view bytes, const std::string& encoding, std::string& utf8,
                              std::string& error);

// Serialised XML (valid UTF-8) as ISO-8859-1 bytes: a character above
// U+00FF becomes the reference "&#n;", and inside a CDATA section the
// section is closed before the reference and opened again after it.
std::string utf8_xml_to_latin1(std::string_view utf8);

}  // namespace vx
