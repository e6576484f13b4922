/*
 * Implements pairs, objects and arrays as lists of raw pointers, with ownership decided when a
 * container is destroyed. Objects keep their members in FMembers and tell FKeys about each change
 * to that list, since lookups ask the keys before they scan. Children made here stay in a
 * unique_ptr until the list has taken them, and children handed out leave the list first or with
 * the same call. The parser fills nodes through AttachChild, which takes a child before that child
 * has its own content.
 */
#include "data/json_containers.h"

#include <algorithm>
#include <utility>

#include "data/json_tree_access.h"
#include "data/json_tree_walk.h"

using vx::json::Kind;
using vx::json::TreeAccess;

namespace {

// Keeps nil out of the lists; IndexOf, for one, dereferences each member without a test.
template <class T>
void drop_nil(std::vector<T*>& list) {
  list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
}

}  // namespace

// TJSONPair

TJSONPair::TJSONPair() : TJSONAncestor(Kind::Pair) {}

TJSONPair::TJSONPair(TJSONString* Str, TJSONValue* Value)
    : TJSONAncestor(Kind::Pair), FJsonString(Str), FJsonValue(Value) {}

TJSONPair::TJSONPair(const std::u16string& Str, TJSONValue* Value)
    : TJSONAncestor(Kind::Pair), FJsonString(new TJSONString(Str)), FJsonValue(Value) {}

TJSONPair::TJSONPair(const std::u16string& Str, const std::u16string& Value) : TJSONAncestor(Kind::Pair) {
  // The name stays guarded while the value is allocated. If that throws, the pair's destructor
  // does not run, so only this guard frees the name.
  auto name = std::make_unique<TJSONString>(Str);
  FJsonValue = new TJSONString(Value);
  FJsonString = name.release();
}

TJSONPair::~TJSONPair() { vx::json::free_children(*this); }

void TJSONPair::SetJsonString(TJSONString* Value) {
  if (!Value) return;
  FJsonString = Value;
  // A pair has no link to the object that holds it, so it cannot tell that object's keys directly
  // that they are out of date.
  vx::json::note_name_change();
}

void TJSONPair::SetJsonValue(TJSONValue* Value) {
  if (Value) FJsonValue = Value;
}

std::unique_ptr<TJSONPair> TJSONPair::Clone() const {
  return std::unique_ptr<TJSONPair>(static_cast<TJSONPair*>(vx::json::clone_tree(*this)));
}

void TJSONPair::AttachChild(TJSONAncestor* Child) {
  const Kind kind = TreeAccess::kind(*Child);
  // A number may serve as a name and is then held through the TJSONString pointer as well. A first
  // child of another kind goes to the value and leaves the name empty.
  if (!FJsonString && (kind == Kind::String || kind == Kind::Number))
    FJsonString = static_cast<TJSONString*>(Child);
  else
    FJsonValue = static_cast<TJSONValue*>(Child);
}

// Enumerators

bool TJSONPairEnumerator::MoveNext() {
  // The size is made signed before 1 is subtracted: an empty list gives -1, which equals the
  // starting index, so the walk ends at once.
  if (FIndex >= static_cast<int32_t>(FDBXArrayList->size()) - 1) return false;
  ++FIndex;
  return true;
}

bool TJSONArrayEnumerator::MoveNext() {
  if (FIndex >= FArray->Size() - 1) return false;
  ++FIndex;
  return true;
}

TJSONValue* TJSONArrayEnumerator::Current() const { return FArray->Get(FIndex); }

// TJSONObject

TJSONObject::TJSONObject() : TJSONValue(Kind::Object) {}

TJSONObject::TJSONObject(TJSONPair* Pair) : TJSONValue(Kind::Object) { AddPair(Pair); }

// The children are freed in this body because FMembers still exists here; by the time the base
// destructor runs, it is gone.
TJSONObject::~TJSONObject() { vx::json::free_children(*this); }

TJSONPair* TJSONObject::Get(int32_t I) const { return I >= 0 && I < Size() ? FMembers[I] : nullptr; }

int32_t TJSONObject::IndexOf(std::u16string_view Name, bool ByText) const {
  // An answer other than kNoKeys is final. The scan below runs only without keys, skips pairs that
  // have no name and returns the first match among duplicates.
  const int32_t keyed = FKeys.find(FMembers, Name);
  if (keyed != vx::json::MemberKeys::kNoKeys) return keyed;
  for (size_t i = 0; i < FMembers.size(); ++i) {
    const TJSONString* key = FMembers[i]->JsonString();
    if (key && (ByText ? TreeAccess::text(*key) == Name : key->Value() == Name)) return static_cast<int32_t>(i);
  }
  return -1;
}

TJSONPair* TJSONObject::Get(const std::u16string& PairName) const {
  const int32_t i = IndexOf(PairName, false);
  return i >= 0 ? FMembers[i] : nullptr;
}

TJSONValue* TJSONObject::GetValue(const std::u16string& PairName) const {
  TJSONPair* p = Get(PairName);
  return p ? p->JsonValue() : nullptr;
}

TJSONObject& TJSONObject::AddPair(TJSONPair* Pair) {
  if (Pair) {
    FMembers.push_back(Pair);
    // The keys are handed the list with the new member already at its end, so this call has to
    // follow the push.
    FKeys.appended(FMembers);
  }
  return *this;
}

TJSONObject& TJSONObject::AddPair(TJSONString* Str, TJSONValue* Val) {
  if (Str && Val) {
    auto pair = std::make_unique<TJSONPair>(Str, Val);
    FMembers.push_back(pair.get());
    pair.release();
    FKeys.appended(FMembers);
  }
  return *this;
}

