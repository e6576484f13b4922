// TvxJSON: one JSON document whose root is an object, read, built, changed
// and written by paths of member names, with an open start node that
// relative paths start from; and JSON_TYPES, the kinds of its values.
// Scripts reach it through the JSON script library (json_script_library.h).
// One document is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "data/json_containers.h"
#include "platform/classes/string_list.h"
#include "platform/variant/variant.h"

enum JSON_TYPES : uint8_t { JSON_NULL, JSON_STRING, JSON_BOOL, JSON_ARRAY, JSON_NUMBER, JSON_OBJ, JSON_ERROR };

// Paths are member names joined by the separator ("/" at first). One
// separator at each end of a path is dropped; arrays are never entered by
// a path. Relative paths, the member operations, GetSource and SaveToFile
// act on the start element: the open start node, else the root. After a
// load that produced no object the object holds no document: every path
// operation then finds nothing, until Clear or a successful load.
// Values handed out (GetValue, GetValueFromArray, GetStartElement) belong to
// the tree and live until their member is removed or the document is
// cleared, reloaded or freed.
class TvxJSON {
 public:
  TvxJSON();
  ~TvxJSON();
  TvxJSON(const TvxJSON&) = delete;
  TvxJSON& operator=(const TvxJSON&) = delete;

  std::u16string GetJPathSeparator() const { return JPathSeparator; }
  void SetJPathSeparator(const std::u16string& Separator) { JPathSeparator = Separator; }

  // --- Loading (json_document_load.cpp) ---
  // Each drops the document first. False for a text that is not JSON; an
  // unreadable file raises EFOpenError, a JSON text that is no object
  // EInvalidCast, invalid UTF-8 in the UTF-8 loaders TJSONException; in all
  // these cases no document is held afterwards.
  // The file's bytes, one character each (a byte-order mark fails).
  bool LoadFromFile(const std::u16string& Path);
  // The file's bytes as UTF-8 (a leading byte-order mark is skipped).
  bool LoadFromUTF8File(const std::u16string& Path);
  // The text itself, one character per code unit.
  bool LoadFromString(const std::u16string& JsonString);
  bool LoadFromUTF8String(const std::string& JsonUTF8String);
  // A new empty document, no start node; false when that fails.
  bool Clear();

  // --- Start node and the members of the start element (json_document_nodes.cpp) ---
  // The object found becomes the start node: true; anything else: false,
  // nothing changes.
  bool OpenNode(const std::u16string& Path);
  bool OpenNodeInArray(const std::u16string& StartPath, int32_t Index, const std::u16string& PathToObject);
  bool OpenNodeByIndex(int32_t ElementNo);
  bool ClearStartElement();
  // The start node, else the root; nil without a document.
  TJSONObject* GetStartElement() const;

  // A position outside 0 .. GetNodeCount - 1 gives JSON_ERROR, the empty
  // text or Unassigned, as having no document does.
  int32_t GetNodeCount();
  JSON_TYPES GetNodeType();
  JSON_TYPES GetNodeTypeOfChild(int32_t Number);
  std::u16string GetNodeNameByIndex(int32_t Number);
  Variant GetNodeValueByIndex(int32_t Number);
  // The start element's first member of that name; Unassigned for none.
  Variant GetNodeValueByName(const std::u16string& AttributeName);
  // The pair's name, the plain text of its value, its value (nil pair:
  // the empty text, nil).
  std::u16string GetNodeNameByJsonValue(TJSONPair* JsValue);
  std::u16string GetNodeValueByJsonValue(TJSONPair* JsValue);
  TJSONAncestor* GetNodeValueAsJsonElementByJsonValue(TJSONPair* JsValue);
  // Numbers before strings; no value gives JSON_STRING.
  JSON_TYPES GetObjectType(TJSONValue* JsonValue);

  // --- Reading by path and through arrays (json_document_read.cpp) ---
  // The value at Path resolved in StartObj (nil: the root), or nil. Pass
  // the variant default as Variant(...): a literal 0 picks this overload.
  TJSONValue* GetValue(const std::u16string& Path, TJSONObject* StartObj);
  // The value as variant: text, Boolean, a double read from the number's
  // plain text, Null, or the JSON text of an object or array; Default when
  // nothing is found. A number whose text does not read raises EConvertError.
  Variant GetValue(const std::u16string& Path, const Variant& Default);
  std::u16string GetValueAsString(const std::u16string& Path, const std::u16string& Default);
  // Numbers only; Default for anything else and for an unreadable number.
  double GetValueAsNumber(const std::u16string& Path, double Default);
  // The two literals; otherwise Default, or with ErrorWhenTypeMismatched
  // Exception "The type mismatched...".
  bool GetValueAsBoolean(const std::u16string& Path, bool Default, bool ErrorWhenTypeMismatched);
  bool IsValueNull(const std::u16string& Path);
  bool HasValueWithName(const std::u16string& Path);
  // Members of an object, 1 for any other value, 0 for none.
  int32_t GetValueCount(const std::u16string& Path);
  // The objects among an array's elements, 1 for an object, else 0.
  int32_t GetObjectCount(const std::u16string& Path);

