/*
 * Turns a parsed WGSL module into one GLSL 4.50 source text, or into the first diagnostic met.
 * Top-level names are collected first, then resolved on demand, which writes types, constants and
 * variables so that a declaration follows the ones it depends on; function bodies are translated
 * only after that. The call graph is then walked to refuse recursion and oversized inlining, and
 * to find which stage reaches which function. The final text joins globals, helpers, prototypes,
 * bodies and a wrapper per chosen entry point, with `#ifdef` guards separating the stages. The
 * steps share the translator's members and build on one another, so their order in `run` matters,
 * and errors unwind from any depth to the catch there.
 */
#include "wgsl/translator.hpp"

#include "qm/engine/wgsl/translate.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace qm_engine::wgsl {

using syntax::Decl;
using syntax::DeclKind;

namespace {

// GLSL's keywords, reserved words and built-in functions: a WGSL name that is one of them is
// written under another name.
const std::set<std::string, std::less<>>& glsl_taken() {
  // Built once, on first use. The transparent `std::less<>` lets `contains` take a `string_view`
  // without making a string. The list has to be kept complete by hand: a word that isn't in it
  // goes into the GLSL unchanged. `main` is in it so that a plain WGSL function of that name can't
  // take the name an entry point's wrapper may need.
  static const std::set<std::string, std::less<>> words = {"attribute",
                                                           "const",
                                                           "uniform",
                                                           "varying",
                                                           "buffer",
                                                           "shared",
                                                           "coherent",
                                                           "volatile",
                                                           "restrict",
                                                           "readonly",
                                                           "writeonly",
                                                           "atomic_uint",
                                                           "layout",
                                                           "centroid",
                                                           "flat",
                                                           "smooth",
                                                           "noperspective",
                                                           "patch",
                                                           "sample",
                                                           "invariant",
                                                           "precise",
                                                           "break",
                                                           "continue",
                                                           "do",
                                                           "for",
                                                           "while",
                                                           "switch",
                                                           "case",
                                                           "default",
                                                           "if",
                                                           "else",
                                                           "subroutine",
                                                           "in",
                                                           "out",
                                                           "inout",
                                                           "int",
                                                           "void",
                                                           "bool",
                                                           "true",
                                                           "false",
                                                           "float",
                                                           "double",
                                                           "discard",
                                                           "return",
                                                           "vec2",
                                                           "vec3",
                                                           "vec4",
                                                           "ivec2",
                                                           "ivec3",
                                                           "ivec4",
                                                           "bvec2",
                                                           "bvec3",
                                                           "bvec4",
                                                           "uint",
                                                           "uvec2",
                                                           "uvec3",
                                                           "uvec4",
                                                           "dvec2",
                                                           "dvec3",
                                                           "dvec4",
                                                           "mat2",
                                                           "mat3",
                                                           "mat4",
                                                           "mat2x2",
                                                           "mat2x3",
                                                           "mat2x4",
                                                           "mat3x2",
                                                           "mat3x3",
                                                           "mat3x4",
                                                           "mat4x2",
                                                           "mat4x3",
                                                           "mat4x4",
                                                           "dmat2",
                                                           "dmat3",
                                                           "dmat4",
                                                           "lowp",
                                                           "mediump",
                                                           "highp",
                                                           "precision",
                                                           "struct",
                                                           "common",
                                                           "partition",
                                                           "active",
                                                           "asm",
                                                           "class",
                                                           "union",
                                                           "enum",
                                                           "typedef",
                                                           "template",
                                                           "this",
                                                           "resource",
                                                           "goto",
                                                           "inline",
                                                           "noinline",
                                                           "public",
                                                           "static",
                                                           "extern",
                                                           "external",
                                                           "interface",
                                                           "long",
                                                           "short",
                                                           "half",
                                                           "fixed",
                                                           "unsigned",
                                                           "superp",
                                                           "input",
                                                           "output",
                                                           "hvec2",
                                                           "hvec3",
                                                           "hvec4",
                                                           "fvec2",
                                                           "fvec3",
                                                           "fvec4",
                                                           "filter",
                                                           "sizeof",
                                                           "cast",
                                                           "namespace",
                                                           "using",
                                                           "main",
                                                           "texture2D",
                                                           "sampler",
                                                           "sampler2D",
                                                           "texture",
                                                           "textureLod",
                                                           "texelFetch",
                                                           "textureSize",
                                                           "textureQueryLevels",
                                                           "sampler1D",
                                                           "sampler3D",
                                                           "image2D",
                                                           "radians",
                                                           "degrees",
                                                           "sin",
                                                           "cos",
                                                           "tan",
                                                           "asin",
                                                           "acos",
                                                           "atan",
                                                           "sinh",
                                                           "cosh",
                                                           "tanh",
                                                           "asinh",
                                                           "acosh",
                                                           "atanh",
                                                           "pow",
                                                           "exp",
                                                           "log",
                                                           "exp2",
                                                           "log2",
                                                           "sqrt",
                                                           "inversesqrt",
                                                           "abs",
                                                           "sign",
                                                           "floor",
                                                           "trunc",
                                                           "round",
                                                           "roundEven",
                                                           "ceil",
                                                           "fract",
                                                           "mod",
                                                           "modf",
                                                           "min",
                                                           "max",
                                                           "clamp",
                                                           "mix",
                                                           "step",
                                                           "smoothstep",
                                                           "isnan",
                                                           "isinf",
                                                           "floatBitsToInt",
                                                           "floatBitsToUint",
                                                           "intBitsToFloat",
                                                           "uintBitsToFloat",
                                                           "fma",
                                                           "frexp",
                                                           "ldexp",
                                                           "packUnorm2x16",
                                                           "packSnorm2x16",
                                                           "packUnorm4x8",
                                                           "packSnorm4x8",
                                                           "unpackUnorm2x16",
                                                           "unpackSnorm2x16",
                                                           "unpackUnorm4x8",
                                                           "unpackSnorm4x8",
                                                           "packHalf2x16",
                                                           "unpackHalf2x16",
                                                           "length",
                                                           "distance",
                                                           "dot",
                                                           "cross",
                                                           "normalize",
                                                           "faceforward",
                                                           "reflect",
                                                           "refract",
                                                           "matrixCompMult",
                                                           "outerProduct",
                                                           "transpose",
                                                           "determinant",
                                                           "inverse",
                                                           "lessThan",
                                                           "lessThanEqual",
                                                           "greaterThan",
                                                           "greaterThanEqual",
                                                           "equal",
                                                           "notEqual",
                                                           "any",
                                                           "all",
                                                           "not",
                                                           "uaddCarry",
                                                           "usubBorrow",
                                                           "umulExtended",
                                                           "imulExtended",
                                                           "bitfieldExtract",
                                                           "bitfieldInsert",
                                                           "bitfieldReverse",
                                                           "bitCount",
                                                           "findLSB",
                                                           "findMSB",
                                                           "dFdx",
                                                           "dFdy",
                                                           "dFdxFine",
                                                           "dFdyFine",
                                                           "dFdxCoarse",
                                                           "dFdyCoarse",
                                                           "fwidth",
                                                           "fwidthFine",
                                                           "fwidthCoarse",
                                                           "interpolateAtCentroid",
                                                           "interpolateAtSample",
                                                           "interpolateAtOffset",
                                                           "noise1",
                                                           "noise2",
                                                           "noise3",
                                                           "noise4",
                                                           "EmitVertex",
                                                           "EndPrimitive",
                                                           "barrier",
                                                           "memoryBarrier",
                                                           "groupMemoryBarrier",
                                                           "textureGrad",
                                                           "textureOffset",
                                                           "textureProj",
                                                           "textureGather",
                                                           "texelFetchOffset",
                                                           "imageLoad",
                                                           "imageStore",
                                                           "atomicAdd"};
  return words;
}

// Returns the first attribute of that name, or null when there is none. The pointer refers into
// `list`, so it lives only as long as the syntax tree that holds the list.
const syntax::Attribute* attribute(const std::vector<syntax::Attribute>& list,
                                   std::string_view name) {
  for (const auto& a : list)
    if (a.name == name) return &a;
  return nullptr;
}

}  // namespace

