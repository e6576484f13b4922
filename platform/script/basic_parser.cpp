/*
 * Turns the tokens of one Basic unit into a UnitTree by recursive descent. run() takes top-level
 * items until the tokens end: routines, globals and used units go to their lists, loose statements
 * to the body of a routine named main. Expressions pass through one method per precedence level,
 * from expression() for Or down to primary(). Constructs without a node of their own are rewritten
 * into other nodes, as ElseIf into a nested If. The methods work on one cursor, so each must leave
 * it just past what it took.
 */
#include "platform/script/basic_parser.h"

#include <algorithm>
#include <array>

#include "platform/script/parser_base.h"

namespace vx::script {

namespace {

// Words that end a block: the statement list stops in front of them.
bool block_end(std::u16string_view key) {
  // block() stops at these words, and "end" covers each "End X" line. A new closing word must be
  // added here, or it would be parsed as the start of a statement.
  static constexpr std::array<std::u16string_view, 10> kWords = {
      u"end", u"else", u"elseif", u"next", u"loop", u"wend", u"case", u"catch", u"finally", u"except"};
  return std::find(kWords.begin(), kWords.end(), key) != kWords.end();
}

// Words that cannot start an operand.
bool basic_reserved(std::u16string_view key) {
  // name_token() refuses these words as names and primary() refuses them as operands. After a "."
  // they are allowed, because postfix() tests only the token's kind there.
  static constexpr std::array<std::u16string_view, 40> kWords = {
      u"and", u"as", u"byref", u"byval", u"call", u"case", u"catch", u"const", u"dim", u"do", u"each",
      u"else", u"elseif", u"end", u"exit", u"finally", u"for", u"function", u"if", u"imports", u"in",
      u"is", u"loop", u"mod", u"next", u"not", u"optional", u"or", u"redim", u"return", u"select",
      u"step", u"sub", u"then", u"throw", u"to", u"try", u"until", u"wend", u"xor"};
  return std::find(kWords.begin(), kWords.end(), key) != kWords.end();
}

class BasicParser : public ParserBase {
 public:
  using ParserBase::ParserBase;

  UnitTree run() {
    UnitTree unit;
    unit.main.name = u"main";
    // local_declarations() reaches the tree through this pointer, which is valid only while run()
    // is active.
    unit_ = &unit;
    for (;;) {
      skip_separators();
      if (at_end()) return unit;
      top_level(unit);
    }
  }

 private:
  bool at_separator() const { return is_sym(u"\n") || is_sym(u":"); }
  void skip_separators() {
    while (at_separator()) next();
  }
  bool at_line_end() const { return at_end() || is_sym(u"\n"); }
  // "Else" counts as an end, so in "If c Then Return Else x" the Return does not try to read a
  // value.
  bool at_statement_end() const { return at_end() || at_separator() || is_word(u"else"); }
  void end_statement() {
    // Only checks and consumes nothing: skip_separators() takes the separator later. A block word
    // may follow directly, so "If c Then Dim x Else y" passes.
    if (!at_end() && !at_separator() && !(cur().kind == Tok::Ident && block_end(cur().key)))
      fail_expected(u"end of statement");
  }
  void expect_line_end() {
    // A colon is as good as a line end here, which lets "For i = 1 To 3: Show i: Next" stand on
    // one line.
    if (!at_end() && !at_separator()) fail_expected(u"end of line");
  }
  // "End <word>", the closing line of a block.
  void expect_end(std::u16string_view word, std::u16string_view shown) {
    // Both words are checked before either is consumed, so a failure is raised with the cursor
    // still on the first one.
    if (!is_word(u"end") || peek().kind != Tok::Ident || peek().key != word)
      fail_expected(u"'End " + std::u16string(shown) + u"'");
    next();
    next();
  }
  bool at_end_of(std::u16string_view word) const {
    return is_word(u"end") && peek().kind == Tok::Ident && peek().key == word;
  }

  Token name_token() {
    if (cur().kind != Tok::Ident || basic_reserved(cur().key)) fail_expected(u"identifier");
    Token t = cur();
    next();
    return t;
  }

  // "Name:" first on its line, the colon right after the name, is a label;
  // "Name : Next" calls Name and starts the next statement.
  bool at_label() const {
    // The lexer's columns decide: "Done:" at column 1 has its colon at column 5, which is 1 + 4,
    // and so is a label. With a blank before the colon the sum no longer fits.
    const bool line_start = pos_ == 0 || (toks_[pos_ - 1].kind == Tok::Symbol && toks_[pos_ - 1].text == u"\n");
    const Token& colon = peek();
    return line_start && !basic_reserved(cur().key) && colon.kind == Tok::Symbol && colon.text == u":" &&
           colon.line == cur().line && colon.column == cur().column + static_cast<int>(cur().text.size());
  }

