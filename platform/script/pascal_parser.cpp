/*
 * Turns the tokens of one Pascal source into a UnitTree by recursive descent, looking at the
 * current token and the one after it. run() calls top_level() until the tokens end; declarations
 * go to the unit's uses, globals and routines, while loose statements and begin blocks join the
 * body of its main routine in source order. Statements nest through statement(), and expressions
 * descend through expression, simple, term, power, unary, postfix and primary, each binding
 * tighter than the one before. All of them advance one shared token position held by ParserBase,
 * so the order of calls is the grammar. The one state added here, in_interface_, decides whether a
 * routine heading is followed by a body.
 */
#include "platform/script/pascal_parser.h"

#include <algorithm>
#include <array>

#include "platform/script/parser_base.h"

namespace vx::script {

namespace {

// Words that cannot start or stand as an operand.
bool pascal_reserved(std::u16string_view key) {
  // The size must equal the number of words listed: one word too many does not compile, and a size
  // too large leaves empty entries that would match an empty key. Words with meaning in one place
  // only, such as "on", "step", "out", "forward" and "exit", are absent, so they still work as
  // names.
  static constexpr std::array<std::u16string_view, 47> kWords = {
      u"and", u"array", u"as", u"asm", u"begin", u"case", u"const", u"div", u"do", u"downto",
      u"else", u"end", u"except", u"finalization", u"finally", u"for", u"function", u"goto",
      u"if", u"implementation", u"in", u"inherited", u"initialization", u"interface", u"is",
      u"label", u"mod", u"not", u"of", u"or", u"procedure", u"program", u"raise", u"repeat",
      u"resourcestring", u"shl", u"shr", u"then", u"threadvar", u"to", u"try", u"type",
      u"unit", u"until", u"uses", u"var", u"while"};
  if (key == u"with" || key == u"xor") return true;
  return std::find(kWords.begin(), kWords.end(), key) != kWords.end();
}

// These are also in the reserved list, but callers test them here first so that the error names
// the word instead of saying that an expression was expected.
bool unsupported_word(std::u16string_view key) {
  return key == u"asm" || key == u"initialization" || key == u"finalization" || key == u"threadvar" ||
         key == u"resourcestring" || key == u"inherited";
}

class PascalParser : public ParserBase {
 public:
  using ParserBase::ParserBase;

  UnitTree run() {
    UnitTree unit;
    // Statements outside any routine are gathered in this one body, even when declarations stand
    // between them.
    unit.main.name = u"main";
    while (!at_end()) top_level(unit);
    return unit;
  }

 private:
  // Each call must consume a token or raise, or the loop in run() would not end. A stray "end"
  // shows how this holds: statement() gives back an Empty node without advancing, and the missing
  // ';' then raises.
  void top_level(UnitTree& unit) {
    const Token& t = cur();
    if (t.kind == Tok::Ident) {
      const std::u16string& k = t.key;
      if (k == u"program" || k == u"unit") {
        next();
        expect_ident();
        while (accept_sym(u".")) expect_ident();
        expect_sym(u";");
        return;
      }
      if (k == u"uses") {
        next();
        do {
          Token name = expect_ident();
          // Position is kept with the unit name, so a later stage can still point at the entry in
          // the uses list.
          unit.uses.push_back({name.text, name.key, name.line, name.column});
          if (accept_word(u"in")) next();  // uses X in 'file'
        } while (accept_sym(u","));
        expect_sym(u";");
        return;
      }
      if (k == u"interface") {
        next();
        // From here until "implementation", routine() returns after the heading and its directives
        // without looking for a body.
        in_interface_ = true;
        return;
      }
      if (k == u"implementation") {
        next();
        in_interface_ = false;
        return;
      }
      if (k == u"const") {
        next();
        // The section parsers build LocalDecl values for globals and locals alike; the callback
        // decides where they end up. Here each becomes a GlobalDecl, while routine() stores them
        // in its own list.
        const_section([&](Routine::LocalDecl d) { add_global(unit, std::move(d)); });
        return;
      }
      if (k == u"var") {
        next();
        var_section([&](Routine::LocalDecl d) { add_global(unit, std::move(d)); });
        return;
      }
      if (k == u"procedure" || k == u"function") {
        auto r = routine();
        if (r) unit.routines.push_back(std::move(r));
        return;
      }
      if (k == u"begin") {
        unit.main.body.push_back(statement());
        // Both "end." and "end;" are accepted, and so is no mark at all. The '.' does not stop
        // parsing: run() goes on with whatever follows the block.
        if (!accept_sym(u".")) accept_sym(u";");
        return;
      }
      // Has to come before statement(), so that "type" or "label" is refused by name at its own
      // position.
      refuse_declaration_words();
    }
    if (accept_sym(u";")) return;
    unit.main.body.push_back(statement());
    // The separator may be missing only after the last statement of the source.
    if (!accept_sym(u";") && !at_end()) fail_expected(u"';'");
  }

