// The stream keywords of a PDF file as PDF/A wants them, checked on the
// bytes of every revision (objects a later update replaced too): `stream`
// followed by CR LF or LF, the data, an end-of-line, then `endstream`, with
// /Length counting the data alone. The structural checker runs it.
// Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vx::pdf {

// The first stream that breaks the rule: its object and generation and what
// is wrong with it ("no end-of-line before endstream"); empty when every
// stream keeps it.
struct StreamKeywordProblem {
  int64_t object = 0;
  int64_t generation = 0;
  std::string text;
};

// The value of an indirect /Length (object, generation); nullopt when that
// object is not an integer.
using IndirectLength = std::function<std::optional<int64_t>(int64_t object, int64_t generation)>;

// Walks the file's objects from the start, in file order, and checks each
// stream. A stream whose /Length is missing, negative or reaches past the
// end, and an object that does not parse as far as its stream, break the
// rule.
std::optional<StreamKeywordProblem> find_stream_keyword_problem(std::string_view bytes,
                                                                const IndirectLength& indirect_length);

}  // namespace vx::pdf
