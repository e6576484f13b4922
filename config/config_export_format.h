// The pieces of the configuration export file format that the writer, the
// import and the package reader share: the date text of packages and
// change information, the package digest, the "UTF-8 inside 8-bit
// characters" form of the oldest format, an element's text and the safe
// loading of a file (the line-break rule of imported texts is restore_crlf
// of runtime/xml_document_tools.h). Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/datetime/date_time.h"

namespace vx {

class XmlDocument;
class XmlNode;

// "yyyy-mm-dd hh:nn:ss", whatever the process's separators.
std::u16string export_date_text(TDateTime value);
// The reverse; 0 when missing or unreadable.
TDateTime read_export_date(const std::u16string& text);

// The package digest: MD5 (32 upper-case hexadecimal digits) of the UTF-8
// form of the four texts joined. Unkeyed: it detects damage, not forgery.
std::u16string package_digest(const std::u16string& name, const std::u16string& version,
                              const std::u16string& id, const std::u16string& date);

// Each UTF-8 byte of the text as the ANSI character of that code, and back;
// the reverse leaves a text alone whose characters are not UTF-8 bytes.
std::u16string utf8_as_ansi_chars(std::u16string_view text);
std::u16string utf8_from_ansi_chars(std::u16string_view chars);

// True when every character of the text may stand in XML 1.0 text: tab,
// LF, CR, U+0020-U+D7FF, U+E000-U+FFFD and well-formed surrogate pairs.
bool export_text_is_plain(std::u16string_view text);
// A value text that is not plain travels compressed, as binary values do:
// each code unit as UTF-8 (surrogate halves of their own included, so every
// text comes back unchanged), compressed, Base64 without line breaks; the
// element carries Compressed = "true". The reverse raises on damaged data.
std::u16string encode_export_text(std::u16string_view text);
std::u16string decode_export_text(std::u16string_view encoded);

// The text and CDATA children of an element, joined.
std::u16string element_text(const XmlNode& element);
// A child element's name compared as the reader does: trimmed, upper case.
std::u16string element_key(const XmlNode& element);

// Whether a key in stored form lies below "VELMO/SCRIPTS/" (any case).
bool is_script_node(const std::u16string& stored);

// Loads the file with the XML document's safe settings, white-space text
// kept; raises Exception with the parser's description.
void load_export_file(const std::u16string& file, XmlDocument& document);

}  // namespace vx
