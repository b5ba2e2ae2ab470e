/*
 * Builds a Module tree from shader text by recursive descent, stopping at the first Diagnostic.
 * parse() lexes the whole source, then Parser::run() reads one declaration after another through
 * global(), which hands function bodies to block() and statement(), and those hand values to
 * expression(). The expression methods are layered from loosest to tightest binding. All of them
 * share the token list and the index i_, which only moves forward, so the choice between forms is
 * made by peeking, not by trying and going back. Two limits, on open calls and on the height of
 * expression trees, keep nesting bounded.
 */
#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "wgsl/syntax.hpp"

namespace qm_engine::wgsl::syntax {
namespace {

// Names after which `<` opens a type argument. After other names type() leaves the `<` to its
// caller, and in an expression it is read as less-than, so a new templated type has to be added
// here.
const std::set<std::string, std::less<>> kTemplated = {
    "vec2",   "vec3",   "vec4",   "mat2x2", "mat2x3", "mat2x4", "mat3x2",     "mat3x3",  "mat3x4",
    "mat4x2", "mat4x3", "mat4x4", "array",  "ptr",    "atomic", "texture_2d", "bitcast",
};

// Words the subset leaves out, with what to say about each.
std::optional<std::string> unsupported_word(std::string_view w) {
  // The lexer gives these words as plain Ident tokens. name(), primary(), statement() and global()
  // ask here before using a word, so the message names the construct instead of a later syntax
  // error; nullopt means there is no objection.
  if (w == "while" || w == "loop")
    return fmt::format("`{}` isn't supported (use `for` with a fixed count)", w);
  if (w == "switch") return std::string("`switch` isn't supported (use `if` and `else`)");
  if (w == "override" || w == "enable" || w == "requires" || w == "diagnostic" ||
      w == "const_assert")
    return fmt::format("`{}` isn't supported", w);
  return std::nullopt;
}

// On success a method leaves i_ just past what it read. On failure the error is handed straight up
// and parsing ends, so i_ and half-built nodes need no restoring.
class Parser {
 public:
  // The list must not be empty and must end with the End token that lex() adds: peek() computes
  // size() - 1, which would wrap round for an empty list.
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  std::expected<Module, Diagnostic> run() {
    Module m;
    while (!at_end()) {
      // Stray semicolons between declarations are skipped, which also covers one written after a
      // struct's closing brace.
      if (accept(";")) continue;
      auto d = global();
      if (!d) return std::unexpected(d.error());
      m.decls.push_back(std::move(*d));
    }
    return m;
  }

 private:
  using Fail = std::unexpected<Diagnostic>;
  template <class T>
  using R = std::expected<T, Diagnostic>;

  // Past the last token this returns the last one again, so lookahead near the end sees End
  // instead of reading out of range.
  const Token& peek(std::size_t k = 0) const { return t_[std::min(i_ + k, t_.size() - 1)]; }
  bool at_end() const { return peek().kind == Tok::End; }
  // Compares the whole token text, so `<` doesn't match `<=`, and keywords can be tested just like
  // punctuation. Numbers are excluded by kind.
  bool is(std::string_view p, std::size_t k = 0) const {
    const Token& t = peek(k);
    return (t.kind == Tok::Punct || t.kind == Tok::Ident) && t.text == p;
  }
  bool accept(std::string_view p) {
    if (!is(p)) return false;
    ++i_;
    return true;
  }
  static Fail fail(Pos at, std::string message) {
    return Fail(Diagnostic{at.line, at.column, std::move(message)});
  }
  Fail fail_here(std::string_view wanted) const {
    const Token& t = peek();
    const std::string found =
        t.kind == Tok::End ? std::string("the end of the shader") : fmt::format("`{}`", t.text);
    return fail(t.pos, fmt::format("expected {}, found {}", wanted, found));
  }
  R<Pos> expect(std::string_view p) {
    if (!is(p)) return fail_here(fmt::format("`{}`", p));
    return t_[i_++].pos;
  }
  // A '>' that closes a template may be the first character of ">>", ">=" or ">>=".
  R<void> expect_close_angle() {
    Token& t = t_[std::min(i_, t_.size() - 1)];
    if (t.kind == Tok::Punct && t.text == ">") {
      ++i_;
      return {};
    }
    if (t.kind == Tok::Punct && (t.text == ">>" || t.text == ">=" || t.text == ">>=")) {
      // Takes off one `>` and leaves i_ where it is, so the rest is there for the next reader. In
      // `array<vec2<f32>>` the inner type turns `>>` into `>` and the outer one consumes it; in
      // `array<f32, 2>= x` the `=` that remains introduces the value.
      t.text = t.text.substr(1);
      ++t.pos.column;
      return {};
    }
    return fail_here("`>`");
  }
  R<std::pair<std::string, Pos>> name() {
    const Token& t = peek();
    if (t.kind != Tok::Ident) return fail_here("a name");
    if (auto why = unsupported_word(t.text)) return fail(t.pos, *why);
    static const std::set<std::string, std::less<>> keywords = {
        "fn",     "let",   "var",      "const",   "struct", "if",    "else", "for",
        "return", "break", "continue", "discard", "true",   "false", "alias"};
    if (keywords.contains(t.text))
      return fail(t.pos, fmt::format("`{}` is a keyword and can't be a name", t.text));
    ++i_;
    return std::pair{t.text, t.pos};
  }

