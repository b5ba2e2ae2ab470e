// The built-in functions of the subset and their GLSL forms.

#include <fmt/format.h>

#include "wgsl/translator.hpp"

namespace qm_engine::wgsl {
namespace {

// Selects how a call is checked and written out. A new rule needs a case both in the helper that
// handles it and in the dispatch of Translator::builtin.
enum class Rule : std::uint8_t {
  Float1,       // T float scalar/vector -> T
  Numeric1,     // abs, sign
  Float2,       // pow, atan2, step, reflect(vec)
  Numeric2,     // min, max
  Numeric3,     // clamp
  Float3,       // smoothstep, fma, faceForward
  Mix,
  Dot,
  Cross,
  Length,
  Distance,
  Normalize,
  Refract,
  Determinant,
  Transpose,
  AllAny,
  Select,
  Int1,
  TextureSample,
  TextureSampleLevel,
  TextureLoad,
  TextureDimensions,
};

// One table row. The GLSL name is empty where the text is not a plain call of one function, as for
// `saturate` and `select`.
struct Builtin {
  std::string_view wgsl, glsl;
  Rule rule;
  // Marks functions that need the derivatives of a fragment shader; builtin reports their use
  // before any argument is checked.
  bool fragment_only = false;
};

// Most names match or differ only in case. `round` becomes roundEven because WGSL rounds halves to
// the even number while GLSL's round leaves that choice open, and `atan2` becomes the two-argument
// form of atan.
constexpr Builtin kBuiltins[] = {
    {"sin", "sin", Rule::Float1},
    {"cos", "cos", Rule::Float1},
    {"tan", "tan", Rule::Float1},
    {"asin", "asin", Rule::Float1},
    {"acos", "acos", Rule::Float1},
    {"atan", "atan", Rule::Float1},
    {"sinh", "sinh", Rule::Float1},
    {"cosh", "cosh", Rule::Float1},
    {"tanh", "tanh", Rule::Float1},
    {"asinh", "asinh", Rule::Float1},
    {"acosh", "acosh", Rule::Float1},
    {"atanh", "atanh", Rule::Float1},
    {"exp", "exp", Rule::Float1},
    {"exp2", "exp2", Rule::Float1},
    {"log", "log", Rule::Float1},
    {"log2", "log2", Rule::Float1},
    {"sqrt", "sqrt", Rule::Float1},
    {"inverseSqrt", "inversesqrt", Rule::Float1},
    {"floor", "floor", Rule::Float1},
    {"ceil", "ceil", Rule::Float1},
    {"fract", "fract", Rule::Float1},
    {"trunc", "trunc", Rule::Float1},
    {"round", "roundEven", Rule::Float1},
    {"degrees", "degrees", Rule::Float1},
    {"radians", "radians", Rule::Float1},
    {"saturate", "", Rule::Float1},
    {"dpdx", "dFdx", Rule::Float1, true},
    {"dpdy", "dFdy", Rule::Float1, true},
    {"dpdxFine", "dFdxFine", Rule::Float1, true},
    {"dpdyFine", "dFdyFine", Rule::Float1, true},
    {"dpdxCoarse", "dFdxCoarse", Rule::Float1, true},
    {"dpdyCoarse", "dFdyCoarse", Rule::Float1, true},
    {"fwidth", "fwidth", Rule::Float1, true},
    {"abs", "abs", Rule::Numeric1},
    {"sign", "sign", Rule::Numeric1},
    {"pow", "pow", Rule::Float2},
    {"atan2", "atan", Rule::Float2},
    {"step", "step", Rule::Float2},
    {"reflect", "reflect", Rule::Float2},
    {"min", "min", Rule::Numeric2},
    {"max", "max", Rule::Numeric2},
    {"clamp", "clamp", Rule::Numeric3},
    {"smoothstep", "smoothstep", Rule::Float3},
    {"fma", "fma", Rule::Float3},
    {"faceForward", "faceforward", Rule::Float3},
    {"mix", "mix", Rule::Mix},
    {"dot", "dot", Rule::Dot},
    {"cross", "cross", Rule::Cross},
    {"length", "length", Rule::Length},
    {"distance", "distance", Rule::Distance},
    {"normalize", "normalize", Rule::Normalize},
    {"refract", "refract", Rule::Refract},
    {"determinant", "determinant", Rule::Determinant},
    {"transpose", "transpose", Rule::Transpose},
    {"all", "all", Rule::AllAny},
    {"any", "any", Rule::AllAny},
    {"select", "", Rule::Select},
    {"countOneBits", "bitCount", Rule::Int1},
    {"reverseBits", "bitfieldReverse", Rule::Int1},
    {"textureSample", "texture", Rule::TextureSample, true},
    {"textureSampleLevel", "textureLod", Rule::TextureSampleLevel},
    {"textureLoad", "qm_texel", Rule::TextureLoad},
    {"textureDimensions", "textureSize", Rule::TextureDimensions},
};

std::string join(const std::vector<Val>& args) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) out += (i ? ", " : "") + args[i].text;
  return out;
}

