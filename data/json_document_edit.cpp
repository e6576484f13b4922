// TvxJSON: adding, changing and removing members.
#include <memory>
#include <string>
#include <utility>

#include "data/json_document_values.h"
#include "data/vx_json.h"
#include "foundation/vx_types.h"
#include "platform/sysutils/bool_convert.h"
#include "platform/sysutils/number_convert.h"

namespace {

// Appends the member as the object's AddPair does: an empty name adds
// nothing (and the value is freed).
void append(TJSONObject& object, const std::u16string& name, std::unique_ptr<TJSONValue> value) {
  // Returning here lets the unique_ptr go out of scope with the value still in it. The callers get
  // no signal, so their true can also mean that nothing was added.
  if (name.empty()) return;
  // The value stays owned here while AddPair runs, so an exception from it does not leak the
  // value. Releasing it first would leave no owner in that case.
  object.AddPair(name, value.get());
  value.release();
}

// The two JSON literals are separate classes, so the value is carried by the type created and not
// by a field set afterwards.
std::unique_ptr<TJSONValue> literal(bool value) {
  if (value) return std::make_unique<TJSONTrue>();
  return std::make_unique<TJSONFalse>();
}

// One line of AddSimpleArray as a value of the type; nil when it does not
// convert.
std::unique_ptr<TJSONValue> array_element(const std::u16string& line, JSON_TYPES type) {
  // The text is taken as it is, so a string element cannot fail to convert; the other two types
  // can.
  if (type == JSON_STRING) return std::make_unique<TJSONString>(line);
  if (type == JSON_BOOL) {
    bool value = false;
    return TryStrToBool(line, value) ? literal(value) : nullptr;
  }
  // What is neither string nor bool ends up here and is read as a number, so the caller has to
  // sort out other types beforehand. The conversion follows the current format settings: under
  // German ones "2,5" gives 2.5.
  double number = 0;
  return TryStrToFloat(line, number) ? std::make_unique<TJSONNumber>(number) : nullptr;
}

}  // namespace

// Shared path of the typed adders for null, bool and number. It fails when the start path leads to
// no object or when the name is already taken, so an existing member is not overwritten. On
// failure the value is freed with the parameter.
bool TvxJSON::add_member(const std::u16string& name, std::unique_ptr<TJSONValue> value,
                         const std::u16string& start_path) {
  TJSONObject* target = find_object(start_path);
  if (!target || target->Get(name)) return false;
  append(*target, name, std::move(value));
  return true;
}

// Hands the plain text to AddPair and does not go through add_member with a ready TJSONString,
// because AddPair skips an empty text while a finished value would be added. The result is true in
// that case too, so it does not prove that the member exists.
bool TvxJSON::AddValueAsString(const std::u16string& AttributeName, const std::u16string& AttributeValue,
                               const std::u16string& StartPath) {
  TJSONObject* target = find_object(StartPath);
  if (!target || target->Get(AttributeName)) return false;
  target->AddPair(AttributeName, AttributeValue);  // nothing for an empty name or text
  return true;
}

bool TvxJSON::AddValueAsNull(const std::u16string& AttributeName, const std::u16string& StartPath) {
  return add_member(AttributeName, std::make_unique<TJSONNull>(), StartPath);
}

bool TvxJSON::AddValueAsBool(const std::u16string& AttributeName, bool AttributeValue,
                             const std::u16string& StartPath) {
  return add_member(AttributeName, literal(AttributeValue), StartPath);
}

bool TvxJSON::AddValueAsNumber(const std::u16string& AttributeName, double AttributeValue,
                               const std::u16string& StartPath) {
  return add_member(AttributeName, std::make_unique<TJSONNumber>(AttributeValue), StartPath);
}

// Picks the JSON type from the variant's type code. Dates are not among the codes tested for
// numbers, so they reach the last line and become text: day 45000 is written as "2023-03-15", and
// 45000.5 as "2023-03-15T12:00:00.000Z".
bool TvxJSON::AddValue(const Variant& AttributeName, const Variant& AttributeValue, const std::u16string& StartPath) {
  const std::u16string name = TvxTypes::VarToStr(AttributeName);
  // A variant may refer to another one; the type code has to come from the variant behind the
  // reference, or the tests below would see the wrong kind.
  const Variant& value = AttributeValue.deref();
  const uint16_t type = value.VarType();
  if (type == varBoolean) return AddValueAsBool(name, value.to_bool(), StartPath);
  if (vx::is_integer_var_code(type) || type == varUInt64 || type == varSingle || type == varDouble ||
      type == varCurrency)
    return AddValueAsNumber(name, value.to_double(), StartPath);
  // Null and unassigned variants both become a JSON null. They must be caught before the text
  // branch, where an empty text would add no member at all.
  if (value.is_null() || value.is_empty()) return AddValueAsNull(name, StartPath);
  return AddValueAsString(name, TvxTypes::VarToJSONStrExt(value), StartPath);
}

