/*
 * Copies one object into another by double dispatch: the target's Assign calls the source's
 * AssignTo, and a source that does not override it ends in the conversion error.
 */
#include "platform/classes/persistent.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

void TPersistent::Assign(const TPersistent* Source) {
  if (Source == nullptr) AssignError(nullptr, this);
  Source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* Dest) const { AssignError(this, Dest); }

std::u16string TPersistent::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  // The demangled name is a malloc buffer, so it is copied before the free; cutting after the last
  // "::" then turns "inner::TPlain" into "TPlain".
  std::string text = status == 0 && name ? name : mangled;
  std::free(name);
  const size_t colon = text.rfind("::");
  if (colon != std::string::npos) text.erase(0, colon + 2);
  return vx::utf8_to_utf16(text);
}

void TPersistent::AssignError(const TPersistent* Source, const TPersistent* Dest) {
  const std::u16string source = Source ? Source->ClassName() : u"nil";
  throw EConvertError(u"Cannot assign a " + source + u" to a " + Dest->ClassName());
}
