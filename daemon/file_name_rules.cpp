/*
 * Checks a file extension by length, leading dot and an ASCII whitelist.
 */
#include "daemon/file_name_rules.h"

namespace {

bool is_extension_char(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
         c == u'_';
}

}  // namespace

bool IsPlainExtension(std::u16string_view Extension) {
  // The size test comes first because front() needs a non-empty view; 17 is the dot plus 16
  // characters.
  if (Extension.size() < 2 || Extension.size() > 17 || Extension.front() != u'.') return false;
  for (char16_t c : Extension.substr(1))
    if (!is_extension_char(c)) return false;
  return true;
}
