/*
 * Messages are held as UTF-8 in std::runtime_error, so UTF-16 text is converted on the way in and
 * back out.
 */
#include "platform/rtl/exception.h"

#include "platform/text/text_convert.h"

Exception::Exception(const std::string& message) : std::runtime_error(message) {}

Exception::Exception(const std::u16string& message) : std::runtime_error(vx::utf16_to_utf8(message)) {}

std::u16string Exception::Message() const { return vx::utf8_to_utf16(what()); }