// Uses the `name:line:column: error: message` form that compilers print, so editors and build logs
// can jump to the place, as in `a.wgsl:3:7: error: ...`.
std::string diagnostic_text(const Diagnostic& d, std::string_view source_name) {
  return fmt::format("{}:{}:{}: error: {}", source_name, d.line, d.column, d.message);
}

// Maps `sample` to `qm_w_sample` and `gl_x` to `qm_w_gl_x`, and leaves `color` as it is. The
// result depends on the name alone, so declarations and uses agree without a table. Since
// `check_name` refuses names starting with `qm_`, a renamed identifier can't meet one the shader
// declared itself.
std::string Translator::glsl_ident(std::string_view name) {
  if (glsl_taken().contains(name) || name.starts_with("gl_")) return fmt::format("qm_w_{}", name);
  return std::string(name);
}

// Keeps out names that would break the output: GLSL reserves identifiers containing `__`, and
// `qm_` belongs to the helpers, wrappers and interface variables written here. `a_b` passes,
// `a__b` and `qm_x` don't. `glsl_ident` relies on this check for its renamed words to stay unique.
void Translator::check_name(std::string_view name, Pos at) const {
  if (name == "_") fail(at, "`_` can't be a name");
  if (name.starts_with("__") || name.find("__") != std::string_view::npos)
    fail(at, fmt::format("`{}`: names with `__` aren't supported", name));
  if (name.starts_with("qm_"))
    fail(at, fmt::format("`{}`: names starting with `qm_` are kept for the translation", name));
}

// Searches from the innermost scope outwards, so a local hides an outer local or a global of the
// same name. Finding a global may resolve it on the spot, which can append to `global_text_` or
// fail, so this is more than a read. Null means the name is unknown, and the caller has to handle
// that.
const Symbol* Translator::lookup(std::string_view name) {
  for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it)
    if (auto f = it->find(name); f != it->end()) return &f->second;
  if (auto g = globals_.find(name); g != globals_.end()) return &global_symbol(g->second);
  return nullptr;
}

// Records only names and indices and resolves nothing, so a declaration may use one that comes
// later in the source. It has to run before any lookup of a global.
void Translator::declare_globals() {
  for (int i = 0; i < int(m_.decls.size()); ++i) {
    const Decl& d = m_.decls[i];
    check_name(d.name, d.pos);
    if (globals_.contains(d.name)) fail(d.pos, fmt::format("`{}` is declared twice", d.name));
    globals_.emplace(d.name, i);
    if (d.kind == DeclKind::Struct) {
      // A struct gets the next slot in three parallel lists (name, GLSL name, members), and
      // `struct_of_decl_` maps its declaration to that slot. For a const, struct A, a function and
      // struct B, declaration 1 maps to slot 0 and declaration 3 to slot 1. The member list stays
      // empty until `resolve_struct` fills it.
      struct_of_decl_[i] = int(struct_names_.size());
      struct_names_.push_back(d.name);
      struct_glsl_.push_back(glsl_ident(d.name));
      struct_members_.emplace_back();
    }
  }
}

