// XmlUtf8Text: a name or value of the XML node layer as the NUL-terminated
// UTF-8 that pugixml takes, converted without a heap allocation when it is
// short ASCII (the element and attribute names, codes and amounts of the
// writers), through utf16_to_utf8 otherwise. A character XML 1.0 does not
// allow (a control character other than tab and line breaks, U+FFFE,
// U+FFFF) becomes a blank, as the foundation's XML strings have it, so that
// whatever is written loads again. Used inside platform/xml only; a stack
// value, one thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/text_convert.h"

namespace vx {

class XmlUtf8Text {
 public:
  explicit XmlUtf8Text(std::u16string_view text) {
    if (text.size() < sizeof small_) {
      char16_t any = 0;
      for (size_t i = 0; i < text.size(); ++i) {
        any |= text[i];
        small_[i] = static_cast<char>(text[i]);
      }
      if (any < 0x80) {
        for (size_t i = 0; i < text.size(); ++i)
          if (forbidden_control(small_[i])) small_[i] = ' ';
        small_[text.size()] = '\0';
        text_ = small_;
        return;
      }
    }
    large_ = xml_allowed_utf8(text);
    text_ = large_.c_str();
  }

  static bool forbidden_control(char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
  }

  // text as UTF-8, what XML does not allow as blanks (U+FFFE and U+FFFF,
  // three bytes each, as one).
  static std::string xml_allowed_utf8(std::u16string_view text) {
    std::string utf8 = utf16_to_utf8(text);
    size_t kept = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
      char c = utf8[i];
      if (forbidden_control(c)) {
        c = ' ';
      } else if (c == '\xEF' && i + 2 < utf8.size() && utf8[i + 1] == '\xBF' &&
                 (utf8[i + 2] == '\xBE' || utf8[i + 2] == '\xBF')) {
        c = ' ';
        i += 2;
      }
      utf8[kept++] = c;
    }
    utf8.resize(kept);
    return utf8;
  }

  XmlUtf8Text(const XmlUtf8Text&) = delete;
  XmlUtf8Text& operator=(const XmlUtf8Text&) = delete;

  const char* c_str() const { return text_; }

 private:
  char small_[128];
  std::string large_;
  const char* text_ = nullptr;
};

}  // namespace vx