// Accepts only concrete f32, so abstract literals must be made concrete first, as same_type does.
bool float_like(const Ty& t) {
  return (t.kind == Ty::F32 || (t.kind == Ty::Vec && t.elem->kind == Ty::F32));
}

// Matrices are refused by kind, since the functions using this test work on scalars and vectors
// only.
bool numeric(const Ty& t) {
  const auto k = t.scalar_kind();
  return t.kind != Ty::Mat && (k == Ty::F32 || k == Ty::I32 || k == Ty::U32);
}

bool float_vector(const Ty& t) { return t.kind == Ty::Vec && t.elem->kind == Ty::F32; }

using Unify = std::vector<Val> (Translator::*)(std::vector<Val>, Pos);

// One call of a built-in: its arguments, the checks they take, and the value being made.
struct Call {
  // The translator, the table row and the name are borrowed, so a Call must not outlive the
  // builtin call that makes it.
  Translator& t;
  Unify unify;
  std::string_view name;
  const Builtin& b;
  std::vector<Val> args;
  Pos at;
  std::string g;  // the GLSL name
  // Arrives with `constant` already decided; the helpers fill in type and text.
  Val v;

  // Must run before the arguments are indexed, as the rules read args[0] and beyond without
  // further checks. A failure does not return.
  void arity(std::size_t n) {
    if (args.size() != n)
      t.fail(at, fmt::format("`{}` takes {} argument{}, found {}", name, n, n == 1 ? "" : "s",
                             args.size()));
  }
  template <class Accept>
  void same_type(const char* what, Accept accept) {
    // Unifying comes first so that a literal can take the type of its neighbour; what is still
    // abstract afterwards gets its default type. Only then can the types be compared with the
    // first argument's, which the loop has made concrete by that point.
    args = (t.*unify)(std::move(args), at);
    for (auto& a : args) {
      t.concretize_default(a, at);
      if (!(a.type == args[0].type) || !accept(a.type))
        t.fail(at, fmt::format("`{}` needs {}, found `{}`", name, what, t.type_name(a.type)));
    }
  }
  [[noreturn]] void unknown() const { t.fail(at, fmt::format("unknown function `{}`", name)); }
};