// Resolves a declaration the first time it is asked for and returns the stored symbol afterwards.
// `resolving_` holds 0 for untouched, 1 for in progress and 2 for done. With `const a = b; const b
// = a;`, resolving `a` asks for `b`, which asks for `a` while that is still 1, and this is
// reported instead of recursing without end.
const Symbol& Translator::global_symbol(int decl) {
  if (resolving_[decl] == 1)
    fail(m_.decls[decl].pos, fmt::format("`{}` depends on itself", m_.decls[decl].name));
  if (resolving_[decl] == 0) {
    resolving_[decl] = 1;
    // Globals are resolved at module scope whatever asked for them.
    auto saved_scopes = std::move(scopes_);
    // A moved-from container is only promised to be in some valid state, so it is cleared
    // explicitly. Without empty scopes, a global's initializer could pick up a local of the
    // function whose body happened to ask for it.
    scopes_.clear();
    const int saved_current = current_;
    // -1 stands for no current function, the same value `check_function` leaves behind. The old
    // value comes back below, so a body that triggered this goes on as before. If resolving fails,
    // nothing is restored; the exception ends the whole run, so the state isn't used again.
    current_ = -1;
    resolve_global(decl);
    scopes_ = std::move(saved_scopes);
    current_ = saved_current;
    resolving_[decl] = 2;
  }
  return global_symbols_.at(decl);
}

// Writes the GLSL struct and stores its resolved members. Its text is appended only after its
// member types are resolved, so a struct pulled in on the way is already in `global_text_`, as
// GLSL needs a type declared before its use.
void Translator::resolve_struct(int decl) {
  const Decl& d = m_.decls[decl];
  const int index = struct_of_decl_.at(decl);
  std::string text = fmt::format("struct {} {{\n", struct_glsl_[index]);
  std::vector<std::pair<std::string, Ty>> members;
  for (const auto& m : d.members) {
    check_name(m.name, m.pos);
    // Only attributes that describe stage inputs and outputs are accepted; `entry_wrapper` reads
    // them later from the syntax tree. Layout attributes such as `@align` or `@size` are refused,
    // as ignoring them would silently change where the members lie.
    for (const auto& a : m.attributes)
      if (a.name != "location" && a.name != "builtin" && a.name != "interpolate")
        fail(a.pos, fmt::format("`@{}` isn't supported on a member", a.name));
    // Duplicates are compared by WGSL name against the members gathered so far, so the error
    // points at the second one.
    for (const auto& [name, type] : members)
      if (name == m.name)
        fail(m.pos, fmt::format("`{}` has two members named `{}`", d.name, m.name));
    Ty t = resolve_type(m.type);
    if (!t.is_storable()) fail(m.type.pos, fmt::format("a struct can't hold `{}`", type_name(t)));
    text += fmt::format("  {} {};\n", glsl_type(t), glsl_ident(m.name));
    // The list keeps the WGSL name while the text above uses the GLSL one, so a member called
    // `sample` is stored as `sample` and written as `qm_w_sample`. Code that writes a member
    // access must put the name through `glsl_ident`, as `entry_wrapper` does. One entry is added
    // per declared member, in order, and `entry_wrapper` relies on this when it walks both lists
    // with one index.
    members.emplace_back(m.name, std::move(t));
  }
  struct_members_[index] = std::move(members);
  text += "};\n";
  global_text_.push_back(std::move(text));
  Symbol s;
  s.kind = Symbol::StructType;
  s.type = Ty{Ty::Struct};
  s.type.struct_index = index;
  s.glsl = struct_glsl_[index];
  s.decl = decl;
  global_symbols_[decl] = s;
}

