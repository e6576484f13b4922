// Token cursor and error reporting shared by the front ends.
// One instance per compilation.
#pragma once

#include <string>
#include <vector>

#include "platform/script/lexer.h"
#include "platform/script/native_stack.h"
#include "platform/script/script_error.h"
#include "platform/script/syntax_tree.h"

namespace vx::script {

class ParserBase {
 public:
  ParserBase(std::vector<Token> tokens, std::u16string unit_name)
      : toks_(std::move(tokens)), unit_(std::move(unit_name)) {}

 protected:
  static constexpr int kMaxNesting = 256;

  const Token& cur() const { return toks_[pos_]; }
  const Token& peek(size_t ahead = 1) const {
    size_t i = pos_ + ahead;
    return i < toks_.size() ? toks_[i] : toks_.back();
  }
  void next() {
    if (pos_ + 1 < toks_.size()) ++pos_;
  }
  bool at_end() const { return cur().kind == Tok::End; }
  bool is_word(std::u16string_view key) const { return cur().kind == Tok::Ident && cur().key == key; }
  bool is_sym(std::u16string_view sym) const { return cur().kind == Tok::Symbol && cur().text == sym; }
  bool accept_word(std::u16string_view key) {
    if (!is_word(key)) return false;
    next();
    return true;
  }
  bool accept_sym(std::u16string_view sym) {
    if (!is_sym(sym)) return false;
    next();
    return true;
  }
  std::u16string describe(const Token& t) const {
    if (t.kind == Tok::End) return u"end of text";
    if (t.kind == Tok::Symbol && t.text == u"\n") return u"end of line";
    if (t.kind == Tok::String) return u"'" + t.text + u"'";
    if (t.kind == Tok::Integer || t.kind == Tok::Real) return u"'" + t.text + u"'";
    return u"'" + t.text + u"'";
  }
  // Views, so that a caller passing a literal keeps no temporary in its
  // frame: the recursive descent's frames stay small.
  [[noreturn, gnu::noinline]] void fail_at(const Token& t, std::u16string_view message) const {
    throw ScriptCompileError(std::u16string(message), unit_, t.line, t.column);
  }
  [[noreturn, gnu::noinline]] void fail_expected(std::u16string_view what) const {
    fail_at(cur(), std::u16string(what) + u" expected but " + describe(cur()) + u" found");
  }
  void expect_sym(std::u16string_view sym) {
    if (!accept_sym(sym)) fail_expected(u"'" + std::u16string(sym) + u"'");
  }
  void expect_word(std::u16string_view key, std::u16string_view shown) {
    if (!accept_word(key)) fail_expected(u"'" + std::u16string(shown) + u"'");
  }
  Token expect_ident() {
    if (cur().kind != Tok::Ident) fail_expected(u"identifier");
    Token t = cur();
    next();
    return t;
  }

  // The thread's native stack alone, for a recursion the nesting limit
  // does not count (Basic's chain of ElseIf parts).
  void check_stack(const Token& at) const {
    const uintptr_t limit = native_stack_limit();
    if (limit != 0 && native_stack_position() < limit) fail_at(at, u"stack overflow");
  }

  // The nesting limit, and the thread's native stack: a deeply nested text
  // compiled on a small stack fails with "stack overflow", never crashes.
  struct DepthGuard {
    DepthGuard(ParserBase& p, const Token& at) : parser(p) {
      if (++parser.depth_ > kMaxNesting) parser.fail_at(at, u"nesting too deep");
      parser.check_stack(at);
    }
    ~DepthGuard() { --parser.depth_; }
    ParserBase& parser;
  };

  static ExprPtr make_expr(ExprKind kind, const Token& at) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->line = at.line;
    e->column = at.column;
    return e;
  }
  static StmtPtr make_stmt(StmtKind kind, const Token& at) {
    auto s = std::make_unique<Stmt>();
    s->kind = kind;
    s->line = at.line;
    s->column = at.column;
    return s;
  }

  std::vector<Token> toks_;
  std::u16string unit_;
  size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace vx::script
