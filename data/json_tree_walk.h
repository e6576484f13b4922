// The walks over a whole JSON tree behind the model's writers, size
// estimate, deep copy and destruction. Each walks with an explicit stack,
// never by recursion, so trees nested far deeper than any parse allows
// (built through the API) are handled. Internal to the JSON model.
// Stateless; a tree is walked by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "data/json_ancestor.h"

namespace vx::json {

// The sum of the model's byte estimates over the tree.
int64_t estimated_byte_size(const TJSONAncestor& root);
// Writes the tree as ASCII JSON from out, which holds at least
// estimated_byte_size(root) bytes; returns the end of what was written.
uint8_t* write_bytes(const TJSONAncestor& root, uint8_t* out);
// The tree as JSON text.
std::u16string write_text(const TJSONAncestor& root);
// A deep copy whose nodes are all owned; the caller owns the result.
TJSONAncestor* clone_tree(const TJSONAncestor& root);
// Frees the owned children of node (a pair's name always) and empties its
// child lists; called by the containers' destructors.
void free_children(TJSONAncestor& node);

}  // namespace vx::json
