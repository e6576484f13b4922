// The recursive-descent steps of the JSON parser over any reader that gives
// 16-bit units: the byte reader (one byte per unit, UTF-8 sequences as
// escapes) and readers of UTF-16 text (one code unit per unit). Each step
// creates its value, hangs it into the parent at once and then fills it, so
// a failed parse leaves a partial tree in the parent, which the caller
// frees. A step returns the offset behind what it consumed, or, when it
// fails, the negated offset where it stopped. Internal to the JSON model.
//
// The reader provides: PeekByte() (the next unit, a unit that no step
// accepts when empty), ConsumeByte(), Empty(), HasMore(n) (more than n
// units remain), Offset() and AppendPlainRun(text) (consumes the units from
// here that stand for themselves inside a string, appending them; it may
// take none). One parse per Steps object, one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "data/json_containers.h"
#include "data/json_scalars.h"
#include "data/json_tree_access.h"

namespace vx::json {

// Objects and arrays nest at most this deep; the step that would open one
// more level fails at its offset. Bounds the recursion on outside input.
inline constexpr int kMaxNesting = 512;

// The value of a hexadecimal digit by the parser's rule, which does not
// validate: up to "9" the code minus 48, up to "F" minus 55, else minus 87.
inline int32_t hex_digit_value(uint32_t unit) {
  return unit <= '9' ? static_cast<int32_t>(unit) - 48
                     : unit <= 'F' ? static_cast<int32_t>(unit) - 55 : static_cast<int32_t>(unit) - 87;
}

template <class Reader>
class ParseSteps {
 public:
  explicit ParseSteps(Reader& reader) : r_(reader) {}

  void whitespace() {
    while (!r_.Empty()) {
      const uint32_t c = r_.PeekByte();
      if (c != 9 && c != 10 && c != 13 && c != 32) break;
      r_.ConsumeByte();
    }
  }

  // A value into parent, which sits at nesting level `level`.
  int32_t value(TJSONAncestor& parent, int level) {
    const int32_t o = r_.Offset();
    if (r_.Empty()) return -o;
    switch (r_.PeekByte()) {
      case '"': return string(parent);
      case '-': case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        return number(parent);
      case '[':
        if (level >= kMaxNesting) return -o;
        return array(parent, level + 1);
      case '{': {
        if (level >= kMaxNesting) return -o;
        TJSONObject& object = attach_new<TJSONObject>(parent);
        return this->object(object, level + 1);
      }
      case 't': return literal<TJSONTrue>(parent, o, "true");
      case 'f': return literal<TJSONFalse>(parent, o, "false");
      case 'n': return literal<TJSONNull>(parent, o, "null");
      default: return -o;
    }
  }

  // An object text into an existing object at nesting level `level`;
  // members need no comma between them, a comma before "}" fails.
  int32_t object(TJSONObject& object, int level) {
    whitespace();
    if (r_.Empty() || r_.PeekByte() != '{') return -r_.Offset();
    r_.ConsumeByte();
    whitespace();
    if (r_.Empty()) return -r_.Offset();
    for (;;) {
      if (r_.PeekByte() == '}') {
        r_.ConsumeByte();
        whitespace();
        return r_.Offset();
      }
      for (;;) {
        const int32_t result = member(object, level);
        if (result <= 0) return result;
        whitespace();
        if (r_.Empty()) return -r_.Offset();
        if (r_.PeekByte() != ',') break;
        r_.ConsumeByte();
        whitespace();
        if (r_.PeekByte() == '}') return -r_.Offset();
      }
    }
  }

 private:
  template <class T, class... Args>
  T& attach_new(TJSONAncestor& parent, Args&&... args) {
    auto node = std::make_unique<T>(std::forward<Args>(args)...);
    TreeAccess::attach(parent, node.get());
    return *node.release();
  }

  template <class T>
  int32_t literal(TJSONAncestor& parent, int32_t o, const char* word) {
    int32_t rest = 0;
    while (word[rest + 1]) ++rest;  // the letters after the first
    if (!r_.HasMore(rest)) return -o;
    bool same = true;
    for (int i = 0; i <= rest; ++i) same = (r_.ConsumeByte() == static_cast<uint8_t>(word[i])) && same;
    if (!same) return -o;
    attach_new<T>(parent);
    return r_.Offset();
  }

  int32_t member(TJSONObject& object, int level) {
    TJSONPair& pair = attach_new<TJSONPair>(object);
    const int32_t name = string(pair);
    if (name <= 0) return name;
    whitespace();
    if (r_.Empty() || r_.PeekByte() != ':') return -r_.Offset();
    r_.ConsumeByte();
    whitespace();
    return value(pair, level);
  }