// Functions applied part by part: one, two or three values of one type, and `mix`.
Val elementwise(Call& c) {
  std::vector<Val>& args = c.args;
  Val& v = c.v;
  switch (c.b.rule) {
    case Rule::Float1:
      c.arity(1);
      c.same_type("f32 or a vector of f32", float_like);
      v.type = args[0].type;
      // The bounds stay scalar even for a vector, as GLSL's clamp has a form taking float limits
      // for every component.
      v.text = c.name == "saturate" ? fmt::format("clamp({}, 0.0, 1.0)", args[0].text)
                                    : fmt::format("{}({})", c.g, args[0].text);
      return v;
    case Rule::Numeric1:
      c.arity(1);
      c.same_type("a number or a vector of numbers", numeric);
      v.type = args[0].type;
      // GLSL has no abs or sign for unsigned values. The absolute value is the argument itself,
      // and the sign is min(x, 1u): 0 stays 0 and 7 becomes 1.
      if (args[0].type.scalar_kind() == Ty::U32)
        v.text = c.name == "abs"
                     ? args[0].text
                     : fmt::format("{}(min({}, 1u))", c.t.glsl_type(v.type), args[0].text);
      else
        v.text = fmt::format("{}({})", c.g, args[0].text);
      return v;
    case Rule::Float2:
      c.arity(2);
      c.same_type("two values of f32 or of one vector of f32", float_like);
      // The shared check lets plain f32 through, which suits pow, atan2 and step but not a
      // reflection.
      if (c.name == "reflect" && !float_vector(args[0].type))
        c.t.fail(c.at, "`reflect` needs two vectors of f32");
      v.type = args[0].type;
      v.text = fmt::format("{}({})", c.g, join(args));
      return v;
    case Rule::Numeric2:
      c.arity(2);
      c.same_type("two numbers or vectors of one type", numeric);
      v.type = args[0].type;
      v.text = fmt::format("{}({})", c.g, join(args));
      return v;
    case Rule::Numeric3:
      c.arity(3);
      c.same_type("three numbers or vectors of one type", numeric);
      v.type = args[0].type;
      v.text = fmt::format("{}({})", c.g, join(args));
      return v;
    case Rule::Float3:
      c.arity(3);
      c.same_type("three values of f32 or of one vector of f32", float_like);
      v.type = args[0].type;
      v.text = fmt::format("{}({})", c.g, join(args));
      return v;
    case Rule::Mix: {
      c.arity(3);
      // The blend is set aside because it may be a plain f32 beside two vectors, which unifying
      // all three would not allow for. It goes back before the arguments are joined, so the order
      // is unchanged.
      Val t = std::move(args[2]);
      args.pop_back();
      c.same_type("two values of f32 or of one vector of f32", float_like);
      // An abstract blend has to become concrete before the comparison below, which knows only f32
      // or the type of the values.
      if (t.type.is_abstract()) c.t.concretize(t, Ty::scalar(Ty::F32), c.at);
      if (!(t.type == args[0].type || t.type.kind == Ty::F32))
        c.t.fail(c.at, fmt::format("`mix` needs its blend as f32 or `{}`, found `{}`",
                                   c.t.type_name(args[0].type), c.t.type_name(t.type)));
      args.push_back(std::move(t));
      v.type = args[0].type;
      v.text = fmt::format("mix({})", join(args));
      return v;
    }
    default:
      // The dispatch in builtin sends no other rule here. As unknown never returns, no value is
      // needed after the switch.
      c.unknown();
  }
}

