#include <cfloat>
#include <climits>
#include <cmath>

#include <fmt/format.h>

#include "wgsl/translator.hpp"

namespace qm_engine::wgsl {

using syntax::Expr;
using syntax::ExprKind;

void Translator::fail(Pos at, std::string message) const {
  throw Failure{Diagnostic{at.line, at.column, std::move(message)}};
}

std::string Translator::float_text(double v) {
  std::string s = fmt::format("{:.9g}", v);
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

namespace {

std::string int_text(std::int64_t v) {
  if (v == INT32_MIN) return "(-2147483647 - 1)";
  return std::to_string(v);
}

bool is_swizzle(std::string_view s, int size) {
  if (s.empty() || s.size() > 4) return false;
  const std::string_view sets[] = {"xyzw", "rgba"};
  for (auto set : sets) {
    bool ok = true;
    for (char c : s) {
      const auto at = set.find(c);
      if (at == std::string_view::npos || int(at) >= size) ok = false;
    }
    if (ok) return true;
  }
  return false;
}

}  // namespace

Ty Translator::resolve_type(const syntax::TypeExpr& t) {
  const std::string& n = t.name;
  if (n == "f32") return Ty::scalar(Ty::F32);
  if (n == "i32") return Ty::scalar(Ty::I32);
  if (n == "u32") return Ty::scalar(Ty::U32);
  if (n == "bool") return Ty::scalar(Ty::Bool);
  if (n == "f16") fail(t.pos, "16-bit floats (`f16`) aren't supported");
  if (n == "sampler") return Ty{Ty::Sampler};
  if (n == "sampler_comparison") fail(t.pos, "comparison samplers aren't supported");
  if (n.size() == 5 && n.starts_with("vec") && n[3] >= '2' && n[3] <= '4') {
    const int size = n[3] - '0';
    const char s = n[4];
    if (s == 'f') return Ty::vec(size, Ty::F32);
    if (s == 'i') return Ty::vec(size, Ty::I32);
    if (s == 'u') return Ty::vec(size, Ty::U32);
    if (s == 'h') fail(t.pos, "16-bit floats (`f16`) aren't supported");
  }
  if (n.size() == 4 && n.starts_with("vec") && n[3] >= '2' && n[3] <= '4') {
    if (t.args.size() != 1)
      fail(t.pos, fmt::format("`{}` needs its element type, as `{}<f32>`", n, n));
    const Ty e = resolve_type(t.args[0]);
    if (!e.is_scalar()) fail(t.args[0].pos, "a vector holds bool, i32, u32 or f32");
    return Ty::vec(n[3] - '0', e.kind);
  }
  if ((n.size() == 6 || n.size() == 7) && n.starts_with("mat") && n[4] == 'x' && n[3] >= '2' &&
      n[3] <= '4' && n[5] >= '2' && n[5] <= '4') {
    if (n.size() == 7) {
      if (n[6] == 'h') fail(t.pos, "16-bit floats (`f16`) aren't supported");
      if (n[6] != 'f') fail(t.pos, fmt::format("unknown type `{}`", n));
    } else {
      if (t.args.size() != 1)
        fail(t.pos, fmt::format("`{}` needs its element type, as `{}<f32>`", n, n));
      if (resolve_type(t.args[0]).kind != Ty::F32) fail(t.args[0].pos, "a matrix holds f32");
    }
    return Ty::mat(n[3] - '0', n[5] - '0');
  }
  if (n == "array") {
    if (t.args.size() != 1) fail(t.pos, "`array` needs its element type and length");
    Ty e = resolve_type(t.args[0]);
    if (!e.is_storable())
      fail(t.args[0].pos, fmt::format("an array can't hold `{}`", type_name(e)));
    const auto count = const_count(t);
    if (!count) fail(t.pos, "arrays need a fixed length, as `array<f32, 4>`");
    if (*count < 1 || *count > 65536) fail(t.pos, "an array's length must be 1 to 65536");
    return Ty::array(std::move(e), int(*count));
  }
  if (n == "texture_2d") {
    if (t.args.size() != 1 || resolve_type(t.args[0]).kind != Ty::F32)
      fail(t.pos, "only `texture_2d<f32>` textures are supported");
    return Ty{Ty::Texture};
  }
  if (n.starts_with("texture_")) fail(t.pos, fmt::format("`{}` textures aren't supported", n));
  if (n == "atomic" || n == "ptr") fail(t.pos, fmt::format("`{}` isn't supported", n));
  if (const Symbol* s = lookup(n)) {
    if (s->kind == Symbol::StructType || s->kind == Symbol::Alias) return s->type;
    fail(t.pos, fmt::format("`{}` is not a type", n));
  }
  fail(t.pos, fmt::format("unknown type `{}`", n));
}

std::optional<std::int64_t> Translator::const_count(const syntax::TypeExpr& t) {
  if (t.count) return *t.count;
  if (t.count_name) {
    const Symbol* s = lookup(*t.count_name);
    if (!s || s->kind != Symbol::Const || !s->number || s->number->is_float)
      fail(t.pos, fmt::format("an array's length must be a whole-number constant; `{}` is not one",
                              *t.count_name));
    return s->number->i;
  }
  return std::nullopt;
}

void Translator::concretize(Val& v, const Ty& target, Pos at) {
  if (!v.type.is_abstract()) return;
  if (!v.number) {  // an abstract expression without a value: take the default type
    concretize_default(v, at);
    return;
  }
  const Number num = *v.number;
  switch (target.kind) {
    case Ty::F32: {
      const double d = num.as_double();
      if (std::isfinite(d) && std::fabs(d) > FLT_MAX)
        fail(at, fmt::format("{} doesn't fit an f32", float_text(d)));
      v.type = Ty::scalar(Ty::F32);
      v.text = float_text(d);
      v.number = Number{true, 0, d};
      return;
    }
    case Ty::I32:
      if (num.is_float) fail(at, "a number with a fraction can't become an i32 by itself");
      if (num.i < INT32_MIN || num.i > INT32_MAX)
        fail(at, fmt::format("{} doesn't fit an i32", num.i));
      v.type = Ty::scalar(Ty::I32);
      v.text = int_text(num.i);
      return;
    case Ty::U32:
      if (num.is_float) fail(at, "a number with a fraction can't become a u32 by itself");
      if (num.i < 0 || num.i > UINT32_MAX) fail(at, fmt::format("{} doesn't fit a u32", num.i));
      v.type = Ty::scalar(Ty::U32);
      v.text = fmt::format("{}u", num.i);
      return;
    default:
      concretize_default(v, at);
  }
}

void Translator::concretize_default(Val& v, Pos at) {
  if (!v.type.is_abstract()) return;
  if (!v.number) {
    v.type = Ty::scalar(v.type.kind == Ty::AbstractInt ? Ty::I32 : Ty::F32);
    return;
  }
  concretize(v, Ty::scalar(v.type.kind == Ty::AbstractInt ? Ty::I32 : Ty::F32), at);
}

Val Translator::convert_to(Val v, const Ty& target, Pos at) {
  if (v.type.is_abstract() && target.is_scalar()) concretize(v, target, at);
  if (!(v.type == target))
    fail(at, fmt::format("expected `{}`, found `{}`", type_name(target), type_name(v.type)));
  return v;
}

std::string Translator::zero_value(const Ty& t) {
  switch (t.kind) {
    case Ty::Bool:
      return "false";
    case Ty::I32:
      return "0";
    case Ty::U32:
      return "0u";
    case Ty::F32:
      return "0.0";
    case Ty::Vec:
      return fmt::format("{}({})", glsl_type(t), zero_value(*t.elem));
    case Ty::Mat:
      return fmt::format("{}(0.0)", glsl_type(t));
    case Ty::Array: {
      std::string out = glsl_type(t) + "(";
      const std::string z = zero_value(*t.elem);
      for (int i = 0; i < t.n; ++i) out += (i ? ", " : "") + z;
      return out + ")";
    }
    case Ty::Struct: {
      std::string out = glsl_type(t) + "(";
      const auto& members = struct_members_.at(t.struct_index);
      for (std::size_t i = 0; i < members.size(); ++i)
        out += (i ? ", " : "") + zero_value(members[i].second);
      return out + ")";
    }
    default:
      return "0";
  }
}

Val Translator::expr(const Expr& e, const Ty* hint) {
  switch (e.kind) {
    case ExprKind::Int: {
      Val v;
      v.constant = true;
      v.number = Number{false, e.int_value, 0};
      if (e.suffix == 'i' || e.suffix == 'u') {
        v.type = Ty::scalar(Ty::AbstractInt);
        concretize(v, Ty::scalar(e.suffix == 'i' ? Ty::I32 : Ty::U32), e.pos);
      } else {
        v.type = Ty::scalar(Ty::AbstractInt);
      }
      return v;
    }
    case ExprKind::Float: {
      Val v;
      v.constant = true;
      v.number = Number{true, 0, e.float_value};
      v.type = Ty::scalar(Ty::AbstractFloat);
      if (e.suffix == 'f') concretize(v, Ty::scalar(Ty::F32), e.pos);
      return v;
    }
    case ExprKind::Bool: {
      Val v;
      v.type = Ty::scalar(Ty::Bool);
      v.text = e.bool_value ? "true" : "false";
      v.constant = true;
      return v;
    }
    case ExprKind::Ident:
      return ident(e);
    case ExprKind::Unary:
      return unary(e, hint);
    case ExprKind::Binary:
      return binary(e, hint);
    case ExprKind::Member:
      return member(e);
    case ExprKind::Index:
      return index(e);
    case ExprKind::Call:
      return call(e, hint);
  }
  fail(e.pos, "unknown expression");
}

Val Translator::ident(const Expr& e) {
  const Symbol* s = lookup(e.name);
  if (!s) fail(e.pos, fmt::format("unknown name `{}`", e.name));
  Val v;
  v.type = s->type;
  v.text = s->glsl;
  v.root = e.name;
  switch (s->kind) {
    case Symbol::Var:
      v.assignable = true;
      break;
    case Symbol::Global:
      v.assignable =
          s->type.is_storable() && s->decl >= 0 && m_.decls[s->decl].address_space == "private";
      break;
    case Symbol::Const:
      v.constant = true;
      v.number = s->number;
      if (v.type.is_abstract() && !v.number) concretize_default(v, e.pos);
      break;
    case Symbol::Function:
      fail(e.pos, fmt::format("`{}` is a function; call it with ( )", e.name));
    case Symbol::StructType:
    case Symbol::Alias:
      fail(e.pos, fmt::format("`{}` is a type, not a value", e.name));
    default:
      break;
  }
  return v;
}

Val Translator::unary(const Expr& e, const Ty* hint) {
  Val a = expr(*e.args[0], hint);
  Val v;
  v.constant = a.constant;
  if (e.op == "-") {
    if (a.type.is_abstract() && a.number) {
      v = a;
      if (a.number->is_float) {
        v.number->f = -a.number->f;
      } else {
        if (a.number->i == INT64_MIN) fail(e.pos, "this number is too large");
        v.number->i = -a.number->i;
      }
      return v;
    }
    concretize_default(a, e.pos);
    const Ty::Kind s = a.type.scalar_kind();
    if (!(s == Ty::F32 || s == Ty::I32) || a.type.kind == Ty::Array)
      fail(e.pos, fmt::format("`-` can't apply to `{}`", type_name(a.type)));
    v.type = a.type;
    v.text = "(-" + a.text + ")";
    return v;
  }
  concretize_default(a, e.pos);
  if (e.op == "!") {
    if (a.type.scalar_kind() != Ty::Bool || a.type.kind == Ty::Array)
      fail(e.pos, fmt::format("`!` needs a bool, found `{}`", type_name(a.type)));
    v.type = a.type;
    v.text = a.type.kind == Ty::Vec ? "not(" + a.text + ")" : "(!" + a.text + ")";
    return v;
  }
  // "~"
  if (!a.type.is_int_like())
    fail(e.pos, fmt::format("`~` needs an integer, found `{}`", type_name(a.type)));
  v.type = a.type;
  v.text = "(~" + a.text + ")";
  return v;
}

// Abstract operands take the type of the other side; two abstract ones stay abstract.
std::vector<Val> Translator::unify(std::vector<Val> args, Pos at) {
  const Val* concrete = nullptr;
  bool any_float = false;
  for (auto& a : args) {
    if (!a.type.is_abstract() && !concrete) concrete = &a;
    if (a.type.kind == Ty::AbstractFloat) any_float = true;
  }
  Ty target = concrete ? Ty::scalar(concrete->type.scalar_kind())
                       : Ty::scalar(any_float ? Ty::F32 : Ty::I32);
  if (!concrete && any_float) target = Ty::scalar(Ty::F32);
  if (target.kind == Ty::Void || target.kind == Ty::Bool) {
    for (auto& a : args) concretize_default(a, at);
    return args;
  }
  for (auto& a : args) concretize(a, target, at);
  return args;
}

Val Translator::binary(const Expr& e, const Ty* hint) {
  Val a = expr(*e.args[0], hint);
  Val b = expr(*e.args[1], hint);
  // An abstract operand takes the other side's type here, so a number that doesn't fit is
  // reported where it is written (shifts convert their count themselves).
  const auto take = [&](Val& x, const Val& other, Pos at) {
    const Ty::Kind k = other.type.scalar_kind();
    if (x.type.is_abstract() && !other.type.is_abstract() && k != Ty::Void && k != Ty::Bool)
      concretize(x, Ty::scalar(k), at);
  };
  if (e.op != "<<" && e.op != ">>") {
    take(a, b, e.args[0]->pos);
    take(b, a, e.args[1]->pos);
  }
  return binary_values(e.op, std::move(a), std::move(b), e.pos);
}

Val Translator::binary_values(std::string_view op, Val a, Val b, Pos at) {
  const bool arith = op == "+" || op == "-" || op == "*" || op == "/" || op == "%";
  const bool compare =
      op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=";
  const bool logical = op == "&&" || op == "||";
  const bool bitwise = op == "&" || op == "|" || op == "^";
  const bool shift = op == "<<" || op == ">>";
  Val v;
  v.constant = a.constant && b.constant;

  // Two abstract numbers fold to one.
  if (a.type.is_abstract() && b.type.is_abstract() && a.number && b.number &&
      (arith || shift || bitwise)) {
    const bool is_float = a.number->is_float || b.number->is_float;
    if (is_float && (shift || bitwise)) fail(at, fmt::format("`{}` needs integers", op));
    Number r{is_float, 0, 0};
    if (is_float) {
      const double x = a.number->as_double(), y = b.number->as_double();
      r.f = op == "+"   ? x + y
            : op == "-" ? x - y
            : op == "*" ? x * y
            : op == "/" ? x / y
                        : x - y * std::trunc(x / y);
      if (!std::isfinite(r.f)) fail(at, "this constant expression has no finite value");
    } else {
      const std::int64_t x = a.number->i, y = b.number->i;
      __int128 w = 0;
      if (op == "+")
        w = __int128(x) + y;
      else if (op == "-")
        w = __int128(x) - y;
      else if (op == "*")
        w = __int128(x) * y;
      else if (op == "/" || op == "%") {
        if (y == 0) fail(at, "division by zero in a constant expression");
        w = op == "/" ? __int128(x) / y : __int128(x) % y;
      } else if (op == "&")
        w = x & y;
      else if (op == "|")
        w = x | y;
      else if (op == "^")
        w = x ^ y;
      else {
        if (y < 0 || y > 62) fail(at, "this shift is too far");
        w = op == "<<" ? __int128(x) << y : __int128(x >> y);
      }
      if (w > INT64_MAX || w < INT64_MIN) fail(at, "this constant expression overflows");
      r.i = std::int64_t(w);
    }
    v.type = Ty::scalar(is_float ? Ty::AbstractFloat : Ty::AbstractInt);
    v.number = r;
    return v;
  }

  if (shift) {
    concretize_default(a, at);
    if (b.type.is_abstract()) concretize(b, Ty::scalar(Ty::U32), at);
    const Ty::Kind ak = a.type.scalar_kind();
    if (!(ak == Ty::I32 || ak == Ty::U32) || a.type.kind == Ty::Mat)
      fail(at, fmt::format("`{}` needs an integer on its left, found `{}`", op, type_name(a.type)));
    const Ty want = a.type.kind == Ty::Vec ? Ty::vec(a.type.n, Ty::U32) : Ty::scalar(Ty::U32);
    if (!(b.type == want))
      fail(at, fmt::format("`{}` needs `{}` on its right, found `{}`", op, type_name(want),
                           type_name(b.type)));
    if (b.number && b.number->i >= 32) fail(at, "a shift of 32 or more bits");
    v.type = a.type;
    // Past 31 bits a shift only uses the low five bits of its count, as WGSL has it.
    v.text = fmt::format("({} {} ({} & 31u))", a.text, op, b.text);
    return v;
  }

  std::vector<Val> pair;
  pair.push_back(std::move(a));
  pair.push_back(std::move(b));
  pair = unify(std::move(pair), at);
  a = std::move(pair[0]);
  b = std::move(pair[1]);

  if (logical) {
    if (!(a.type.kind == Ty::Bool && b.type.kind == Ty::Bool))
      fail(at, fmt::format("`{}` needs two bools, found `{}` and `{}`", op, type_name(a.type),
                           type_name(b.type)));
    v.type = a.type;
    v.text = fmt::format("({} {} {})", a.text, op, b.text);
    return v;
  }

  if (compare) {
    const bool ordered = op != "==" && op != "!=";
    if (!(a.type == b.type) || !(a.type.is_scalar() || a.type.kind == Ty::Vec) ||
        (ordered && a.type.scalar_kind() == Ty::Bool))
      fail(at, fmt::format("`{}` can't compare `{}` with `{}`", op, type_name(a.type),
                           type_name(b.type)));
    if (a.type.kind == Ty::Vec) {
      const char* fn = op == "=="   ? "equal"
                       : op == "!=" ? "notEqual"
                       : op == "<"  ? "lessThan"
                       : op == ">"  ? "greaterThan"
                       : op == "<=" ? "lessThanEqual"
                                    : "greaterThanEqual";
      v.type = Ty::vec(a.type.n, Ty::Bool);
      v.text = fmt::format("{}({}, {})", fn, a.text, b.text);
    } else {
      v.type = Ty::scalar(Ty::Bool);
      v.text = fmt::format("({} {} {})", a.text, op, b.text);
    }
    return v;
  }

  if (bitwise) {
    if (a.type.kind == Ty::Bool && b.type.kind == Ty::Bool && op != "^") {
      v.type = a.type;
      v.text = fmt::format("({} {} {})", a.text, op == "&" ? "&&" : "||", b.text);
      return v;
    }
    if (!(a.type == b.type) || !a.type.is_int_like())
      fail(at, fmt::format("`{}` needs two integers of one type, found `{}` and `{}`", op,
                           type_name(a.type), type_name(b.type)));
    v.type = a.type;
    v.text = fmt::format("({} {} {})", a.text, op, b.text);
    return v;
  }

  // Arithmetic.
  const Ty& ta = a.type;
  const Ty& tb = b.type;
  const auto numeric = [](const Ty& t) {
    return (t.is_numeric_scalar() || t.kind == Ty::Vec || t.kind == Ty::Mat) &&
           t.scalar_kind() != Ty::Bool;
  };
  if (!numeric(ta) || !numeric(tb) || ta.scalar_kind() != tb.scalar_kind())
    fail(at, fmt::format("`{}` can't combine `{}` and `{}`", op, type_name(ta), type_name(tb)));
  Ty result;
  if (ta.kind == Ty::Mat || tb.kind == Ty::Mat) {
    if (op == "*") {
      if (ta.kind == Ty::Mat && tb.kind == Ty::Mat && ta.n == tb.rows)
        result = Ty::mat(tb.n, ta.rows);
      else if (ta.kind == Ty::Mat && tb.kind == Ty::Vec && tb.n == ta.n)
        result = Ty::vec(ta.rows, Ty::F32);
      else if (ta.kind == Ty::Vec && tb.kind == Ty::Mat && ta.n == tb.rows)
        result = Ty::vec(tb.n, Ty::F32);
      else if (ta.kind == Ty::Mat && tb.is_scalar())
        result = ta;
      else if (tb.kind == Ty::Mat && ta.is_scalar())
        result = tb;
    } else if ((op == "+" || op == "-") && ta == tb) {
      result = ta;
    }
    if (result.kind == Ty::Void)
      fail(at, fmt::format("`{}` can't combine `{}` and `{}`", op, type_name(ta), type_name(tb)));
    v.type = result;
    v.text = fmt::format("({} {} {})", a.text, op, b.text);
    return v;
  }
  if (ta.kind == Ty::Vec && tb.kind == Ty::Vec && ta.n != tb.n)
    fail(at, fmt::format("`{}` can't combine `{}` and `{}`", op, type_name(ta), type_name(tb)));
  result = ta.kind == Ty::Vec ? ta : tb;
  v.type = result;
  const bool integer = result.scalar_kind() == Ty::I32 || result.scalar_kind() == Ty::U32;
  const auto widen = [&](const Val& x) {
    return x.type.kind == Ty::Vec || result.kind != Ty::Vec
               ? x.text
               : fmt::format("{}({})", glsl_type(result), x.text);
  };
  if (op == "/" && integer) {
    uses_div_ = true;
    v.text = fmt::format("qm_div({}, {})", widen(a), widen(b));
  } else if (op == "%") {
    uses_mod_ = true;
    v.text = fmt::format("qm_rem({}, {})", widen(a), widen(b));
  } else {
    v.text = fmt::format("({} {} {})", a.text, op, b.text);
  }
  return v;
}

Val Translator::member(const Expr& e) {
  Val obj = expr(*e.args[0]);
  concretize_default(obj, e.pos);
  Val v;
  v.root = obj.root;
  v.constant = obj.constant;
  if (obj.type.kind == Ty::Struct) {
    const auto& members = struct_members_.at(obj.type.struct_index);
    for (const auto& [name, type] : members)
      if (name == e.name) {
        v.type = type;
        v.text = obj.text + "." + glsl_ident(name);
        v.assignable = obj.assignable;
        return v;
      }
    fail(e.pos, fmt::format("`{}` has no member `{}`", type_name(obj.type), e.name));
  }
  if (obj.type.kind == Ty::Vec) {
    if (!is_swizzle(e.name, obj.type.n))
      fail(e.pos, fmt::format("`{}` has no component `{}`", type_name(obj.type), e.name));
    v.type = e.name.size() == 1 ? *obj.type.elem : Ty::vec(int(e.name.size()), obj.type.elem->kind);
    v.text = obj.text + "." + e.name;
    v.assignable = obj.assignable && e.name.size() == 1;
    return v;
  }
  fail(e.pos, fmt::format("`{}` has no members", type_name(obj.type)));
}

Val Translator::index(const Expr& e) {
  Val obj = expr(*e.args[0]);
  concretize_default(obj, e.pos);
  Val i = expr(*e.args[1]);
  concretize_default(i, e.args[1]->pos);
  if (!(i.type.kind == Ty::I32 || i.type.kind == Ty::U32))
    fail(e.args[1]->pos, fmt::format("an index must be i32 or u32, found `{}`", type_name(i.type)));
  Val v;
  v.root = obj.root;
  v.assignable = obj.assignable;
  v.constant = obj.constant && i.constant;
  int length = 0;
  if (obj.type.kind == Ty::Vec) {
    v.type = *obj.type.elem;
    length = obj.type.n;
  } else if (obj.type.kind == Ty::Mat) {
    v.type = Ty::vec(obj.type.rows, Ty::F32);
    length = obj.type.n;
  } else if (obj.type.kind == Ty::Array) {
    v.type = *obj.type.elem;
    length = obj.type.n;
  } else {
    fail(e.pos, fmt::format("`{}` can't be indexed", type_name(obj.type)));
  }
  if (i.number) {
    if (i.number->i < 0 || i.number->i >= length)
      fail(e.args[1]->pos,
           fmt::format("index {} is past the end of `{}`", i.number->i, type_name(obj.type)));
    v.text = fmt::format("{}[{}]", obj.text, i.number->i);
  } else if (i.type.kind == Ty::I32) {
    v.text = fmt::format("{}[clamp({}, 0, {})]", obj.text, i.text, length - 1);
  } else {
    v.text = fmt::format("{}[min({}, {}u)]", obj.text, i.text, length - 1);
  }
  return v;
}

Val Translator::call(const Expr& e, const Ty* hint) {
  // Arguments are checked against what the callee wants where that is known (constructors of
  // a written type); otherwise they stay abstract until the callee unifies them.
  if (e.type && e.name == "bitcast") {
    const Ty target = resolve_type(*e.type);
    if (e.args.size() != 1) fail(e.pos, "`bitcast` takes one argument");
    Val a = expr(*e.args[0]);
    concretize_default(a, e.pos);
    const auto size = [](const Ty& t) { return t.kind == Ty::Vec ? t.n : t.is_scalar() ? 1 : 0; };
    const Ty::Kind from = a.type.scalar_kind(), to = target.scalar_kind();
    if (size(a.type) == 0 || size(a.type) != size(target) || from == Ty::Bool || to == Ty::Bool ||
        target.kind == Ty::Mat || a.type.kind == Ty::Mat)
      fail(e.pos, fmt::format("can't bitcast `{}` to `{}`", type_name(a.type), type_name(target)));
    Val v;
    v.type = target;
    const std::string t = glsl_type(target);
    if (from == to)
      v.text = a.text;
    else if (from == Ty::F32)
      v.text = fmt::format("{}({})", to == Ty::U32 ? "floatBitsToUint" : "floatBitsToInt", a.text);
    else if (to == Ty::F32)
      v.text =
          fmt::format("{}({})", from == Ty::U32 ? "uintBitsToFloat" : "intBitsToFloat", a.text);
    else
      v.text = fmt::format("{}({})", t, a.text);  // i32 <-> u32 keeps the bits
    return v;
  }
  if (e.type) {
    const Ty target = resolve_type(*e.type);
    std::vector<Val> args;
    for (std::size_t k = 0; k < e.args.size(); ++k) {
      const Ty* want = nullptr;
      Ty element;
      if (target.kind == Ty::Array)
        want = target.elem.get();
      else if (target.kind == Ty::Vec || target.kind == Ty::Mat) {
        element = Ty::scalar(target.scalar_kind());
        want = &element;
      }
      args.push_back(expr(*e.args[k], want));
    }
    return construct(target, std::move(args), e.pos);
  }
  const Symbol* s = lookup(e.name);
  if (s && (s->kind == Symbol::StructType || s->kind == Symbol::Alias)) {
    std::vector<Val> args;
    const Ty target = s->type;
    for (std::size_t k = 0; k < e.args.size(); ++k) {
      const Ty* want = nullptr;
      if (target.kind == Ty::Struct && k < struct_members_[target.struct_index].size())
        want = &struct_members_[target.struct_index][k].second;
      args.push_back(expr(*e.args[k], want));
    }
    return construct(target, std::move(args), e.pos);
  }
  if (s && s->kind == Symbol::Function) {
    std::vector<Val> args;
    const auto& sig = functions_.at(s->decl);
    for (std::size_t k = 0; k < e.args.size(); ++k)
      args.push_back(expr(*e.args[k], k < sig.params.size() ? &sig.params[k] : nullptr));
    return user_call(s->decl, std::move(args), e.pos);
  }
  if (s) fail(e.pos, fmt::format("`{}` is not a function", e.name));
  std::vector<Val> args;
  for (const auto& a : e.args) args.push_back(expr(*a));
  static const std::set<std::string, std::less<>> inferred = {
      "vec2",   "vec3",   "vec4",   "array",  "f32",    "i32",    "u32",    "bool",  "mat2x2",
      "mat2x3", "mat2x4", "mat3x2", "mat3x3", "mat3x4", "mat4x2", "mat4x3", "mat4x4"};
  if (inferred.contains(e.name)) return construct_inferred(e.name, std::move(args), hint, e.pos);
  const bool shorthand = (e.name.size() == 5 && e.name.starts_with("vec")) ||
                         (e.name.size() == 7 && e.name.starts_with("mat"));
  if (shorthand) {
    syntax::TypeExpr te{e.name, {}, std::nullopt, std::nullopt, e.pos};
    return construct(resolve_type(te), std::move(args), e.pos);
  }
  return builtin(e.name, std::move(args), e.pos);
}

Val Translator::construct_inferred(std::string_view name, std::vector<Val> args, const Ty* hint,
                                   Pos at) {
  if (name == "f32" || name == "i32" || name == "u32" || name == "bool") {
    const Ty t = Ty::scalar(name == "f32"   ? Ty::F32
                            : name == "i32" ? Ty::I32
                            : name == "u32" ? Ty::U32
                                            : Ty::Bool);
    return construct(t, std::move(args), at);
  }
  if (name == "array") {
    if (args.empty()) fail(at, "`array()` needs its element type and length, or elements");
    args = unify(std::move(args), at);
    return construct(Ty::array(args[0].type, int(args.size())), std::move(args), at);
  }
  if (name.starts_with("mat")) {
    for (auto& a : args) concretize(a, Ty::scalar(Ty::F32), at);
    return construct(Ty::mat(name[3] - '0', name[5] - '0'), std::move(args), at);
  }
  const int size = name[3] - '0';
  if (args.empty())
    fail(at, fmt::format("`{}()` needs its element type, as `{}<f32>()`", name, name));
  Ty::Kind element = Ty::Void;
  for (const auto& a : args)
    if (!a.type.is_abstract()) {
      element = a.type.scalar_kind();
      break;
    }
  if (element == Ty::Void) {
    if (hint && hint->kind == Ty::Vec)
      element = hint->elem->kind;
    else if (hint && hint->is_scalar() && !hint->is_abstract())
      element = hint->kind;
    else {
      bool any_float = false;
      for (const auto& a : args) any_float |= a.type.kind == Ty::AbstractFloat;
      element = any_float ? Ty::F32 : Ty::I32;
    }
  }
  return construct(Ty::vec(size, element), std::move(args), at);
}

Val Translator::construct(const Ty& t, std::vector<Val> args, Pos at) {
  Val v;
  v.type = t;
  v.constant = true;
  for (const auto& a : args) v.constant = v.constant && a.constant;
  if (!t.is_storable()) fail(at, fmt::format("`{}` can't be constructed", type_name(t)));
  if (args.empty()) {
    v.text = zero_value(t);
    return v;
  }
  const std::string g = glsl_type(t);
  const auto join = [](const std::vector<Val>& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + list[i].text;
    return out;
  };
  if (t.is_scalar()) {
    if (args.size() != 1) fail(at, fmt::format("`{}()` takes one value", type_name(t)));
    Val a = std::move(args[0]);
    if (a.type.is_abstract()) {
      if (t.kind == Ty::Bool)
        concretize_default(a, at);
      else if (a.type.kind == Ty::AbstractFloat && t.kind != Ty::F32)
        concretize(a, Ty::scalar(Ty::F32), at);
      else
        concretize(a, t, at);
    }
    if (!a.type.is_scalar())
      fail(at, fmt::format("`{}()` can't convert `{}`", type_name(t), type_name(a.type)));
    if (a.type == t) {
      v.text = a.text;
    } else if (a.type.kind == Ty::F32 && t.kind == Ty::I32) {
      v.text = fmt::format("int(clamp({}, -2147483648.0, 2147483520.0))", a.text);  // saturating
    } else if (a.type.kind == Ty::F32 && t.kind == Ty::U32) {
      v.text = fmt::format("uint(clamp({}, 0.0, 4294967040.0))", a.text);
    } else {
      v.text = fmt::format("{}({})", g, a.text);
    }
    return v;
  }
  if (t.kind == Ty::Vec) {
    const Ty element = *t.elem;
    if (args.size() == 1 && args[0].type.kind == Ty::Vec) {
      if (args[0].type.n != t.n)
        fail(at,
             fmt::format("`{}` can't be made from `{}`", type_name(t), type_name(args[0].type)));
      v.text = fmt::format("{}({})", g, args[0].text);
      return v;
    }
    int count = 0;
    for (auto& a : args) {
      if (a.type.is_abstract()) concretize(a, element, at);
      if (a.type.is_scalar()) {
        if (!(a.type == element))
          fail(at, fmt::format("`{}` needs `{}` parts, found `{}`", type_name(t),
                               type_name(element), type_name(a.type)));
        ++count;
      } else if (a.type.kind == Ty::Vec && *a.type.elem == element) {
        count += a.type.n;
      } else {
        fail(at, fmt::format("`{}` can't be made from `{}`", type_name(t), type_name(a.type)));
      }
    }
    if (!(count == t.n || (count == 1 && args.size() == 1)))
      fail(at, fmt::format("`{}` needs {} components, found {}", type_name(t), t.n, count));
    v.text = fmt::format("{}({})", g, join(args));
    return v;
  }
  if (t.kind == Ty::Mat) {
    if (args.size() == 1 && args[0].type == t) {
      v.text = args[0].text;
      return v;
    }
    const Ty column = Ty::vec(t.rows, Ty::F32);
    bool columns = true, scalars = true;
    for (auto& a : args) {
      if (a.type.is_abstract()) concretize(a, Ty::scalar(Ty::F32), at);
      columns = columns && a.type == column;
      scalars = scalars && a.type.kind == Ty::F32;
    }
    if (!((columns && int(args.size()) == t.n) || (scalars && int(args.size()) == t.n * t.rows)))
      fail(at, fmt::format("`{}` needs {} columns of `{}` or {} numbers", type_name(t), t.n,
                           type_name(column), t.n * t.rows));
    v.text = fmt::format("{}({})", g, join(args));
    return v;
  }
  if (t.kind == Ty::Array) {
    if (int(args.size()) != t.n)
      fail(at, fmt::format("`{}` needs {} elements, found {}", type_name(t), t.n, args.size()));
    for (auto& a : args) a = convert_to(std::move(a), *t.elem, at);
    v.text = fmt::format("{}({})", g, join(args));
    return v;
  }
  // Struct
  const auto& members = struct_members_.at(t.struct_index);
  if (args.size() != members.size())
    fail(at, fmt::format("`{}` has {} members, found {} values", type_name(t), members.size(),
                         args.size()));
  for (std::size_t k = 0; k < args.size(); ++k)
    args[k] = convert_to(std::move(args[k]), members[k].second, at);
  v.text = fmt::format("{}({})", g, join(args));
  return v;
}

Val Translator::user_call(int decl, std::vector<Val> args, Pos at) {
  const FunctionInfo& f = functions_.at(decl);
  const auto& d = m_.decls[decl];
  if (!f.stage.empty()) fail(at, fmt::format("`{}` is an entry point and can't be called", d.name));
  if (args.size() != f.params.size())
    fail(at, fmt::format("`{}` takes {} argument{}, found {}", d.name, f.params.size(),
                         f.params.size() == 1 ? "" : "s", args.size()));
  std::string text = f.glsl + "(";
  for (std::size_t k = 0; k < args.size(); ++k) {
    Val a = convert_to(std::move(args[k]), f.params[k], at);
    text += (k ? ", " : "") + a.text;
  }
  text += ")";
  if (current_ >= 0) {
    functions_[current_].callees.insert(decl);
    functions_[current_].calls.emplace_back(decl, at);
  }
  Val v;
  v.type = f.result;
  v.text = text;
  return v;
}

}  // namespace qm_engine::wgsl
