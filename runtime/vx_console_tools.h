// TvxConsoleTools: the console tools of every program. So far its class
// operations on the command line, which need no object (the installation
// environment reads "Debug", "DebugPath" and "instanceid" before any object
// exists). They read the process's arguments afresh on every call through
// the one reader of foundation/command_line_args.h. Published to scripts.
// Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/classes/string_list.h"
#include "platform/variant/variant.h"

class TvxConsoleTools {
 public:
  // Argument Index: 0 the program's module file name, 1 the first
  // parameter; double quotes inside an argument switch quoting and are
  // dropped. An index beyond the last argument gives "".
  static std::u16string ParamStrW(int32_t Index);
  // The arguments, program first, joined with one blank each and trimmed.
  static std::u16string GetOwnCommandLine();
  // The value of the first argument Prefix + Name + "=" + value (name
  // without regard to case) as text, else Default.
  static Variant GetStartParam(const std::u16string& Name, const Variant& Default, const std::string& Prefix);
  // The same, converted to ResultType (1: the type of Default).
  static Variant GetStartParamEx(const std::u16string& Name, const Variant& Default, const std::string& Prefix,
                                 uint16_t ResultType);
  // Values gets (created when null, then emptied) every matching value in
  // command-line order; the caller owns a list created here. True.
  static bool GetStartParams(const std::u16string& Name, TStringList*& Values, const std::string& Prefix);
  // Exactly one argument and it is "/?", "-?" or "--?".
  static bool GetHelpStartParamState();
  // '"' + Prefix + value + '"' for each value, separated by one blank.
  static std::u16string BuildParamString(const std::vector<std::u16string>& Params, const std::string& Prefix);
};