// Vector geometry: products, lengths, distances, normals and refraction.
Val geometric(Call& c) {
  std::vector<Val>& args = c.args;
  Val& v = c.v;
  switch (c.b.rule) {
    case Rule::Dot:
      c.arity(2);
      c.same_type("two vectors of one type",
                  [&](const Ty& t) { return t.kind == Ty::Vec && t.elem->kind != Ty::Bool; });
      v.type = *args[0].type.elem;
      if (v.type.kind == Ty::F32) {
        v.text = fmt::format("dot({})", join(args));
      } else {  // GLSL's dot is for floats only
        // Two vec2 operands a and b become (a[0] * b[0] + a[1] * b[1]). The outer brackets keep
        // the sum whole when it lands inside a larger expression, such as a product.
        std::string sum;
        for (int k = 0; k < args[0].type.n; ++k)
          sum +=
              fmt::format("{}({}[{}] * {}[{}])", k ? " + " : "", args[0].text, k, args[1].text, k);
        v.text = "(" + sum + ")";
      }
      return v;
    case Rule::Cross:
      c.arity(2);
      c.same_type("two `vec3<f32>`", [](const Ty& t) { return t == Ty::vec(3, Ty::F32); });
      v.type = args[0].type;
      v.text = fmt::format("cross({})", join(args));
      return v;
    case Rule::Length:
    case Rule::Normalize:
      c.arity(1);
      c.same_type("f32 or a vector of f32", float_like);
      // `length` of a single f32 is allowed, but `normalize` needs a real vector.
      if (c.b.rule == Rule::Normalize && !float_vector(args[0].type))
        c.t.fail(c.at, "`normalize` needs a vector of f32");
      v.type = c.b.rule == Rule::Length ? Ty::scalar(Ty::F32) : args[0].type;
      v.text = fmt::format("{}({})", c.g, args[0].text);
      return v;
    case Rule::Distance:
      c.arity(2);
      c.same_type("two values of f32 or of one vector of f32", float_like);
      v.type = Ty::scalar(Ty::F32);
      v.text = fmt::format("distance({})", join(args));
      return v;
    case Rule::Refract: {
      c.arity(3);
      // The ratio is always an f32, so it is taken off before the two vectors are matched and
      // converted on its own.
      Val eta = std::move(args[2]);
      args.pop_back();
      c.same_type("two vectors of f32", float_vector);
      eta = c.t.convert_to(std::move(eta), Ty::scalar(Ty::F32), c.at);
      args.push_back(std::move(eta));
      v.type = args[0].type;
      v.text = fmt::format("refract({})", join(args));
      return v;
    }
    default:
      c.unknown();
  }
}

// Matrices, bools and integers: determinant, transpose, all/any, select and the bit counts.
Val matrices_and_choices(Call& c) {
  std::vector<Val>& args = c.args;
  Val& v = c.v;
  switch (c.b.rule) {
    case Rule::Determinant:
      c.arity(1);
      // `n` and `rows` are the matrix's two dimensions, and a determinant exists only when they
      // agree.
      if (args[0].type.kind != Ty::Mat || args[0].type.n != args[0].type.rows)
        c.t.fail(c.at, "`determinant` needs a square matrix");
      v.type = Ty::scalar(Ty::F32);
      v.text = fmt::format("determinant({})", args[0].text);
      return v;
    case Rule::Transpose:
      c.arity(1);
      if (args[0].type.kind != Ty::Mat) c.t.fail(c.at, "`transpose` needs a matrix");
      // The dimensions trade places: n = 2 with rows = 3 becomes n = 3 with rows = 2.
      v.type = Ty::mat(args[0].type.rows, args[0].type.n);
      v.text = fmt::format("transpose({})", args[0].text);
      return v;
    case Rule::AllAny:
      c.arity(1);
      if (args[0].type.scalar_kind() != Ty::Bool || args[0].type.kind == Ty::Array)
        c.t.fail(c.at, fmt::format("`{}` needs a bool or a vector of bools", c.name));
      v.type = Ty::scalar(Ty::Bool);
      // GLSL's all and any take only vectors of bool; for a single bool the answer is the value
      // itself, so its text passes through.
      v.text =
          args[0].type.kind == Ty::Vec ? fmt::format("{}({})", c.g, args[0].text) : args[0].text;
      return v;
    case Rule::Select: {
      c.arity(3);
      // The condition is a bool or a vector of bools and would never unify with the values, so it
      // is held apart.
      Val cond = std::move(args[2]);
      args.pop_back();
      c.same_type("two values of one type", [](const Ty& t) { return t.is_storable(); });
      v.type = args[0].type;
      if (cond.type.kind == Ty::Bool) {
        // WGSL gives the value for false first, while the ternary wants the one for true first, so
        // select(a, b, c) becomes (c ? b : a).
        v.text = fmt::format("({} ? {} : {})", cond.text, args[1].text, args[0].text);
      } else if (cond.type.kind == Ty::Vec && cond.type.elem->kind == Ty::Bool &&
                 args[0].type.kind == Ty::Vec && args[0].type.n == cond.type.n) {
        // With a bool vector, GLSL's mix takes the second value where the component is true, so
        // here the arguments keep their order. Both vectors must have the same number of
        // components.
        v.text = fmt::format("mix({}, {}, {})", args[0].text, args[1].text, cond.text);
      } else {
        c.t.fail(c.at, fmt::format("`select` needs a bool or a `vec{}<bool>` to choose with",
                                   args[0].type.kind == Ty::Vec ? args[0].type.n : 1));
      }
      return v;
    }
    case Rule::Int1:
      c.arity(1);
      c.same_type("an integer or a vector of integers", [](const Ty& t) {
        return t.kind != Ty::Mat && (t.scalar_kind() == Ty::I32 || t.scalar_kind() == Ty::U32);
      });
      v.type = args[0].type;
      // The cast restores the WGSL result type: bitCount gives signed integers even for unsigned
      // input, where WGSL keeps the argument's type.
      v.text = fmt::format("{}({}({}))", c.t.glsl_type(v.type), c.g, args[0].text);
      return v;
    default:
      c.unknown();
  }
}