  R<std::vector<Attribute>> attributes() {
    std::vector<Attribute> out;
    while (is("@")) {
      const Pos at = peek().pos;
      ++i_;
      const Token& t = peek();
      if (t.kind != Tok::Ident) return fail_here("an attribute name");
      // Any word is taken as an attribute name, keywords included; whether it is a known one isn't
      // decided here.
      Attribute a{t.text, {}, at};
      ++i_;
      if (accept("(")) {
        while (!is(")")) {
          const Token& v = peek();
          if (v.kind != Tok::Ident && v.kind != Tok::Int) return fail_here("an attribute value");
          // Integers are stored as their decimal value, not as written: `@location(0x10)` and
          // `@location(16u)` both give the argument `16`.
          a.args.push_back(v.kind == Tok::Int ? std::to_string(v.int_value) : v.text);
          ++i_;
          // After a comma the loop tests for `)` again, so a trailing comma is accepted.
          if (!accept(",")) break;
        }
        if (auto e = expect(")"); !e) return Fail(e.error());
      }
      out.push_back(std::move(a));
    }
    return out;
  }

  R<TypeExpr> type() {
    // Types nest through their arguments, so each level is counted. The guard has to come before
    // the check for this level to be included.
    const Deeper deeper(depth_);
    if (auto d = check_depth(); !d) return Fail(d.error());
    const Token& t = peek();
    if (t.kind != Tok::Ident) return fail_here("a type");
    TypeExpr ty{t.text, {}, std::nullopt, std::nullopt, t.pos};
    ++i_;
    // A templated name without `<` is accepted too and leaves args empty.
    if (kTemplated.contains(ty.name) && is("<")) {
      ++i_;
      if (ty.name == "ptr") return fail(ty.pos, "pointers aren't supported");
      auto elem = type();
      if (!elem) return elem;
      ty.args.push_back(std::move(*elem));
      if (ty.name == "array") {
        if (accept(",")) {
          // The length is a single integer or a single name, stored in count or count_name;
          // without a length both stay empty. A sum such as `N + 1` fails at the `+`, where the
          // closing `>` is expected.
          const Token& n = peek();
          if (n.kind == Tok::Int) {
            ty.count = n.int_value;
          } else if (n.kind == Tok::Ident) {
            ty.count_name = n.text;
          } else {
            return fail_here("the array's length");
          }
          ++i_;
          accept(",");
        }
      } else if (accept(",")) {
        return fail(peek().pos, fmt::format("`{}` takes one type", ty.name));
      }
      if (auto e = expect_close_angle(); !e) return Fail(e.error());
    }
    return ty;
  }

