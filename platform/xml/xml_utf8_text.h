// XmlUtf8Text: a name or value of the XML node layer as the NUL-terminated
// UTF-8 that pugixml takes, converted without a heap allocation when it is
// short ASCII (the element and attribute names, codes and amounts of the
// writers), through utf16_to_utf8 otherwise. Used inside platform/xml only;
// a stack value, one thread.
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
        small_[text.size()] = '\0';
        text_ = small_;
        return;
      }
    }
    large_ = utf16_to_utf8(text);
    text_ = large_.c_str();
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