  void refuse_declaration_words() {
    const Token& t = cur();
    if (t.kind != Tok::Ident) return;
    if (t.key == u"type") fail_at(t, u"type declarations are not supported");
    if (t.key == u"label" || t.key == u"goto") fail_at(t, u"goto is not supported");
    if (unsupported_word(t.key)) fail_at(t, t.key + u" is not supported");
  }

  // Moves the strings, initialiser and bounds out of d, which is taken by value, so the expression
  // nodes change owner without being copied.
  static void add_global(UnitTree& unit, Routine::LocalDecl d) {
    GlobalDecl g;
    g.name = std::move(d.name);
    g.key = std::move(d.key);
    g.is_const = d.is_const;
    g.line = d.line;
    g.column = d.column;
    g.init = std::move(d.init);
    g.array_bounds = std::move(d.array_bounds);
    g.type_key = std::move(d.type_key);
    unit.globals.push_back(std::move(g));
  }

  // Entered after the "const" keyword, with at least one entry required. It goes on while a
  // non-reserved name is followed by '=' or ':'. In "const Y = X * 2; Result := Y;" the token
  // after Result is ":=", so the section ends there.
  template <class Add>
  void const_section(Add add) {
    do {
      Token name = expect_ident();
      Routine::LocalDecl d{name.text, name.key, true, name.line, name.column, nullptr, {}, {}};
      // A declared type is checked for syntax and then dropped; the constant is described by its
      // value expression alone.
      if (accept_sym(u":")) type_spec(nullptr);
      expect_sym(u"=");
      d.init = expression();
      expect_sym(u";");
      add(std::move(d));
    } while (cur().kind == Tok::Ident && !pascal_reserved(cur().key) &&
             (peek().text == u"=" || peek().text == u":") && peek().kind == Tok::Symbol);
  }

  // Decides without consuming anything whether another var entry follows. Reserved words such as
  // "begin" end the section, and so does an assignment, since ":=" is one token and differs from
  // ':'.
  bool var_entry_ahead() const {
    if (cur().kind != Tok::Ident || pascal_reserved(cur().key)) return false;
    const Token& n = peek();
    return n.kind == Tok::Symbol && (n.text == u"," || n.text == u":" || n.text == u"=" || n.text == u";");
  }

  template <class Add>
  void var_section(Add add) {
    do {
      std::vector<Token> names;
      do {
        names.push_back(expect_ident());
      } while (accept_sym(u","));
      std::vector<ExprPtr> bounds;
      std::u16string type_key;
      // The type is optional: "var A;" leaves type_key empty and bounds without entries.
      if (accept_sym(u":")) type_key = type_spec(&bounds);
      ExprPtr init;
      if (accept_sym(u"=")) init = expression();
      expect_sym(u";");
      for (size_t i = 0; i < names.size(); ++i) {
        Routine::LocalDecl d{names[i].text, names[i].key, false, names[i].line, names[i].column, nullptr, {}, type_key};
        // The last name takes the original initialiser and bounds; earlier names get copies. The
        // order matters, because the originals must still be owned here while the copies are made.
        // "A, B: array[1..2] of Integer" gives A cloned bounds and B the parsed ones.
        if (i + 1 == names.size()) {
          d.init = std::move(init);
          d.array_bounds = std::move(bounds);
        } else {
          // With several names the first one fails here, before anything of the entry has been
          // added: "var A, B: Integer = 3;" is reported at A.
          if (init) fail_at(names[i], u"only one variable can be initialised");
          for (const auto& b : bounds) d.array_bounds.push_back(clone_literal_bound(*b));
        }
        add(std::move(d));
      }
    } while (var_entry_ahead());
  }

  // Bounds are constant expressions; several variables of one array type get
  // their own copies.
  ExprPtr clone_literal_bound(const Expr& e) {
    auto c = std::make_unique<Expr>();
    c->kind = e.kind;
    c->op = e.op;
    c->line = e.line;
    c->column = e.column;
    c->name = e.name;
    c->key = e.key;
    c->value = e.value;
    if (e.a) c->a = clone_literal_bound(*e.a);
    if (e.b) c->b = clone_literal_bound(*e.b);
    for (const auto& x : e.args) c->args.push_back(clone_literal_bound(*x));
    return c;
  }