  // --- expressions ---
  R<ExprPtr> expression() {
    const Deeper deeper(depth_);
    if (auto d = check_depth(); !d) return Fail(d.error());
    // Set by relational() when the left side is a single unary expression, with no binary operator
    // outside parentheses. The bitwise branch depends on it: `a + b & c` is refused and `(a + b) &
    // c` is accepted.
    bool unary_only = false;
    auto lhs = relational(&unary_only);
    if (!lhs) return lhs;
    if (is("&&") || is("||")) {
      const std::string op = peek().text;
      // Repeats one operator and groups to the left: `a && b && c` becomes `(a && b) && c`.
      while (is(op)) {
        const Pos at = peek().pos;
        ++i_;
        auto rhs = relational(nullptr);
        if (!rhs) return rhs;
        *lhs = binary(op, at, std::move(*lhs), std::move(*rhs));
        // The loop adds a tree level per operator without recursing, so depth_ doesn't notice it.
        // Checking the node's own depth stops a long chain from growing a tree that could overflow
        // the stack of anything that walks it recursively, its destruction included.
        if ((*lhs)->depth > kMaxDepth) return fail(at, "this is nested too deeply");
      }
      if (is("&&") || is("||")) return fail(peek().pos, "mixing `&&` and `||` needs parentheses");
      return lhs;
    }
    if (is("&") || is("|") || is("^")) {
      if (!unary_only)
        return fail(peek().pos,
                    fmt::format("`{}` needs parentheses around a longer operand", peek().text));
      const std::string op = peek().text;
      while (is(op)) {
        const Pos at = peek().pos;
        ++i_;
        // Operands are unary, so in `a & b + c` the `+` is left over for the caller, which expects
        // something else there and reports it.
        auto rhs = unary();
        if (!rhs) return rhs;
        *lhs = binary(op, at, std::move(*lhs), std::move(*rhs));
        if ((*lhs)->depth > kMaxDepth) return fail(at, "this is nested too deeply");
      }
      if (is("&") || is("|") || is("^") || is("&&") || is("||"))
        return fail(peek().pos, "mixing bitwise operators needs parentheses");
    }
    return lhs;
  }

  // Reads at most one comparison. unary_only is an optional out-parameter whose value travels up
  // from multiplicative() through additive() and shift(); each layer makes it false once it has
  // used an operator of its own.
  R<ExprPtr> relational(bool* unary_only) {
    bool shift_unary = false;
    auto lhs = shift(&shift_unary);
    if (!lhs) return lhs;
    static constexpr std::string_view ops[] = {"==", "!=", "<", ">", "<=", ">="};
    for (auto op : ops)
      if (is(op)) {
        const Pos at = peek().pos;
        ++i_;
        // Only the shape of the left side is passed up, so no flag is asked for here.
        auto rhs = shift(nullptr);
        if (!rhs) return rhs;
        auto e = binary(std::string(op), at, std::move(*lhs), std::move(*rhs));
        for (auto again : ops)
          if (is(again)) return fail(peek().pos, "comparisons can't be chained; add parentheses");
        if (unary_only) *unary_only = false;
        return e;
      }
    if (unary_only) *unary_only = shift_unary;
    return lhs;
  }

  R<ExprPtr> shift(bool* unary_only) {
    bool add_unary = false;
    auto lhs = additive(&add_unary);
    if (!lhs) return lhs;
    if (is("<<") || is(">>")) {
      // `a + b << c` is refused and `(a + b) << c` is accepted. The right side is a unary and
      // there is no loop, so `a << b << c` stops at the second `<<`.
      if (!add_unary) return fail(peek().pos, "a shift needs parentheses around a longer operand");
      const std::string op = peek().text;
      const Pos at = peek().pos;
      ++i_;
      auto rhs = unary();
      if (!rhs) return rhs;
      if (unary_only) *unary_only = false;
      return binary(op, at, std::move(*lhs), std::move(*rhs));
    }
    if (unary_only) *unary_only = add_unary;
    return lhs;
  }

  R<ExprPtr> additive(bool* unary_only) {
    bool mul_unary = false;
    auto lhs = multiplicative(&mul_unary);
    if (!lhs) return lhs;
    bool any = false;
    while (is("+") || is("-")) {
      const std::string op = peek().text;
      const Pos at = peek().pos;
      ++i_;
      // Operands come from multiplicative(), so `a + b * c` groups as `a + (b * c)`, while the
      // loop groups `a - b - c` as `(a - b) - c`.
      auto rhs = multiplicative(nullptr);
      if (!rhs) return rhs;
      *lhs = binary(op, at, std::move(*lhs), std::move(*rhs));
      if ((*lhs)->depth > kMaxDepth) return fail(at, "this is nested too deeply");
      any = true;
    }
    // True for `a`, `-a` and `(a + b)`; false for `a * b` because of mul_unary, and for `a + b`
    // because of any.
    if (unary_only) *unary_only = mul_unary && !any;
    return lhs;
  }

