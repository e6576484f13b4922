// The Basic front end: source text to the shared syntax tree (names not yet
// resolved), so Basic and Pascal units share resolver, evaluator and host
// binding. Raises ScriptCompileError at the first error. Stateless between
// calls; safe on any thread.
#pragma once

#include <string>

#include "platform/script/syntax_tree.h"

namespace vx::script {

UnitTree parse_basic(const std::u16string& source, const std::u16string& unit_name);

}  // namespace vx::script
