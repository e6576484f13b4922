// The system's reason for a failed call as a log line names it: the text
// of an errno value in lower case ("no space left on device"). Used where
// a failure message adds why a file step failed. Stateless; safe on any
// thread.
#pragma once

#include <string>

namespace vx {

// The text of `error` with its first letter in lower case; empty for 0.
std::string system_reason(int error);

}  // namespace vx
