// Parsing JSON from UTF-16 text: every code unit is one character, with the
// rules the byte parser follows when UTF-8 mode is off (so each code unit
// stands for itself inside strings, and nothing is converted first). Used by
// the path-addressed JSON document for texts a script hands over.
// Stateless; safe on any thread.
#pragma once

#include <memory>
#include <string_view>

#include "data/json_containers.h"

namespace vx::json {

// The one value that fills the text, or nil when the text is not JSON by
// the parser's rules (also beyond 2^31 - 1 code units).
std::unique_ptr<TJSONValue> parse_text(std::u16string_view text);

}  // namespace vx::json