  // Skips a type; fills `bounds` with lo, hi pairs for static arrays. Gives
  // the key of a plain type name that may stand for a record type of the
  // engine (empty for arrays and the language's own types).
  std::u16string type_spec(std::vector<ExprPtr>* bounds) {
    const Token& t = cur();
    if (is_sym(u"^") || is_sym(u"@")) fail_at(t, u"pointers are not supported");
    if (t.kind != Tok::Ident) fail_expected(u"type");
    if (t.key == u"array") {
      next();
      // Without brackets the array is dynamic, and bounds is left as it was.
      if (accept_sym(u"[")) {
        do {
          ExprPtr lo = expression();
          expect_sym(u"..");
          ExprPtr hi = expression();
          if (bounds) {
            bounds->push_back(std::move(lo));
            bounds->push_back(std::move(hi));
          }
        } while (accept_sym(u","));
        expect_sym(u"]");
      }
      expect_word(u"of", u"of");
      // The element type is parsed only to move past it and to refuse unsupported forms; its key
      // and any bounds of its own are not kept.
      type_spec(nullptr);
      return {};
    }
    if (t.key == u"record" || t.key == u"class" || t.key == u"set" || t.key == u"packed" ||
        t.key == u"interface")
      fail_at(t, u"type declarations are not supported");
    if (t.key == u"procedure" || t.key == u"function" || t.key == u"reference")
      fail_at(t, u"type declarations are not supported");
    std::u16string key = t.key;
    next();
    while (accept_sym(u".")) key = expect_ident().key;
    if (is_sym(u"<")) fail_at(cur(), u"generics is not supported");
    // The length in "string[20]" is parsed and dropped.
    if (key == u"string" && accept_sym(u"[")) {
      expression();
      expect_sym(u"]");
    }
    return language_type(key) ? std::u16string() : key;
  }

  // Expects the lower-case key, not the source spelling. A type missing from this table has its
  // key passed on as a possible record type.
  static bool language_type(const std::u16string& key) {
    static const std::u16string_view kTypes[] = {
        u"integer", u"int64", u"cardinal", u"longint", u"longword", u"smallint", u"shortint", u"byte", u"word",
        u"uint64", u"boolean", u"string", u"ansistring", u"widestring", u"unicodestring", u"char", u"widechar",
        u"ansichar", u"double", u"single", u"real", u"extended", u"currency", u"tdatetime", u"tdate", u"ttime",
        u"variant", u"olevariant", u"tobject", u"pointer"};
    for (auto t : kTypes)
      if (t == key) return true;
    return false;
  }

  // Parses a heading, its directives and, unless the heading stands alone, local declarations and
  // a body. A routine declared ahead therefore yields two entries in unit.routines, and has_body
  // tells them apart.
  std::unique_ptr<Routine> routine() {
    Token kw = cur();
    next();
    auto r = std::make_unique<Routine>();
    r->is_function = kw.key == u"function";
    Token name = expect_ident();
    // A dotted name is the heading of a class method, and classes have no support here.
    if (accept_sym(u".")) fail_at(name, u"type declarations are not supported");
    r->name = name.text;
    r->key = name.key;
    r->line = name.line;
    r->column = name.column;
    if (accept_sym(u"(")) {
      if (!is_sym(u")")) params(*r);
      expect_sym(u")");
    }
    if (accept_sym(u":")) type_spec(nullptr);
    expect_sym(u";");
    // Starts from the section the heading is in; a "forward" directive can also set it, which
    // covers source without an interface section.
    bool forward = in_interface_;
    // Calling conventions and similar directives are accepted without effect, each needing its own
    // ';'. The first word that is not a directive, such as "var" or "begin", ends the loop and is
    // left for the code below.
    while (cur().kind == Tok::Ident) {
      const std::u16string& k = cur().key;
      if (k == u"external") fail_at(cur(), u"external library calls are not supported");
      if (k == u"forward") {
        forward = true;
      } else if (k != u"overload" && k != u"stdcall" && k != u"cdecl" && k != u"register" &&
                 k != u"pascal" && k != u"safecall" && k != u"inline" && k != u"static") {
        break;
      }
      next();
      expect_sym(u";");
    }
    // required ends as the position of the last parameter without a default. For "(A; const B:
    // Integer; D: Integer = 5)" that is 2, so one argument may be left out. With "(A = 1; B)" it
    // is also 2, because B cannot be reached without giving A.
    for (size_t i = 0; i < r->params.size(); ++i)
      if (!r->params[i].default_value) r->required = static_cast<int32_t>(i + 1);
    if (forward) return r;  // a heading; the body follows later
    r->has_body = true;
    // const and var sections may alternate in any number before "begin".
    for (;;) {
      if (accept_word(u"const")) {
        const_section([&](Routine::LocalDecl d) { r->decls.push_back(std::move(d)); });
      } else if (accept_word(u"var")) {
        var_section([&](Routine::LocalDecl d) { r->decls.push_back(std::move(d)); });
      } else if (is_word(u"procedure") || is_word(u"function")) {
        fail_at(cur(), u"nested routines are not supported");
      } else {
        break;
      }
    }
    // Gives "type" or "label" its own message, where the check below would only report that
    // 'begin' was expected.
    refuse_declaration_words();
    if (!is_word(u"begin")) fail_expected(u"'begin'");
    Token begin = cur();
    next();
    r->body = statement_list();
    expect_word(u"end", u"end");
    accept_sym(u";");
    (void)begin;
    return r;
  }

