// Errors of the script engine: ScriptError and its compile and run-time
// forms reach the host; the E... classes are the run-time errors the engine
// raises inside a script (scripts see them under these class names).
// Plain values; safe on any thread.
#pragma once

#include <string>

#include "platform/rtl/exception.h"

namespace vx::script {

// An error leaving the engine: the script's exception class name, the
// unchanged message, and where it happened (unit name empty for the main
// script; line and column 1-based, columns in UTF-16 code units).
class ScriptError : public Exception {
 public:
  ScriptError(const std::string& what, std::u16string class_name, std::u16string message,
              std::u16string unit_name, int line, int column, bool derived_from_exception)
      : Exception(what),
        ClassName(std::move(class_name)),
        ErrorMessage(std::move(message)),
        UnitName(std::move(unit_name)),
        Line(line),
        Column(column),
        DerivedFromException(derived_from_exception) {}

  std::u16string ClassName;
  std::u16string ErrorMessage;
  std::u16string UnitName;
  int Line = 0;
  int Column = 0;
  // False when the script raised a value that is no Exception object.
  bool DerivedFromException = true;
};

// A compile or link error; what() is "<text> (line L, column C)", with
// "unit U, " before the line for a unit.
class ScriptCompileError : public ScriptError {
 public:
  ScriptCompileError(std::u16string message, std::u16string unit_name, int line, int column);
};

// An exception no script handler caught. ErrorMessage is the message
// unchanged; what() adds where it was raised as compile errors do,
// "<message> (unit U, line L, column C)" ("unit U, " only for a unit; the
// message alone when the position is unknown, line 0), so that logs of a
// failed run show the place.
class ScriptRuntimeError : public ScriptError {
 public:
  ScriptRuntimeError(std::u16string class_name, std::u16string message, std::u16string unit_name, int line,
                     int column, bool derived_from_exception);

 protected:
  // With a what() text of its own.
  ScriptRuntimeError(const std::string& what, std::u16string class_name, std::u16string message,
                     std::u16string unit_name, int line, int column, bool derived_from_exception)
      : ScriptError(what, std::move(class_name), std::move(message), std::move(unit_name), line, column,
                    derived_from_exception) {}
};

// A run ended by Halt: "script halted" (also its what()), where the engine
// stopped.
class EScriptHalted : public ScriptRuntimeError {
 public:
  EScriptHalted(std::u16string unit_name, int line, int column)
      : ScriptRuntimeError("script halted", u"EScriptHalted", u"script halted", std::move(unit_name), line, column,
                           true) {}
};

}  // namespace vx::script

// Run-time errors the engine raises inside scripts.
class EDivByZero : public Exception {
 public:
  using Exception::Exception;
};
class EIntOverflow : public Exception {
 public:
  using Exception::Exception;
};
class EStackOverflow : public Exception {
 public:
  using Exception::Exception;
};
// Abort's silent exception ("Operation aborted").
class EAbort : public Exception {
 public:
  using Exception::Exception;
};

class EScriptError : public Exception {
 public:
  using Exception::Exception;
};
