// The Name production of XML 1.0 (fifth edition): which characters may
// begin a name and which may follow, for the names the parser under
// XmlDocument passes without looking (element and attribute names beyond
// ASCII, processing-instruction targets). Internal to platform/xml;
// stateless, safe on any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace vx {

// The offset in name of its first character that the Name production does
// not allow where it stands; npos when name is a Name, 0 when it is empty.
// name is valid UTF-8 when utf8 is true, else single-byte text (each byte
// the character of its value, as ISO-8859-1).
size_t invalid_name_char(std::string_view name, bool utf8);

}  // namespace vx
