// The node of the configuration store that holds the page-compiler
// definitions (their word lists and merge definitions). Internal to dreva/.
#pragma once

#include <string>

namespace vx::dreva {

inline const std::u16string kCompilerRoot = u"/velmo/Software/velmo Dreva/Compiler/";

}  // namespace vx::dreva
