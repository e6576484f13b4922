// The one reader of the process's command line: the argument vector as the
// system handed it over (/proc/self/cmdline, [0] the program), and the match
// of one start parameter (prefix + name + "=" + value). Used by
// TvxTools::GetStartParam and the command-line operations of the run-time
// layer. Stateless; safe on any thread.
#pragma once

#include <string>
#include <vector>

namespace vx {

std::vector<std::u16string> command_line_arguments();

// When `argument` is wanted_key + "=" + value (the key compared with the
// upper-cased text before the first "="; wanted_key is prefix + upper-cased
// name), sets `value` to the rest after that "=" and gives true.
bool match_start_param(const std::u16string& argument, const std::u16string& wanted_key, std::u16string& value);

// Prefix (8-bit, ANSI code page) followed by the upper-cased name.
std::u16string start_param_key(const std::u16string& name, const std::string& prefix);

}  // namespace vx
