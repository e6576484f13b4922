// TvxJSON: the start node and the members of the start element.
#include "data/json_document_values.h"
#include "data/vx_json.h"

namespace {

// The member at Number of the start element; nil without one.
TJSONPair* member_at(const TJSONObject* start, int32_t Number) { return start ? start->Get(Number) : nullptr; }

}  // namespace

// The base of the relative lookups: the open node if there is one, else the root, and nil after a
// failed load. The pointer belongs to the document.
TJSONObject* TvxJSON::GetStartElement() const { return StartNode ? StartNode : JsonObject.get(); }

// The path starts at the node already open, so opening "a" and then "b" leads to a/b. When no
// object is found the earlier start node stays open.
bool TvxJSON::OpenNode(const std::u16string& Path) {
  TJSONObject* node = find_object(Path);
  if (!node) return false;
  StartNode = node;
  return true;
}

// GetValueFromArray returns an element that is no object as it stands, ignoring the path;
// object_of then turns it down. A blank PathToObject opens the element itself.
bool TvxJSON::OpenNodeInArray(const std::u16string& StartPath, int32_t Index, const std::u16string& PathToObject) {
  auto* node = vx::json::object_of(GetValueFromArray(StartPath, Index, PathToObject));
  if (!node) return false;
  StartNode = node;
  return true;
}

// Counts among the members of the current start element, so after a success the same number refers
// to a member one level deeper.
bool TvxJSON::OpenNodeByIndex(int32_t ElementNo) {
  const TJSONPair* pair = member_at(GetStartElement(), ElementNo);
  auto* node = pair ? vx::json::object_of(pair->JsonValue()) : nullptr;
  if (!node) return false;
  StartNode = node;
  return true;
}

// Goes back to the root; the result is true even when no node was open.
bool TvxJSON::ClearStartElement() {
  StartNode = nullptr;
  return true;
}

int32_t TvxJSON::GetNodeCount() {
  const TJSONObject* start = GetStartElement();
  return start ? start->Size() : 0;
}

// A start element is an object by its type, so this does not look at the document and gives the
// same answer without one.
JSON_TYPES TvxJSON::GetNodeType() { return JSON_OBJ; }

JSON_TYPES TvxJSON::GetNodeTypeOfChild(int32_t Number) {
  const TJSONPair* pair = member_at(GetStartElement(), Number);
  // The guard matters: type_of answers JSON_STRING for nil, so a position outside the members
  // would otherwise pass for a string.
  return pair ? GetObjectType(pair->JsonValue()) : JSON_ERROR;
}

std::u16string TvxJSON::GetNodeNameByIndex(int32_t Number) {
  return GetNodeNameByJsonValue(member_at(GetStartElement(), Number));
}

// Objects and arrays come back as their JSON text, for example {"k":[1]}. A position without a
// member gives an empty variant, whereas a JSON null gives a Null one.
Variant TvxJSON::GetNodeValueByIndex(int32_t Number) {
  const TJSONPair* pair = member_at(GetStartElement(), Number);
  return pair ? vx::json::value_as_variant(pair->JsonValue(), Variant()) : Variant();
}

Variant TvxJSON::GetNodeValueByName(const std::u16string& AttributeName) {
  const TJSONObject* start = GetStartElement();
  const TJSONPair* pair = start ? start->Get(AttributeName) : nullptr;
  return pair ? vx::json::value_as_variant(pair->JsonValue(), Variant()) : Variant();
}

// Accepts nil, which GetNodeNameByIndex relies on for positions outside the members.
std::u16string TvxJSON::GetNodeNameByJsonValue(TJSONPair* JsValue) {
  return JsValue && JsValue->JsonString() ? JsValue->JsonString()->Value() : std::u16string();
}

// Gives the value's own text, which for a number follows the format settings and for true or false
// is empty.
std::u16string TvxJSON::GetNodeValueByJsonValue(TJSONPair* JsValue) {
  return JsValue && JsValue->JsonValue() ? JsValue->JsonValue()->Value() : std::u16string();
}

// The pointer leads into the document and is not a copy, so the caller must not free it.
TJSONAncestor* TvxJSON::GetNodeValueAsJsonElementByJsonValue(TJSONPair* JsValue) {
  return JsValue ? JsValue->JsonValue() : nullptr;
}

JSON_TYPES TvxJSON::GetObjectType(TJSONValue* JsonValue) { return vx::json::type_of(JsonValue); }