// All or nothing: the array is built apart from the document and attached after the last line has
// converted. With the lines "2,5", "0" and "yes" as JSON_BOOL the third one fails, the two
// finished elements are freed with the array, and the document stays as it was. A list without
// lines gives an empty array.
bool TvxJSON::AddSimpleArray(const std::u16string& ArrayName, TStrings* List, JSON_TYPES DataType,
                             const std::u16string& StartPath) {
  if (!List) return false;
  TJSONObject* target = find_object(StartPath);
  if (!target || target->Get(ArrayName)) return false;
  // Needed because array_element treats any remaining type as a number; JSON_OBJ would otherwise
  // slip through as one.
  if (DataType != JSON_STRING && DataType != JSON_BOOL && DataType != JSON_NUMBER) return false;
  auto array = std::make_unique<TJSONArray>();
  for (int32_t i = 0; i < List->Count(); ++i) {
    std::unique_ptr<TJSONValue> element = array_element(List->Get(i), DataType);
    if (!element) return false;
    array->AddElement(element.release());
  }
  append(*target, ArrayName, std::move(array));
  return true;
}

// The two names choose the layout. Without an array name the copy becomes the member InstanceName
// of the target. With an array name it becomes an element of that array, bare when InstanceName is
// blank, else wrapped: copying {"x":1} as "one" into "items" gives "items":[{"one":{"x":1}}].
bool TvxJSON::AddJsonObjValue(TvxJSON* InstanceValue, const std::u16string& ClassArrayName,
                              const std::u16string& InstanceName, const std::u16string& StartPath) {
  if (!InstanceValue || !InstanceValue->JsonObject) return false;
  TJSONObject* target = find_object(StartPath);
  if (!target) return false;
  // A taken name counts as success and leaves the document unchanged, unlike the other adders,
  // which return false. The check looks at the target's members even when an array name is given.
  if (target->Get(InstanceName)) return true;
  // The other document keeps its own tree. As the clone is complete before anything is attached, a
  // document can also be copied into itself without the copy containing itself.
  std::unique_ptr<TJSONValue> copy = InstanceValue->JsonObject->Clone();
  if (vx::json::is_blank(ClassArrayName)) {
    append(*target, InstanceName, std::move(copy));
    return true;
  }
  std::unique_ptr<TJSONValue> element = std::move(copy);
  // The wrapper object is what gives the element a name, since array elements have none.
  if (!vx::json::is_blank(InstanceName)) {
    auto holder = std::make_unique<TJSONObject>();
    append(*holder, InstanceName, std::move(element));
    element = std::move(holder);
  }
  // Joining is safe for an empty start path and for one that ends in a separator, because find
  // drops one separator at the front of each step: with "." as separator, "a." and "list" join to
  // "a..list", which still leads to the list in a.
  if (auto* array = vx::json::array_of(find(StartPath + JPathSeparator + ClassArrayName, GetStartElement()))) {
    array->AddElement(element.release());
    return true;
  }
  // Reached when the name leads to no array. If it belongs to some other value, that value stays
  // and a second member of the same name is added behind it.
  auto array = std::make_unique<TJSONArray>();
  array->AddElement(element.release());
  append(*target, ClassArrayName, std::move(array));
  return true;
}

bool TvxJSON::AddEmptyJsonObj(const std::u16string& ClassArrayName, const std::u16string& InstanceName,
                              const std::u16string& StartPath) {
  // A new TvxJSON already holds an empty object, which is what gets cloned; the clone outlives
  // this local.
  TvxJSON empty;
  return AddJsonObjValue(&empty, ClassArrayName, InstanceName, StartPath);
}

// Tests for the member by its full path first, then removes it by name from the object at the
// start path. The path is relative to the open start node, like the other lookups.
bool TvxJSON::RemoveValue(const std::u16string& AttributeName, const std::u16string& StartPath) {
  std::u16string path = StartPath;
  const std::u16string& separator = JPathSeparator;
  // One separator at the end is cut, as the join below adds its own: "a/" and "b" become "a/b".
  if (!separator.empty() && path.ends_with(separator)) path.resize(path.size() - separator.size());
  if (!HasValueWithName(path + separator + AttributeName)) return false;
  TJSONObject* target = find_object(StartPath);
  if (!target) return false;
  target->RemovePair(AttributeName);  // the detached member is freed here
  return true;
}

// Removes the old member and appends the new one, so a changed member moves to the end of its
// object. A missing member is not created: the result is false and the value is freed.
bool TvxJSON::change_member(const std::u16string& name, std::unique_ptr<TJSONValue> value,
                            const std::u16string& start_path) {
  if (!RemoveValue(name, start_path)) return false;
  // The lookup is repeated after the removal. RemoveValue gives true when it has resolved this
  // same path to an object, so there is an object to dereference here.
  append(*find_object(start_path), name, std::move(value));
  return true;
}

// Uses the text form of AddPair like AddValueAsString, so changing a member to an empty text
// removes it and still gives true.
bool TvxJSON::ChangeValue(const std::u16string& AttributeName, const std::u16string& AttributeValue,
                          const std::u16string& StartPath) {
  if (!RemoveValue(AttributeName, StartPath)) return false;
  find_object(StartPath)->AddPair(AttributeName, AttributeValue);  // nothing for an empty text
  return true;
}

bool TvxJSON::ChangeValueAsBool(const std::u16string& AttributeName, bool AttributeValue,
                                const std::u16string& StartPath) {
  return change_member(AttributeName, literal(AttributeValue), StartPath);
}

bool TvxJSON::ChangeValueAsNumber(const std::u16string& AttributeName, double AttributeValue,
                                  const std::u16string& StartPath) {
  return change_member(AttributeName, std::make_unique<TJSONNumber>(AttributeValue), StartPath);
}
