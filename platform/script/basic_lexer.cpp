// The tokenizer of the Basic syntax: line-oriented, "'" and Rem comments,
// double-quoted strings, &H hexadecimal numbers.
#include "platform/script/lexer.h"
#include "platform/script/script_error.h"

namespace vx::script {

namespace {

// Walks the source once from left to right; run() picks a scanner by the first character, and each
// scanner leaves pos_ just past what it took. Both strings are held by reference, so they must
// outlive the object.
class BasicLexer {
 public:
  BasicLexer(const std::u16string& source, const std::u16string& unit) : src_(source), unit_(unit) {}

  std::vector<Token> run() {
    std::vector<Token> out;
    for (;;) {
      skip_blank();
      Token t;
      t.line = line_;
      t.column = column();
      if (pos_ >= src_.size()) {
        // The token left at its defaults closes the list and carries the position of the end, so
        // errors there have a place.
        out.push_back(std::move(t));
        return out;
      }
      char16_t c = src_[pos_];
      if (c == u'\n') {
        t.kind = Tok::Symbol;
        t.text = u"\n";
        newline_at(pos_);
        ++pos_;
        // One line end stands for any run of them.
        if (out.empty() || (out.back().kind == Tok::Symbol && out.back().text == u"\n")) continue;
      } else if (c == u'\'') {
        skip_comment();
        continue;
      } else if (ident_start(c)) {
        size_t start = pos_;
        while (pos_ < src_.size() && ident_part(src_[pos_])) ++pos_;
        t.kind = Tok::Ident;
        t.text = src_.substr(start, pos_ - start);
        // The whole word is read before the test, so "Remark" stays a name and only "Rem" alone
        // starts a comment.
        t.key = name_key(t.text);
        if (t.key == u"rem") {
          skip_comment();
          continue;
        }
        // The line end was skipped by line_end_follows(), so the parser sees the two lines as one.
        if (t.text == u"_" && line_end_follows()) continue;  // a continued line
      } else if (c >= u'0' && c <= u'9') {
        if (!scan_decimal(src_, pos_, t)) fail(u"integer constant too large", t.line, t.column);
      } else if (c == u'&' && pos_ + 2 < src_.size() && (src_[pos_ + 1] == u'h' || src_[pos_ + 1] == u'H') &&
                 hex_digit(src_[pos_ + 2]) >= 0) {
        size_t start = pos_;
        pos_ += 2;
        if (!scan_hex(src_, pos_, t)) fail(u"integer constant too large", t.line, t.column);
        t.text = src_.substr(start, pos_ - start);
      } else if (c == u'"') {
        string(t);
      } else if (c == u'#') {
        fail(u"date literals are not supported", t.line, t.column);
      } else {
        symbol(t);
      }
      out.push_back(std::move(t));
    }
  }

 private:
  // Counts from 1 in UTF-16 units; a tab is one column.
  int column() const { return static_cast<int>(pos_ - line_start_) + 1; }

  [[noreturn]] void fail(const std::u16string& message, int line, int col) {
    throw ScriptCompileError(message, unit_, line, col);
  }

  void newline_at(size_t i) {
    ++line_;
    line_start_ = i + 1;
  }

  void skip_blank() {
    // A carriage return is a blank, so only the line feed of a CR LF pair ends the line.
    while (pos_ < src_.size() && (src_[pos_] == u' ' || src_[pos_] == u'\t' || src_[pos_] == u'\r' || src_[pos_] == 0xFEFF))
      ++pos_;
  }

  void skip_comment() {
    while (pos_ < src_.size() && src_[pos_] != u'\n') ++pos_;
  }

  // After a "_": only blanks up to the line end, which is then skipped.
  bool line_end_follows() {
    // Looks ahead with its own index, so on false nothing is consumed and "_" remains a name.
    size_t p = pos_;
    while (p < src_.size() && (src_[p] == u' ' || src_[p] == u'\t' || src_[p] == u'\r')) ++p;
    if (p < src_.size() && src_[p] != u'\n') return false;
    pos_ = p;
    if (pos_ < src_.size()) {
      newline_at(pos_);
      ++pos_;
    }
    return true;
  }

  // Collects the text without its quotes; a doubled quote stands for one, so "a""b" gives a"b.
  // Errors name the opening quote's position.
  void string(Token& t) {
    t.kind = Tok::String;
    ++pos_;
    for (;;) {
      if (pos_ >= src_.size() || src_[pos_] == u'\n' || src_[pos_] == u'\r') fail(u"unterminated string", t.line, t.column);
      if (src_[pos_] == u'"') {
        if (pos_ + 1 < src_.size() && src_[pos_ + 1] == u'"') {
          t.text += u'"';
          pos_ += 2;
          continue;
        }
        ++pos_;
        return;
      }
      t.text += src_[pos_++];
    }
  }

  void symbol(Token& t) {
    // Tried before the single characters, otherwise "<=" would become "<" and "=". At the end of
    // the source the comparison just sees a shorter text.
    static const char16_t* const kTwo[] = {u"<>", u"<=", u">="};
    t.kind = Tok::Symbol;
    for (const char16_t* two : kTwo) {
      if (src_.compare(pos_, 2, two) == 0) {
        t.text = two;
        pos_ += 2;
        return;
      }
    }
    char16_t c = src_[pos_];
    static const std::u16string_view kOne = u"+-*/\\=<>()[],.^&:";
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

std::vector<Token> tokenize_basic(const std::u16string& source, const std::u16string& unit_name) {
  return BasicLexer(source, unit_name).run();
}

}  // namespace vx::script