  // Element Index of the array at StartPath; inside an object element the
  // value at EndPathOrAttribute instead, unless that is blank. Nil outside
  // the array.
  TJSONValue* GetValueFromArray(const std::u16string& StartPath, int32_t Index,
                                const std::u16string& EndPathOrAttribute);
  std::u16string GetValueFromArrayAsString(const std::u16string& StartPath, int32_t Index,
                                           const std::u16string& EndPathOrAttribute, const std::u16string& Default);
  bool GetValueFromArrayAsBoolean(const std::u16string& StartPath, int32_t Index,
                                  const std::u16string& EndPathOrAttribute, bool Default);
  double GetValueFromArrayAsFloat(const std::u16string& StartPath, int32_t Index,
                                  const std::u16string& EndPathOrAttribute, double Default);
  bool IsValueFromArrayNull(const std::u16string& StartPath, int32_t Index, const std::u16string& EndPathOrAttribute);

  // --- Building, changing, removing (json_document_edit.cpp) ---
  // StartPath names the object that receives the member. False when it is
  // no object or has a member of that name already; else true, also when
  // an empty name (or an empty text) adds nothing.
  bool AddValueAsString(const std::u16string& AttributeName, const std::u16string& AttributeValue,
                        const std::u16string& StartPath);
  bool AddValueAsNull(const std::u16string& AttributeName, const std::u16string& StartPath);
  bool AddValueAsBool(const std::u16string& AttributeName, bool AttributeValue, const std::u16string& StartPath);
  bool AddValueAsNumber(const std::u16string& AttributeName, double AttributeValue, const std::u16string& StartPath);
  // By the variant's kind: Boolean, number, null (Null or Unassigned), else
  // the value's JSON text form as a string.
  bool AddValue(const Variant& AttributeName, const Variant& AttributeValue, const std::u16string& StartPath);
  // An array made of List's lines: strings, Booleans (TryStrToBool) or
  // numbers read under the default format settings. False for no List, any
  // other DataType or a line that does not convert.
  bool AddSimpleArray(const std::u16string& ArrayName, TStrings* List, JSON_TYPES DataType,
                      const std::u16string& StartPath);
  // Adds a copy of InstanceValue's root: as member InstanceName, or, with a
  // ClassArrayName, as an element of that array member (made when missing).
  // True and no change when the target has a member InstanceName already.
  // False for no InstanceValue or one without a document.
  bool AddJsonObjValue(TvxJSON* InstanceValue, const std::u16string& ClassArrayName, const std::u16string& InstanceName,
                       const std::u16string& StartPath);
  bool AddEmptyJsonObj(const std::u16string& ClassArrayName, const std::u16string& InstanceName,
                       const std::u16string& StartPath);

  // Frees the first member AttributeName of the object at StartPath.
  bool RemoveValue(const std::u16string& AttributeName, const std::u16string& StartPath);
  // RemoveValue, then the member is added again with the new value (so it
  // moves to the end); false when there was nothing to remove.
  bool ChangeValue(const std::u16string& AttributeName, const std::u16string& AttributeValue,
                   const std::u16string& StartPath);
  bool ChangeValueAsBool(const std::u16string& AttributeName, bool AttributeValue, const std::u16string& StartPath);
  bool ChangeValueAsNumber(const std::u16string& AttributeName, double AttributeValue, const std::u16string& StartPath);

  // --- Writing (json_document_load.cpp) ---
  // The compact JSON text of the start element; the empty text without a
  // document.
  std::u16string GetSource();
  // The JSON text of the object or array at ObjectPath, else the empty text.
  std::u16string GetSource(const std::u16string& ObjectPath);
  // The same texts as UTF-8 (they are ASCII).
  std::string GetSourceAsUTF8();
  std::string GetSourceAsUTF8(const std::u16string& ObjectPath);
  std::string SourceToUTF8();
  std::string ObjectSourceToUTF8(const std::u16string& ObjectPath);
  // GetSource written to the file (created or overwritten); false without
  // a document or when writing fails.
  bool SaveToFile(const std::u16string& Path);

 private:
  // The document as one step of a load leaves it.
  bool take_parsed(std::unique_ptr<TJSONValue> parsed);
  TJSONValue* find(std::u16string_view path, TJSONObject* start);
  TJSONObject* find_object(const std::u16string& path);
  bool add_member(const std::u16string& name, std::unique_ptr<TJSONValue> value, const std::u16string& start_path);
  bool change_member(const std::u16string& name, std::unique_ptr<TJSONValue> value, const std::u16string& start_path);

  std::unique_ptr<TJSONObject> JsonObject;
  TJSONObject* StartNode = nullptr;
  std::u16string JPathSeparator = u"/";
};
