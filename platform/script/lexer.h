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

// Splits Pascal source into tokens; raises ScriptCompileError (through the
// callback-free `fail`) on a malformed literal or an unknown character.
std::vector<Token> tokenize_pascal(const std::u16string& source, const std::u16string& unit_name);

}  // namespace vx::script
