// The leaf values of the JSON tree model: strings, numbers (kept as their
// text) and the literals true, false and null. Used through the tree model
// (json_containers.h) by the parser and the path-addressed JSON document.
// A value is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/json_ancestor.h"

// A JSON string. Without a buffer it is a null string: Null() is true, the
// byte writer writes null and the text writer the empty text.
class TJSONString : public TJSONValue {
 public:
  // A null string.
  TJSONString();
  // A string with this text; the empty text gives an empty, not a null, string.
  explicit TJSONString(const std::u16string& Value);

  std::u16string Value() const override { return FStrBuffer; }
  bool Null() const override { return !FHasBuffer; }
  // Appends one character (a null string gets a buffer first).
  void AddChar(char16_t Ch);
  std::unique_ptr<TJSONString> Clone() const;

  // The character code of "0123456789ABCDEF"[Digit].
  static uint8_t Hex(uint8_t Digit) { return static_cast<uint8_t>("0123456789ABCDEF"[Digit & 15]); }

 protected:
  TJSONString(vx::json::Kind kind, std::u16string text) : TJSONValue(kind), FStrBuffer(std::move(text)) {}
  void AttachChild(TJSONAncestor*) override {}

  std::u16string FStrBuffer;
  bool FHasBuffer = true;

 private:
  friend struct vx::json::TreeAccess;
};

// A JSON number, kept as the text it was parsed from or made of. A number
// made from NaN or an infinity holds the text "null", so that both writers
// give JSON; it stays a number, and Value and AsDouble raise EConvertError
// for it as for any text they cannot read.
class TJSONNumber : public TJSONString {
 public:
  // Empty text; the parser fills it.
  TJSONNumber();
  // The shortest text of up to 15 significant digits with ".".
  explicit TJSONNumber(double Value);
  explicit TJSONNumber(int32_t Value);
  explicit TJSONNumber(int64_t Value);

  // The number as plain text: a text of 12 or more characters without "."
  // is read as a signed 64-bit integer and written back in decimal; any
  // other text is read with "." and written with the default format
  // settings (at most 15 significant digits). Raises EConvertError for a
  // text that the chosen reading cannot take.
  std::u16string Value() const override;
  // The text read with "."; raises EConvertError when it is no number.
  double AsDouble() const;
  // The text read as a 32-bit or 64-bit integer; raises EConvertError
  // when it is none or does not fit.
  int32_t AsInt() const;
  int64_t AsInt64() const;
  std::unique_ptr<TJSONNumber> Clone() const;

 private:
  friend struct vx::json::TreeAccess;
  struct FromText {};
  // The copy of Clone.
  TJSONNumber(FromText, std::u16string text) : TJSONString(vx::json::Kind::Number, std::move(text)) {}
};

class TJSONTrue : public TJSONValue {
 public:
  TJSONTrue() : TJSONValue(vx::json::Kind::True) {}

 protected:
  void AttachChild(TJSONAncestor*) override {}
};

class TJSONFalse : public TJSONValue {
 public:
  TJSONFalse() : TJSONValue(vx::json::Kind::False) {}

 protected:
  void AttachChild(TJSONAncestor*) override {}
};

class TJSONNull : public TJSONValue {
 public:
  TJSONNull() : TJSONValue(vx::json::Kind::Null) {}
  bool Null() const override { return true; }

 protected:
  void AttachChild(TJSONAncestor*) override {}
};
