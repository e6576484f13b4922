// Force-included before every source of this folder (CMakeLists.txt): keeps
// qpdf's <qpdf/JSON.hh> out of the translation units that include qpdf.
//
// qpdf 11.3's JSON.hh does not compile with clang 14 and libstdc++ 12 in
// C++20: the defaulted destructor of its nested JSON_array destroys a
// std::vector<JSON> while JSON is still incomplete, which clang instantiates
// at once (libstdc++'s vector is constexpr in C++20) and g++ does not. Every
// qpdf header that names JSON (QPDFObjectHandle.hh and the headers on it)
// needs only the declaration: the class appears there as a return type of
// functions this code never calls. So the header's include guard is taken
// here, the standard and qpdf headers it would bring are included, and JSON
// is declared. Code of this folder must not use qpdf's JSON; a call to
// getJSON() or the like fails to compile with either compiler.
#pragma once

#ifndef JSON_HH
#define JSON_HH
#include <qpdf/DLL.h>
#include <qpdf/PointerHolder.hh>
#include <qpdf/Types.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class JSON;
#endif