// Each kind must store its symbol in `global_symbols_` before returning, because `global_symbol`
// reads it from there straight afterwards. Text goes into `global_text_` last, so anything
// resolved along the way is written earlier.
void Translator::resolve_global(int decl) {
  const Decl& d = m_.decls[decl];
  Symbol s;
  s.decl = decl;
  s.glsl = glsl_ident(d.name);
  switch (d.kind) {
    case DeclKind::Struct:
      resolve_struct(decl);
      return;
    case DeclKind::Alias:
      s.kind = Symbol::Alias;
      s.type = resolve_type(*d.type);
      global_symbols_[decl] = s;
      return;
    case DeclKind::Const: {
      std::optional<Ty> declared;
      if (d.type) declared = resolve_type(*d.type);
      // A declared type is passed in as the expected type and then enforced by `convert_to`.
      // Without one, the value decides the type.
      Val v = expr(*d.value, declared ? &*declared : nullptr);
      if (declared) v = convert_to(std::move(v), *declared, d.value->pos);
      if (!v.constant) fail(d.value->pos, "a `const` needs a value known before the shader runs");
      s.kind = Symbol::Const;
      s.number = v.number;
      // An untyped constant such as `const N = 4;` keeps its abstract type and its number and
      // writes no GLSL. Its uses can then turn it into whatever type they need, which a GLSL
      // constant of one fixed type wouldn't allow. `const N: i32 = 4;` takes the other branch and
      // becomes a `const int` in the output.
      if (!declared && v.type.is_abstract() && v.number) {
        s.type = v.type;  // used by value, no declaration needed
      } else {
        // What is left is either concrete already or abstract without a single known number. GLSL
        // has no abstract types, so the value must get a concrete one before its declaration can
        // be written.
        concretize_default(v, d.value->pos);
        s.type = v.type;
        if (!s.type.is_storable()) fail(d.pos, fmt::format("`{}` can't be a constant", d.name));
        global_text_.push_back(
            fmt::format("const {} {} = {};\n", glsl_type(s.type), s.glsl, v.text));
      }
      global_symbols_[decl] = s;
      return;
    }
    case DeclKind::Var: {
      s.kind = Symbol::Global;
      s.type = resolve_type(*d.type);
      const auto* group = attribute(d.attributes, "group");
      const auto* binding = attribute(d.attributes, "binding");
      // A lambda so that the check runs only for variables that need a binding: `var<private>`
      // never calls it and so may go without `@group` and `@binding`.
      const auto layout = [&]() {
        if (!group || !binding || group->args.size() != 1 || binding->args.size() != 1)
          fail(d.pos, fmt::format("`{}` needs `@group(n)` and `@binding(n)`", d.name));
        // A whole number as written ("2", "2u", "2i"); a name would reach the GLSL compiler.
        const auto index = [&](const syntax::Attribute& a) {
          // Drops one type suffix and accepts only decimal digits after that: `2u` gives `2`,
          // while `u`, `-1` and `0x1` are refused. At most nine digits are taken, so the largest
          // index, 999999999, still fits a signed 32-bit integer.
          std::string n = a.args[0];
          if (!n.empty() && (n.back() == 'u' || n.back() == 'i')) n.pop_back();
          if (n.empty() || n.size() > 9 ||
              !std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }))
            fail(a.pos, fmt::format("`@{}` takes a whole number, not `{}`", a.name, a.args[0]));
          return n;
        };
        return fmt::format("set = {}, binding = {}", index(*group), index(*binding));
      };
      if (d.address_space == "private") {
        if (!s.type.is_storable())
          fail(d.pos, fmt::format("`{}` can't hold `{}`", d.name, type_name(s.type)));
        // WGSL starts a private variable without an initializer at zero, whereas a GLSL global
        // would start undefined, so a value is always written.
        std::string init = zero_value(s.type);
        if (d.value) {
          Val v = expr(*d.value, &s.type);
          v = convert_to(std::move(v), s.type, d.value->pos);
          if (!v.constant) fail(d.value->pos, "a `var<private>` starts from a constant value");
          init = v.text;
        }
        global_text_.push_back(fmt::format("{} {} = {};\n", glsl_type(s.type), s.glsl, init));
      } else if (d.address_space == "uniform") {
        if (s.type.kind != Ty::Struct) fail(d.pos, "a `var<uniform>` holds a struct");
        // The block has no instance name, so its single member is visible in GLSL under the
        // variable's own name and uses need no prefix. The declaration index keeps block names
        // apart. For declaration 2, `@group(0) @binding(1) var<uniform> u: U;` becomes `layout(set
        // = 0, binding = 1, std140) uniform qm_block_2 { U u; };`.
        global_text_.push_back(fmt::format("layout({}, std140) uniform qm_block_{} {{ {} {}; }};\n",
                                           layout(), decl, glsl_type(s.type), s.glsl));
      } else if (d.address_space.empty()) {
        // Without an address space only textures and samplers are valid; they are opaque handles
        // and become plain GLSL uniforms with a set and a binding.
        if (s.type.kind != Ty::Texture && s.type.kind != Ty::Sampler)
          fail(d.pos, fmt::format("`{}` needs an address space, as `var<private>`", d.name));
        global_text_.push_back(
            fmt::format("layout({}) uniform {} {};\n", layout(), glsl_type(s.type), s.glsl));
      } else {
        fail(d.pos, fmt::format("`var<{}>` isn't supported", d.address_space));
      }
      global_symbols_[decl] = s;
      return;
    }
    // Only the signature is resolved here. Bodies wait for `check_function`, so functions that
    // call each other don't trip the "depends on itself" check; `run` finds real recursion from
    // the recorded calls.
    case DeclKind::Function:
      s.kind = Symbol::Function;
      global_symbols_[decl] = s;
      resolve_function_signature(decl);
      return;
  }
}

// Stores the stage, GLSL name, parameter types and result type that calls and `entry_wrapper`
// need, without looking at the body. That makes it possible to translate a call to a function
// declared further down.
void Translator::resolve_function_signature(int decl) {
  const Decl& d = m_.decls[decl];
  FunctionInfo f;
  for (const auto& a : d.attributes) {
    if (a.name == "vertex" || a.name == "fragment")
      f.stage = a.name;
    else if (a.name == "compute")
      fail(a.pos, "compute shaders aren't supported");
    else
      fail(a.pos, fmt::format("`@{}` isn't supported on a function", a.name));
  }
  // An entry point's body function gets a prefixed name because the wrapper takes the original
  // one: `@fragment fn fs` becomes `qm_entry_fs`, called from `void fs()`.
  f.glsl = f.stage.empty() ? glsl_ident(d.name) : fmt::format("qm_entry_{}", d.name);
  for (const auto& p : d.params) {
    Ty t = resolve_type(p.type);
    // Textures and samplers may be passed to a function although they can't be stored, which is
    // why parameters accept more types than struct members or private variables do.
    if (!t.is_storable() && t.kind != Ty::Texture && t.kind != Ty::Sampler)
      fail(p.type.pos, fmt::format("a parameter can't be `{}`", type_name(t)));
    f.params.push_back(std::move(t));
  }
  // A function without a declared result gets a default `Ty`. The storability check below tests
  // `d.result` first so that it applies only to a type the source actually wrote.
  f.result = d.result ? resolve_type(*d.result) : Ty{};
  if (d.result && !f.result.is_storable())
    fail(d.result->pos, fmt::format("a function can't return `{}`", type_name(f.result)));
  functions_[decl] = std::move(f);
}

