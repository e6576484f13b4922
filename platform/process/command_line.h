// Windows command lines: splitting one line into an argument vector by the
// rules of the C runtime's start-up code, and quoting a vector back into one
// line that splits into the same vector. Used by the process starters.
// Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx {

// Splits `line` the way a Windows program's C runtime builds argv:
// - the first word (the program) ends at a blank or tab outside double
//   quotes; quotes only switch quoting on and off, backslashes are literal;
// - in every later word, 2n backslashes before a quote give n backslashes
//   and the quote switches quoting; 2n+1 backslashes before a quote give n
//   backslashes and a literal quote; backslashes not before a quote are
//   literal; "" inside quotes gives one literal quote and quoting goes on;
// - blanks and tabs between words are dropped; "" alone is an empty word.
// An empty or all-blank line gives an empty vector.
std::vector<std::u16string> split_command_line(std::u16string_view line);

// The inverse: the program is wrapped in quotes when it is empty or holds a
// blank or tab (a double quote cannot occur in a program name and is
// dropped); every later argument is written as it is unless it is empty or
// holds a blank, tab or double quote, in which case it is quoted with its
// backslashes and quotes escaped. split_command_line gives the vector back.
std::u16string join_command_line(const std::vector<std::u16string>& argv);

}  // namespace vx
