// The built-in functions of the subset and their GLSL forms.

#include <fmt/format.h>

#include "wgsl/translator.hpp"

namespace qm_engine::wgsl {
namespace {

enum class Rule : std::uint8_t {
  Float1,       // T float scalar/vector -> T
  Numeric1,     // abs, sign
  Float2,       // pow, atan2, step, reflect(vec)
  Numeric2,     // min, max
  Numeric3,     // clamp
  Float3,       // smoothstep, fma, faceForward
  Mix,
  Dot, Cross, Length, Distance, Normalize, Refract,
  Determinant, Transpose, AllAny, Select, Int1,
  TextureSample, TextureSampleLevel, TextureLoad, TextureDimensions,
};

struct Builtin {
  std::string_view wgsl, glsl;
  Rule rule;
  bool fragment_only = false;
};

constexpr Builtin kBuiltins[] = {
    {"sin", "sin", Rule::Float1},          {"cos", "cos", Rule::Float1},
    {"tan", "tan", Rule::Float1},          {"asin", "asin", Rule::Float1},
    {"acos", "acos", Rule::Float1},        {"atan", "atan", Rule::Float1},
    {"sinh", "sinh", Rule::Float1},        {"cosh", "cosh", Rule::Float1},
    {"tanh", "tanh", Rule::Float1},        {"asinh", "asinh", Rule::Float1},
    {"acosh", "acosh", Rule::Float1},      {"atanh", "atanh", Rule::Float1},
    {"exp", "exp", Rule::Float1},          {"exp2", "exp2", Rule::Float1},
    {"log", "log", Rule::Float1},          {"log2", "log2", Rule::Float1},
    {"sqrt", "sqrt", Rule::Float1},        {"inverseSqrt", "inversesqrt", Rule::Float1},
    {"floor", "floor", Rule::Float1},      {"ceil", "ceil", Rule::Float1},
    {"fract", "fract", Rule::Float1},      {"trunc", "trunc", Rule::Float1},
    {"round", "roundEven", Rule::Float1},  {"degrees", "degrees", Rule::Float1},
    {"radians", "radians", Rule::Float1},  {"saturate", "", Rule::Float1},
    {"dpdx", "dFdx", Rule::Float1, true},  {"dpdy", "dFdy", Rule::Float1, true},
    {"dpdxFine", "dFdxFine", Rule::Float1, true}, {"dpdyFine", "dFdyFine", Rule::Float1, true},
    {"dpdxCoarse", "dFdxCoarse", Rule::Float1, true},
    {"dpdyCoarse", "dFdyCoarse", Rule::Float1, true},
    {"fwidth", "fwidth", Rule::Float1, true},
    {"abs", "abs", Rule::Numeric1},        {"sign", "sign", Rule::Numeric1},
    {"pow", "pow", Rule::Float2},          {"atan2", "atan", Rule::Float2},
    {"step", "step", Rule::Float2},        {"reflect", "reflect", Rule::Float2},
    {"min", "min", Rule::Numeric2},        {"max", "max", Rule::Numeric2},
    {"clamp", "clamp", Rule::Numeric3},    {"smoothstep", "smoothstep", Rule::Float3},
    {"fma", "fma", Rule::Float3},          {"faceForward", "faceforward", Rule::Float3},
    {"mix", "mix", Rule::Mix},             {"dot", "dot", Rule::Dot},
    {"cross", "cross", Rule::Cross},       {"length", "length", Rule::Length},
    {"distance", "distance", Rule::Distance}, {"normalize", "normalize", Rule::Normalize},
    {"refract", "refract", Rule::Refract}, {"determinant", "determinant", Rule::Determinant},
    {"transpose", "transpose", Rule::Transpose}, {"all", "all", Rule::AllAny},
    {"any", "any", Rule::AllAny},          {"select", "", Rule::Select},
    {"countOneBits", "bitCount", Rule::Int1}, {"reverseBits", "bitfieldReverse", Rule::Int1},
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

}  // namespace

Val Translator::builtin(std::string_view name, std::vector<Val> args, Pos at) {
  const Builtin* b = nullptr;
  for (const auto& x : kBuiltins)
    if (x.wgsl == name) b = &x;
  if (!b) fail(at, fmt::format("unknown function `{}`", name));
  if (b->fragment_only) note_fragment_only(at);
  const auto arity = [&](std::size_t n) {
    if (args.size() != n)
      fail(at, fmt::format("`{}` takes {} argument{}, found {}", name, n, n == 1 ? "" : "s",
                           args.size()));
  };
  const auto same_type = [&](const char* what, auto accept) {
    args = unify(std::move(args), at);
    for (auto& a : args) {
      concretize_default(a, at);
      if (!(a.type == args[0].type) || !accept(a.type))
        fail(at, fmt::format("`{}` needs {}, found `{}`", name, what, type_name(a.type)));
    }
  };
  const auto float_like = [](const Ty& t) {
    return (t.kind == Ty::F32 || (t.kind == Ty::Vec && t.elem->kind == Ty::F32));
  };
  const auto numeric = [](const Ty& t) {
    const auto k = t.scalar_kind();
    return t.kind != Ty::Mat && (k == Ty::F32 || k == Ty::I32 || k == Ty::U32);
  };
  const auto float_vector = [](const Ty& t) { return t.kind == Ty::Vec && t.elem->kind == Ty::F32; };
  Val v;
  v.constant = true;
  for (const auto& a : args) v.constant = v.constant && a.constant;
  if (b->rule == Rule::TextureSample || b->rule == Rule::TextureSampleLevel ||
      b->rule == Rule::TextureLoad || b->rule == Rule::TextureDimensions)
    v.constant = false;
  const std::string g(b->glsl);
  switch (b->rule) {
    case Rule::Float1:
      arity(1);
      same_type("f32 or a vector of f32", float_like);
      v.type = args[0].type;
      v.text = name == "saturate" ? fmt::format("clamp({}, 0.0, 1.0)", args[0].text)
                                  : fmt::format("{}({})", g, args[0].text);
      return v;
    case Rule::Numeric1:
      arity(1);
      same_type("a number or a vector of numbers", numeric);
      v.type = args[0].type;
      if (args[0].type.scalar_kind() == Ty::U32)
        v.text = name == "abs" ? args[0].text
                               : fmt::format("{}(min({}, 1u))", glsl_type(v.type), args[0].text);
      else
        v.text = fmt::format("{}({})", g, args[0].text);
      return v;
    case Rule::Float2:
      arity(2);
      same_type("two values of f32 or of one vector of f32", float_like);
      if (name == "reflect" && !float_vector(args[0].type))
        fail(at, "`reflect` needs two vectors of f32");
      v.type = args[0].type;
      v.text = fmt::format("{}({})", g, join(args));
      return v;
    case Rule::Numeric2:
      arity(2);
      same_type("two numbers or vectors of one type", numeric);
      v.type = args[0].type;
      v.text = fmt::format("{}({})", g, join(args));
      return v;
    case Rule::Numeric3:
      arity(3);
      same_type("three numbers or vectors of one type", numeric);
      v.type = args[0].type;
      v.text = fmt::format("{}({})", g, join(args));
      return v;
    case Rule::Float3:
      arity(3);
      same_type("three values of f32 or of one vector of f32", float_like);
      v.type = args[0].type;
      v.text = fmt::format("{}({})", g, join(args));
      return v;
    case Rule::Mix: {
      arity(3);
      Val t = std::move(args[2]);
      args.pop_back();
      same_type("two values of f32 or of one vector of f32", float_like);
      if (t.type.is_abstract()) concretize(t, Ty::scalar(Ty::F32), at);
      if (!(t.type == args[0].type || t.type.kind == Ty::F32))
        fail(at, fmt::format("`mix` needs its blend as f32 or `{}`, found `{}`",
                             type_name(args[0].type), type_name(t.type)));
      args.push_back(std::move(t));
      v.type = args[0].type;
      v.text = fmt::format("mix({})", join(args));
      return v;
    }
    case Rule::Dot:
      arity(2);
      same_type("two vectors of one type", [&](const Ty& t) {
        return t.kind == Ty::Vec && t.elem->kind != Ty::Bool;
      });
      v.type = *args[0].type.elem;
      if (v.type.kind == Ty::F32) {
        v.text = fmt::format("dot({})", join(args));
      } else {  // GLSL's dot is for floats only
        std::string sum;
        for (int k = 0; k < args[0].type.n; ++k)
          sum += fmt::format("{}({}[{}] * {}[{}])", k ? " + " : "", args[0].text, k, args[1].text, k);
        v.text = "(" + sum + ")";
      }
      return v;
    case Rule::Cross:
      arity(2);
      same_type("two `vec3<f32>`", [](const Ty& t) { return t == Ty::vec(3, Ty::F32); });
      v.type = args[0].type;
      v.text = fmt::format("cross({})", join(args));
      return v;
    case Rule::Length:
    case Rule::Normalize:
      arity(1);
      same_type("f32 or a vector of f32", float_like);
      if (b->rule == Rule::Normalize && !float_vector(args[0].type))
        fail(at, "`normalize` needs a vector of f32");
      v.type = b->rule == Rule::Length ? Ty::scalar(Ty::F32) : args[0].type;
      v.text = fmt::format("{}({})", g, args[0].text);
      return v;
    case Rule::Distance:
      arity(2);
      same_type("two values of f32 or of one vector of f32", float_like);
      v.type = Ty::scalar(Ty::F32);
      v.text = fmt::format("distance({})", join(args));
      return v;
    case Rule::Refract: {
      arity(3);
      Val eta = std::move(args[2]);
      args.pop_back();
      same_type("two vectors of f32", float_vector);
      eta = convert_to(std::move(eta), Ty::scalar(Ty::F32), at);
      args.push_back(std::move(eta));
      v.type = args[0].type;
      v.text = fmt::format("refract({})", join(args));
      return v;
    }
    case Rule::Determinant:
      arity(1);
      if (args[0].type.kind != Ty::Mat || args[0].type.n != args[0].type.rows)
        fail(at, "`determinant` needs a square matrix");
      v.type = Ty::scalar(Ty::F32);
      v.text = fmt::format("determinant({})", args[0].text);
      return v;
    case Rule::Transpose:
      arity(1);
      if (args[0].type.kind != Ty::Mat) fail(at, "`transpose` needs a matrix");
      v.type = Ty::mat(args[0].type.rows, args[0].type.n);
      v.text = fmt::format("transpose({})", args[0].text);
      return v;
    case Rule::AllAny:
      arity(1);
      if (args[0].type.scalar_kind() != Ty::Bool || args[0].type.kind == Ty::Array)
        fail(at, fmt::format("`{}` needs a bool or a vector of bools", name));
      v.type = Ty::scalar(Ty::Bool);
      v.text = args[0].type.kind == Ty::Vec ? fmt::format("{}({})", g, args[0].text) : args[0].text;
      return v;
    case Rule::Select: {
      arity(3);
      Val c = std::move(args[2]);
      args.pop_back();
      same_type("two values of one type", [](const Ty& t) { return t.is_storable(); });
      v.type = args[0].type;
      if (c.type.kind == Ty::Bool) {
        v.text = fmt::format("({} ? {} : {})", c.text, args[1].text, args[0].text);
      } else if (c.type.kind == Ty::Vec && c.type.elem->kind == Ty::Bool &&
                 args[0].type.kind == Ty::Vec && args[0].type.n == c.type.n) {
        v.text = fmt::format("mix({}, {}, {})", args[0].text, args[1].text, c.text);
      } else {
        fail(at, fmt::format("`select` needs a bool or a `vec{}<bool>` to choose with",
                             args[0].type.kind == Ty::Vec ? args[0].type.n : 1));
      }
      return v;
    }
    case Rule::Int1:
      arity(1);
      same_type("an integer or a vector of integers", [](const Ty& t) {
        return t.kind != Ty::Mat && (t.scalar_kind() == Ty::I32 || t.scalar_kind() == Ty::U32);
      });
      v.type = args[0].type;
      v.text = fmt::format("{}({}({}))", glsl_type(v.type), g, args[0].text);
      return v;
    case Rule::TextureSample:
    case Rule::TextureSampleLevel: {
      arity(b->rule == Rule::TextureSample ? 3 : 4);
      if (args[0].type.kind != Ty::Texture)
        fail(at, fmt::format("`{}` reads a `texture_2d<f32>` first", name));
      if (args[1].type.kind != Ty::Sampler) fail(at, fmt::format("`{}` needs a sampler second", name));
      args[2] = convert_to(std::move(args[2]), Ty::vec(2, Ty::F32), at);
      v.type = Ty::vec(4, Ty::F32);
      if (b->rule == Rule::TextureSample) {
        v.text = fmt::format("texture(sampler2D({}, {}), {})", args[0].text, args[1].text, args[2].text);
      } else {
        args[3] = convert_to(std::move(args[3]), Ty::scalar(Ty::F32), at);
        v.text = fmt::format("textureLod(sampler2D({}, {}), {}, {})", args[0].text, args[1].text,
                             args[2].text, args[3].text);
      }
      return v;
    }
    case Rule::TextureLoad: {
      arity(3);
      if (args[0].type.kind != Ty::Texture) fail(at, "`textureLoad` reads a `texture_2d<f32>` first");
      concretize_default(args[1], at);
      concretize_default(args[2], at);
      const bool coords_ok = args[1].type == Ty::vec(2, Ty::I32) || args[1].type == Ty::vec(2, Ty::U32);
      const bool level_ok = args[2].type.kind == Ty::I32 || args[2].type.kind == Ty::U32;
      if (!coords_ok || !level_ok)
        fail(at, "`textureLoad` needs `vec2<i32>` or `vec2<u32>` coordinates and an integer level");
      uses_texel_ = true;
      v.type = Ty::vec(4, Ty::F32);
      v.text = fmt::format("qm_texel({}, {}, {})", args[0].text, args[1].text, args[2].text);
      return v;
    }
    case Rule::TextureDimensions: {
      if (args.empty() || args.size() > 2) fail(at, "`textureDimensions` takes a texture and maybe a level");
      if (args[0].type.kind != Ty::Texture) fail(at, "`textureDimensions` needs a `texture_2d<f32>`");
      std::string level = "0";
      if (args.size() == 2) {
        concretize_default(args[1], at);
        if (!(args[1].type.kind == Ty::I32 || args[1].type.kind == Ty::U32))
          fail(at, "`textureDimensions` needs an integer level");
        level = fmt::format("clamp(int({}), 0, textureQueryLevels({}) - 1)", args[1].text, args[0].text);
      }
      v.type = Ty::vec(2, Ty::U32);
      v.text = fmt::format("uvec2(textureSize({}, {}))", args[0].text, level);
      return v;
    }
  }
  fail(at, fmt::format("unknown function `{}`", name));
}

}  // namespace qm_engine::wgsl