// Translates one body into GLSL text and needs the signature stored by
// `resolve_function_signature`. It starts from a fresh scope stack, so nothing carries over from
// the function translated before.
void Translator::check_function(int decl) {
  const Decl& d = m_.decls[decl];
  FunctionInfo& f = functions_.at(decl);
  current_ = decl;
  scopes_.clear();
  scopes_.emplace_back();
  std::string head = fmt::format("{} {}(", glsl_type(f.result), f.glsl);
  for (std::size_t k = 0; k < d.params.size(); ++k) {
    Symbol s;
    s.kind = Symbol::Param;
    s.type = f.params[k];
    s.glsl = glsl_ident(d.params[k].name);
    head += fmt::format("{}{} {}", k ? ", " : "", glsl_type(s.type), s.glsl);
    declare_local(d.params[k].name, s, d.params[k].pos);
  }
  head += ")";
  // Points at this function's result type while its statements are translated and is reset to null
  // below, so it never refers to a function that is already finished.
  result_ = &f.result;
  std::string body;
  scopes_.emplace_back();
  statements(d.body, 1, body);
  scopes_.clear();
  // Runs after the statements, so an error inside the body is reported before a missing return.
  // The check is needed because a GLSL function that ends without returning a value gives an
  // undefined one.
  if (f.result.kind != Ty::Void && !returns(d.body))
    fail(d.pos, fmt::format("`{}` can reach its end without returning a value", d.name));
  FunctionInfo& g = functions_.at(decl);
  // `run` cuts the prototype out of this text at the first ` {` followed by a line break. The
  // header must therefore stay on one line and be joined to the body in just this way.
  g.body = head + " {\n" + body + "}\n";
  g.checked = true;
  current_ = -1;
  result_ = nullptr;
}

// The stage's inputs and outputs around an entry point's body function.
std::string Translator::entry_wrapper(int decl) {
  // Wraps the body function in a `void` function with the entry point's own name, which reads the
  // stage inputs, calls the body and stores its result. The lambdas below append to three texts:
  // `io` for the interface declarations outside the function, `pre` for the call and `post` for
  // the stores after it.
  const Decl& d = m_.decls[decl];
  const FunctionInfo& f = functions_.at(decl);
  const bool fragment = f.stage == "fragment";
  std::string io, pre, post;
  // GLSL demands `flat` on integer fragment inputs, since integers can't be interpolated, so
  // integer types get it even if the shader doesn't ask; other types get it for
  // `@interpolate(flat)`. The `||` binds tighter than `?:`, so either case gives the qualifier.
  const auto flat = [](const Ty& t, const std::vector<syntax::Attribute>& attrs) {
    const auto* interp = attribute(attrs, "interpolate");
    const bool is_int = t.scalar_kind() == Ty::I32 || t.scalar_kind() == Ty::U32;
    return is_int || (interp && !interp->args.empty() && interp->args[0] == "flat") ? "flat " : "";
  };
  // Returns the GLSL expression that supplies one input: a built-in variable or an interface
  // variable it declares in `io`. Built-ins are matched on stage and type together, so `position`
  // is an input only in a fragment shader and only as a `vec4<f32>`.
  const auto input = [&](const Ty& t, const std::vector<syntax::Attribute>& attrs, Pos at) {
    if (const auto* b = attribute(attrs, "builtin")) {
      const std::string what = b->args.empty() ? "" : b->args[0];
      if (what == "position" && fragment && t == Ty::vec(4, Ty::F32))
        return std::string("gl_FragCoord");
      if (what == "front_facing" && fragment && t.kind == Ty::Bool)
        return std::string("gl_FrontFacing");
      // Vulkan GLSL gives both index built-ins as signed integers, while WGSL has them as `u32`,
      // hence the casts.
      if (what == "vertex_index" && !fragment && t.kind == Ty::U32)
        return std::string("uint(gl_VertexIndex)");
      if (what == "instance_index" && !fragment && t.kind == Ty::U32)
        return std::string("uint(gl_InstanceIndex)");
      fail(b->pos, fmt::format("`@builtin({})` isn't supported as a {} input", what, f.stage));
    }
    if (const auto* l = attribute(attrs, "location")) {
      if (l->args.size() != 1) fail(l->pos, "`@location` takes one number");
      // The entry point's name is part of the variable, because several entry points of one stage
      // share the same guard and may use the same location. Location 0 of `vs` is `qm_in_vs_0`.
      const std::string name = fmt::format("qm_in_{}_{}", d.name, l->args[0]);
      // The interpolation qualifier is written only between the stages, on fragment inputs here
      // and on vertex outputs below. GLSL doesn't allow it on vertex inputs or fragment outputs.
      io += fmt::format("layout(location = {}) {}in {} {};\n", l->args[0],
                        fragment ? flat(t, attrs) : "", glsl_type(t), name);
      return name;
    }
    fail(at, "an entry point's input needs `@location` or `@builtin`");
  };
  // The counterpart of `input`: it appends the store of `value` to `post` and, for a location, the
  // declaration to `io`. An entry point with several outputs calls it once per struct member.
  const auto output = [&](const Ty& t, const std::vector<syntax::Attribute>& attrs,
                          const std::string& value, Pos at) {
    if (const auto* b = attribute(attrs, "builtin")) {
      const std::string what = b->args.empty() ? "" : b->args[0];
      if (what == "position" && !fragment && t == Ty::vec(4, Ty::F32)) {
        post += fmt::format("  gl_Position = {};\n", value);
        return;
      }
      if (what == "frag_depth" && fragment && t.kind == Ty::F32) {
        post += fmt::format("  gl_FragDepth = {};\n", value);
        return;
      }
      fail(b->pos, fmt::format("`@builtin({})` isn't supported as a {} output", what, f.stage));
    }
    if (const auto* l = attribute(attrs, "location")) {
      if (l->args.size() != 1) fail(l->pos, "`@location` takes one number");
      const std::string name = fmt::format("qm_out_{}_{}", d.name, l->args[0]);
      io += fmt::format("layout(location = {}) {}out {} {};\n", l->args[0],
                        fragment ? "" : flat(t, attrs), glsl_type(t), name);
      post += fmt::format("  {} = {};\n", name, value);
      // Placed after the normal store, so a fragment shader that set `qm_overrun` writes zero at
      // this location in place of whatever value it had reached.
      if (fragment) post += fmt::format("  if (qm_overrun) {} = {};\n", name, zero_value(t));
      return;
    }
    fail(at, "an entry point's output needs `@location` or `@builtin`");
  };
  std::vector<std::string> args;
  for (std::size_t k = 0; k < d.params.size(); ++k) {
    const auto& p = d.params[k];
    const Ty& t = f.params[k];
    // A struct parameter without attributes of its own gathers its inputs member by member. With a
    // location 0 member and a `vertex_index` member, a struct V in entry `vs` is built as
    // `V(qm_in_vs_0, uint(gl_VertexIndex))`. GLSL constructors take members in declaration order,
    // so the loop has to keep it.
    if (t.kind == Ty::Struct && p.attributes.empty()) {
      // `struct_of_decl_` only leads from a declaration to its slot, so the way back goes through
      // the struct's name. The declaration is needed for the attributes, which the resolved member
      // list doesn't hold.
      const auto& sd = m_.decls.at(
          std::size_t(global_symbols_.at(globals_.at(struct_names_[t.struct_index])).decl));
      std::string parts;
      for (std::size_t m = 0; m < sd.members.size(); ++m)
        parts += (m ? ", " : "") + input(struct_members_[t.struct_index][m].second,
                                         sd.members[m].attributes, sd.members[m].pos);
      args.push_back(fmt::format("{}({})", glsl_type(t), parts));
    } else {
      args.push_back(input(t, p.attributes, p.pos));
    }
  }
  std::string call = f.glsl + "(";
  for (std::size_t k = 0; k < args.size(); ++k) call += (k ? ", " : "") + args[k];
  call += ")";
  if (f.result.kind == Ty::Void) {
    pre = "  " + call + ";\n";
  } else {
    // The result is held in a local so that the body runs once, however many outputs are read from
    // it.
    pre = fmt::format("  {} qm_result = {};\n", glsl_type(f.result), call);
    if (f.result.kind == Ty::Struct && d.result_attributes.empty()) {
      const auto& sd = m_.decls.at(
          std::size_t(global_symbols_.at(globals_.at(struct_names_[f.result.struct_index])).decl));
      for (std::size_t m = 0; m < sd.members.size(); ++m)
        output(struct_members_[f.result.struct_index][m].second, sd.members[m].attributes,
               "qm_result." + glsl_ident(sd.members[m].name), sd.members[m].pos);
    } else {
      output(f.result, d.result_attributes, "qm_result", d.pos);
    }
  }
  // Inputs and outputs of different stages can't stand in one compiled shader, so each wrapper and
  // its `io` declarations are seen only when the matching macro is defined.
  const char* guard = fragment ? "QM_FRAGMENT" : "QM_VERTEX";
  return fmt::format("#ifdef {}\n{}void {}() {{\n{}{}}}\n#endif\n", guard, io, d.name, pre, post);
}