  R<ExprPtr> multiplicative(bool* unary_only) {
    auto lhs = unary();
    if (!lhs) return lhs;
    bool any = false;
    while (is("*") || is("/") || is("%")) {
      const std::string op = peek().text;
      const Pos at = peek().pos;
      ++i_;
      auto rhs = unary();
      if (!rhs) return rhs;
      *lhs = binary(op, at, std::move(*lhs), std::move(*rhs));
      if ((*lhs)->depth > kMaxDepth) return fail(at, "this is nested too deeply");
      any = true;
    }
    if (unary_only) *unary_only = !any;
    return lhs;
  }

  static ExprPtr binary(std::string op, Pos at, ExprPtr a, ExprPtr b) {
    auto e = std::make_unique<Expr>();
    // Must be read before a and b are moved into args below, since both are null afterwards.
    e->depth = 1 + std::max(a->depth, b->depth);
    e->kind = ExprKind::Binary;
    e->op = std::move(op);
    e->pos = at;
    e->args.push_back(std::move(a));
    e->args.push_back(std::move(b));
    return e;
  }

  R<ExprPtr> unary() {
    // A run of operators such as `!!!x` recurses here without going through expression(), so this
    // method needs its own guard.
    const Deeper deeper(depth_);
    if (auto d = check_depth(); !d) return Fail(d.error());
    if (is("-") || is("!") || is("~")) {
      auto e = std::make_unique<Expr>();
      e->kind = ExprKind::Unary;
      e->op = peek().text;
      e->pos = peek().pos;
      ++i_;
      auto operand = unary();
      if (!operand) return operand;
      e->depth = 1 + (*operand)->depth;
      e->args.push_back(std::move(*operand));
      if (e->depth > kMaxDepth) return fail(e->pos, "this is nested too deeply");
      return e;
    }
    // Reached when `&` or `*` stands where an operand should start; the binary forms are consumed
    // by the loops in the callers. Assignment targets are read by unary() too, so `*p = 1` gets
    // this message.
    if (is("&") || is("*")) return fail(peek().pos, "pointers aren't supported");
    return postfix();
  }

  R<ExprPtr> postfix() {
    // Each suffix wraps what has been read so far: `a.b[i]` becomes an Index whose first argument
    // is the Member `a.b` and whose second is `i`. Since unary() calls this for its operand,
    // `-a.b` means `-(a.b)`.
    auto e = primary();
    if (!e) return e;
    while (true) {
      if (is(".")) {
        const Pos at = peek().pos;
        ++i_;
        const Token& t = peek();
        if (t.kind != Tok::Ident) return fail_here("a member name");
        auto m = std::make_unique<Expr>();
        m->kind = ExprKind::Member;
        m->pos = at;
        m->name = t.text;
        ++i_;
        m->depth = 1 + (*e)->depth;
        m->args.push_back(std::move(*e));
        *e = std::move(m);
        // Suffix chains also grow the tree in a loop, so the finished depth is checked here as it
        // is for binary operators.
        if ((*e)->depth > kMaxDepth) return fail(at, "this is nested too deeply");
      } else if (is("[")) {
        const Pos at = peek().pos;
        ++i_;
        auto index = expression();
        if (!index) return index;
        if (auto c = expect("]"); !c) return Fail(c.error());
        auto x = std::make_unique<Expr>();
        x->kind = ExprKind::Index;
        x->pos = at;
        x->depth = 1 + std::max((*e)->depth, (*index)->depth);
        x->args.push_back(std::move(*e));
        x->args.push_back(std::move(*index));
        *e = std::move(x);
        if ((*e)->depth > kMaxDepth) return fail(at, "this is nested too deeply");
      } else {
        return e;
      }
    }
  }

  R<std::vector<ExprPtr>> arguments() {
    // A nested call costs three levels: one here, one in expression() and one in unary().
    const Deeper deeper(depth_);
    if (auto d = check_depth(); !d) return Fail(d.error());
    std::vector<ExprPtr> out;
    if (auto o = expect("("); !o) return Fail(o.error());
    while (!is(")")) {
      auto a = expression();
      if (!a) return Fail(a.error());
      out.push_back(std::move(*a));
      if (!accept(",")) break;
    }
    if (auto c = expect(")"); !c) return Fail(c.error());
    return out;
  }