// Texture reads: sampled, at a level, by texel, and the size.
Val texture_call(Call& c) {
  std::vector<Val>& args = c.args;
  Val& v = c.v;
  const std::string_view name = c.name;
  switch (c.b.rule) {
    case Rule::TextureSample:
    case Rule::TextureSampleLevel: {
      // The level is the only extra argument of `textureSampleLevel`; everything else is checked
      // alike for both rules.
      c.arity(c.b.rule == Rule::TextureSample ? 3 : 4);
      if (args[0].type.kind != Ty::Texture)
        c.t.fail(c.at, fmt::format("`{}` reads a `texture_2d<f32>` first", name));
      if (args[1].type.kind != Ty::Sampler)
        c.t.fail(c.at, fmt::format("`{}` needs a sampler second", name));
      args[2] = c.t.convert_to(std::move(args[2]), Ty::vec(2, Ty::F32), c.at);
      v.type = Ty::vec(4, Ty::F32);
      if (c.b.rule == Rule::TextureSample) {
        // WGSL passes texture and sampler separately, so they are joined into a sampler2D at the
        // point of the call.
        v.text =
            fmt::format("texture(sampler2D({}, {}), {})", args[0].text, args[1].text, args[2].text);
      } else {
        args[3] = c.t.convert_to(std::move(args[3]), Ty::scalar(Ty::F32), c.at);
        v.text = fmt::format("textureLod(sampler2D({}, {}), {}, {})", args[0].text, args[1].text,
                             args[2].text, args[3].text);
      }
      return v;
    }
    case Rule::TextureLoad: {
      c.arity(3);
      if (args[0].type.kind != Ty::Texture)
        c.t.fail(c.at, "`textureLoad` reads a `texture_2d<f32>` first");
      // Literal coordinates and levels are abstract until this point and would fail the exact type
      // tests below.
      c.t.concretize_default(args[1], c.at);
      c.t.concretize_default(args[2], c.at);
      const bool coords_ok =
          args[1].type == Ty::vec(2, Ty::I32) || args[1].type == Ty::vec(2, Ty::U32);
      const bool level_ok = args[2].type.kind == Ty::I32 || args[2].type.kind == Ty::U32;
      if (!coords_ok || !level_ok)
        c.t.fail(c.at,
                 "`textureLoad` needs `vec2<i32>` or `vec2<u32>` coordinates and an integer level");
      // Records that the output calls qm_texel, which is not a GLSL built-in.
      c.t.uses_texel_ = true;
      v.type = Ty::vec(4, Ty::F32);
      v.text = fmt::format("qm_texel({}, {}, {})", args[0].text, args[1].text, args[2].text);
      return v;
    }
    case Rule::TextureDimensions: {
      // The empty case is tested here because args[0] is read next and this rule has no fixed
      // count for arity to check.
      if (args.empty() || args.size() > 2)
        c.t.fail(c.at, "`textureDimensions` takes a texture and maybe a level");
      if (args[0].type.kind != Ty::Texture)
        c.t.fail(c.at, "`textureDimensions` needs a `texture_2d<f32>`");
      std::string level = "0";
      if (args.size() == 2) {
        c.t.concretize_default(args[1], c.at);
        if (!(args[1].type.kind == Ty::I32 || args[1].type.kind == Ty::U32))
          c.t.fail(c.at, "`textureDimensions` needs an integer level");
        // Holds the level to those that exist: asking for level 9 of a texture with 4 levels gives
        // the size of level 3. The cast is needed because the bounds are signed and the level may
        // be u32.
        level = fmt::format("clamp(int({}), 0, textureQueryLevels({}) - 1)", args[1].text,
                            args[0].text);
      }
      v.type = Ty::vec(2, Ty::U32);
      // textureSize returns signed numbers, while WGSL's result is a vec2<u32>.
      v.text = fmt::format("uvec2(textureSize({}, {}))", args[0].text, level);
      return v;
    }
    default:
      c.unknown();
  }
}

}  // namespace

