// The Pascal front end: source text to the shared syntax tree (names not yet
// resolved). Raises ScriptCompileError at the first error. Stateless between
// calls; safe on any thread.
#pragma once

#include <string>

#include "platform/script/syntax_tree.h"

namespace vx::script {

UnitTree parse_pascal(const std::u16string& source, const std::u16string& unit_name);

}  // namespace vx::script