namespace {

// Writes the GLSL functions that stand in for operations whose edge cases differ between the two
// languages. The scalar overloads come before the vector ones, which call them per component and
// need them declared.
std::string helpers(bool div, bool rem, bool texel) {
  std::string out;
  // Writes the two, three and four component overloads. For `qm_div` with prefix `i` the first is
  // `ivec2 qm_div(ivec2 a, ivec2 b) { return ivec2(qm_div(a[0], b[0]), qm_div(a[1], b[1])); }`.
  // Going per component lets one zero divisor be replaced without touching the others.
  const auto vectors = [&](std::string_view fn, std::string_view base, std::string_view prefix) {
    for (int n = 2; n <= 4; ++n) {
      const std::string t = fmt::format("{}vec{}", prefix, n);
      std::string parts;
      for (int k = 0; k < n; ++k)
        parts += fmt::format("{}{}(a[{}], b[{}])", k ? ", " : "", fn, k, k);
      out += fmt::format("{} {}({} a, {} b) {{ return {}({}); }}\n", t, fn, t, t, t, parts);
    }
    (void)base;
  };
  // Integer division and remainder as WGSL defines them: by zero, and the one signed overflow,
  // give the left side (division) or zero (remainder); the divisor is never zero on the device.
  if (div) {
    // The divisor becomes 1 in both special cases, so 7 / 0 gives 7 and -2147483648 / -1 gives
    // -2147483648. The smallest integer is spelled as a subtraction because 2147483648 by itself
    // doesn't fit an `int`.
    out +=
        "int qm_div(int a, int b) { int d = (b == 0 || (a == (-2147483647 - 1) && b == -1)) ? 1 : "
        "b; return a / d; }\n";
    out += "uint qm_div(uint a, uint b) { return a / (b == 0u ? 1u : b); }\n";
    vectors("qm_div", "int", "i");
    vectors("qm_div", "uint", "u");
  }
  if (rem) {
    // Computed from the division because GLSL leaves `%` undefined for negative operands. The sign
    // follows the left side: -7 and 3 give -7 - (-2) * 3 = -1. With a zero divisor `d` is 1, so 7
    // gives 7 - 7 * 1 = 0.
    out +=
        "int qm_rem(int a, int b) { int d = (b == 0 || (a == (-2147483647 - 1) && b == -1)) ? 1 : "
        "b; return a - (a / d) * d; }\n";
    out += "uint qm_rem(uint a, uint b) { uint d = b == 0u ? 1u : b; return a - (a / d) * d; }\n";
    // Uses `trunc` where GLSL's `mod` uses `floor`: for -7.5 and 2 this gives -7.5 - 2 * -3 =
    // -1.5, as WGSL wants, while `mod` would give 0.5.
    out += "float qm_rem(float a, float b) { return a - b * trunc(a / b); }\n";
    vectors("qm_rem", "int", "i");
    vectors("qm_rem", "uint", "u");
    for (int n = 2; n <= 4; ++n)
      out +=
          fmt::format("vec{0} qm_rem(vec{0} a, vec{0} b) {{ return a - b * trunc(a / b); }}\n", n);
  }
  // Texel loads clamped into the texture and its levels.
  if (texel) {
    // The level is clamped first because the size to clamp against is that of the chosen level. On
    // a level 4 texels wide, x = 9 reads texel 3 and x = -2 reads texel 0. The unsigned overloads
    // cap at 0x7fffffff before converting; otherwise 0xffffffff would turn into -1 and read the
    // first texel instead of the last.
    out +=
        "vec4 qm_texel(texture2D t, ivec2 c, int l) {\n"
        "  int lv = clamp(l, 0, max(textureQueryLevels(t) - 1, 0));\n"
        "  ivec2 last = max(textureSize(t, lv) - 1, ivec2(0));\n"
        "  return texelFetch(t, clamp(c, ivec2(0), last), lv);\n"
        "}\n"
        "vec4 qm_texel(texture2D t, uvec2 c, int l) { return qm_texel(t, ivec2(min(c, "
        "uvec2(0x7fffffffu))), l); }\n"
        "vec4 qm_texel(texture2D t, ivec2 c, uint l) { return qm_texel(t, c, int(min(l, "
        "0x7fffffffu))); }\n"
        "vec4 qm_texel(texture2D t, uvec2 c, uint l) { return qm_texel(t, ivec2(min(c, "
        "uvec2(0x7fffffffu))), int(min(l, 0x7fffffffu))); }\n";
  }
  return out;
}

}  // namespace

