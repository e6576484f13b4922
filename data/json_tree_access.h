// Internal access to the nodes of the JSON tree model for the tree walks
// (json_tree_walk.h), the parse steps (json_parse_steps.h) and the member
// lookups of the path-addressed document (json_document_values.h): node kinds,
// child lists, pair parts and attaching a child. Not for other callers.
// Stateless.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data/json_ancestor.h"
#include "data/json_containers.h"
#include "data/json_scalars.h"

namespace vx::json {

struct TreeAccess {
  static Kind kind(const TJSONAncestor& node) { return node.FKind; }
  static bool is_container(const TJSONAncestor& node) {
    return node.FKind == Kind::Object || node.FKind == Kind::Array || node.FKind == Kind::Pair;
  }

  static const std::u16string& text(const TJSONString& s) { return s.FStrBuffer; }
  static bool has_buffer(const TJSONString& s) { return s.FHasBuffer; }
  static void add_char(TJSONString& s, char16_t ch) { s.FStrBuffer.push_back(ch); }
  static std::u16string& buffer(TJSONString& s) { return s.FStrBuffer; }
  static TJSONString* new_string_copy(const TJSONString& s) {
    auto* copy = new TJSONString();
    copy->FStrBuffer = s.FStrBuffer;
    copy->FHasBuffer = s.FHasBuffer;
    return copy;
  }
  static TJSONNumber* new_number(std::u16string text) {
    return new TJSONNumber(TJSONNumber::FromText{}, std::move(text));
  }

  static std::vector<TJSONPair*>& members(TJSONObject& o) { return o.FMembers; }
  static const std::vector<TJSONPair*>& members(const TJSONObject& o) { return o.FMembers; }
  static std::vector<TJSONValue*>& elements(TJSONArray& a) { return a.FElements; }
  static const std::vector<TJSONValue*>& elements(const TJSONArray& a) { return a.FElements; }
  static TJSONString*& name(TJSONPair& p) { return p.FJsonString; }
  static TJSONValue*& value(TJSONPair& p) { return p.FJsonValue; }

  static void attach(TJSONAncestor& parent, TJSONAncestor* child) { parent.AttachChild(child); }
};

}  // namespace vx::json