  // Words refused wherever a statement or declaration may start.
  void refuse_words() {
    const Token& t = cur();
    if (t.kind != Tok::Ident) return;
    const std::u16string& k = t.key;
    // "On" is refused only in front of "Error" and stays usable as a name; the words below are
    // refused on their own, so no statement can start with a variable called Type.
    if (k == u"on" && peek().kind == Tok::Ident && peek().key == u"error")
      fail_at(t, u"on error is not supported; use Try");
    if (k == u"goto" || k == u"gosub" || at_label()) fail_at(t, u"goto is not supported");
    if (k == u"class" || k == u"type" || k == u"property") fail_at(t, u"type declarations are not supported");
    if (k == u"declare") fail_at(t, u"external library calls are not supported");
    if (k == u"static") fail_at(t, u"static is not supported");
  }

  void top_level(UnitTree& unit) {
    refuse_words();
    if (accept_word(u"public") || accept_word(u"private")) {
      if (!is_word(u"sub") && !is_word(u"function") && !is_word(u"const") && !is_word(u"dim")) {
        // "Public X" declares X.
        declarations([&](Routine::LocalDecl d) { add_global(unit, std::move(d)); }, false);
        return;
      }
      refuse_words();
    }
    if (is_word(u"imports") || is_word(u"uses")) {
      next();
      do {
        Token name = name_token();
        std::u16string text = name.text;
        while (accept_sym(u".")) text += u"." + name_token().text;
        // A dotted name such as A.B is one entry, keyed by the whole text and placed at its first
        // part.
        unit.uses.push_back({text, name_key(text), name.line, name.column});
      } while (accept_sym(u","));
      expect_line_end();
      return;
    }
    if (accept_word(u"option")) {
      if (accept_word(u"explicit")) {
        // Plain "Option Explicit" and "Option Explicit On" both give true; only "Off" gives false.
        unit.option_explicit = !accept_word(u"off");
        accept_word(u"on");
      } else {
        next();  // Option Strict / Compare ...: nothing to do
        if (!at_line_end()) next();
      }
      expect_line_end();
      return;
    }
    if (is_word(u"sub") || is_word(u"function")) {
      unit.routines.push_back(routine());
      return;
    }
    if (accept_word(u"dim")) {
      declarations([&](Routine::LocalDecl d) { add_global(unit, std::move(d)); }, false);
      return;
    }
    if (accept_word(u"const")) {
      declarations([&](Routine::LocalDecl d) { add_global(unit, std::move(d)); }, true);
      return;
    }
    // Whatever is no declaration becomes a statement of main, in source order.
    statement_into(unit.main.body);
    end_statement();
  }

  // A top-level Dim brings its initial value and bounds along into the global. One from a nested
  // block of main arrives without them, because dim_statements() has already turned them into
  // statements.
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

  // "As T": the key of a type that may be a host class or record. "As New
  // T" also gives the variable's initial value, T.Create.
  std::u16string as_type(ExprPtr* created = nullptr) {
    if (!accept_word(u"as")) return {};
    // Only callers that pass `created` accept "As New". The type key stays empty then, since the
    // class is already named in the initial value.
    if (created && is_word(u"new")) {
      *created = new_expression();
      return {};
    }
    std::u16string key = name_token().key;
    while (accept_sym(u".")) key = name_token().key;
    if (accept_sym(u"(")) expect_sym(u")");
    // An empty key means no type was given or it is one of the language's own. For a dotted type
    // only the last part is kept.
    return language_type(key) ? std::u16string() : key;
  }

  static bool language_type(const std::u16string& key) {
    static constexpr std::array<std::u16string_view, 15> kTypes = {
        u"integer", u"long", u"short", u"byte", u"boolean", u"string", u"char", u"double", u"single",
        u"decimal", u"currency", u"date", u"variant", u"object", u"int64"};
    return std::find(kTypes.begin(), kTypes.end(), key) != kTypes.end();
  }