// Expects the sizes `run` has computed for the entry point and what it calls. Testing the entry
// point's size is enough to decide, as it already includes its callees; the rest only picks the
// function to name in the message.
void Translator::check_inlined_size(int entry, const std::map<int, std::uint64_t>& inlined) const {
  if (inlined.at(entry) <= kInlinedBudget) return;
  // Named at the smallest function that is over the budget by itself, down its largest calls:
  // for a ladder of functions each calling the next several times, the rung that breaks it.
  int fn = entry;
  // If a calls b, b calls c, and only a and b are over the budget, the loop moves from a to b,
  // finds c within it and stops, so b is named. It ends because `run` has already refused cycles,
  // and a function without calls leaves `largest` at -1.
  for (bool deeper = true; deeper;) {
    deeper = false;
    int largest = -1;
    for (const auto& call : functions_.at(fn).calls)
      if (largest < 0 || inlined.at(call.first) > inlined.at(largest)) largest = call.first;
    if (largest >= 0 && inlined.at(largest) > kInlinedBudget) {
      fn = largest;
      deeper = true;
    }
  }
  // Below the ceiling: each of its calls is within the budget.
  const std::uint64_t size = inlined.at(fn);
  fail(m_.decls[fn].pos,
       fmt::format(
           "`{}` is too large once its calls are inlined: {} KB of code, over the limit of {} KB "
           "(each call copies the function it calls: make fewer calls, or call from a `for` loop)",
           m_.decls[fn].name, size / 1024, kInlinedBudget / 1024));
}

