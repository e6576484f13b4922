/*
 * Walks UTF-16 text with the shared parse steps, collects the value in a temporary array and hands
 * it over to the caller.
 */
#include "data/json_text_parser.h"

#include <cstdint>

#include "data/json_parse_steps.h"
#include "data/json_text_reader.h"

namespace vx::json {

std::unique_ptr<TJSONValue> parse_text(std::u16string_view text) {
  if (text.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  // The temporary array frees any partial tree.
  TJSONArray holder;
  TextReader reader(text);
  ParseSteps<TextReader> steps(reader);
  steps.whitespace();
  const int32_t result = steps.value(holder, 0);
  // Text left after the value makes the whole parse fail.
  if (result != static_cast<int32_t>(text.size()) || holder.Size() != 1) return nullptr;
  return holder.Remove(0);
}

}  // namespace vx::json