  // "A, B As T = init, C(n)" and "X = expr" lists.
  template <class Add>
  void declarations(Add add, bool constants) {
    do {
      Token name = name_token();
      Routine::LocalDecl d{name.text, name.key, constants, name.line, name.column, nullptr, {}, {}};
      // "Dim A()" is accepted but leaves the bounds empty, so no ReDim follows from it.
      if (!constants && accept_sym(u"(")) {
        // Dim A(n, m): bounds 0..n, 0..m
        if (!is_sym(u")")) {
          // Bounds are stored as pairs of low and high: "Dim A(3, 4)" gives 0, 3, 0, 4.
          // dim_statements() relies on this layout.
          do {
            auto lo = make_expr(ExprKind::Literal, cur());
            lo->value = Variant(int32_t{0});
            d.array_bounds.push_back(std::move(lo));
            d.array_bounds.push_back(expression());
          } while (accept_sym(u","));
        }
        expect_sym(u")");
      }
      // Constants pass no place for a created value, because they need an "=" and an expression.
      d.type_key = as_type(constants ? nullptr : &d.init);
      if (constants) {
        expect_sym(u"=");
        d.init = expression();
      } else if (!d.init && accept_sym(u"=")) {
        d.init = expression();
      }
      add(std::move(d));
    } while (accept_sym(u","));
    // The callers may check the statement end again, which does no harm as nothing is consumed
    // here.
    end_statement();
  }

  std::unique_ptr<Routine> routine() {
    // Kept to the end, because the closing line must repeat the opening word: a Sub needs "End
    // Sub".
    Token kw = cur();
    next();
    auto r = std::make_unique<Routine>();
    r->is_function = kw.key == u"function";
    Token name = name_token();
    r->name = name.text;
    r->key = name.key;
    r->line = name.line;
    r->column = name.column;
    if (accept_sym(u"(")) {
      if (!is_sym(u")")) params(*r);
      expect_sym(u")");
    }
    // A return type is parsed for its syntax and then dropped.
    as_type();
    expect_line_end();
    // `required` reaches up to the last parameter without a default: for (a, Optional b = 1, c) it
    // ends at 3, although b has a default.
    for (size_t i = 0; i < r->params.size(); ++i)
      if (!r->params[i].default_value) r->required = static_cast<int32_t>(i + 1);
    r->has_body = true;
    // While this is set, declarations go to the routine's locals and a nested Sub is refused. As
    // routines never nest, resetting to null is enough.
    routine_ = r.get();
    r->body = block();
    routine_ = nullptr;
    expect_end(kw.key, r->is_function ? u"Function" : u"Sub");
    return r;
  }

  void params(Routine& r) {
    do {
      bool optional = accept_word(u"optional");
      bool by_ref = false;
      if (accept_word(u"byref")) by_ref = true;
      else accept_word(u"byval");
      // Optional may stand before or after ByRef or ByVal; without ByRef the parameter's by_ref
      // stays false.
      if (!optional) optional = accept_word(u"optional");
      Token name = name_token();
      if (accept_sym(u"(")) expect_sym(u")");
      Param p{name.text, name.key, by_ref, nullptr, as_type()};
      // A default value alone makes a parameter omissible, while the word Optional without one is
      // an error.
      if (accept_sym(u"=")) p.default_value = expression();
      else if (optional) fail_expected(u"'='");
      r.params.push_back(std::move(p));
    } while (accept_sym(u","));
  }

  // ---- statements ---------------------------------------------------------

  // Statements up to a block-ending word.
  StmtList block() {
    // Stops in front of any block-ending word without asking whether it fits. The caller checks
    // that, so a "Next" inside an open If fails at its expect_end().
    StmtList list;
    for (;;) {
      skip_separators();
      if (at_end() || (cur().kind == Tok::Ident && block_end(cur().key))) return list;
      statement_into(list);
      end_statement();
    }
  }

  // One statement; declarations inside routines may add several (the
  // declaration itself goes to the routine's locals).
  void statement_into(StmtList& list) {
    Token t = cur();
    DepthGuard guard(*this, t);
    refuse_words();
    if (t.kind == Tok::Ident) {
      const std::u16string& k = t.key;
      if (k == u"dim" || k == u"const") {
        next();
        local_declarations(list, k == u"const");
        return;
      }
      // In a block of main routine_ is null, so a Sub there gets past this test and fails in
      // primary() as a reserved word.
      if ((k == u"sub" || k == u"function") && routine_) fail_at(t, u"nested routines are not supported");
    }
    list.push_back(statement());
  }

  // A Dim or Const inside a routine or a block of the main block: array
  // bounds and initial values take effect where the Dim stands.
  void local_declarations(StmtList& list, bool constants) {
    std::vector<Routine::LocalDecl> decls;
    declarations([&](Routine::LocalDecl d) { decls.push_back(std::move(d)); }, constants);
    for (Routine::LocalDecl& d : decls) {
      // Must run before the move below, because it takes the bounds and the initial value out of
      // `d`. Constants skip it and keep their value in the declaration.
      if (!constants) dim_statements(list, d);
      if (routine_) routine_->decls.push_back(std::move(d));
      else add_global(*unit_, std::move(d));
    }
  }

