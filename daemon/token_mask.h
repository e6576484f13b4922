// How an instance token appears in the daemon's log: the token is the
// secret of the commands that need an AuthCode, so only its first four
// characters and "..." are written (the banner, the registration line of a
// secondary). Stateless; safe on any thread.
#pragma once

#include <string>

std::u16string MaskedToken(const std::string& Token);
