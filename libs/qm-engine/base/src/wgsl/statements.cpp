/*
 * Translates WGSL statements into GLSL text while checking types, scopes and loops. `statement`
 * picks the case by kind and appends indented lines to `out`; `declaration` and `simple` return
 * text without a semicolon, so a `for` header can use them as well. Expressions go through `expr`,
 * which gets the expected type as a hint where one is known. Scopes are pushed and popped around
 * each body, and `loop_depth_` tells whether `break` and `continue` are allowed. Code after a
 * `fail` relies on the check having held, so `fail` must not return.
 */
#include <fmt/format.h>

#include "wgsl/translator.hpp"

namespace qm_engine::wgsl {

using syntax::Expr;
using syntax::ExprKind;
using syntax::Stmt;
using syntax::StmtKind;

namespace {

std::string pad(int indent) { return std::string(std::size_t(indent) * 2, ' '); }

// Adds the variable names an expression mentions to `out`; `v.x` adds `v`. A call that carries a
// type is a constructor such as `vec2<f32>(...)` and doesn't set `calls`.
void names_read(const Expr& e, std::set<std::string>& out, bool& calls) {
  if (e.kind == ExprKind::Ident) out.insert(e.name);
  if (e.kind == ExprKind::Call && !e.type) calls = true;  // may be a user function
  for (const auto& a : e.args) names_read(*a, out, calls);
}

// Follows members and indexes down to the variable that holds the value: `p.items[2].x` gives `p`.
// Gives an empty name when the chain ends in something other than an identifier.
std::string root_of(const Expr& e) {
  const Expr* x = &e;
  while (x->kind == ExprKind::Member || x->kind == ExprKind::Index) x = x->args[0].get();
  return x->kind == ExprKind::Ident ? x->name : std::string();
}

struct LoopFacts {
  // Holds root names, so a write to `v.x` counts as a write to `v`.
  std::set<std::string> assigned;
  // How many statements write to each name, not how often they run.
  std::map<std::string, int> assignments;
  bool exits = false;  // break, return or discard somewhere inside
  bool calls = false;
};

void scan(const Stmt& s, LoopFacts& f) {
  // The names read don't matter here; `names_read` is called only to spot function calls.
  std::set<std::string> ignored;
  switch (s.kind) {
    case StmtKind::Assign:
    case StmtKind::Increment:
    case StmtKind::Decrement: {
      const std::string r = root_of(*s.target);
      f.assigned.insert(r);
      ++f.assignments[r];
      names_read(*s.target, ignored, f.calls);
      if (s.value) names_read(*s.value, ignored, f.calls);
      break;
    }
    case StmtKind::Break:
    case StmtKind::Return:
    case StmtKind::Discard:
      // The returned value needn't be looked at, since an exit alone already ends the check in
      // `check_loop_ends`.
      f.exits = true;
      break;
    default:
      if (s.value) names_read(*s.value, ignored, f.calls);
      if (s.target) names_read(*s.target, ignored, f.calls);
      break;
  }
  for (const auto& b : s.body) scan(*b, f);
  if (s.else_branch) scan(*s.else_branch, f);
  if (s.init) scan(*s.init, f);
  if (s.step) scan(*s.step, f);
}

}  // namespace

// Looks only at the innermost scope, so a name may hide one from an outer scope but not repeat one
// in its own.
void Translator::declare_local(const std::string& name, Symbol s, Pos at) {
  check_name(name, at);
  auto& scope = scopes_.back();
  if (scope.contains(name)) fail(at, fmt::format("`{}` is already declared here", name));
  scope.emplace(name, std::move(s));
}

std::string Translator::declaration(const Stmt& s) {
  std::optional<Ty> declared;
  if (s.type) declared = resolve_type(*s.type);
  Val v;
  if (s.value) {
    // The initialiser is translated before the name is declared, so `let x = x + 1;` reads the
    // outer `x`.
    v = expr(*s.value, declared ? &*declared : nullptr);
    if (declared) v = convert_to(std::move(v), *declared, s.value->pos);
  }
  Symbol sym;
  sym.kind = s.kind == StmtKind::Let   ? Symbol::Let
             : s.kind == StmtKind::Var ? Symbol::Var
                                       : Symbol::Const;
  if (s.kind == StmtKind::Const) {
    if (!v.constant) fail(s.value->pos, "a `const` needs a value known before the shader runs");
    // `const n = 2;` can then serve as an i32 in one place and an f32 in another. No GLSL is
    // written for it, and callers skip the empty text.
    if (!declared && v.type.is_abstract() && v.number) {  // stays abstract: used by value
      sym.type = v.type;
      sym.number = v.number;
      declare_local(s.name, sym, s.pos);
      return "";
    }
  }
  // Without a declared type an abstract value takes its WGSL default: `var x = 1;` becomes an i32,
  // `var x = 1.0;` an f32.
  if (!declared && s.value) concretize_default(v, s.value->pos);
  const Ty t = declared ? *declared : v.type;
  if (!t.is_storable()) fail(s.pos, fmt::format("`{}` can't hold `{}`", s.name, type_name(t)));
  sym.type = t;
  sym.glsl = glsl_ident(s.name);
  if (s.kind == StmtKind::Const && v.number) sym.number = v.number;
  // WGSL starts a `var` without a value at zero, while a GLSL local would be undefined, so the
  // zero is written out.
  const std::string init = s.value ? v.text : zero_value(t);
  declare_local(s.name, sym, s.pos);
  return fmt::format("{}{} {} = {}", s.kind == StmtKind::Const ? "const " : "", glsl_type(t),
                     sym.glsl, init);
}

std::string Translator::simple(const Stmt& s) {
  switch (s.kind) {
    case StmtKind::Phony:
    case StmtKind::Call: {
      // A phony assignment has no target in GLSL; its expression is written as a statement of its
      // own.
      Val v = expr(*s.value);
      concretize_default(v, s.value->pos);
      if (s.kind == StmtKind::Call && v.type.kind != Ty::Void && s.value->kind == ExprKind::Call) {
        // WGSL lets a call's value be dropped only for user functions.
        const Symbol* callee = lookup(s.value->name);
        if (!callee || callee->kind != Symbol::Function)
          fail(s.pos, fmt::format("the value of `{}` is never used", s.value->name));
      }
      return v.text;
    }
    case StmtKind::Increment:
    case StmtKind::Decrement: {
      Val t = expr(*s.target);
      if (!t.assignable) fail(s.pos, "only a `var` or a part of one can change");
      if (!(t.type.kind == Ty::I32 || t.type.kind == Ty::U32))
        fail(s.pos, fmt::format("`{}` needs an i32 or u32, found `{}`",
                                s.kind == StmtKind::Increment ? "++" : "--", type_name(t.type)));
      return t.text + (s.kind == StmtKind::Increment ? "++" : "--");
    }
    case StmtKind::Assign: {
      Val t = expr(*s.target);
      if (!t.assignable) fail(s.target->pos, "only a `var` or a part of one can change");
      // The target's type is the hint, so a plain `1` can become a float when assigned to an f32.
      Val v = expr(*s.value, &t.type);
      if (s.op == "=") {
        v = convert_to(std::move(v), t.type, s.value->pos);
        return fmt::format("{} = {}", t.text, v.text);
      }
      // `x += y` is written as `x = x + y`, so it goes through the same operator checks as a plain
      // expression. Only the last character is cut: `<<=` gives `<<`.
      const std::string op = s.op.substr(0, s.op.size() - 1);
      Val r = binary_values(op, t, std::move(v), s.pos);
      // With an f32 `s` and a vec3 `v`, `s *= v` would yield a vec3, which `s` can't hold.
      if (!(r.type == t.type))
        fail(s.pos, fmt::format("`{}` would change the type of `{}`", s.op, type_name(t.type)));
      return fmt::format("{} = {}", t.text, r.text);
    }
    default:
      fail(s.pos, "expected an assignment, an increment or a call");
  }
}

// Rejects loops that can be seen never to end, and lets through whatever it can't decide. Those
// are still stopped by the step budget that `statement` writes into each loop.
void Translator::check_loop_ends(const Stmt& s) {
  if (!s.value) fail(s.pos, "this `for` has no condition, so it never ends");
  std::set<std::string> read;
  bool calls = false;
  names_read(*s.value, read, calls);
  LoopFacts f;
  f.calls = calls;
  for (const auto& b : s.body) scan(*b, f);
  if (s.step) scan(*s.step, f);
  // An exit may end the loop, and a called function may change a variable the condition reads, so
  // nothing can be proved.
  if (f.exits || f.calls) return;
  bool changes = false;
  for (const auto& r : read) changes = changes || f.assigned.contains(r);
  if (!changes) fail(s.pos, "this loop never ends: nothing in it changes its condition");
  // A counter compared with a bound and stepped away from it, and changed nowhere else.
  const Expr& c = *s.value;
  // From here on only the form `counter op bound` is judged, with the counter on the left.
  if (c.kind != ExprKind::Binary || c.args[0]->kind != ExprKind::Ident || !s.step) return;
  const std::string& counter = c.args[0]->name;
  std::set<std::string> bound_reads;
  bool bound_calls = false;
  names_read(*c.args[1], bound_reads, bound_calls);
  // One write in body and step together, which the next test ties to the step. A bound that
  // depends on the counter moves along with it, so direction alone would prove nothing.
  if (bound_reads.contains(counter) || f.assignments[counter] != 1) return;
  const Stmt& step = *s.step;
  if (step.target == nullptr || step.target->kind != ExprKind::Ident ||
      step.target->name != counter)
    return;
  int direction = 0;  // +1 up, -1 down
  if (step.kind == StmtKind::Increment)
    direction = 1;
  else if (step.kind == StmtKind::Decrement)
    direction = -1;
  else if (step.kind == StmtKind::Assign && (step.op == "+=" || step.op == "-=") &&
           (step.value->kind == ExprKind::Int || step.value->kind == ExprKind::Float)) {
    // Only a literal amount has a known sign. With any other expression the direction stays 0 and
    // the loop is accepted.
    const double amount =
        step.value->kind == ExprKind::Int ? double(step.value->int_value) : step.value->float_value;
    if (amount == 0)
      fail(step.pos, fmt::format("this loop never ends: `{}` doesn't move", counter));
    // `-= 2` has a positive amount but isn't `+=`, so the two sides differ and the direction is
    // -1.
    direction = (step.op == "+=") == (amount > 0) ? 1 : -1;
  }
  // Other operators, such as `!=`, set neither flag and pass. `i < 10` with `i--` wants up but
  // goes down, so it fails.
  const bool wants_up = c.op == "<" || c.op == "<=";
  const bool wants_down = c.op == ">" || c.op == ">=";
  if ((wants_up && direction < 0) || (wants_down && direction > 0))
    fail(step.pos, fmt::format("this loop never ends: `{}` moves away from its bound", counter));
}

// True when running the list is certain to reach a `return`; one such statement is enough. An `if`
// without `else` doesn't count, nor does a loop, whose body may not run at all.
bool Translator::returns(const std::vector<syntax::StmtPtr>& list) const {
  for (const auto& s : list) {
    if (s->kind == StmtKind::Return) return true;
    if (s->kind == StmtKind::Block && returns(s->body)) return true;
    if (s->kind == StmtKind::If && s->else_branch && returns(s->body)) {
      // The else branch is a block or another if: both must return.
      const Stmt& e = *s->else_branch;
      if (e.kind == StmtKind::Block ? returns(e.body) : returns_one(e)) return true;
    }
  }
  return false;
}

// Follows an `else if` chain one link at a time. If the last link has no `else`, the whole chain
// doesn't count as returning.
bool Translator::returns_one(const Stmt& s) const {
  if (s.kind == StmtKind::Return) return true;
  if (s.kind == StmtKind::Block) return returns(s.body);
  if (s.kind == StmtKind::If && s.else_branch && returns(s.body))
    return returns_one(*s.else_branch);
  return false;
}

void Translator::statements(const std::vector<syntax::StmtPtr>& list, int indent,
                            std::string& out) {
  for (const auto& s : list) statement(*s, indent, out);
}

void Translator::statement(const Stmt& s, int indent, std::string& out) {
  const std::string p = pad(indent);
  switch (s.kind) {
    case StmtKind::Block:
      out += p + "{\n";
      scopes_.emplace_back();
      statements(s.body, indent + 1, out);
      scopes_.pop_back();
      out += p + "}\n";
      return;
    case StmtKind::Let:
    case StmtKind::Var:
    case StmtKind::Const: {
      const std::string d = declaration(s);
      if (!d.empty()) out += p + d + ";\n";
      return;
    }
    case StmtKind::Assign:
    case StmtKind::Increment:
    case StmtKind::Decrement:
    case StmtKind::Call:
    case StmtKind::Phony: {
      const std::string t = simple(s);
      if (!t.empty()) out += p + t + ";\n";
      return;
    }
    case StmtKind::If: {
      Val c = expr(*s.value);
      if (!(c.type.kind == Ty::Bool))
        fail(s.value->pos, fmt::format("`if` needs a bool, found `{}`", type_name(c.type)));
      out += p + "if (" + c.text + ") {\n";
      scopes_.emplace_back();
      statements(s.body, indent + 1, out);
      scopes_.pop_back();
      if (s.else_branch) {
        out += p + "} else {\n";
        // An `else` block reuses the braces already written. An `else if` becomes an `if` nested
        // inside them and opens its own scopes.
        if (s.else_branch->kind == StmtKind::Block) {
          scopes_.emplace_back();
          statements(s.else_branch->body, indent + 1, out);
          scopes_.pop_back();
        } else {
          statement(*s.else_branch, indent + 1, out);
        }
      }
      out += p + "}\n";
      return;
    }
    case StmtKind::For: {
      // Must come first: it also refuses a missing condition, which is read below without a check.
      check_loop_ends(s);
      // The start statement goes before the loop, inside an extra block, so the counter's name
      // ends with the loop.
      out += p + "{\n";
      scopes_.emplace_back();
      if (s.init) {
        const bool decl = s.init->kind == StmtKind::Let || s.init->kind == StmtKind::Var ||
                          s.init->kind == StmtKind::Const;
        const std::string t = decl ? declaration(*s.init) : simple(*s.init);
        if (!t.empty()) out += pad(indent + 1) + t + ";\n";
      }
      Val c = expr(*s.value);
      if (!(c.type.kind == Ty::Bool))
        fail(s.value->pos,
             fmt::format("a `for` condition must be a bool, found `{}`", type_name(c.type)));
      // Translated before the body's scope opens, so the step can't see names declared in the
      // body.
      const std::string step = s.step ? simple(*s.step) : std::string();
      // Collected separately, because the header has to be written before it.
      std::string body;
      ++loop_depth_;
      scopes_.emplace_back();
      statements(s.body, indent + 2, body);
      scopes_.pop_back();
      --loop_depth_;
      // Every loop draws on one budget per invocation, so no loop can run forever.
      out += pad(indent + 1) + "for (; " + c.text + "; " + step + ") {\n";
      // The test stands at the top of the body, where `continue` can't skip it, and before the
      // subtraction, which would wrap around at 0. With 3 steps left, three passes run; the fourth
      // sets `qm_overrun` and leaves the loop.
      out += pad(indent + 2) + "if (qm_steps == 0u) { qm_overrun = true; break; }\n";
      out += pad(indent + 2) + "qm_steps -= 1u;\n";
      out += body;
      out += pad(indent + 1) + "}\n";
      scopes_.pop_back();
      out += p + "}\n";
      return;
    }
    case StmtKind::Return: {
      if (!result_ || result_->kind == Ty::Void) {
        if (s.value) fail(s.pos, "this function returns nothing, so `return` takes no value");
        out += p + "return;\n";
        return;
      }
      if (!s.value) fail(s.pos, fmt::format("`return` needs a `{}`", type_name(*result_)));
      // The result type is the hint, so `return 1;` can fit a function that returns an f32.
      Val v = expr(*s.value, result_);
      v = convert_to(std::move(v), *result_, s.value->pos);
      out += p + "return " + v.text + ";\n";
      return;
    }
    case StmtKind::Break:
    case StmtKind::Continue:
      if (loop_depth_ == 0)
        fail(s.pos, fmt::format("`{}` is only allowed inside a loop",
                                s.kind == StmtKind::Break ? "break" : "continue"));
      out += p + (s.kind == StmtKind::Break ? "break;\n" : "continue;\n");
      return;
    case StmtKind::Discard:
      // `discard` exists only in the fragment stage, so its use is noted with its position.
      note_fragment_only(s.pos);
      out += p + "discard;\n";
      return;
  }
}

}  // namespace qm_engine::wgsl
