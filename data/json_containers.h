// The containers of the JSON tree model: name/value pairs, objects (members
// in order of addition, duplicate names kept), arrays, their enumerators,
// and the parser's entry points (json_parser.cpp). Used by the
// path-addressed JSON document. A tree is used by one thread at a time.
//
// Lookups by name read the member keys of json_member_keys.h, which the
// object keeps beside its list; a lookup may make them, so even lookups
// must not run on two threads at once.
//
// Ownership: a container frees, when it is destroyed, the children whose
// Owned flag is true; a pair always frees its name. Operations that hand a
// child over to the caller return std::unique_ptr.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/json_ancestor.h"
#include "data/json_member_keys.h"
#include "data/json_scalars.h"

class TJSONPair : public TJSONAncestor {
 public:
  // No name and no value (the parser fills it).
  TJSONPair();
  // The pair takes over Str (always freed with the pair) and Value (freed
  // when owned).
  TJSONPair(TJSONString* Str, TJSONValue* Value);
  TJSONPair(const std::u16string& Str, TJSONValue* Value);
  TJSONPair(const std::u16string& Str, const std::u16string& Value);
  ~TJSONPair() override;

  TJSONString* JsonString() const { return FJsonString; }
  TJSONValue* JsonValue() const { return FJsonValue; }
  // Both setters ignore nil and do not free what they replace. A new name
  // moves the name epoch on (json_member_keys.h).
  void SetJsonString(TJSONString* Value);
  void SetJsonValue(TJSONValue* Value);
  std::unique_ptr<TJSONPair> Clone() const;

 protected:
  // The first child becomes the name, later ones the value. Naming a pair
  // that had no name needs no notice: an object holding a pair without a
  // name keeps no member keys.
  void AttachChild(TJSONAncestor* Child) override;

 private:
  friend struct vx::json::TreeAccess;
  TJSONString* FJsonString = nullptr;
  TJSONValue* FJsonValue = nullptr;
};

// Walks the members of an object: MoveNext before the first Current.
class TJSONPairEnumerator {
 public:
  explicit TJSONPairEnumerator(const std::vector<TJSONPair*>& List) : FDBXArrayList(&List) {}
  // Steps to the next member; false, without a step, after the last one.
  bool MoveNext();
  TJSONPair* Current() const { return (*FDBXArrayList)[FIndex]; }

 private:
  int32_t FIndex = -1;
  const std::vector<TJSONPair*>* FDBXArrayList;
};

class TJSONObject : public TJSONValue {
 public:
  TJSONObject();
  // With a first pair (nil gives an empty object).
  explicit TJSONObject(TJSONPair* Pair);
  ~TJSONObject() override;

  int32_t Size() const { return static_cast<int32_t>(FMembers.size()); }
  // The member at I, nil outside 0 .. Size-1.
  TJSONPair* Get(int32_t I) const;
  // The first member whose name's text equals PairName (case-sensitive), or nil.
  TJSONPair* Get(const std::u16string& PairName) const;
  // The value of that member, or nil.
  TJSONValue* GetValue(const std::u16string& PairName) const;

  // Append without looking for a member of the same name and return the
  // object itself. When nothing is added (nil pair, nil value, empty name or
  // text) the caller keeps what it passed.
  TJSONObject& AddPair(TJSONPair* Pair);
  TJSONObject& AddPair(TJSONString* Str, TJSONValue* Val);
  TJSONObject& AddPair(const std::u16string& Str, TJSONValue* Val);
  TJSONObject& AddPair(const std::u16string& Str, const std::u16string& Val);
  // Detaches the first member named PairName; nil when there is none.
  std::unique_ptr<TJSONPair> RemovePair(const std::u16string& PairName);
  // Takes AList as the member list; the current pairs are not freed (nil
  // entries of AList are dropped).
  void SetMemberList(std::vector<TJSONPair*> AList);

  TJSONPairEnumerator GetEnumerator() const { return TJSONPairEnumerator(FMembers); }
  std::vector<TJSONPair*>::const_iterator begin() const { return FMembers.begin(); }
  std::vector<TJSONPair*>::const_iterator end() const { return FMembers.end(); }
  std::unique_ptr<TJSONObject> Clone() const;

