/*
 * Builds the what() text of script errors by appending the place to the message, while the error's
 * fields keep the message itself unchanged.
 */
#include "platform/script/script_error.h"

#include "platform/text/text_convert.h"

namespace vx::script {

namespace {

std::string position_text(const std::u16string& message, const std::u16string& unit, int line, int column) {
  std::string text = vx::utf16_to_utf8(message) + " (";
  if (!unit.empty()) text += "unit " + vx::utf16_to_utf8(unit) + ", ";
  return text + "line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
}

}  // namespace

// message and unit_name are copied into the base, not moved: the same argument list reads them to
// build what(), and C++ does not fix the order in which arguments are evaluated.
ScriptRuntimeError::ScriptRuntimeError(std::u16string class_name, std::u16string message, std::u16string unit_name,
                                       int line, int column, bool derived_from_exception)
    : ScriptError(line > 0 ? position_text(message, unit_name, line, column) : vx::utf16_to_utf8(message),
                  std::move(class_name), message, unit_name, line, column, derived_from_exception) {}

ScriptCompileError::ScriptCompileError(std::u16string message, std::u16string unit_name, int line, int column)
    : ScriptError(position_text(message, unit_name, line, column), u"EScriptError", message, unit_name, line,
                  column, true) {}

}  // namespace vx::script
