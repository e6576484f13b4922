// Internal access to the nodes of the JSON tree model for the tree walks
// (json_tree_walk.h), the parse steps (json_parse_steps.h), the member keys
// (json_member_keys.h) and the member lookups of the path-addressed document
// (json_document_values.h): node kinds, child lists, pair parts and
// attaching a child. Not for other callers. Stateless.
//
// Names and member lists change here without the checks of the public
// setters, so each writer below says when it may be used; a change outside
// those uses would leave an object's member keys behind.
#pragma once

#include <string>
#include <string_view>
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
  // For the parser's own new strings only: it looks nothing up by name
  // while it fills them, and the object that received their pair makes
  // its keys again on the next lookup.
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

  // The list to change: the object drops its member keys, so the list is
  // changed before the next lookup by name.
  static std::vector<TJSONPair*>& members(TJSONObject& o) {
    o.FKeys.invalidate();
    return o.FMembers;
  }
  static const std::vector<TJSONPair*>& members(const TJSONObject& o) { return o.FMembers; }
  // The first member whose name's text is name (case-sensitive), or nil.
  static TJSONPair* member_by_text(const TJSONObject& o, std::u16string_view name) {
    const int32_t i = o.IndexOf(name, true);
    return i >= 0 ? o.FMembers[i] : nullptr;
  }
  static std::vector<TJSONValue*>& elements(TJSONArray& a) { return a.FElements; }
  static const std::vector<TJSONValue*>& elements(const TJSONArray& a) { return a.FElements; }
  static TJSONString* name(const TJSONPair& p) { return p.FJsonString; }
  // Takes the name from a pair that is being freed. A pair without a name
  // matches no lookup, so stale keys cannot find it.
  static TJSONString* release_name(TJSONPair& p) { return std::exchange(p.FJsonString, nullptr); }
  static TJSONValue*& value(TJSONPair& p) { return p.FJsonValue; }

  static void attach(TJSONAncestor& parent, TJSONAncestor* child) { parent.AttachChild(child); }
};

}  // namespace vx::json