// Runs the whole translation, with errors from any step arriving as `Failure` at the catch below.
// Use a translator for one run only: the members filled here are never cleared, and a second run
// would find its own names in `globals_` and report them as declared twice.
std::expected<GlslModule, Diagnostic> Translator::run(const TranslateOptions& options) {
  try {
    declare_globals();
    // Resolves the declarations nothing has asked for yet too, so an error in an unused one is
    // still reported. All signatures are known after this loop, which lets bodies call functions
    // in any order.
    for (int i = 0; i < int(m_.decls.size()); ++i) global_symbol(i);
    for (auto& [decl, f] : functions_) check_function(decl);

    // One walk of the call graph. A call back into a function still on the walk's path is
    // recursion. Each function finished on the way gets its size once every call in it is
    // inlined (the GPU compiler copies a callee into each of its call sites): its own body and,
    // per call, its callee's size.
    std::map<int, std::uint64_t> inlined;
    for (const auto& [start, f] : functions_) {
      // A function finished during an earlier walk has its size already, and so have the functions
      // it calls.
      if (inlined.contains(start)) continue;
      // An explicit stack of a function and the index of its next call, so a long call chain can't
      // exhaust the native stack.
      std::vector<std::pair<int, std::size_t>> stack{{start, 0}};
      std::set<int> on_path{start};
      while (!stack.empty()) {
        auto& [fn, next] = stack.back();
        const auto& calls = functions_.at(fn).calls;
        if (next < calls.size()) {
          // The index moves on before anything is pushed, because `emplace_back` may reallocate
          // the stack and leave `fn` and `next` dangling. Nothing uses them between the push and
          // the `continue`.
          const auto [callee, at] = calls[next++];
          // Only functions on the current path count. If a calls b and c and both call d, d is
          // finished and off the path when c reaches it, so it isn't taken for recursion.
          if (on_path.contains(callee))
            fail(at,
                 fmt::format("`{}` calls itself{}; shaders can't recurse", m_.decls[callee].name,
                             fn == callee ? "" : fmt::format(" through `{}`", m_.decls[fn].name)));
          if (!inlined.contains(callee)) {
            on_path.insert(callee);
            stack.emplace_back(callee, 0);
          }
          continue;
        }
        // Each callee has its size by now, since it was either known or pushed and finished before
        // the next call was looked at. A 100-byte body that calls a 200-byte function three times
        // counts 100 + 3 * 200 = 700. The cap matters for ladders of calls: 70 functions each
        // calling the next twice would overflow 64 bits without it.
        std::uint64_t size = functions_.at(fn).body.size();
        for (const auto& call : calls)
          size = std::min(size + inlined.at(call.first), kInlinedCeiling);
        inlined[fn] = size;
        on_path.erase(fn);
        stack.pop_back();
      }
    }

    GlslModule out;
    std::vector<int> entries;
    // An empty `options.entries` selects every entry point of the module; otherwise only the named
    // ones are taken.
    for (const auto& [decl, f] : functions_)
      if (!f.stage.empty() &&
          (options.entries.empty() || std::find(options.entries.begin(), options.entries.end(),
                                                m_.decls[decl].name) != options.entries.end())) {
        entries.push_back(decl);
        (f.stage == "vertex" ? out.vertex_entries : out.fragment_entries)
            .push_back(m_.decls[decl].name);
      }
    // Only chosen entry points are measured, so a large function that none of them reaches doesn't
    // stop the translation.
    for (int e : entries) check_inlined_size(e, inlined);
    for (const auto& name : options.entries)
      if (std::find(out.vertex_entries.begin(), out.vertex_entries.end(), name) ==
              out.vertex_entries.end() &&
          std::find(out.fragment_entries.begin(), out.fragment_entries.end(), name) ==
              out.fragment_entries.end())
        fail(Pos{}, fmt::format("no entry point `{}`", name));

    // Which stages reach each function.
    std::map<int, int> stages;  // bit 1 vertex, bit 2 fragment
    // Floods the call graph from each entry point and marks what it reaches with the bit of its
    // stage. A function used from both stages ends up with 3.
    for (int e : entries) {
      const int bit = functions_.at(e).stage == "vertex" ? 1 : 2;
      std::vector<int> todo{e};
      while (!todo.empty()) {
        const int fn = todo.back();
        todo.pop_back();
        // Stops at functions already marked for this stage, so shared callees are followed once
        // per stage and not once per path.
        if (stages[fn] & bit) continue;
        stages[fn] |= bit;
        // `fragment_only` holds the position of the construct that needs a fragment shader, so the
        // error points there and not at the entry point, which may be several calls away.
        if (bit == 1 && functions_.at(fn).fragment_only)
          fail(*functions_.at(fn).fragment_only,
               fmt::format("this only works in a fragment shader, and vertex entry `{}` reaches it",
                           m_.decls[e].name));
        for (int c : functions_.at(fn).callees) todo.push_back(c);
      }
    }

    std::string text = "#version 450\n#extension GL_EXT_samplerless_texture_functions : require\n";
    // `qm_steps` and `qm_overrun` are globals so that the functions of a shader run share them.
    // They come before the bodies, and the wrappers read `qm_overrun` after the call.
    text += fmt::format("uint qm_steps = {}u;\nbool qm_overrun = false;\n", kLoopStepBudget);
    for (const auto& g : global_text_) text += g;
    // The bodies have been translated by this point, so the flags are final, and the helpers still
    // land ahead of the bodies in the text.
    text += helpers(uses_div_, uses_mod_, uses_texel_);
    // A function reached from one stage only is hidden from the other, where built-ins it uses
    // might not exist. With both bits set it is written without a guard.
    const auto guarded = [&](int fn, const std::string& body) {
      const int s = stages[fn];
      if (s == 1) return "#ifdef QM_VERTEX\n" + body + "#endif\n";
      if (s == 2) return "#ifdef QM_FRAGMENT\n" + body + "#endif\n";
      return body;
    };
    // Prototypes for the functions come first, so the bodies can follow in any order. The cut
    // turns `float f(float x) {` and what follows into `float f(float x);`. Functions no chosen
    // entry point reaches have no stage bits and are left out, here and in the next loop.
    for (const auto& [decl, f] : functions_)
      if (stages[decl]) text += guarded(decl, f.body.substr(0, f.body.find(" {\n")) + ";\n");
    for (const auto& [decl, f] : functions_)
      if (stages[decl]) text += guarded(decl, f.body);
    for (int e : entries) text += entry_wrapper(e);
    out.source = std::move(text);
    return out;
  } catch (const Failure& f) {
    return std::unexpected(f.d);
  }
}

// A syntax error is returned as it is, before a translator exists. The parsed module is held in a
// local so that it outlives the temporary translator working on it.
std::expected<GlslModule, Diagnostic> translate_to_glsl(std::string_view wgsl,
                                                        const TranslateOptions& options) {
  auto module = syntax::parse(wgsl);
  if (!module) return std::unexpected(module.error());
  return Translator(*module).run(options);
}

}  // namespace qm_engine::wgsl