TJSONObject& TJSONObject::AddPair(const std::u16string& Str, TJSONValue* Val) {
  if (!Str.empty() && Val) {
    auto pair = std::make_unique<TJSONPair>(Str, Val);
    FMembers.push_back(pair.get());
    pair.release();
    FKeys.appended(FMembers);
  }
  return *this;
}

TJSONObject& TJSONObject::AddPair(const std::u16string& Str, const std::u16string& Val) {
  if (!Str.empty() && !Val.empty()) {
    auto pair = std::make_unique<TJSONPair>(Str, Val);
    FMembers.push_back(pair.get());
    pair.release();
    FKeys.appended(FMembers);
  }
  return *this;
}

std::unique_ptr<TJSONPair> TJSONObject::RemovePair(const std::u16string& PairName) {
  const int32_t i = IndexOf(PairName, false);
  if (i < 0) return nullptr;
  // The returned pointer owns the pair whatever its Owned flag says.
  std::unique_ptr<TJSONPair> pair(FMembers[i]);
  FMembers.erase(FMembers.begin() + i);
  // The keys get the shortened list and the position the pair had. Removing b from a, b, c passes
  // 1, and c now stands at that position.
  FKeys.erased(FMembers, static_cast<size_t>(i));
  return pair;
}

void TJSONObject::SetMemberList(std::vector<TJSONPair*> AList) {
  drop_nil(AList);
  FMembers = std::move(AList);
  // The whole list was exchanged, so positions held by the keys no longer fit and no single append
  // or erase describes the change.
  FKeys.invalidate();
}

// The parser names the pair after this: the keys are made again later.
void TJSONObject::AttachChild(TJSONAncestor* Child) {
  FMembers.push_back(static_cast<TJSONPair*>(Child));
  FKeys.invalidate();
}

// TJSONArray

TJSONArray::TJSONArray() : TJSONValue(Kind::Array) {}

TJSONArray::TJSONArray(TJSONValue* FirstElem) : TJSONValue(Kind::Array) { AddElement(FirstElem); }

TJSONArray::TJSONArray(TJSONValue* FirstElem, TJSONValue* SecondElem) : TJSONValue(Kind::Array) {
  // Room for both elements is made before either is taken, so neither append has to allocate.
  FElements.reserve(2);
  AddElement(FirstElem);
  AddElement(SecondElem);
}

TJSONArray::TJSONArray(const std::u16string& FirstElem, const std::u16string& SecondElem)
    : TJSONValue(Kind::Array) {
  Add(FirstElem);
  Add(SecondElem);
}

TJSONArray::~TJSONArray() { vx::json::free_children(*this); }

TJSONValue* TJSONArray::Get(int32_t Index) const {
  return Index >= 0 && Index < Size() ? FElements[Index] : nullptr;
}

// Later elements move down by one: Remove(1) on a, b, c returns b and leaves c at index 1. A loop
// that removes while counting upwards would therefore skip elements.
std::unique_ptr<TJSONValue> TJSONArray::Remove(int32_t Index) {
  if (Index < 0 || Index >= Size()) return nullptr;
  std::unique_ptr<TJSONValue> element(FElements[Index]);
  FElements.erase(FElements.begin() + Index);
  return element;
}

std::unique_ptr<TJSONValue> TJSONArray::Pop() { return Remove(0); }

void TJSONArray::AddElement(TJSONValue* Element) {
  if (Element) FElements.push_back(Element);
}

namespace {

// Appends a value made here; freed again when the list cannot grow.
template <class T>
void append_new(std::vector<TJSONValue*>& list, std::unique_ptr<T> value) {
  list.push_back(value.get());
  value.release();
}

}  // namespace

TJSONArray& TJSONArray::Add(const std::u16string& Element) {
  append_new(FElements, std::make_unique<TJSONString>(Element));
  return *this;
}

TJSONArray& TJSONArray::Add(int32_t Element) {
  append_new(FElements, std::make_unique<TJSONNumber>(Element));
  return *this;
}

TJSONArray& TJSONArray::Add(double Element) {
  append_new(FElements, std::make_unique<TJSONNumber>(Element));
  return *this;
}

TJSONArray& TJSONArray::Add(bool Element) {
  if (Element)
    append_new(FElements, std::make_unique<TJSONTrue>());
  else
    append_new(FElements, std::make_unique<TJSONFalse>());
  return *this;
}

TJSONArray& TJSONArray::Add(TJSONObject* Element) {
  if (Element)
    FElements.push_back(Element);
  else
    append_new(FElements, std::make_unique<TJSONNull>());
  return *this;
}

// A nil array leaves the length unchanged, whereas a nil object adds a TJSONNull and so keeps its
// place in the order.
TJSONArray& TJSONArray::Add(TJSONArray* Element) {
  AddElement(Element);
  return *this;
}

void TJSONArray::SetElements(std::vector<TJSONValue*> AList) {
  // AList is a by-value parameter, so dropping entries does not touch a vector the caller passed
  // as a copy.
  drop_nil(AList);
  FElements = std::move(AList);
}

std::unique_ptr<TJSONArray> TJSONArray::Clone() const {
  return std::unique_ptr<TJSONArray>(static_cast<TJSONArray*>(vx::json::clone_tree(*this)));
}

void TJSONArray::AttachChild(TJSONAncestor* Child) { FElements.push_back(static_cast<TJSONValue*>(Child)); }

// The cast relies on clone_tree returning a node of the same kind as the one it was given.
std::unique_ptr<TJSONObject> TJSONObject::Clone() const {
  return std::unique_ptr<TJSONObject>(static_cast<TJSONObject*>(vx::json::clone_tree(*this)));
}
