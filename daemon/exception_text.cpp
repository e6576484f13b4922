/*
 * Turns a caught exception into UTF-16 log text, taking the class name from its runtime type.
 */
#include "daemon/exception_text.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "platform/text/text_convert.h"

std::u16string ExceptionMessage(const std::exception& Error) { return vx::utf8_to_utf16(Error.what()); }

std::u16string ExceptionClassName(const std::exception& Error) {
  const char* mangled = typeid(Error).name();
  int status = 0;
  // The demangled name is allocated with malloc, hence the free below; on failure the mangled name
  // is used instead.
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string text = status == 0 && name != nullptr ? name : mangled;
  std::free(name);
  const size_t colon = text.rfind("::");
  if (colon != std::string::npos) text.erase(0, colon + 2);
  return vx::utf8_to_utf16(text);
}
