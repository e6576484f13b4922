/*
 * Shortens a token for the log: "abcdef12" becomes "abcd...".
 */
#include "daemon/token_mask.h"

#include "platform/text/text_convert.h"

std::u16string MaskedToken(const std::string& Token) { return vx::ansi_to_utf16(Token.substr(0, 4)) + u"..."; }