  R<ExprPtr> primary() {
    const Token& t = peek();
    auto e = std::make_unique<Expr>();
    e->pos = t.pos;
    if (t.kind == Tok::Int || t.kind == Tok::Float) {
      e->kind = t.kind == Tok::Int ? ExprKind::Int : ExprKind::Float;
      e->int_value = t.int_value;
      e->float_value = t.float_value;
      e->suffix = t.suffix;
      ++i_;
      return e;
    }
    // Parentheses add no node: the inner expression is returned with its own position and e is
    // dropped. They still cost two levels each, so in a module-scope value 63 nested pairs take
    // depth_ to 2 * 64 = 128, and one more pair is refused.
    if (accept("(")) {
      auto inner = expression();
      if (!inner) return inner;
      if (auto c = expect(")"); !c) return Fail(c.error());
      return inner;
    }
    if (t.kind != Tok::Ident) return fail_here("an expression");
    if (t.text == "true" || t.text == "false") {
      e->kind = ExprKind::Bool;
      e->bool_value = t.text == "true";
      ++i_;
      return e;
    }
    if (auto why = unsupported_word(t.text)) return fail(t.pos, *why);
    // Looks one token past the name, so `vec3<f32>(x)` is read as a call with a type, while
    // `vec3(x)` goes on to the plain call below and gets none.
    if (kTemplated.contains(t.text) && is("<", 1)) {
      auto ty = type();
      if (!ty) return Fail(ty.error());
      e->kind = ExprKind::Call;
      e->name = ty->name;
      // For `bitcast<u32>(x)` the stored type is the `u32` between the brackets; for
      // `vec2<f32>(x)` it is the whole `vec2<f32>`.
      if (ty->name == "bitcast") {
        if (ty->args.empty()) return fail(e->pos, "`bitcast` needs a type");
        e->type = std::move(ty->args.front());
      } else {
        e->type = std::move(*ty);
      }
      auto args = arguments();
      if (!args) return Fail(args.error());
      e->args = std::move(*args);
      // One more than the deepest argument; without arguments the depth keeps its initial value.
      for (const auto& a : e->args) e->depth = std::max(e->depth, 1 + a->depth);
      if (e->depth > kMaxDepth) return fail(e->pos, "this is nested too deeply");
      return e;
    }
    e->name = t.text;
    ++i_;
    if (is("(")) {
      e->kind = ExprKind::Call;
      auto args = arguments();
      if (!args) return Fail(args.error());
      e->args = std::move(*args);
      for (const auto& a : e->args) e->depth = std::max(e->depth, 1 + a->depth);
      if (e->depth > kMaxDepth) return fail(e->pos, "this is nested too deeply");
      return e;
    }
    e->kind = ExprKind::Ident;
    return e;
  }

  // --- statements ---
  R<std::vector<StmtPtr>> block() {
    if (auto o = expect("{"); !o) return Fail(o.error());
    std::vector<StmtPtr> out;
    while (!is("}")) {
      // Without this test a missing brace would surface from statement() as a missing expression.
      if (at_end()) return fail_here("`}`");
      if (accept(";")) continue;
      auto s = statement();
      if (!s) return Fail(s.error());
      out.push_back(std::move(*s));
    }
    ++i_;
    return out;
  }

  R<StmtPtr> declaration(StmtKind kind) {
    auto s = std::make_unique<Stmt>();
    s->kind = kind;
    s->pos = peek().pos;
    // Skips the keyword, which the caller has already looked at. The closing `;` is left to the
    // caller, as both statement() and for_statement() expect it themselves.
    ++i_;
    if (kind == StmtKind::Var && is("<"))
      return fail(peek().pos, "a variable inside a function can't name an address space");
    auto n = name();
    if (!n) return Fail(n.error());
    s->name = n->first;
    if (accept(":")) {
      auto ty = type();
      if (!ty) return Fail(ty.error());
      s->type = std::move(*ty);
    }
    if (accept("=")) {
      auto v = expression();
      if (!v) return Fail(v.error());
      s->value = std::move(*v);
    } else if (kind != StmtKind::Var) {
      // `let` and `const` can't go without a value, even when a type is given.
      return fail_here("`=`");
    }
    if (kind == StmtKind::Var && !s->type && !s->value)
      return fail(s->pos, "a variable needs a type or a starting value");
    return s;
  }