// Finds the table row, settles whether the result is constant, then hands the call to the helper
// for its family, which checks the arguments and writes the GLSL text.
Val Translator::builtin(std::string_view name, std::vector<Val> args, Pos at) {
  const Builtin* b = nullptr;
  for (const auto& x : kBuiltins)
    if (x.wgsl == name) b = &x;
  // Nothing below runs for an unknown name, so the row can be used without another test.
  if (!b) fail(at, fmt::format("unknown function `{}`", name));
  if (b->fragment_only) note_fragment_only(at);
  // The arguments move into the call here, so everything after this reads c.args.
  Call c{*this, &Translator::unify, name, *b, std::move(args), at, std::string(b->glsl), Val{}};
  c.v.constant = true;
  // A single argument that is not constant makes the whole result not constant.
  for (const auto& a : c.args) c.v.constant = c.v.constant && a.constant;
  // What a texture holds, or how large it is, is known only when the shader runs, so these results
  // are not constant even when all arguments are.
  if (b->rule == Rule::TextureSample || b->rule == Rule::TextureSampleLevel ||
      b->rule == Rule::TextureLoad || b->rule == Rule::TextureDimensions)
    c.v.constant = false;
  // The grouping must match the cases inside each helper; a rule sent to the wrong one would end
  // as an unknown function.
  switch (b->rule) {
    case Rule::Float1:
    case Rule::Numeric1:
    case Rule::Float2:
    case Rule::Numeric2:
    case Rule::Numeric3:
    case Rule::Float3:
    case Rule::Mix:
      return elementwise(c);
    case Rule::Dot:
    case Rule::Cross:
    case Rule::Length:
    case Rule::Normalize:
    case Rule::Distance:
    case Rule::Refract:
      return geometric(c);
    case Rule::Determinant:
    case Rule::Transpose:
    case Rule::AllAny:
    case Rule::Select:
    case Rule::Int1:
      return matrices_and_choices(c);
    case Rule::TextureSample:
    case Rule::TextureSampleLevel:
    case Rule::TextureLoad:
    case Rule::TextureDimensions:
      return texture_call(c);
  }
  // Every rule above returns, so this line serves only a value outside the enum and spares the
  // function a final return.
  fail(at, fmt::format("unknown function `{}`", name));
}

}  // namespace qm_engine::wgsl
