// The WGSL front end without a device: what it refuses (with the line and column, counted in
// the author's code), the shader code check's refusals, the assembly of a shader layer, the
// cache key and the pass record. Whether the GLSL it writes draws what the WGSL says is
// checked on lavapipe against hand-written GLSL twins (draw_test.cpp).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "qm/core/catalog/effect_library.hpp"

#include "qm/engine/wgsl/shader_layer.hpp"
#include "qm/engine/wgsl/translate.hpp"

namespace qm_engine::wgsl {
namespace {

using shader_layer::build_source;
using shader_layer::effect_source;

// The codes read no parameters, so the cases are built with an empty list of names.
struct Refusal {
  const char* what;
  const char* code;  // an author's layer code
  const char* error;  // the whole first line of the error text
};

// Each case breaks one rule; lines and columns count from the first line of the layer's code.
const Refusal kRefusals[] = {
    {"a misspelt type",
     "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n  let c: vec4<f3> = vec4<f32>(1.0);\n  "
     "return c;\n}",
     "line 2:15: error: unknown type `f3`"},
    {"an unknown name",
     "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n  return vec4<f32>(uv, q, 1.0);\n}",
     "line 2:24: error: unknown name `q`"},
    {"a missing semicolon",
     "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n  let a = 1.0\n  return vec4<f32>(a);\n}",
     "line 3:3: error: expected `;`, found `return`"},
    {"mixed types without a conversion",
     "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n  let n: i32 = 2;\n  let x = uv.x * n;\n  "
     "return vec4<f32>(x);\n}",
     "line 3:16: error: `*` can't combine `f32` and `i32`"},
    {"the wrong return type", "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n  return uv;\n}",
     "line 2:10: error: expected `vec4<f32>`, found `vec2<f32>`"},
    {"assigning to a let",
     "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n  let a = 1.0;\n  a = 2.0;\n  return "
     "vec4<f32>(a);\n}",
     "line 3:3: error: only a `var` or a part of one can change"},
    {"a constant index past the end",
     "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n  var k = array<f32, 3>(1.0, 2.0, 3.0);\n  "
     "return vec4<f32>(k[3]);\n}",
     "line 3:22: error: index 3 is past the end of `array<f32, 3>`"},
    {"recursion",
     "fn f(x: f32) -> f32 { return g(x); }\nfn g(x: f32) -> f32 { return f(x); }\n"
     "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return vec4<f32>(f(p)); }",
     "line 2:30: error: `f` calls itself through `g`; shaders can't recurse"},
    {"a counter stepping away from its bound",
     "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n  var s = 0.0;\n  for (var i = 0; i < 8; "
     "i--) {\n    s += 0.1;\n  }\n  return vec4<f32>(s);\n}",
     "line 3:26: error: this loop never ends: `i` moves away from its bound"},
    {"a loop whose condition never changes",
     "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n  var s = 0.0;\n  for (var i = 0; i < 8; ) "
     "{\n    s += 0.1;\n  }\n  return vec4<f32>(s);\n}",
     "line 3:3: error: this loop never ends: nothing in it changes its condition"},
    {"a pointer",
     "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n  var a = 1.0;\n  let r = &a;\n  return "
     "vec4<f32>(a);\n}",
     "line 3:11: error: pointers aren't supported"},
    {"a switch",
     "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n  switch 1 { default: {} }\n  return "
     "vec4<f32>(p);\n}",
     "line 2:3: error: `switch` isn't supported (use `if` and `else`)"},
    {"a function that can end without a value",
     "fn pick(x: f32) -> f32 {\n  if (x > 0.5) { return 1.0; }\n}\nfn effect(uv: vec2<f32>, p: "
     "f32) -> vec4<f32> { return vec4<f32>(pick(p)); }",
     "line 1:1: error: `pick` can reach its end without returning a value"},
    {"an effect with the wrong signature",
     "fn effect(uv: vec2<f32>) -> vec4<f32> { return vec4<f32>(uv, 0.0, 1.0); }",
     "line 5:13: error: `effect` takes 1 argument, found 2"},
    {"an unclosed comment",
     "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n  /* half done\n  return vec4<f32>(p);\n}",
     "line 2:3: error: this comment is never closed"},
};

TEST(WgslRefusals, EachMalformedShaderIsRefusedAtItsLineAndColumn) {
  for (const auto& r : kRefusals) {
    SCOPED_TRACE(r.what);
    const auto built = build_source(effect_source(), r.code, {});
    ASSERT_FALSE(built.has_value());
    // Anything after the first line is left out of the comparison. Without a newline `find` gives
    // npos and `substr` keeps the whole text.
    const std::string first = built.error().substr(0, built.error().find('\n'));
    EXPECT_EQ(first, r.error);
  }
}

TEST(WgslRefusals, ShaderCodeCheckSaysWhatIsMissingOrRefused) {
  struct Case {
    const char* code;
    const char* error;  // empty: accepted
  };
  // The check goes by words, not by types or returns: the accepted case has a body that never
  // returns the colour its signature promises, and it still passes.
  const Case cases[] = {
      {"fn main() -> vec4<f32> { return vec4<f32>(1.0); }",
       "a shader needs `fn effect(uv: vec2<f32>, p: f32) -> vec4<f32>`"},
      {"fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { loop { } }",
       "shaders can't use `loop` (use `for` with a fixed count)"},
      {"fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { while (true) { } }",
       "shaders can't use `while` (use `for` with a fixed count)"},
      {"@group(0) @binding(9) var t9: texture_2d<f32>;\nfn effect(uv: vec2<f32>, p: f32) -> "
       "vec4<f32> { }",
       "shaders can't declare `@group`: the Lab provides the inputs"},
      {"enable f16;\nfn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { }",
       "shaders can't declare `enable`: the Lab provides the inputs"},
      // Words inside comments and longer names don't count.
      {"// no loop here, while we wait\n/* @vertex */ fn effect(uv: vec2<f32>, p: f32) -> "
       "vec4<f32> { let looped = 1.0; }",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const auto r = shader_layer::shader_code_check(c.code);
    // An empty string starts with its terminating zero, so it takes the branch that expects
    // acceptance.
    if (*c.error) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.error);
    } else {
      EXPECT_TRUE(r.has_value()) << r.error();
    }
  }
}

TEST(WgslRefusals, ABadParameterNameFailsTheBuild) {
  // A name becomes a struct member, written as the name and then `: f32`. So `not a name` reads as
  // a member called `not`, followed by `a` where the parser wants the colon. The build fails even
  // though the code reads only `u.ok`.
  const std::vector<std::string> names = {"ok", "not a name"};
  const auto built = build_source(
      effect_source(), "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return vec4<f32>(u.ok); }",
      names);
  ASSERT_FALSE(built.has_value());
  // Searched for, not compared whole, so the test doesn't depend on the position reported inside
  // the generated struct.
  EXPECT_NE(built.error().find("error: expected `:`, found `a`"), std::string::npos)
      << built.error();
}

TEST(ShaderLayerAssembly, ParameterBlockDeclaresEveryNameAndAssignsTheFirstSixteen) {
  // Reads the last of twenty names, past the sixteen that get a value. The build still has to
  // succeed, so the member must be declared; with nothing assigned it keeps the zero that WGSL
  // gives a private variable.
  const std::string code =
      "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return vec4<f32>(u.p19); }";
  std::vector<std::string> names;
  for (int k = 0; k < 20; ++k) names.push_back("p" + std::to_string(k));
  const auto text = build_source(effect_source(), code, names);
  ASSERT_TRUE(text.has_value()) << text.error();
  for (const auto& n : names)
    EXPECT_NE(text->find("    " + n + ": f32,\n"), std::string::npos) << n;
  // Name k takes its value from `fx.v[k / 4][k % 4]`, so p15 ends at `v[3][3]` and p16 must have
  // no assignment at all.
  EXPECT_NE(text->find("    u.p0 = fx.v[0][0];\n"), std::string::npos);
  EXPECT_NE(text->find("    u.p15 = fx.v[3][3];\n"), std::string::npos);
  EXPECT_EQ(text->find("u.p16 ="), std::string::npos);
  // The code goes in unchanged, right behind its marker line, so a line in the assembled text can
  // be turned back into a line of the author's code.
  EXPECT_NE(text->find("\n// ---- the layer's code\n" + code +
                       "\n// ----\n@fragment\n"
                       "fn user_fs(in: FxOut) -> @location(0) vec4<f32> {\n"),
            std::string::npos);

  // Keeps the signature up to the first brace and gives it a body that reads no parameter, since
  // `u.p19` wouldn't exist without names.
  const auto none = build_source(effect_source(),
                                 code.substr(0, code.find('{')) + "{ return vec4<f32>(p); }", {});
  ASSERT_TRUE(none.has_value()) << none.error();
  // A WGSL struct needs at least one member, so `unused` stands in when there are no names. It is
  // declared but not assigned.
  EXPECT_NE(
      none->find("struct EffectParams {\n    unused: f32,\n};\nvar<private> u: EffectParams;\n"),
      std::string::npos);
  EXPECT_EQ(none->find("u.unused ="), std::string::npos);
}

TEST(ShaderLayerAssembly, KeyFollowsCodeAndNamesButNotValues) {
  const std::vector<std::string> ab = {"a", "b"}, ba = {"b", "a"}, joined = {"ab"};
  const std::string code = "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return vec4<f32>(p); }";
  EXPECT_EQ(shader_layer::shader_key(code, ab), shader_layer::shader_key(code, ab));
  // Order counts because a name's position decides which value it gets, so the two lists lead to
  // different shaders.
  EXPECT_NE(shader_layer::shader_key(code, ab), shader_layer::shader_key(code, ba));
  // Names have to stay apart in the key: run together, `a` and `b` would read the same as the
  // single name `ab`, and one layer would get the other's pipeline.
  EXPECT_NE(shader_layer::shader_key(code, ab), shader_layer::shader_key(code, joined));
  // A trailing space is enough for a new key: the code is taken as text, not by its meaning.
  EXPECT_NE(shader_layer::shader_key(code, ab), shader_layer::shader_key(code + " ", ab));
}

// The stack below may be worked out where a layer reads it only when that happens at most
// once a pixel: one `sample_under`, in `fn effect`, with no loop.
TEST(ShaderLayerAssembly, ReadingTheStackOnceIsToldApartFromReadingItMore) {
  const struct {
    const char* code;
    // True means at most one read, so a layer that never reads the stack counts as well.
    bool once;
  } cases[] = {
      {"fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return sample_under(uv); }", true},
      {"fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return sample_a(uv); }", true},
      {"fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n  // sample_under(uv) twice\n  return "
       "sample_under(uv);\n}",
       true},
      {"fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return sample_under(uv) + sample_under(1.0 "
       "- uv); }",
       false},
      {"fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n  var c = vec4<f32>(0.0);\n"
       "  for (var i = 0; i < 4; i++) { c += sample_under(uv + f32(i) * 0.01); }\n  return c / "
       "4.0;\n}",
       false},
      {"fn under(uv: vec2<f32>) -> vec4<f32> { return sample_under(uv); }\n"
       "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return under(uv) + under(uv.yx); }",
       false},
      {"fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return twice(uv); }\n"
       "fn twice(uv: vec2<f32>) -> vec4<f32> { return sample_under(uv); }",
       false},
      {"fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return resample_under(uv); }", true},
  };
  // A read inside a helper gives false even when the helper is called once, as `twice` is. The
  // loop has a single `sample_under` in its text but would run it 4 times. Comments are skipped
  // and names are matched whole, so `resample_under` is no read.
  for (const auto& c : cases) EXPECT_EQ(shader_layer::reads_under_once(c.code), c.once) << c.code;
}

TEST(ShaderLayerAssembly, RecordHoldsSizeTimeAndCheckedValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Indices 1 to 3 hold the awkward values: not a number, minus infinity and one beyond the range.
  // From index 4 on a value equals its index, so a shifted slot shows up as a wrong number.
  std::vector<float> values = {0.5f, nan, -inf, 3e9f};
  for (int k = 4; k < 20; ++k) values.push_back(float(k));
  const auto r = shader_layer::user_record(1920, 1080, 0.25f, 2.5f, values);
  EXPECT_EQ(r.words[1], 2.5f);  // op.y seconds
  EXPECT_EQ(r.words[4], 1920.0f);
  EXPECT_EQ(r.words[5], 1080.0f);
  EXPECT_EQ(r.words[6], 1.0f);
  EXPECT_EQ(r.words[7], 0.25f);
  EXPECT_EQ(r.words[8], 1.0f);   // m0.x
  EXPECT_EQ(r.words[13], 1.0f);  // m1.y
  // Parameters start behind five vec4, so value k is word 20 + k.
  EXPECT_EQ(r.words[20], 0.5f);
  EXPECT_EQ(r.words[21], 0.0f);  // not finite: zero
  // Minus infinity becomes 0, not the low end of the range, so values that aren't finite are
  // sorted out rather than clamped. 3e9 is finite and is clamped, to 1000000.
  EXPECT_EQ(r.words[22], 0.0f);
  EXPECT_EQ(r.words[23], 1000000.0f);  // held to the stored range
  // 20 + 15 = 35 is the last parameter word. Without the limit of sixteen, word 36 would hold
  // 16.0.
  EXPECT_EQ(r.words[35], 15.0f);  // the 16th value
  EXPECT_EQ(r.words[36], 0.0f);   // the 17th is not uploaded
}

TEST(WgslTranslate, LanguageErrorsOutsideLayersNameTheirPosition) {
  struct Case {
    const char* source;
    Diagnostic want;
  };
  // The source goes in with no library before it, so positions count from the start of the string.
  // Column 26 is the `/` of `5 / 0`, and column 24 is the second operator in both `1 & 2 | 3` and
  // `1 < 2 < 3`. In `1u - -1` the `-1` has to become a u32 to match the other side, and can't.
  // `dpdx` is refused because a vertex entry reaches it.
  const Case cases[] = {
      {"fn f() { let x = 1u - -1; }", {1, 23, "-1 doesn't fit a u32"}},
      {"fn f() -> i32 { return 5 / 0; }", {1, 26, "division by zero in a constant expression"}},
      {"var<storage> b: f32;", {1, 1, "`var<storage>` isn't supported"}},
      {"fn f() { let a = 1 & 2 | 3; }", {1, 24, "mixing bitwise operators needs parentheses"}},
      {"fn f() { let a = 1 < 2 < 3; }", {1, 24, "comparisons can't be chained; add parentheses"}},
      {"fn f() { let qm_x = 1; }",
       {1, 10, "`qm_x`: names starting with `qm_` are kept for the translation"}},
      {"@vertex fn v(@builtin(vertex_index) i: u32) -> @builtin(position) vec4<f32> {\n"
       "  return vec4<f32>(dpdx(1.0));\n}",
       {2, 20, "this only works in a fragment shader, and vertex entry `v` reaches it"}},
      {"fn f() { for (var i = 0; i < 4; i++) { } break; }",
       {1, 42, "`break` is only allowed inside a loop"}},
      {"@group(0) @binding(p) var t: texture_2d<f32>;",
       {1, 11, "`@binding` takes a whole number, not `p`"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const auto r = translate_to_glsl(c.source);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().line, c.want.line);
    EXPECT_EQ(r.error().column, c.want.column);
    EXPECT_EQ(r.error().message, c.want.message);
  }
}

// A ladder of functions: rung0 is a small sum, each rung<k> calls rung<k-1> twice, and `effect`
// calls the top rung; every rung doubles the code once calls are inlined.
std::string ladder(int depth) {
  // One function to a line, so rung k stands on line k + 1; the test of the budget relies on that.
  std::string code = "fn rung0(x: f32) -> f32 { return x * 0.5 + 0.25; }\n";
  // With two calls to the rung below, rung k holds 2^k copies of rung0 once inlined: ladder(3)
  // puts 8 of them into `effect`. At depth 0 the loop adds nothing and `effect` calls rung0
  // itself.
  for (int k = 1; k <= depth; ++k)
    code += fmt::format("fn rung{0}(x: f32) -> f32 {{ return rung{1}(x) + rung{1}(x * 0.5); }}\n",
                        k, k - 1);
  return code +
         fmt::format(
             "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {{ return vec4<f32>(rung{}(p)); }}\n",
             depth);
}

TEST(WgslTranslate, ACallLadderIsRefusedAtTheRungThatPassesTheInlinedBudget) {
  // The highest ladder that translates; one rung more is refused at that rung.
  int highest = 0;
  while (highest < 40 && build_source(effect_source(), ladder(highest + 1), {})) ++highest;
  // A range instead of an exact height, so small changes in the size of the generated code don't
  // break the test. The search gives up at 40, so if the doubling weren't counted the upper bound
  // would fail here.
  ASSERT_GT(highest, 3);
  ASSERT_LT(highest, 12);
  // The first height that is refused, then two far above it. At 60 the inlined code would hold
  // 2^60 copies of rung0, so the budget has to stop this without writing the code out.
  for (const int depth : {highest + 1, 26, 60}) {
    SCOPED_TRACE(depth);
    const auto built = build_source(effect_source(), ladder(depth), {});
    ASSERT_FALSE(built.has_value());
    const std::string& text = built.error();
    EXPECT_NE(text.find(fmt::format("over the limit of {} KB", kInlinedBudget / 1024)),
              std::string::npos)
        << text;
    if (depth == highest + 1) continue;  // the top may be over only with `effect` around it
    // Named at the lowest rung over the budget by itself, where it is written in the author's code.
    const auto at = text.find("error: `rung");
    ASSERT_NE(at, std::string::npos) << text;
    // The text searched for is 12 characters long, so the digits begin at `at + 12`; stoi stops at
    // the backquote behind them.
    const int rung = std::stoi(text.substr(at + 12));
    // ladder(highest + 1) may have failed only through what `effect` adds. In that case rung
    // highest + 1 still fits by itself, and the first one over the budget is highest + 2.
    EXPECT_TRUE(rung == highest + 1 || rung == highest + 2) << text;
    EXPECT_TRUE(text.starts_with(fmt::format("line {}:", rung + 1))) << text;
    EXPECT_NE(text.find(fmt::format("`rung{}` is too large once its calls are inlined: ", rung)),
              std::string::npos);
  }
  // The same ladder called from a loop is inlined once.
  std::string looped = ladder(highest);
  // `effect` is the ladder's last function, so replacing from the last `fn effect` to the end
  // swaps just that one and leaves the rungs alone.
  looped.replace(looped.rfind("fn effect"), std::string::npos,
                 fmt::format("fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {{\n  var s = 0.0;\n"
                             "  for (var i = 0; i < 4; i++) {{ s += rung{}(p + f32(i)); }}\n  "
                             "return vec4<f32>(s);\n}}\n",
                             highest));
  // Counted once for each of its 4 rounds, the call would weigh as much as rung highest + 2, which
  // is over the budget, so passing shows that the rounds don't multiply the size.
  EXPECT_TRUE(build_source(effect_source(), looped, {}).has_value());
}

TEST(WgslTranslate, CallGraphsAreWalkedOncePerFunction) {
  // Every function of a deep ladder is reached by 2^k paths; a walk of every path wouldn't end.
  const auto deep = translate_to_glsl(
      ladder(40) +
      "@fragment fn fs() -> @location(0) vec4<f32> { return effect(vec2<f32>(0.5), 0.5); }\n");
  // Getting here at all is part of the test, as 2^40 paths lead to rung0. `ladder` writes no entry
  // point, so one is added for this direct translation. The message checked next is about size, so
  // the shared calls weren't taken for recursion.
  ASSERT_FALSE(deep.has_value());
  EXPECT_NE(deep.error().message.find("is too large once its calls are inlined"), std::string::npos)
      << deep.error().message;
  // A function finished on one path is no recursion when a second path reaches it, but a cycle
  // below a shared function still is.
  const std::string shared =
      "fn k(x: f32) -> f32 { return x; }\nfn g(x: f32) -> f32 { return k(x); }\nfn h(x: f32) -> "
      "f32 { return k(x); }\n"
      "@fragment fn fs() -> @location(0) vec4<f32> { return vec4<f32>(g(1.0) + h(1.0)); }\n";
  // `k` is reached through `g` and again through `h`. A walk that only noted which functions it
  // had seen would take the second arrival for a cycle.
  EXPECT_TRUE(translate_to_glsl(shared).has_value());
  const std::string cycle =
      "fn k(x: f32) -> f32 { return x; }\nfn g(x: f32) -> f32 { return k(x) + h(x); }\nfn h(x: "
      "f32) -> f32 { return k(x) + g(x); }\n"
      "@fragment fn fs() -> @location(0) vec4<f32> { return vec4<f32>(g(1.0)); }\n";
  const auto refused = translate_to_glsl(cycle);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "`g` calls itself through `h`; shaders can't recurse");
  EXPECT_EQ(refused.error().line, 3u);
}

// Every shader layer the program ships, and one that calls every function of the shader library,
// keeps within the budget.
TEST(WgslTranslate, ShippedShadersKeepWithinTheInlinedBudget) {
  namespace eg = qm_core::model::effect_graph;
  // Pointers into the catalog, not copies, so its effects have to outlive the loop that builds
  // them. The key is kept to name the effect when a build fails.
  std::vector<std::pair<std::string, const eg::LayerKind::Shader*>> shaders;
  // A std::function captured by reference, so that the lambda can call itself. Groups may hold
  // groups; a shader found inside one is listed under the key of the effect around it, and layers
  // of other kinds are passed over.
  const std::function<void(const std::string&, const std::vector<eg::EffectGraphLayer>&)> walk =
      [&](const std::string& key, const std::vector<eg::EffectGraphLayer>& layers) {
        for (const auto& layer : layers) {
          if (const auto* s = std::get_if<eg::LayerKind::Shader>(&layer.kind))
            shaders.emplace_back(key, s);
          if (const auto* g = std::get_if<eg::LayerKind::Group>(&layer.kind)) walk(key, g->layers);
        }
      };
  for (const auto& [key, effect] : qm_core::catalog::effect_library()) walk(key, effect.stack);
  for (const auto& [key, shader] : shaders) {
    SCOPED_TRACE(key);
    std::vector<std::string> names;
    // Kept in the order of the params, because a name's position decides its slot in the record.
    for (const auto& p : shader->params) names.push_back(p.name);
    const auto built = build_source(effect_source(), shader->code, names);
    EXPECT_TRUE(built.has_value()) << built.error();
  }
  // One `effect` carries all these calls, so their inlined sizes add up against a single budget.
  // The results feed the returned colour, but only the build is tested here, not the picture.
  const std::string every =
      "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n"
      "  let px = layer_px(px_of(uv));\n"
      "  let c = tex_clip(t0, uv) + sample_a(uv) + sample_b(uv) + sample_under(uv) + "
      "sample_clip(uv);\n"
      "  let n = perlin(vec3<f32>(uv, p), 1u) + value_noise(vec3<f32>(uv, p), 2u) + cellular(uv, "
      "p, 3u)\n"
      "      + fractal(uv, p, 0, 6, 4u) + fractal(uv, p, 1, 6, 5u) + fractal(uv, p, 2, 6, 6u)\n"
      "      + gdot(fx_hash(5u), vec3<f32>(1.0)) + unit(lattice(vec3<i32>(1), 6u));\n"
      "  let d = sd_box(uv, vec2<f32>(0.5), 0.1) + sd_ellipse(uv, vec2<f32>(0.3, 0.2)) + "
      "sd_star(uv, 0.4, 5.0, 2.0) + shape_sd(uv);\n"
      "  let b = blend_rgb(c.rgb, unpremul(c), 3) * blend_ch(0.5, 0.5, 1) + blend_set_sat(c.rgb, "
      "blend_sat(c.rgb))\n"
      "      + blend_set_lum(c.rgb, blend_lum(c.rgb)) + blend_clip(c.rgb);\n"
      "  return vec4<f32>(b * luma(c.rgb) + vec3<f32>(n + d + progress() + seconds() + "
      "resolution().x + px.x), c.a);\n"
      "}\n";
  const auto built = build_source(effect_source(), every, {});
  EXPECT_TRUE(built.has_value()) << built.error();
}

TEST(WgslTranslate, EffectLibraryTranslatesWithBothEntries) {
  const auto built =
      build_source(effect_source(),
                   "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return vec4<f32>(p); }", {});
  ASSERT_TRUE(built.has_value()) << built.error();
  // The entries are asked for by name, and both are already in the assembled text, one for each
  // stage.
  const auto glsl = translate_to_glsl(*built, {{"fx_vs", "user_fs"}});
  ASSERT_TRUE(glsl.has_value()) << diagnostic_text(glsl.error());
  // Compared as whole lists, so an extra entry fails as surely as a missing one.
  EXPECT_EQ(glsl->vertex_entries, std::vector<std::string>{"fx_vs"});
  EXPECT_EQ(glsl->fragment_entries, std::vector<std::string>{"user_fs"});
  // GLSL wants `#version` ahead of all other code, so the translation may write nothing in front
  // of it.
  EXPECT_TRUE(glsl->source.starts_with("#version 450\n"));
}

}  // namespace
}  // namespace qm_engine::wgsl