  // An assignment, increment or call: the forms that may also open and step a `for`.
  R<StmtPtr> simple_statement() {
    auto s = std::make_unique<Stmt>();
    s->pos = peek().pos;
    // `_` is lexed as an ordinary name, so the `=` after it is checked as well. The value is kept
    // and target stays null.
    if (is("_") && is("=", 1)) {
      i_ += 2;
      s->kind = StmtKind::Phony;
      auto v = expression();
      if (!v) return Fail(v.error());
      s->value = std::move(*v);
      return s;
    }
    // Reads names with their members and indexes but stops before a binary operator, so `a + b =
    // c` is refused below instead of becoming an assignment to a sum.
    auto lhs = unary();
    if (!lhs) return Fail(lhs.error());
    static constexpr std::string_view assign_ops[] = {
        "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
    for (auto op : assign_ops)
      if (is(op)) {
        ++i_;
        s->kind = StmtKind::Assign;
        // Kept with its `=`, as in `+=`; a plain assignment has just `=` here.
        s->op = std::string(op);
        s->target = std::move(*lhs);
        auto v = expression();
        if (!v) return Fail(v.error());
        s->value = std::move(*v);
        return s;
      }
    if (is("++") || is("--")) {
      s->kind = is("++") ? StmtKind::Increment : StmtKind::Decrement;
      ++i_;
      s->target = std::move(*lhs);
      return s;
    }
    // Of the expressions without an assignment or increment, a call alone may stand as a
    // statement. Because parentheses leave no node, `(f())` counts as one too.
    if ((*lhs)->kind == ExprKind::Call) {
      s->kind = StmtKind::Call;
      s->value = std::move(*lhs);
      return s;
    }
    return fail(s->pos, "this expression does nothing on its own; expected a statement");
  }

  R<StmtPtr> statement() {
    const Deeper deeper(depth_);
    if (auto d = check_depth(); !d) return Fail(d.error());
    const Token& t = peek();
    if (t.kind == Tok::Ident) {
      if (auto why = unsupported_word(t.text)) return fail(t.pos, *why);
      if (t.text == "let" || t.text == "var" || t.text == "const") {
        auto s = declaration(t.text == "let"   ? StmtKind::Let
                             : t.text == "var" ? StmtKind::Var
                                               : StmtKind::Const);
        if (!s) return s;
        if (auto e = expect(";"); !e) return Fail(e.error());
        return s;
      }
      if (t.text == "if") return if_statement();
      if (t.text == "for") return for_statement();
      if (t.text == "return") {
        auto s = std::make_unique<Stmt>();
        s->kind = StmtKind::Return;
        s->pos = t.pos;
        ++i_;
        // A bare `return;` leaves value null.
        if (!is(";")) {
          auto v = expression();
          if (!v) return Fail(v.error());
          s->value = std::move(*v);
        }
        if (auto e = expect(";"); !e) return Fail(e.error());
        return s;
      }
      if (t.text == "break" || t.text == "continue" || t.text == "discard") {
        auto s = std::make_unique<Stmt>();
        s->kind = t.text == "break"      ? StmtKind::Break
                  : t.text == "continue" ? StmtKind::Continue
                                         : StmtKind::Discard;
        s->pos = t.pos;
        ++i_;
        if (s->kind == StmtKind::Break && is("if"))
          return fail(peek().pos, "`break if` belongs to `loop`, which isn't supported");
        if (auto e = expect(";"); !e) return Fail(e.error());
        return s;
      }
    }
    if (is("{")) {
      auto s = std::make_unique<Stmt>();
      s->kind = StmtKind::Block;
      s->pos = t.pos;
      auto b = block();
      if (!b) return Fail(b.error());
      s->body = std::move(*b);
      return s;
    }
    // What no keyword or brace has claimed is read here. simple_statement() leaves the `;` unread
    // because the step of a `for` has none.
    auto s = simple_statement();
    if (!s) return s;
    if (auto e = expect(";"); !e) return Fail(e.error());
    return s;
  }

  R<StmtPtr> if_statement() {
    // `else if` calls this method directly, not through statement(), so it needs its own guard to
    // bound a long chain.
    const Deeper deeper(depth_);
    if (auto d = check_depth(); !d) return Fail(d.error());
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::If;
    s->pos = peek().pos;
    ++i_;
    // Parentheses round the condition are optional, being just part of the expression. The braces
    // aren't, since block() demands them.
    auto cond = expression();
    if (!cond) return Fail(cond.error());
    s->value = std::move(*cond);
    auto then = block();
    if (!then) return Fail(then.error());
    s->body = std::move(*then);
    if (accept("else")) {
      // else_branch holds an If for `else if` and a Block for a plain `else`, and stays null when
      // there is no `else`.
      if (is("if")) {
        auto next = if_statement();
        if (!next) return next;
        s->else_branch = std::move(*next);
      } else {
        auto b = std::make_unique<Stmt>();
        b->kind = StmtKind::Block;
        b->pos = peek().pos;
        auto body = block();
        if (!body) return Fail(body.error());
        b->body = std::move(*body);
        s->else_branch = std::move(b);
      }
    }
    return s;
  }

  R<StmtPtr> for_statement() {
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::For;
    s->pos = peek().pos;
    ++i_;
    if (auto o = expect("("); !o) return Fail(o.error());
    // Each of the three header parts may be missing, and its field then stays null, so `for (;;)
    // {}` parses. The opening part may be a declaration; the step may not.
    if (!is(";")) {
      R<StmtPtr> init = is("let")     ? declaration(StmtKind::Let)
                        : is("var")   ? declaration(StmtKind::Var)
                        : is("const") ? declaration(StmtKind::Const)
                                      : simple_statement();
      if (!init) return init;
      s->init = std::move(*init);
    }
    if (auto e = expect(";"); !e) return Fail(e.error());
    if (!is(";")) {
      auto cond = expression();
      if (!cond) return Fail(cond.error());
      s->value = std::move(*cond);
    }
    if (auto e = expect(";"); !e) return Fail(e.error());
    if (!is(")")) {
      auto step = simple_statement();
      if (!step) return step;
      s->step = std::move(*step);
    }
    if (auto c = expect(")"); !c) return Fail(c.error());
    auto body = block();
    if (!body) return Fail(body.error());
    s->body = std::move(*body);
    return s;
  }

  // --- module scope ---
  // "open (@attributes name: type),* close": a struct's members or a function's parameters.
  R<std::vector<Member>> fields(std::string_view open, std::string_view close) {
    // An empty list is accepted, as functions without parameters need; global() refuses an empty
    // struct itself.
    if (auto o = expect(open); !o) return Fail(o.error());
    std::vector<Member> out;
    while (!is(close)) {
      auto attrs = attributes();
      if (!attrs) return Fail(attrs.error());
      auto n = name();
      if (!n) return Fail(n.error());
      if (auto c = expect(":"); !c) return Fail(c.error());
      auto ty = type();
      if (!ty) return Fail(ty.error());
      // The position stored is that of the name, not of the attributes before it.
      out.push_back(Member{n->first, std::move(*ty), std::move(*attrs), n->second});
      if (!accept(",")) break;
    }
    if (auto c = expect(close); !c) return Fail(c.error());
    return out;
  }

  R<Decl> global() {
    // Attributes stand before the keyword, so they are read before the kind is known and are kept
    // whatever the declaration turns out to be.
    auto attrs = attributes();
    if (!attrs) return Fail(attrs.error());
    Decl d;
    d.attributes = std::move(*attrs);
    const Token& t = peek();
    // Points at the keyword, after any attributes.
    d.pos = t.pos;
    if (t.kind != Tok::Ident) return fail_here("a declaration");
    if (auto why = unsupported_word(t.text)) return fail(t.pos, *why);
    if (t.text == "struct") {
      d.kind = DeclKind::Struct;
      ++i_;
      auto n = name();
      if (!n) return Fail(n.error());
      d.name = n->first;
      auto members = fields("{", "}");
      if (!members) return Fail(members.error());
      d.members = std::move(*members);
      if (d.members.empty()) return fail(d.pos, "a struct needs at least one member");
      return d;
    }
    if (t.text == "alias") {
      d.kind = DeclKind::Alias;
      ++i_;
      auto n = name();
      if (!n) return Fail(n.error());
      d.name = n->first;
      if (auto e = expect("="); !e) return Fail(e.error());
      auto ty = type();
      if (!ty) return Fail(ty.error());
      d.type = std::move(*ty);
      if (auto e = expect(";"); !e) return Fail(e.error());
      return d;
    }
    if (t.text == "const") {
      d.kind = DeclKind::Const;
      ++i_;
      auto n = name();
      if (!n) return Fail(n.error());
      d.name = n->first;
      if (accept(":")) {
        auto ty = type();
        if (!ty) return Fail(ty.error());
        d.type = std::move(*ty);
      }
      if (auto e = expect("="); !e) return Fail(e.error());
      auto v = expression();
      if (!v) return Fail(v.error());
      d.value = std::move(*v);
      if (auto e = expect(";"); !e) return Fail(e.error());
      return d;
    }
    if (t.text == "var") {
      d.kind = DeclKind::Var;
      ++i_;
      if (accept("<")) {
        const Token& space = peek();
        if (space.kind != Tok::Ident) return fail_here("an address space");
        d.address_space = space.text;
        ++i_;
        if (accept(",")) {
          // The access mode has to be a word, but it isn't stored in d.
          if (peek().kind != Tok::Ident) return fail_here("an access mode");
          ++i_;
        }
        if (auto e = expect_close_angle(); !e) return Fail(e.error());
      }
      auto n = name();
      if (!n) return Fail(n.error());
      d.name = n->first;
      // At module scope the type is required and the value optional, whereas declaration() accepts
      // a local `var` with either one alone.
      if (auto c = expect(":"); !c) return Fail(c.error());
      auto ty = type();
      if (!ty) return Fail(ty.error());
      d.type = std::move(*ty);
      if (accept("=")) {
        auto v = expression();
        if (!v) return Fail(v.error());
        d.value = std::move(*v);
      }
      if (auto e = expect(";"); !e) return Fail(e.error());
      return d;
    }
    if (t.text == "fn") {
      d.kind = DeclKind::Function;
      ++i_;
      auto n = name();
      if (!n) return Fail(n.error());
      d.name = n->first;
      auto params = fields("(", ")");
      if (!params) return Fail(params.error());
      d.params = std::move(*params);
      // Without `->` the result isn't set. Its attributes are kept apart from the function's own:
      // in `-> @location(0) vec4<f32>` they go to result_attributes.
      if (accept("->")) {
        auto rattrs = attributes();
        if (!rattrs) return Fail(rattrs.error());
        d.result_attributes = std::move(*rattrs);
        auto ty = type();
        if (!ty) return Fail(ty.error());
        d.result = std::move(*ty);
      }
      auto body = block();
      if (!body) return Fail(body.error());
      d.body = std::move(*body);
      return d;
    }
    return fail_here("a declaration (`fn`, `struct`, `const`, `var` or `alias`)");
  }

  // Nesting is bounded, so a deep input can't exhaust the stack.
  static constexpr int kMaxDepth = 128;
  // Counts one open call for as long as it lives, so each return path, errors included, gives the
  // level back. Copying is deleted because a copy would decrement without having incremented.
  struct Deeper {
    explicit Deeper(int& d) : depth(d) { ++depth; }
    ~Deeper() { --depth; }
    Deeper(const Deeper&) = delete;
    Deeper& operator=(const Deeper&) = delete;
    int& depth;
  };
  R<void> check_depth() const {
    // Called after Deeper has counted the current call, so level 128 passes and level 129 fails.
    if (depth_ > kMaxDepth) return fail(peek().pos, "this is nested too deeply");
    return {};
  }

  // Not resized after construction, so references from peek() stay valid while i_ moves on. The
  // text isn't fixed, though: expect_close_angle() shortens tokens in place.
  std::vector<Token> t_;
  std::size_t i_ = 0;
  // Number of guarded calls now open. The height of a finished expression is a separate count,
  // held in each Expr's depth.
  int depth_ = 0;
};

}  // namespace

std::expected<Module, Diagnostic> parse(std::string_view source) {
  // The whole source is lexed before parsing starts, so a bad character on the last line is
  // reported ahead of a syntax error on the first.
  auto tokens = lex(source);
  if (!tokens) return std::unexpected(tokens.error());
  return Parser(std::move(*tokens)).run();
}

}  // namespace qm_engine::wgsl::syntax
