// The start-up self-tests of the program's units and the check of the key
// ring. Each failing unit stops the start with its own message.
#pragma once

#include <string>

// Runs every unit's self-test; on failure returns false and sets `message`
// to the failing unit's text.
bool RunStartupSelfTests(std::string& message);