  // Parsing (json_parser.cpp). The one value that fills Data from Offset up
  // to Count (an end position, not a length), or nil; syntax errors never
  // raise, invalid UTF-8 in UTF-8 mode raises TJSONException. A range
  // outside Data gives nil. Nesting deeper than 512 objects and arrays is
  // refused like a syntax error.
  static std::unique_ptr<TJSONValue> ParseJSONValue(std::span<const uint8_t> Data, int32_t Offset, int32_t Count,
                                                    bool IsUTF8);
  static std::unique_ptr<TJSONValue> ParseJSONValue(std::span<const uint8_t> Data, int32_t Offset, bool IsUTF8);
  // The UTF-8 bytes of the text, in UTF-8 mode.
  static std::unique_ptr<TJSONValue> ParseJSONValue(const std::u16string& Data);
  // The bytes of an 8-bit UTF-8 text as they are, in UTF-8 mode.
  static std::unique_ptr<TJSONValue> ParseJSONValue(const std::string& Data);
  static std::unique_ptr<TJSONValue> ParseJSONValueUTF8(std::span<const uint8_t> Data, int32_t Offset, int32_t Count);
  static std::unique_ptr<TJSONValue> ParseJSONValueUTF8(std::span<const uint8_t> Data, int32_t Offset);
  // Parses an object text from Pos into this object, after the members it
  // has; UTF-8 mode only behind a byte-order mark. Returns the offset behind
  // the object and its trailing blanks, or the negated offset of the error;
  // -1 without data or when Pos is outside 0 .. Count-1.
  int32_t Parse(std::span<const uint8_t> Data, int32_t Pos, int32_t Count);
  // The same up to the end of Data: the length of Data when the object text
  // fills it, the negated end offset when it ended earlier.
  int32_t Parse(std::span<const uint8_t> Data, int32_t Pos);
  // The value of a hexadecimal digit; other bytes give values outside 0..15.
  static int32_t HexToDecimal(uint8_t Value);

 protected:
  void AttachChild(TJSONAncestor* Child) override;

 private:
  friend struct vx::json::TreeAccess;
  // The position of the first member named Name, -1 when there is none.
  // Without member keys, ByText compares each name's text (the path
  // lookups), else its Value (Get, RemovePair); the two differ only for a
  // number as name, which an object with keys never holds.
  int32_t IndexOf(std::u16string_view Name, bool ByText) const;

  std::vector<TJSONPair*> FMembers;
  // Follows FMembers: every change of the list tells it (lookups fill it).
  mutable vx::json::MemberKeys FKeys;
};

class TJSONArray;

// Walks the elements of an array: MoveNext before the first Current.
class TJSONArrayEnumerator {
 public:
  explicit TJSONArrayEnumerator(const TJSONArray& Array) : FArray(&Array) {}
  // Steps to the next element; false, without a step, after the last one.
  bool MoveNext();
  TJSONValue* Current() const;

 private:
  int32_t FIndex = -1;
  const TJSONArray* FArray;
};

class TJSONArray : public TJSONValue {
 public:
  TJSONArray();
  // With one or two first elements; nil elements are skipped.
  explicit TJSONArray(TJSONValue* FirstElem);
  TJSONArray(TJSONValue* FirstElem, TJSONValue* SecondElem);
  // With two new strings.
  TJSONArray(const std::u16string& FirstElem, const std::u16string& SecondElem);
  ~TJSONArray() override;

  int32_t Size() const { return static_cast<int32_t>(FElements.size()); }
  // The element at Index, nil outside 0 .. Size-1.
  TJSONValue* Get(int32_t Index) const;
  // Detaches the element at Index; nil and no change outside the range.
  std::unique_ptr<TJSONValue> Remove(int32_t Index);
  // Appends; nil is ignored.
  void AddElement(TJSONValue* Element);

  // Append a new value made of the argument and return the array itself.
  TJSONArray& Add(const std::u16string& Element);
  TJSONArray& Add(const char16_t* Element) { return Add(std::u16string(Element)); }
  TJSONArray& Add(int32_t Element);
  TJSONArray& Add(double Element);
  TJSONArray& Add(bool Element);
  // The object itself, or a new TJSONNull for nil.
  TJSONArray& Add(TJSONObject* Element);
  // The array itself; nil is ignored.
  TJSONArray& Add(TJSONArray* Element);
  // Takes AList as the element list; the current elements are not freed
  // (nil entries of AList are dropped).
  void SetElements(std::vector<TJSONValue*> AList);

  TJSONArrayEnumerator GetEnumerator() const { return TJSONArrayEnumerator(*this); }
  std::vector<TJSONValue*>::const_iterator begin() const { return FElements.begin(); }
  std::vector<TJSONValue*>::const_iterator end() const { return FElements.end(); }
  std::unique_ptr<TJSONArray> Clone() const;

 protected:
  void AttachChild(TJSONAncestor* Child) override;

 private:
  friend struct vx::json::TreeAccess;
  friend class TJSONObject;
  // Detaches the first element (the parser's result); nil when empty.
  std::unique_ptr<TJSONValue> Pop();
  std::vector<TJSONValue*> FElements;
};
