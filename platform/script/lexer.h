// Tokens of the script languages and the tokenizer of the Pascal syntax.
// Used by the parser; one instance per compilation, not shared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/variant/variant.h"

namespace vx::script {

enum class Tok : uint8_t { End, Ident, Integer, Real, String, Symbol };

struct Token {
  Tok kind = Tok::End;
  int line = 1;
  int column = 1;
  std::u16string text;  // as written (identifiers, symbols), the value of strings
  std::u16string key;   // identifiers in lower case
  Variant value;        // numbers
};

// The case-insensitive key of an identifier.
std::u16string name_key(std::u16string_view name);

// Scanning helpers shared by the tokenizers.
bool ident_start(char16_t c);
bool ident_part(char16_t c);
int hex_digit(char16_t c);  // -1 for none
void set_integer(Token& t, int64_t v, bool fits32);
// A decimal integer or real at `pos` (a digit); false when the integer does
// not fit into 64 bits.
bool scan_decimal(const std::u16string& src, size_t& pos, Token& t);
// The hexadecimal digits at `pos` (after the prefix); false on overflow.
bool scan_hex(const std::u16string& src, size_t& pos, Token& t);

// Splits Pascal source into tokens; raises ScriptCompileError (through the
// callback-free `fail`) on a malformed literal or an unknown character.
std::vector<Token> tokenize_pascal(const std::u16string& source, const std::u16string& unit_name);

// Splits Basic source into tokens. A line end is the symbol "\n" (one for a
// run of them); " _" at the end of a line joins it to the next one.
std::vector<Token> tokenize_basic(const std::u16string& source, const std::u16string& unit_name);

}  // namespace vx::script