  // Called when at least one parameter is present; the caller has handled "()". Both "var" and
  // "out" make the parameter by reference, whereas "const" is read and leaves no trace.
  void params(Routine& r) {
    do {
      bool by_ref = false;
      if (accept_word(u"var") || accept_word(u"out")) by_ref = true;
      else accept_word(u"const");
      std::vector<Token> names;
      do {
        names.push_back(expect_ident());
      } while (accept_sym(u","));
      std::u16string type_key;
      if (accept_sym(u":")) type_key = type_spec(nullptr);
      ExprPtr def;
      if (accept_sym(u"=")) def = expression();
      for (size_t i = 0; i < names.size(); ++i) {
        Param p{names[i].text, names[i].key, by_ref, nullptr, type_key};
        // Unlike a var entry, a default may cover several names: in "A, B: Integer = 5" both get
        // 5, A as a clone and B by taking the original.
        if (def) p.default_value = i + 1 == names.size() ? std::move(def) : clone_literal_bound(*def);
        r.params.push_back(std::move(p));
      }
    } while (accept_sym(u";"));
  }

  // ---- statements ---------------------------------------------------------

  bool list_end() const {
    if (at_end()) return true;
    if (cur().kind != Tok::Ident) return false;
    const std::u16string& k = cur().key;
    return k == u"end" || k == u"until" || k == u"except" || k == u"finally" || k == u"else";
  }

  // Extra semicolons are skipped and add no nodes. The ';' before the closing word may be absent,
  // but two statements in a row without one are an error.
  StmtList statement_list() {
    StmtList list;
    for (;;) {
      if (list_end()) return list;
      if (accept_sym(u";")) continue;
      list.push_back(statement());
      if (!accept_sym(u";")) {
        if (!list_end()) fail_expected(u"';'");
        return list;
      }
    }
  }