  void dim_statements(StmtList& list, Routine::LocalDecl& d) {
    Token at;
    at.line = d.line;
    at.column = d.column;
    // The ReDim goes in front of the assignment, so the array has its size before anything is
    // stored in it.
    if (!d.array_bounds.empty()) {
      auto s = make_stmt(StmtKind::ReDim, at);
      s->target = name_expr(d.name, d.key, at);
      // Takes the odd entries, the upper bounds: 0, 3, 0, 4 becomes a ReDim with 3 and 4.
      for (size_t b = 1; b < d.array_bounds.size(); b += 2) s->operands.push_back(std::move(d.array_bounds[b]));
      // Half of the entries are null after the moves, so the list must not travel on with the
      // declaration.
      d.array_bounds.clear();
      list.push_back(std::move(s));
    }
    if (d.init) {
      auto s = make_stmt(StmtKind::Assign, at);
      s->target = name_expr(d.name, d.key, at);
      s->value = std::move(d.init);
      list.push_back(std::move(s));
    }
  }

  StmtPtr statement() {
    Token t = cur();
    if (t.kind == Tok::Ident) {
      const std::u16string& k = t.key;
      if (k == u"if") return if_statement();
      if (k == u"for") return for_statement();
      if (k == u"do") return do_statement();
      if (k == u"while") {
        next();
        auto s = make_stmt(StmtKind::While, t);
        s->value = expression();
        expect_line_end();
        s->body = block();
        // Both "Wend" and "End While" close the loop.
        if (!accept_word(u"wend")) expect_end(u"while", u"While");
        return s;
      }
      if (k == u"select") return select_statement();
      if (k == u"try") return try_statement();
      if (k == u"with") {
        next();
        auto s = make_stmt(StmtKind::With, t);
        s->operands.push_back(expression());
        expect_line_end();
        // Raised only after the object was parsed, so a leading dot in "With .Item" belongs to the
        // With around it. primary() accepts such a dot only while the depth is above 0.
        ++with_depth_;
        s->body = block();
        --with_depth_;
        expect_end(u"with", u"With");
        return s;
      }
      if (k == u"exit") {
        next();
        Token what = cur();
        if (accept_word(u"for") || accept_word(u"do") || accept_word(u"while")) return make_stmt(StmtKind::Break, t);
        // Leaving a routine this way uses the same node as Return, here without a value.
        if (accept_word(u"sub") || accept_word(u"function")) return make_stmt(StmtKind::Exit, t);
        fail_at(what, u"'Sub', 'Function', 'For' or 'Do' expected but " + describe(what) + u" found");
      }
      if (k == u"return") {
        next();
        auto s = make_stmt(StmtKind::Exit, t);
        if (!at_statement_end()) s->value = expression();
        return s;
      }
      if (k == u"raise" || k == u"throw") {
        next();
        auto s = make_stmt(StmtKind::Raise, t);
        if (!at_statement_end()) s->value = expression();
        return s;
      }
      if (k == u"redim") return redim_statement();
      if (k == u"call") {
        next();
        return call_or_assignment(t, false);
      }
      if (k == u"set") {
        next();
        // After Set an "=" is required; a call in its place is an error.
        return call_or_assignment(t, true);
      }
    }
    return call_or_assignment(t, false);
  }

  // "x = expr", "Name args", "Name(args)", "obj.Method args".
  StmtPtr call_or_assignment(const Token& t, bool assignment_only) {
    // postfix() stops in front of "=", whereas expression() would read "x = 1" as a comparison.
    ExprPtr lhs = postfix();
    if (accept_sym(u"=")) {
      auto s = make_stmt(StmtKind::Assign, t);
      // "A(i) = x" writes an element (or an indexed property), never calls.
      if (lhs->kind == ExprKind::Call) lhs->kind = ExprKind::Index;
      s->target = std::move(lhs);
      s->value = expression();
      return s;
    }
    if (assignment_only) fail_expected(u"'='");
    auto s = make_stmt(StmtKind::Expr, t);
    // What follows is the first argument even when it starts with a sign: "Show -1, 2" calls Show
    // with -1 and 2 and subtracts nothing. With nothing behind it, the left side itself becomes
    // the statement's value.
    if (!at_statement_end() && !(cur().kind == Tok::Ident && block_end(cur().key))) {
      // A call without parentheses: the rest of the statement are its arguments.
      auto c = make_expr(ExprKind::Call, t);
      c->line = lhs->line;
      c->column = lhs->column;
      c->a = std::move(lhs);
      do {
        c->args.push_back(expression());
      } while (accept_sym(u","));
      lhs = std::move(c);
    }
    s->value = std::move(lhs);
    return s;
  }

