// The class library's text-to-Boolean reading: "True" or "False" in any
// letter case, or a number under the default format settings (0 is false,
// any other value true). Used where a text list holds Boolean values (the
// path-addressed JSON document). Stateless apart from the default format
// settings it reads; safe on any thread.
#pragma once

#include <string>

// True when S reads as a Boolean, which goes to Value; Value is left as it
// was when S does not read.
bool TryStrToBool(const std::u16string& S, bool& Value);