  StmtPtr statement() {
    Token t = cur();
    // Counts nesting for as long as this call lives, which stops deeply nested source with an
    // error before the recursion can exhaust the stack.
    DepthGuard guard(*this, t);
    if (t.kind == Tok::Ident) {
      const std::u16string& k = t.key;
      if (k == u"begin") {
        next();
        auto s = make_stmt(StmtKind::Block, t);
        s->body = statement_list();
        expect_word(u"end", u"end");
        return s;
      }
      if (k == u"if") return if_statement();
      if (k == u"case") return case_statement();
      if (k == u"for") return for_statement();
      if (k == u"while") {
        next();
        auto s = make_stmt(StmtKind::While, t);
        s->value = expression();
        expect_word(u"do", u"do");
        s->body.push_back(statement());
        return s;
      }
      if (k == u"repeat") {
        next();
        auto s = make_stmt(StmtKind::Repeat, t);
        s->body = statement_list();
        Token until = cur();
        expect_word(u"until", u"until");
        s->value = expression();
        s->line = until.line;  // the statement point is the test
        s->column = until.column;
        return s;
      }
      if (k == u"with") {
        next();
        auto s = make_stmt(StmtKind::With, t);
        do {
          s->operands.push_back(expression());
        } while (accept_sym(u","));
        expect_word(u"do", u"do");
        s->body.push_back(statement());
        return s;
      }
      if (k == u"try") return try_statement();
      if (k == u"raise") {
        next();
        auto s = make_stmt(StmtKind::Raise, t);
        if (!is_sym(u";") && !list_end()) s->value = expression();
        return s;
      }
      // Without a following ":=" or '.', "exit" is the statement; otherwise it is read as a plain
      // name. "Exit", "Exit()" and "Exit(7)" are all accepted, and only the last carries a value.
      if (k == u"exit" && !(peek().kind == Tok::Symbol && (peek().text == u":=" || peek().text == u"."))) {
        next();
        auto s = make_stmt(StmtKind::Exit, t);
        if (accept_sym(u"(")) {
          if (!is_sym(u")")) s->value = expression();
          expect_sym(u")");
        }
        return s;
      }
      if ((k == u"break" || k == u"continue") && !(peek().kind == Tok::Symbol && peek().text == u":=")) {
        next();
        return make_stmt(k == u"break" ? StmtKind::Break : StmtKind::Continue, t);
      }
      // Needs the '(' to count as the built-in form. The second argument is optional, and value
      // stays null when it is absent, as in "Inc(I)".
      if ((k == u"inc" || k == u"dec") && peek().kind == Tok::Symbol && peek().text == u"(") {
        next();
        next();
        auto s = make_stmt(StmtKind::IncDec, t);
        s->down = k == u"dec";
        s->target = expression();
        if (accept_sym(u",")) s->value = expression();
        expect_sym(u")");
        return s;
      }
      if (k == u"goto" || k == u"label") fail_at(t, u"goto is not supported");
      if (unsupported_word(k)) fail_at(t, k + u" is not supported");
      if (k == u"type") fail_at(t, u"type declarations are not supported");
    }
    // Covers an empty body such as "for I := 1 to 3 do ;". The ';' or closing word is left in
    // place, since the enclosing list has to see it.
    if (is_sym(u";") || list_end()) return make_stmt(StmtKind::Empty, t);
    // An assignment shows itself only after its left side, so that side is first parsed as any
    // expression. Whether it can be assigned to is not checked at this point.
    ExprPtr lhs = expression();
    if (accept_sym(u":=")) {
      auto s = make_stmt(StmtKind::Assign, t);
      s->target = std::move(lhs);
      s->value = expression();
      return s;
    }
    auto s = make_stmt(StmtKind::Expr, t);
    s->value = std::move(lhs);
    return s;
  }

  StmtPtr if_statement() {
    Token t = cur();
    next();
    auto s = make_stmt(StmtKind::If, t);
    s->value = expression();
    expect_word(u"then", u"then");
    // "if A then else B" leaves body without entries, while "if A then ;" stores an Empty node in
    // it. The ';' is not consumed, so an "else" after it does not belong to this statement.
    if (!is_word(u"else") && !is_sym(u";") && !list_end()) s->body.push_back(statement());
    else if (!is_word(u"else")) s->body.push_back(make_stmt(StmtKind::Empty, cur()));
    // An else goes to the nearest open if: in "if A then if B then X else Y" the inner call sees
    // the else first and takes it.
    if (accept_word(u"else")) s->else_body.push_back(statement());
    return s;
  }

  StmtPtr case_statement() {
    Token t = cur();
    next();
    auto s = make_stmt(StmtKind::Case, t);
    s->value = expression();
    expect_word(u"of", u"of");
    // If the source ends inside the branches, the label's expression() raises, so the loop cannot
    // spin at the end of the tokens.
    while (!is_word(u"else") && !is_word(u"end")) {
      if (accept_sym(u";")) continue;
      CaseBranch b;
      do {
        ExprPtr v = expression();
        // No expression level takes "..", so the low bound stops in front of it. "1..5:" becomes
        // one Range label with 1 in a and 5 in b.
        if (is_sym(u"..")) {
          Token dots = cur();
          next();
          auto range = make_expr(ExprKind::Range, dots);
          range->a = std::move(v);
          range->b = expression();
          v = std::move(range);
        }
        b.labels.push_back(std::move(v));
      } while (accept_sym(u","));
      expect_sym(u":");
      // A branch with nothing after the colon is still recorded with its labels and an empty body.
      if (!is_sym(u";") && !is_word(u"end") && !is_word(u"else")) b.body.push_back(statement());
      s->branches.push_back(std::move(b));
      // Without a ';' after a branch, only "else" or "end" may follow, which the two checks below
      // enforce.
      if (!accept_sym(u";")) break;
    }
    if (accept_word(u"else")) s->else_body = statement_list();
    expect_word(u"end", u"end");
    return s;
  }