  StmtPtr if_statement() {
    Token t = cur();
    // Each ElseIf calls this method directly and bypasses the guard in statement_into(), so a long
    // chain needs a check of its own.
    check_stack(t);
    next();
    auto s = make_stmt(StmtKind::If, t);
    s->value = expression();
    expect_word(u"then", u"Then");
    // What follows Then picks the form: a line end opens a block that needs "End If", anything
    // else is a one-line If without one.
    if (!at_line_end()) {
      // One line: "If c Then a : b Else c : d"
      line_statements(s->body);
      if (accept_word(u"else")) line_statements(s->else_body);
      return s;
    }
    s->body = block();
    if (is_word(u"elseif")) {
      // The rest is an "If" in the else part.
      s->else_body.push_back(if_statement());
      // No "End If" is expected here, because the innermost If of the chain has already taken the
      // only one.
      return s;
    }
    if (accept_word(u"else")) s->else_body = block();
    expect_end(u"if", u"If");
    return s;
  }

  void line_statements(StmtList& list) {
    for (;;) {
      statement_into(list);
      // An Else is left for the nearest If: in "If a Then If b Then x Else y" the inner one takes
      // it.
      if (at_line_end() || is_word(u"else")) return;
      if (!accept_sym(u":")) fail_expected(u"end of line");
      // Allows a colon at the end of the line or right before Else.
      if (at_line_end() || is_word(u"else")) return;
    }
  }

  StmtPtr for_statement() {
    Token t = cur();
    next();
    if (accept_word(u"each")) {
      auto s = make_stmt(StmtKind::ForIn, t);
      // The loop variable must be a plain name, here as in the counting form; an element or a
      // member is refused.
      s->target = name_expr(name_token());
      expect_word(u"in", u"In");
      s->value = expression();
      expect_line_end();
      s->body = block();
      expect_next();
      return s;
    }
    auto s = make_stmt(StmtKind::ForTo, t);
    s->basic_for = true;
    s->target = name_expr(name_token());
    expect_sym(u"=");
    s->value = expression();
    expect_word(u"to", u"To");
    s->limit = expression();
    // Without Step the field stays unset and no literal 1 is put in its place.
    if (accept_word(u"step")) s->step = expression();
    expect_line_end();
    s->body = block();
    expect_next();
    return s;
  }

  void expect_next() {
    expect_word(u"next", u"Next");
    // The name after Next is optional and is read over without entering the tree.
    if (cur().kind == Tok::Ident && !basic_reserved(cur().key)) next();  // Next I
  }

  static ExprPtr name_expr(const std::u16string& name, const std::u16string& key, const Token& at) {
    auto e = make_expr(ExprKind::Name, at);
    e->name = name;
    e->key = key;
    return e;
  }
  static ExprPtr name_expr(const Token& t) { return name_expr(t.text, t.key, t); }

  ExprPtr negated(ExprPtr c, const Token& at) {
    auto e = make_expr(ExprKind::Unary, at);
    // The negation takes the condition's position, so a message points at what the user wrote and
    // not at Do or Loop.
    e->line = c->line;
    e->column = c->column;
    e->op = Op::Not;
    e->a = std::move(c);
    return e;
  }

  StmtPtr do_statement() {
    Token t = cur();
    next();
    if (is_word(u"while") || is_word(u"until")) {
      bool until = cur().key == u"until";
      next();
      auto s = make_stmt(StmtKind::While, t);
      s->value = expression();
      // There is no Until node for a leading test: "Do Until n > 5" becomes While with Not (n >
      // 5).
      if (until) s->value = negated(std::move(s->value), t);
      expect_line_end();
      s->body = block();
      expect_word(u"loop", u"Loop");
      return s;
    }
    expect_line_end();
    // The body is read before the kind of loop is known, since a test may still follow the word
    // Loop.
    StmtList body = block();
    Token loop = cur();
    expect_word(u"loop", u"Loop");
    if (is_word(u"while") || is_word(u"until")) {
      bool until = cur().key == u"until";
      next();
      auto s = make_stmt(StmtKind::Repeat, loop);  // the statement point is the test
      s->body = std::move(body);
      s->value = expression();
      // Repeat ends when its value is true, so here it is While that has to be negated: "Loop
      // While c" repeats until Not c.
      if (!until) s->value = negated(std::move(s->value), loop);
      return s;
    }
    auto s = make_stmt(StmtKind::While, t);
    // A Do without a test becomes While True, so only a statement in the body, such as Exit Do,
    // can leave it.
    auto yes = make_expr(ExprKind::Literal, t);
    yes->value = Variant(true);
    s->value = std::move(yes);
    s->body = std::move(body);
    return s;
  }

