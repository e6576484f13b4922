// The common base of the JSON tree model: TJSONAncestor (ownership flag,
// plain-text value, null test, size estimate, the byte and text writers,
// deep copy), TJSONValue (the base of every value) and TJSONException.
// Used by the value classes of json_scalars.h and json_containers.h and by
// the path-addressed JSON document. A tree is used by one thread at a time.
//
// Writers, size estimate, Clone and destruction walk the tree with an
// explicit stack (json_tree_walk.h), so a tree of any depth built through
// the API is handled without deep recursion.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/rtl/exception.h"
#include "platform/script/trackable.h"

namespace vx::json {

// The base that lets scripts hold tree values safely: a value freed by its
// document is seen as freed by a script that kept it. The one place that
// names it.
using TrackedBase = vx::script::Trackable;

// The kind of a node; the tree walks dispatch on it.
enum class Kind : uint8_t { String, Number, True, False, Null, Object, Array, Pair };

struct TreeAccess;

}  // namespace vx::json

// Errors of the JSON model and of the UTF-8 byte reader.
class TJSONException : public Exception {
 public:
  explicit TJSONException(const std::string& ErrorMessage) : Exception(ErrorMessage) {}
  explicit TJSONException(const std::u16string& ErrorMessage) : Exception(ErrorMessage) {}
};

// Every value and pair starts owned: the container it is added to frees it.
// A caller that keeps a child alive after its container is gone sets the
// flag to false before handing it over.
class TJSONAncestor : public vx::json::TrackedBase {
 public:
  virtual ~TJSONAncestor() = default;
  TJSONAncestor(const TJSONAncestor&) = delete;
  TJSONAncestor& operator=(const TJSONAncestor&) = delete;

  // The value as plain text (not JSON); the empty text unless a string or
  // number says otherwise.
  virtual std::u16string Value() const { return {}; }
  // True for TJSONNull and for a string or number without a buffer.
  virtual bool Null() const { return false; }

  bool GetOwned() const { return FOwned; }
  void SetOwned(bool Owned) { FOwned = Owned; }

  // An upper bound of the bytes ToBytes writes.
  int64_t EstimatedByteSize() const;
  // Writes the value as compact ASCII JSON into Data from Offset and returns
  // the index behind the last byte written. Raises TJSONException, before
  // writing anything, when Offset is negative, when Offset plus the estimate
  // leaves the 32-bit range or when Data is shorter than that.
  int32_t ToBytes(std::span<uint8_t> Data, int32_t Offset) const;
  // The value as compact JSON text: every character outside printable ASCII
  // escaped; a string without a buffer gives the empty text.
  std::u16string ToString() const;
  // A deep copy; every node of the copy is owned.
  std::unique_ptr<TJSONAncestor> Clone() const;

 protected:
  explicit TJSONAncestor(vx::json::Kind kind) : FKind(kind) {}
  // Hangs a child created by the parser into this node before it is filled:
  // containers take it over, other nodes ignore it.
  virtual void AttachChild(TJSONAncestor* Child) = 0;

 private:
  friend struct vx::json::TreeAccess;
  const vx::json::Kind FKind;
  bool FOwned = true;
};

// The base of every JSON value (everything but a pair).
class TJSONValue : public TJSONAncestor {
 public:
  std::unique_ptr<TJSONValue> Clone() const;

 protected:
  using TJSONAncestor::TJSONAncestor;
};