  StmtPtr for_statement() {
    Token t = cur();
    next();
    // The loop variable is read as a bare identifier. Going through expression() would swallow
    // "in" as the set operator and turn "X in List" into a single comparison.
    Token var = expect_ident();
    auto target = make_expr(ExprKind::Name, var);
    target->name = var.text;
    target->key = var.key;
    if (accept_word(u"in")) {
      auto s = make_stmt(StmtKind::ForIn, t);
      s->target = std::move(target);
      s->value = expression();
      expect_word(u"do", u"do");
      s->body.push_back(statement());
      return s;
    }
    auto s = make_stmt(StmtKind::ForTo, t);
    s->target = std::move(target);
    expect_sym(u":=");
    s->value = expression();
    if (accept_word(u"downto")) s->down = true;
    else expect_word(u"to", u"to");
    s->limit = expression();
    // "step" is recognised as a word only at this spot. When it is absent, step stays null.
    if (accept_word(u"step")) s->step = expression();
    expect_word(u"do", u"do");
    s->body.push_back(statement());
    return s;
  }

  StmtPtr try_statement() {
    Token t = cur();
    next();
    StmtList body = statement_list();
    if (accept_word(u"finally")) {
      auto s = make_stmt(StmtKind::TryFinally, t);
      s->body = std::move(body);
      // else_body serves three forms: the finally part here, the whole except part when
      // bare_except is set, and the else after handlers when has_else is set.
      s->else_body = statement_list();
      expect_word(u"end", u"end");
      return s;
    }
    expect_word(u"except", u"except");
    auto s = make_stmt(StmtKind::TryExcept, t);
    s->body = std::move(body);
    if (is_word(u"on")) {
      while (accept_word(u"on")) {
        Handler h;
        // The variable is optional: "on E: EFoo do" fills h.name, while "on EFoo do" leaves it
        // null. The colon one token ahead is what separates the two.
        if (cur().kind == Tok::Ident && peek().kind == Tok::Symbol && peek().text == u":") {
          Token e = cur();
          next();
          next();
          h.name = make_expr(ExprKind::Name, e);
          h.name->name = e.text;
          h.name->key = e.key;
        }
        // postfix() is enough for a class name and also accepts a dotted one.
        h.class_ref = postfix();
        expect_word(u"do", u"do");
        StmtPtr body = statement();
        h.body.push_back(std::move(body));
        s->handlers.push_back(std::move(h));
        accept_sym(u";");
      }
      if (accept_word(u"else")) {
        s->has_else = true;
        s->else_body = statement_list();
      }
    } else {
      s->bare_except = true;
      s->else_body = statement_list();
    }
    expect_word(u"end", u"end");
    return s;
  }

  // ---- expressions --------------------------------------------------------

  static bool relational(const Token& t, Op& op) {
    if (t.kind == Tok::Symbol) {
      if (t.text == u"=") op = Op::Eq;
      else if (t.text == u"<>") op = Op::Ne;
      else if (t.text == u"<") op = Op::Lt;
      else if (t.text == u">") op = Op::Gt;
      else if (t.text == u"<=") op = Op::Le;
      else if (t.text == u">=") op = Op::Ge;
      else return false;
      return true;
    }
    if (t.kind != Tok::Ident) return false;
    if (t.key == u"in") op = Op::In;
    else if (t.key == u"is") op = Op::Is;
    else return false;
    return true;
  }

  // Takes ownership of both operands, which must not be null. For "P(1 + 2)" the node lies at the
  // 1, not at the plus sign.
  ExprPtr binary(Op op, const Token& at, ExprPtr a, ExprPtr b) {
    auto e = make_expr(ExprKind::Binary, at);
    e->line = a->line;  // errors point at where the operand starts
    e->column = a->column;
    e->op = op;
    e->a = std::move(a);
    e->b = std::move(b);
    return e;
  }

  ExprPtr expression() {
    DepthGuard guard(*this, cur());
    ExprPtr left = simple();
    Op op;
    while (relational(cur(), op)) {
      const Token& t = cur();
      next();
      // A bracket right after "in" is a set, so "X in [1..3]" may hold a range. The same brackets
      // reached through primary() refuse one.
      ExprPtr right = op == Op::In && is_sym(u"[") ? array_literal(true) : simple();
      left = binary(op, t, std::move(left), std::move(right));
    }
    return left;
  }