  StmtPtr select_statement() {
    Token t = cur();
    next();
    expect_word(u"case", u"Case");
    auto s = make_stmt(StmtKind::Case, t);
    s->value = expression();
    expect_line_end();
    // Blank lines may stand before the first Case; later ones are consumed by block().
    skip_separators();
    while (is_word(u"case")) {
      next();
      if (accept_word(u"else")) {
        s->has_else = true;
        expect_line_end();
        s->else_body = block();
        // Case Else has to come last, as only "End Select" is accepted after it.
        break;
      }
      CaseBranch b;
      do {
        b.labels.push_back(case_label());
      } while (accept_sym(u","));
      expect_line_end();
      b.body = block();
      s->branches.push_back(std::move(b));
    }
    expect_end(u"select", u"Select");
    return s;
  }

  ExprPtr case_label() {
    Token t = cur();
    if (accept_word(u"is")) {
      auto e = make_expr(ExprKind::CaseIs, t);
      // "Case Is >= 10" yields a node with the operator Ge and 10 in `b`. The left side stays
      // unset, because it is the value of the Select.
      if (!relational(cur(), e->op)) fail_expected(u"comparison");
      next();
      // concat() lies below the comparisons, so the label ends in front of a second comparison
      // sign.
      e->b = concat();
      return e;
    }
    ExprPtr v = expression();
    // "To" is no operator, so expression() has stopped in front of it. "Case 1 To 5" gives a Range
    // with 1 in `a` and 5 in `b`.
    if (is_word(u"to")) {
      Token to = cur();
      next();
      auto range = make_expr(ExprKind::Range, to);
      range->a = std::move(v);
      range->b = expression();
      return range;
    }
    return v;
  }

  StmtPtr try_statement() {
    Token t = cur();
    next();
    expect_line_end();
    // Held apart until the clauses are known, because it belongs either to the handler node or
    // directly to the Finally node.
    StmtList body = block();
    auto handled = make_stmt(StmtKind::TryExcept, t);
    bool any_handler = false;
    if (accept_word(u"except")) {
      handled->bare_except = true;
      handled->else_body = block();
      any_handler = true;
    }
    // After a bare Except no Catch is taken, since that clause already handles what is raised.
    while (!handled->bare_except && is_word(u"catch")) {
      next();
      Handler h;
      // Name and class are both optional: a plain "Catch" leaves them unset, and "Catch e" sets
      // only the name.
      if (!at_line_end()) {
        h.name = name_expr(name_token());
        if (accept_word(u"as")) h.class_ref = postfix();
      }
      expect_line_end();
      h.body = block();
      handled->handlers.push_back(std::move(h));
      any_handler = true;
    }
    StmtPtr inner;
    if (any_handler) {
      handled->body = std::move(body);
      inner = std::move(handled);
    }
    if (accept_word(u"finally")) {
      auto s = make_stmt(StmtKind::TryFinally, t);
      // With handlers present the whole TryExcept becomes the body of the TryFinally, so the
      // Finally part also covers errors raised inside a handler.
      if (inner) s->body.push_back(std::move(inner));
      else s->body = std::move(body);
      s->else_body = block();
      expect_end(u"try", u"Try");
      return s;
    }
    // A Try needs at least one clause, a handler or a Finally.
    if (!inner) fail_expected(u"'Catch'");
    expect_end(u"try", u"Try");
    return inner;
  }

  StmtPtr redim_statement() {
    Token t = cur();
    next();
    // Preserve is written once and applies to each array in the list.
    bool preserve = accept_word(u"preserve");
    auto block = make_stmt(StmtKind::Block, t);
    do {
      auto s = make_stmt(StmtKind::ReDim, cur());
      s->preserve = preserve;
      s->target = name_expr(name_token());
      expect_sym(u"(");
      do {
        s->operands.push_back(expression());
      } while (accept_sym(u","));
      expect_sym(u")");
      block->body.push_back(std::move(s));
    } while (accept_sym(u","));
    // A single array gives its ReDim directly; only a list such as "ReDim a(1), b(2)" needs the
    // Block around it.
    if (block->body.size() == 1) return std::move(block->body.front());
    return block;
  }

  // ---- expressions --------------------------------------------------------

