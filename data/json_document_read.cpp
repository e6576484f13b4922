// TvxJSON: path resolution, reading by path and through arrays.
#include <string>
#include <string_view>

#include "data/json_document_values.h"
#include "data/vx_json.h"

using vx::json::is_blank;
using vx::json::member_value;

namespace {

// An empty prefix does not match, which covers an empty separator. A text shorter than the prefix
// is no problem, since substr stops at its end.
bool starts_with(std::u16string_view text, std::u16string_view prefix) {
  return !prefix.empty() && text.substr(0, prefix.size()) == prefix;
}

// The size test must come before the subtraction, which would wrap around for a text shorter than
// the suffix and make substr throw.
bool ends_with(std::u16string_view text, std::u16string_view suffix) {
  return !suffix.empty() && text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

// Here nil as StartObj means the root, even while a node is open; the other readers pass the start
// element.
TJSONValue* TvxJSON::GetValue(const std::u16string& Path, TJSONObject* StartObj) { return find(Path, StartObj); }

// The steps: one separator off each end; blank means the root or the open
// start node itself; a single name is a member; else the head must be an
// object member, in which the rest is resolved the same way.
TJSONValue* TvxJSON::find(std::u16string_view path, TJSONObject* start) {
  if (!start) start = JsonObject.get();
  const std::u16string_view separator = JPathSeparator;
  // Each round handles one step. For "a//b" the head is "a" and the rest "/b", whose leading
  // separator goes in the next round, so b is found. For "a///b" the rest is "//b"; one separator
  // goes, "/b" then splits into an empty head, and the search ends at a member with an empty name.
  while (start) {
    if (starts_with(path, separator)) path.remove_prefix(separator.size());
    if (ends_with(path, separator)) path.remove_suffix(separator.size());
    // In an object other than these two a blank rest is looked up as a member name.
    if (is_blank(path) && (start == JsonObject.get() || start == StartNode)) return start;
    // Searching for an empty separator would match at position 0 and split off an empty head, so
    // without a separator the whole path is one name.
    const size_t split = separator.empty() ? std::u16string_view::npos : path.find(separator);
    if (split == std::u16string_view::npos) return member_value(*start, path);
    // A head that is missing or no object makes start nil and ends the loop. Arrays are not
    // entered either; GetValueFromArray is the way into them.
    start = vx::json::object_of(member_value(*start, path.substr(0, split)));
    path.remove_prefix(split + separator.size());
  }
  return nullptr;
}

// Gives nil both for a path that is not found and for one that leads to something other than an
// object. An empty path gives the start element, so editors can add to it directly.
TJSONObject* TvxJSON::find_object(const std::u16string& path) {
  return vx::json::object_of(find(path, GetStartElement()));
}

Variant TvxJSON::GetValue(const std::u16string& Path, const Variant& Default) {
  return vx::json::value_as_variant(find(Path, GetStartElement()), Default);
}

// The default stands for a missing value alone. A value that is there gives its own text, so true
// yields an empty text and 2.5 yields "2,5" under German settings.
std::u16string TvxJSON::GetValueAsString(const std::u16string& Path, const std::u16string& Default) {
  const TJSONValue* value = find(Path, GetStartElement());
  return value ? value->Value() : Default;
}

double TvxJSON::GetValueAsNumber(const std::u16string& Path, double Default) {
  return vx::json::number_or(find(Path, GetStartElement()), Default);
}

// A missing path, a null and a text such as "true" are all mismatches; they raise when
// ErrorWhenTypeMismatched is set and give the default otherwise.
bool TvxJSON::GetValueAsBoolean(const std::u16string& Path, bool Default, bool ErrorWhenTypeMismatched) {
  bool result = Default;
  if (vx::json::literal_value(find(Path, GetStartElement()), result)) return result;
  if (ErrorWhenTypeMismatched) throw Exception("The type mismatched...");
  return Default;
}

// False for a path that is not found, so a missing value and a null can be told apart.
bool TvxJSON::IsValueNull(const std::u16string& Path) {
  return vx::json::is_null_literal(find(Path, GetStartElement()));
}

bool TvxJSON::HasValueWithName(const std::u16string& Path) { return find(Path, GetStartElement()) != nullptr; }

// An object counts its members, any other value counts as 1, arrays included. Zero therefore means
// either an empty object or nothing at that path.
int32_t TvxJSON::GetValueCount(const std::u16string& Path) {
  const TJSONValue* value = find(Path, GetStartElement());
  if (const auto* object = vx::json::object_of(value)) return object->Size();
  return value ? 1 : 0;
}

int32_t TvxJSON::GetObjectCount(const std::u16string& Path) {
  const TJSONValue* value = find(Path, GetStartElement());
  if (vx::json::object_of(value)) return 1;
  const auto* array = vx::json::array_of(value);
  if (!array) return 0;
  int32_t count = 0;
  // Looks at the direct elements alone: [{"n":"x"},3,null,{"q":1}] counts 2, and objects nested
  // deeper do not add to it.
  for (const TJSONValue* element : *array) count += vx::json::object_of(element) != nullptr;
  return count;
}

TJSONValue* TvxJSON::GetValueFromArray(const std::u16string& StartPath, int32_t Index,
                                       const std::u16string& EndPathOrAttribute) {
  const auto* array = vx::json::array_of(find(StartPath, GetStartElement()));
  if (!array) return nullptr;
  // An index below zero or past the end gives nil here, which falls through the next test and is
  // returned.
  TJSONValue* element = array->Get(Index);
  auto* object = vx::json::object_of(element);
  // An element that is no object is returned whatever the end path says: index 1 of [{},3] with
  // path "n" gives the 3. The blank test cannot be left to find, which takes a blank path as the
  // object itself just for the root and the open node.
  if (!object || is_blank(EndPathOrAttribute)) return element;
  return find(EndPathOrAttribute, object);
}

// The default applies when the index or the end path finds nothing; a non-object element gives its
// text even if an end path was asked for.
std::u16string TvxJSON::GetValueFromArrayAsString(const std::u16string& StartPath, int32_t Index,
                                                  const std::u16string& EndPathOrAttribute,
                                                  const std::u16string& Default) {
  const TJSONValue* value = GetValueFromArray(StartPath, Index, EndPathOrAttribute);
  return value ? value->Value() : Default;
}

// There is no switch for raising here: a value that is neither true nor false gives the default.
bool TvxJSON::GetValueFromArrayAsBoolean(const std::u16string& StartPath, int32_t Index,
                                         const std::u16string& EndPathOrAttribute, bool Default) {
  bool result = Default;
  return vx::json::literal_value(GetValueFromArray(StartPath, Index, EndPathOrAttribute), result) ? result : Default;
}

// Text elements are not converted, so a string gives the default even if it holds digits.
double TvxJSON::GetValueFromArrayAsFloat(const std::u16string& StartPath, int32_t Index,
                                         const std::u16string& EndPathOrAttribute, double Default) {
  return vx::json::number_or(GetValueFromArray(StartPath, Index, EndPathOrAttribute), Default);
}

bool TvxJSON::IsValueFromArrayNull(const std::u16string& StartPath, int32_t Index,
                                   const std::u16string& EndPathOrAttribute) {
  return vx::json::is_null_literal(GetValueFromArray(StartPath, Index, EndPathOrAttribute));
}