  // Operators of one level group from the left: "10 - 3 - 2" becomes (10 - 3) - 2, because each
  // new node takes the previous result as its left operand.
  ExprPtr simple() {
    ExprPtr left = term();
    for (;;) {
      const Token& t = cur();
      Op op;
      if (t.kind == Tok::Symbol && t.text == u"+") op = Op::Add;
      else if (t.kind == Tok::Symbol && t.text == u"-") op = Op::Sub;
      else if (t.kind == Tok::Ident && t.key == u"or") op = Op::Or;
      else if (t.kind == Tok::Ident && t.key == u"xor") op = Op::Xor;
      else return left;
      const Token& at = t;
      next();
      left = binary(op, at, std::move(left), term());
    }
  }

  // "and" sits on the level of '*', above comparisons, as usual in Pascal. "A = 1 and B = 2"
  // therefore groups as (A = (1 and B)) = 2, and the comparisons need parentheses.
  ExprPtr term() {
    ExprPtr left = power();
    for (;;) {
      const Token& t = cur();
      Op op;
      if (t.kind == Tok::Symbol && t.text == u"*") op = Op::Mul;
      else if (t.kind == Tok::Symbol && t.text == u"/") op = Op::Div;
      else if (t.kind != Tok::Ident) return left;
      else if (t.key == u"div") op = Op::IntDiv;
      else if (t.key == u"mod") op = Op::Mod;
      else if (t.key == u"and") op = Op::And;
      else if (t.key == u"shl") op = Op::Shl;
      else if (t.key == u"shr") op = Op::Shr;
      else if (t.key == u"as") op = Op::As;
      else return left;
      const Token& at = t;
      next();
      left = binary(op, at, std::move(left), power());
    }
  }

  // Also groups from the left, so "2 ^ 3 ^ 2" is (2 ^ 3) ^ 2. postfix_steps() has already refused
  // a '^' that has no operand after it.
  ExprPtr power() {
    ExprPtr left = unary();
    while (is_sym(u"^")) {
      const Token& at = cur();
      next();
      left = binary(Op::Pow, at, std::move(left), unary());
    }
    return left;
  }

  ExprPtr unary() {
    const Token& t = cur();
    Op op;
    if (t.kind == Tok::Ident && t.key == u"not") op = Op::Not;
    else if (is_sym(u"-")) op = Op::Neg;
    else if (is_sym(u"+")) op = Op::Plus;
    else return postfix();
    // The guard is set only when there is an operator, because a run such as "- - - X" recurses
    // here without passing through primary().
    DepthGuard guard(*this, t);
    next();
    auto e = make_expr(ExprKind::Unary, t);
    e->op = op;
    e->a = unary();
    return e;
  }

  // The opening bracket must already be consumed. An empty list is accepted and the closing
  // bracket is taken here.
  std::vector<ExprPtr> arguments(std::u16string_view close) {
    std::vector<ExprPtr> args;
    if (!is_sym(close)) {
      do {
        args.push_back(expression());
      } while (accept_sym(u","));
    }
    expect_sym(close);
    return args;
  }

  // The primary's nesting recurses below a small frame; the member, call
  // and index steps after it have one of their own.
  ExprPtr postfix() { return postfix_steps(primary()); }

  [[gnu::noinline]] ExprPtr postfix_steps(ExprPtr e) {
    for (;;) {
      const Token& t = cur();
      if (accept_sym(u".")) {
        const Token& member = cur();
        // Any word is accepted after the dot, reserved ones included, so a member may be named
        // "End" or "Type".
        if (member.kind != Tok::Ident) fail_expected(u"identifier");
        next();
        auto m = make_expr(ExprKind::Member, member);
        m->name = member.text;
        m->key = member.key;
        m->a = std::move(e);
        e = std::move(m);
      } else if (accept_sym(u"(")) {
        auto c = make_expr(ExprKind::Call, t);
        // Moves the call to where its callee starts, so an error about "F(1, 2)" points at F and
        // not at the bracket. This must be done before e is moved away.
        c->line = e->line;
        c->column = e->column;
        c->parens = true;
        c->a = std::move(e);
        c->args = arguments(u")");
        e = std::move(c);
      } else if (accept_sym(u"[")) {
        auto x = make_expr(ExprKind::Index, t);
        x->a = std::move(e);
        x->args = arguments(u"]");
        e = std::move(x);
      } else if (is_sym(u"^")) {
        // "P^" as a dereference: a power needs an operand after it.
        const Token& n = peek();
        bool operand = n.kind == Tok::Integer || n.kind == Tok::Real || n.kind == Tok::String ||
                       (n.kind == Tok::Ident && !pascal_reserved(n.key)) ||
                       (n.kind == Tok::Symbol && (n.text == u"(" || n.text == u"[" || n.text == u"-" || n.text == u"+"));
        if (!operand) fail_at(t, u"pointers are not supported");
        return e;
      } else {
        return e;
      }
    }
  }