  static bool relational(const Token& t, Op& op) {
    // On false `op` is left unset, so callers may read it only after true.
    if (t.kind != Tok::Symbol) return false;
    if (t.text == u"=") op = Op::Eq;
    else if (t.text == u"<>") op = Op::Ne;
    else if (t.text == u"<") op = Op::Lt;
    else if (t.text == u">") op = Op::Gt;
    else if (t.text == u"<=") op = Op::Le;
    else if (t.text == u">=") op = Op::Ge;
    else return false;
    return true;
  }

  ExprPtr binary(Op op, const Token& at, ExprPtr a, ExprPtr b) {
    auto e = make_expr(ExprKind::Binary, at);
    // The node takes its left operand's position, so an error in a long expression points at its
    // start.
    e->line = a->line;
    e->column = a->column;
    e->op = op;
    e->a = std::move(a);
    e->b = std::move(b);
    return e;
  }

  bool word_op(std::u16string_view key) const { return cur().kind == Tok::Ident && cur().key == key; }

  // Or and Xor share the lowest level and group from the left: "a Or b Xor c" is (a Or b) Xor c.
  ExprPtr expression() {
    DepthGuard guard(*this, cur());
    ExprPtr left = and_expr();
    for (;;) {
      Op op;
      if (word_op(u"or")) op = Op::Or;
      else if (word_op(u"xor")) op = Op::Xor;
      else return left;
      Token at = cur();
      next();
      left = binary(op, at, std::move(left), and_expr());
    }
  }

  ExprPtr and_expr() {
    ExprPtr left = not_expr();
    while (word_op(u"and")) {
      Token at = cur();
      next();
      left = binary(Op::And, at, std::move(left), not_expr());
    }
    return left;
  }

  ExprPtr not_expr() {
    if (!word_op(u"not")) return comparison();
    Token t = cur();
    DepthGuard guard(*this, t);
    next();
    auto e = make_expr(ExprKind::Unary, t);
    e->op = Op::Not;
    // Not sits above the comparisons, so "Not a = b" means Not (a = b). The recursion allows "Not
    // Not a".
    e->a = not_expr();
    return e;
  }

  ExprPtr comparison() {
    ExprPtr left = concat();
    for (;;) {
      Op op;
      if (word_op(u"is")) op = Op::Eq;  // object identity
      else if (!relational(cur(), op)) return left;
      Token at = cur();
      next();
      // Comparisons chain from the left: "1 < x < 10" compares the result of 1 < x with 10.
      left = binary(op, at, std::move(left), concat());
    }
  }

  ExprPtr concat() {
    ExprPtr left = additive();
    while (is_sym(u"&")) {
      Token at = cur();
      next();
      // Joining binds looser than adding, so "n" & 1 + 2 joins "n" with the sum 3.
      left = binary(Op::Concat, at, std::move(left), additive());
    }
    return left;
  }

  ExprPtr additive() {
    ExprPtr left = modulo();
    for (;;) {
      Op op;
      if (is_sym(u"+")) op = Op::Add;
      else if (is_sym(u"-")) op = Op::Sub;
      else return left;
      Token at = cur();
      next();
      // The finished node becomes the next left operand, so 8 - 3 - 2 is (8 - 3) - 2, which is 3.
      left = binary(op, at, std::move(left), modulo());
    }
  }

  ExprPtr modulo() {
    ExprPtr left = int_division();
    while (word_op(u"mod")) {
      Token at = cur();
      next();
      // Mod binds looser than "*" and "\\": 10 Mod 3 * 2 is 10 Mod 6, which is 4.
      left = binary(Op::Mod, at, std::move(left), int_division());
    }
    return left;
  }

  ExprPtr int_division() {
    ExprPtr left = term();
    while (is_sym(u"\\") || word_op(u"div")) {
      Token at = cur();
      next();
      left = binary(Op::IntDiv, at, std::move(left), term());
    }
    return left;
  }

  ExprPtr term() {
    ExprPtr left = unary();
    for (;;) {
      Op op;
      if (is_sym(u"*")) op = Op::Mul;
      else if (is_sym(u"/")) op = Op::Div;
      else if (word_op(u"shl")) op = Op::Shl;
      else if (word_op(u"shr")) op = Op::Shr;
      else return left;
      Token at = cur();
      next();
      left = binary(op, at, std::move(left), unary());
    }
  }

