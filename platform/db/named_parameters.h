// The scanner of ":NAME" parameters in SQL text: rewrites them to $1, $2 ...
// for PostgreSQL (one number per distinct name, ASCII case ignored),
// skipping quoted texts and identifiers, dollar-quoted texts ($$...$$,
// $tag$...$tag$), comments and "::" casts. Used by
// the PostgreSQL backend. Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx {

struct RewrittenSql {
  std::string sql;                  // with $n in place of :NAME
  std::vector<std::string> names;   // upper-cased, index n-1 for $n
};

RewrittenSql rewrite_named_parameters(std::string_view sql);

}  // namespace vx