  // allow_ranges is true only for the right side of "in". The range error is placed at the ".."
  // token.
  ExprPtr array_literal(bool allow_ranges) {
    Token t = cur();
    expect_sym(u"[");
    auto e = make_expr(ExprKind::ArrayLit, t);
    if (!is_sym(u"]")) {
      do {
        ExprPtr item = expression();
        if (is_sym(u"..")) {
          Token dots = cur();
          if (!allow_ranges) fail_at(dots, u"ranges are only allowed in sets and case labels");
          next();
          auto range = make_expr(ExprKind::Range, dots);
          range->a = std::move(item);
          range->b = expression();
          item = std::move(range);
        }
        e->args.push_back(std::move(item));
      } while (accept_sym(u","));
    }
    expect_sym(u"]");
    return e;
  }

  // Every level of a nested expression passes here, so its frame stays
  // small: the branches that need temporaries are functions of their own.
  ExprPtr primary() {
    const Token& t = cur();
    DepthGuard guard(*this, t);
    switch (t.kind) {
      case Tok::Integer:
      case Tok::Real:
      case Tok::String:
        return literal_primary(t);
      case Tok::Symbol:
        if (t.text == u"(") {
          next();
          // Parentheses leave no node of their own; the inner expression is returned as it is, and
          // grouping lives in the shape of the tree.
          ExprPtr e = expression();
          expect_sym(u")");
          return e;
        }
        return symbol_primary(t);
      case Tok::Ident:
        return name_primary(t);
      case Tok::End:
        break;
    }
    // The end of the tokens arrives here. The function has no return after this line, so
    // fail_expected() must not return.
    fail_expected(u"expression");
  }

  [[gnu::noinline]] ExprPtr literal_primary(const Token& t) {
    next();
    auto e = make_expr(ExprKind::Literal, t);
    // t is read after next(), so the reference to a token has to stay valid when the position
    // advances. Strings carry their content in text, numbers in value.
    e->value = t.kind == Tok::String ? Variant(t.text) : t.value;
    return e;
  }

  [[gnu::noinline]] ExprPtr symbol_primary(const Token& t) {
    if (t.text == u"[") return array_literal(false);
    if (t.text == u"@" || t.text == u"^") fail_at(t, u"pointers are not supported");
    fail_expected(u"expression");
  }

  [[gnu::noinline]] ExprPtr name_primary(const Token& t) {
    const std::u16string& k = t.key;
    auto literal = [&](Variant v) {
      next();
      auto e = make_expr(ExprKind::Literal, t);
      e->value = std::move(v);
      return e;
    };
    // These words are not in the reserved list and are caught here before the name case, so in an
    // expression they cannot refer to a variable. nil, null and unassigned give three different
    // values: an object variant holding no object, Null, and an empty variant.
    if (k == u"true") return literal(Variant(true));
    if (k == u"false") return literal(Variant(false));
    if (k == u"nil") return literal(Variant::FromObject(nullptr, varDispatch));
    if (k == u"null") return literal(Variant::Null());
    if (k == u"unassigned") return literal(Variant());
    if (k == u"procedure" || k == u"function") fail_at(t, u"anonymous methods is not supported");
    // Must precede the reserved check, which would also match these words but with the less
    // helpful message.
    if (unsupported_word(k)) fail_at(t, k + u" is not supported");
    if (pascal_reserved(k) && k != u"string") fail_expected(u"expression");
    next();
    auto e = make_expr(ExprKind::Name, t);
    e->name = t.text;
    e->key = k;
    return e;
  }

  bool in_interface_ = false;
};

}  // namespace

// A parser object serves one source and is dropped afterwards. unit_name goes to both the
// tokenizer and the parser, since either can raise an error.
UnitTree parse_pascal(const std::u16string& source, const std::u16string& unit_name) {
  return PascalParser(tokenize_pascal(source, unit_name), unit_name).run();
}

}  // namespace vx::script