  ExprPtr unary() {
    Token t = cur();
    Op op;
    if (is_sym(u"-")) op = Op::Neg;
    else if (is_sym(u"+")) op = Op::Plus;
    else return power();
    DepthGuard guard(*this, t);
    next();
    auto e = make_expr(ExprKind::Unary, t);
    e->op = op;
    // The sign applies after the power, so -2 ^ 2 is -(2 ^ 2), which is -4.
    e->a = unary();
    return e;
  }

  ExprPtr power() {
    ExprPtr left = postfix();
    // Powers group from the left: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2, which is 64.
    while (is_sym(u"^")) {
      Token at = cur();
      next();
      // "2 ^ -1": the exponent may carry a sign.
      left = binary(Op::Pow, at, std::move(left), is_sym(u"-") || is_sym(u"+") ? unary() : postfix());
    }
    return left;
  }

  // The caller has already consumed the opening sign. An empty list is allowed, but a gap as in
  // "f(1,,2)" fails, because each comma needs an expression behind it.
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

  ExprPtr postfix() {
    ExprPtr e = primary();
    for (;;) {
      Token t = cur();
      if (accept_sym(u".")) {
        Token member = cur();
        if (member.kind != Tok::Ident) fail_expected(u"identifier");
        next();
        auto m = make_expr(ExprKind::Member, member);
        m->name = member.text;
        m->key = member.key;
        m->a = std::move(e);
        e = std::move(m);
      } else if (accept_sym(u"(")) {
        // Syntax cannot tell a call from an array element, so "A(1)" is a Call here;
        // call_or_assignment() changes it to Index when it is assigned to. Square brackets give
        // Index at once.
        auto c = make_expr(ExprKind::Call, t);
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
      } else {
        return e;
      }
    }
  }

  ExprPtr primary() {
    Token t = cur();
    DepthGuard guard(*this, t);
    switch (t.kind) {
      case Tok::Integer:
      case Tok::Real:
      case Tok::String: {
        next();
        auto e = make_expr(ExprKind::Literal, t);
        e->value = t.kind == Tok::String ? Variant(t.text) : t.value;
        return e;
      }
      case Tok::Symbol:
        if (t.text == u"(") {
          next();
          ExprPtr e = expression();
          expect_sym(u")");
          return e;
        }
        if (t.text == u"[") {
          next();
          auto e = make_expr(ExprKind::ArrayLit, t);
          e->args = arguments(u"]");
          return e;
        }
        if (t.text == u"." && with_depth_ > 0 && peek().kind == Tok::Ident) {
          // ".Member" inside With: a name the with object answers
          next();
          return name_expr(name_token());
        }
        // Relies on fail_expected() not returning, otherwise control would run on into the next
        // case.
        fail_expected(u"expression");
      case Tok::Ident: {
        const std::u16string& k = t.key;
        auto literal = [&](Variant v) {
          next();
          auto e = make_expr(ExprKind::Literal, t);
          e->value = std::move(v);
          return e;
        };
        if (k == u"true") return literal(Variant(true));
        if (k == u"false") return literal(Variant(false));
        // Three distinct values: Nothing is a null object reference, Null the Null variant, and
        // Empty a variant never assigned.
        if (k == u"nothing") return literal(Variant::FromObject(nullptr, varDispatch));
        if (k == u"null") return literal(Variant::Null());
        if (k == u"empty") return literal(Variant());
        if (k == u"new") return new_expression();
        // Tested after the literals and New, which are handled above and need no entry in the
        // reserved list.
        if (basic_reserved(k)) fail_expected(u"expression");
        next();
        return name_expr(t);
      }
      case Tok::End:
        break;
    }
    fail_expected(u"expression");
  }

  // "New C(args)" is "C.Create(args)".
  ExprPtr new_expression() {
    Token t = cur();
    next();
    Token cls = name_token();
    auto create = make_expr(ExprKind::Member, cls);
    create->name = u"Create";
    create->key = u"create";
    create->a = name_expr(cls);
    // Without parentheses the bare member C.Create is the result, with no Call node around it.
    if (!is_sym(u"(")) return create;
    next();
    auto c = make_expr(ExprKind::Call, t);
    c->line = cls.line;
    c->column = cls.column;
    c->parens = true;
    c->a = std::move(create);
    c->args = arguments(u")");
    return c;
  }

  UnitTree* unit_ = nullptr;
  // Not owned; null while statements of main are parsed.
  Routine* routine_ = nullptr;
  int with_depth_ = 0;
};

}  // namespace

UnitTree parse_basic(const std::u16string& source, const std::u16string& unit_name) {
  // The whole source is tokenized first, so a bad character near the end is reported before a
  // syntax error near the start.
  return BasicParser(tokenize_basic(source, unit_name), unit_name).run();
}

}  // namespace vx::script