  // An array into parent; `level` is the array's own nesting level.
  int32_t array(TJSONAncestor& parent, int level) {
    whitespace();
    if (r_.Empty() || r_.PeekByte() != '[') return -r_.Offset();
    r_.ConsumeByte();
    TJSONArray& array = attach_new<TJSONArray>(parent);
    if (r_.PeekByte() == ']') {  // no blank allowed between the brackets
      r_.ConsumeByte();
      whitespace();
      return r_.Offset();
    }
    for (;;) {
      whitespace();
      const int32_t result = value(array, level);
      if (result <= 0) return result;
      whitespace();
      if (r_.Empty()) return -r_.Offset();
      const uint32_t c = r_.PeekByte();
      if (c == ',') {
        r_.ConsumeByte();
        continue;
      }
      if (c != ']') return -r_.Offset();
      r_.ConsumeByte();
      whitespace();
      return r_.Offset();
    }
  }

  static bool is_digit(uint32_t c) { return c >= '0' && c <= '9'; }

  // Appends the next unit to the number's text and consumes it.
  void take(TJSONNumber& n) { TreeAccess::add_char(n, static_cast<char16_t>(r_.ConsumeByte())); }

  // Appends and consumes digits; true when the reader became empty after one.
  bool digit_run(TJSONNumber& n) {
    while (is_digit(r_.PeekByte())) {
      take(n);
      if (r_.Empty()) return true;
    }
    return false;
  }

  // The text is kept exactly as read; the integer digits may be missing
  // after a minus sign.
  int32_t number(TJSONAncestor& parent) {
    TJSONNumber& n = attach_new<TJSONNumber>(parent);
    if (r_.PeekByte() == '-') {
      take(n);
      if (r_.Empty()) return -1;
    }
    if (r_.PeekByte() == '0') {
      take(n);
      if (r_.Empty()) return r_.Offset();
      if (is_digit(r_.PeekByte())) return -r_.Offset();
    } else if (digit_run(n)) {
      return r_.Offset();
    }
    if (r_.PeekByte() == '.') {
      take(n);
      if (r_.Empty()) return -r_.Offset();
      if (!is_digit(r_.PeekByte())) return -r_.Offset();
      if (digit_run(n)) return r_.Offset();
    }
    const uint32_t e = r_.PeekByte();
    if (e == 'e' || e == 'E') {
      take(n);
      if (r_.Empty()) return -r_.Offset();
      const uint32_t sign = r_.PeekByte();
      if (sign == '+' || sign == '-') {
        take(n);
        if (r_.Empty()) return -r_.Offset();
      }
      if (!is_digit(r_.PeekByte())) return -r_.Offset();
      if (digit_run(n)) return r_.Offset();
    }
    return r_.Offset();
  }

  int32_t string(TJSONAncestor& parent) {
    if (r_.PeekByte() != '"') return -r_.Offset();
    r_.ConsumeByte();
    if (r_.Empty()) return -r_.Offset();
    TJSONString& s = attach_new<TJSONString>(parent, std::u16string());
    for (;;) {
      // Units that stand for themselves in one go; the reader is empty
      // afterwards only when the closing quotation mark is missing.
      r_.AppendPlainRun(TreeAccess::buffer(s));
      if (r_.Empty()) return -r_.Offset();
      uint32_t ch = r_.PeekByte();
      if (ch == '"') break;
      if (ch == '\\') {
        r_.ConsumeByte();
        if (r_.Empty()) return -r_.Offset();
        switch (r_.PeekByte()) {
          case '"': ch = '"'; break;
          case '\\': ch = '\\'; break;
          case '/': ch = '/'; break;
          case 'b': ch = 8; break;
          case 'f': ch = 12; break;
          case 'n': ch = 10; break;
          case 'r': ch = 13; break;
          case 't': ch = 9; break;
          case 'u': {
            r_.ConsumeByte();
            if (!r_.HasMore(3)) return -r_.Offset();
            // The digits are not validated: each contributes its value
            // by the rule of hex_digit_value, shifted and or-ed.
            uint32_t code = 0;
            for (int shift = 12; shift > 0; shift -= 4)
              code |= static_cast<uint32_t>(hex_digit_value(r_.ConsumeByte())) << shift;
            ch = (code | static_cast<uint32_t>(hex_digit_value(r_.PeekByte()))) & 0xFFFF;
            break;
          }
          default: return -r_.Offset();
        }
      }
      TreeAccess::add_char(s, static_cast<char16_t>(ch));
      r_.ConsumeByte();
      if (r_.Empty()) return -r_.Offset();
    }
    r_.ConsumeByte();
    return r_.Offset();
  }

  Reader& r_;
};

}  // namespace vx::json
