#include "platform/script/lexer.h"

#include <cmath>
#include <limits>

#include "platform/script/script_error.h"
#include "platform/text/case_fold.h"

namespace vx::script {

std::u16string name_key(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& c : key) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    else if (c >= 0x80) c = vx::fold_lower(c);
  }
  return key;
}

namespace {

bool digit(char16_t c) { return c >= u'0' && c <= u'9'; }
int hex_value(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

void set_integer(Token& t, int64_t v, bool fits32) {
  t.value = fits32 ? Variant(static_cast<int32_t>(v)) : Variant(v);
}

bool scan_decimal(const std::u16string& src, size_t& pos, Token& t) {
  size_t start = pos;
  t.kind = Tok::Integer;
  while (pos < src.size() && digit(src[pos])) ++pos;
  bool real = false;
  if (pos + 1 < src.size() && src[pos] == u'.' && digit(src[pos + 1])) {
    real = true;
    ++pos;
    while (pos < src.size() && digit(src[pos])) ++pos;
  }
  if (pos < src.size() && (src[pos] == u'e' || src[pos] == u'E')) {
    size_t p = pos + 1;
    if (p < src.size() && (src[p] == u'+' || src[p] == u'-')) ++p;
    if (p < src.size() && digit(src[p])) {
      real = true;
      pos = p;
      while (pos < src.size() && digit(src[pos])) ++pos;
    }
  }
  t.text = src.substr(start, pos - start);
  std::string ascii(t.text.begin(), t.text.end());
  if (real) {
    t.kind = Tok::Real;
    t.value = Variant(std::strtod(ascii.c_str(), nullptr));
    return true;
  }
  uint64_t v = 0;
  for (char ch : ascii) {
    if (v > (std::numeric_limits<uint64_t>::max() - 9) / 10) return false;
    v = v * 10 + static_cast<uint64_t>(ch - '0');
  }
  if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
  set_integer(t, static_cast<int64_t>(v), v <= 0x7FFFFFFF);
  return true;
}

bool scan_hex(const std::u16string& src, size_t& pos, Token& t) {
  t.kind = Tok::Integer;
  uint64_t v = 0;
  bool overflow = false;
  while (pos < src.size() && hex_value(src[pos]) >= 0) {
    if (v >> 60) overflow = true;
    v = v * 16 + static_cast<uint64_t>(hex_value(src[pos++]));
  }
  set_integer(t, static_cast<int64_t>(v), v <= 0x7FFFFFFF);
  return !overflow;
}

bool ident_start(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0xC0; }
bool ident_part(char16_t c) { return ident_start(c) || (c >= u'0' && c <= u'9'); }
int hex_digit(char16_t c) { return hex_value(c); }

namespace {

class PascalLexer {
 public:
  PascalLexer(const std::u16string& source, const std::u16string& unit) : src_(source), unit_(unit) {}

  std::vector<Token> run() {
    std::vector<Token> out;
    for (;;) {
      skip_blank();
      Token t;
      t.line = line_;
      t.column = column();
      if (pos_ >= src_.size()) {
        out.push_back(std::move(t));
        return out;
      }
      char16_t c = src_[pos_];
      if (ident_start(c)) {
        size_t start = pos_;
        while (pos_ < src_.size() && ident_part(src_[pos_])) ++pos_;
        t.kind = Tok::Ident;
        t.text = src_.substr(start, pos_ - start);
        t.key = name_key(t.text);
      } else if (digit(c) || (c == u'$' && pos_ + 1 < src_.size() && hex_value(src_[pos_ + 1]) >= 0)) {
        number(t);
      } else if (c == u'\'' || c == u'#') {
        string(t);
      } else {
        symbol(t);
      }
      out.push_back(std::move(t));
    }
  }

 private:
  int column() const { return static_cast<int>(pos_ - line_start_) + 1; }

  [[noreturn]] void fail(const std::u16string& message, int line, int col) {
    throw ScriptCompileError(message, unit_, line, col);
  }

  void newline_at(size_t i) {
    ++line_;
    line_start_ = i + 1;
  }

  void skip_blank() {
    while (pos_ < src_.size()) {
      char16_t c = src_[pos_];
      if (c == u'\n') {
        newline_at(pos_);
        ++pos_;
      } else if (c == u' ' || c == u'\t' || c == u'\r' || c == 0xFEFF) {
        ++pos_;
      } else if (c == u'/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == u'/') {
        while (pos_ < src_.size() && src_[pos_] != u'\n') ++pos_;
      } else if (c == u'{') {
        skip_until(u"}", 1);
      } else if (c == u'(' && pos_ + 1 < src_.size() && src_[pos_ + 1] == u'*') {
        skip_until(u"*)", 2);
      } else {
        return;
      }
    }
  }

  void skip_until(std::u16string_view close, size_t open_len) {
    int line = line_, col = column();
    pos_ += open_len;
    while (pos_ < src_.size()) {
      if (src_.compare(pos_, close.size(), close) == 0) {
        pos_ += close.size();
        return;
      }
      if (src_[pos_] == u'\n') newline_at(pos_);
      ++pos_;
    }
    fail(u"unterminated comment", line, col);
  }

  void number(Token& t) {
    t.kind = Tok::Integer;
    size_t start = pos_;
    if (src_[pos_] == u'$') {
      ++pos_;
      if (!scan_hex(src_, pos_, t)) fail(u"integer constant too large", t.line, t.column);
      t.text = src_.substr(start, pos_ - start);
      return;
    }
    if (!scan_decimal(src_, pos_, t)) fail(u"integer constant too large", t.line, t.column);
  }

  void string(Token& t) {
    t.kind = Tok::String;
    while (pos_ < src_.size()) {
      char16_t c = src_[pos_];
      if (c == u'\'') {
        int line = line_, col = column();
        ++pos_;
        for (;;) {
          if (pos_ >= src_.size() || src_[pos_] == u'\n' || src_[pos_] == u'\r')
            fail(u"unterminated string", line, col);
          if (src_[pos_] == u'\'') {
            if (pos_ + 1 < src_.size() && src_[pos_ + 1] == u'\'') {
              t.text += u'\'';
              pos_ += 2;
              continue;
            }
            ++pos_;
            break;
          }
          t.text += src_[pos_++];
        }
      } else if (c == u'#') {
        int col = column();
        ++pos_;
        uint32_t code = 0;
        bool any = false;
        if (pos_ < src_.size() && src_[pos_] == u'$') {
          ++pos_;
          while (pos_ < src_.size() && hex_value(src_[pos_]) >= 0 && code <= 0x10FFFF) {
            code = code * 16 + static_cast<uint32_t>(hex_value(src_[pos_++]));
            any = true;
          }
        } else {
          while (pos_ < src_.size() && digit(src_[pos_]) && code <= 0x10FFFF) {
            code = code * 10 + static_cast<uint32_t>(src_[pos_++] - u'0');
            any = true;
          }
        }
        if (!any || code > 0x10FFFF) fail(u"invalid character code", line_, col);
        if (code > 0xFFFF) {
          code -= 0x10000;
          t.text += static_cast<char16_t>(0xD800 + (code >> 10));
          t.text += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
          t.text += static_cast<char16_t>(code);
        }
      } else {
        break;
      }
    }
  }

  void symbol(Token& t) {
    static const char16_t* const kTwo[] = {u":=", u"<>", u"<=", u">=", u"..", u"+=", u"-="};
    t.kind = Tok::Symbol;
    for (const char16_t* two : kTwo) {
      if (src_.compare(pos_, 2, two) == 0) {
        t.text = two;
        pos_ += 2;
        return;
      }
    }
    char16_t c = src_[pos_];
    static const std::u16string_view kOne = u"+-*/=<>()[],;:.^@";
    if (kOne.find(c) == std::u16string_view::npos)
      fail(u"unexpected character '" + std::u16string(1, c) + u"'", t.line, t.column);
    t.text = std::u16string(1, c);
    ++pos_;
  }

  const std::u16string& src_;
  const std::u16string& unit_;
  size_t pos_ = 0;
  size_t line_start_ = 0;
  int line_ = 1;
};

}  // namespace

std::vector<Token> tokenize_pascal(const std::u16string& source, const std::u16string& unit_name) {
  return PascalLexer(source, unit_name).run();
}

}  // namespace vx::script
