// The point passes' pipelines, one entry written per run of per-pixel filters, and the same
// run's steps in WGSL for a shader layer that works it out where it reads the stack.

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "effects/effect_parts.hpp"
#include "qm/engine/gpu/context.hpp"
#include "shaders/shader_library.hpp"

namespace qm_engine::effects {

using namespace qm_engine::gpu;

Fx run_record(float kind, const std::vector<PointFilter>& run) {
  Fx r{};
  r.op.x = kind;
  r.v[0].x = float(run.size());
  for (std::size_t i = 0; i < run.size(); ++i) {
    r.v[1 + 4 * i].x = float(run[i].kind);
    std::copy(run[i].v.begin(), run[i].v.end(), r.v.begin() + std::ptrdiff_t(2 + 4 * i));
  }
  return r;
}

namespace {

// The steps of a point pass's record: each filter's kind and where its numbers start.
std::vector<std::pair<int, int>> run_steps(const Fx& r) {
  const int kind = int(r.op.x);
  std::vector<std::pair<int, int>> steps;
  if (kind == 18 || kind == 20 || kind == 21 || kind == 22) {
    const int n = std::clamp(int(std::lround(r.v[0].x)), 0, int(EffectPass::kChainSteps));
    for (int i = 0; i < n; ++i)
      steps.emplace_back(int(std::lround(r.v[std::size_t(1 + 4 * i)].x)), 2 + 4 * i);
  } else {
    steps.emplace_back(kind, 0);
  }
  return steps;
}

// The parts of a colour step that are not the identity for its numbers (1 brightness,
// 2 contrast, 4 saturation, 8 hue, 16 tint, 32 invert), and whether a levels step has a gamma.
int colour_parts(const Fx& r, int at) {
  const Vec4 p0 = r.v[std::size_t(at)], p1 = r.v[std::size_t(at + 1)],
             p2 = r.v[std::size_t(at + 2)];
  return (p0.x != 0 ? 1 : 0) | (p0.y != 1 ? 2 : 0) | (p0.z != 1 ? 4 : 0) |
         (p2.y != 1 || p2.z != 0 ? 8 : 0) | (p1.w != 0 ? 16 : 0) | (p2.x > 0.5f ? 32 : 0);
}
bool levels_gamma(const Fx& r, int at) { return r.v[std::size_t(at)].z != 1; }
// Whether a run reads a picture kept over full scale for the grain it starts with.
bool headroom(const Fx& r) { return r.op.x == 18 && r.v[26].x > 1; }

}  // namespace

RenderPipeline EffectPass::run_pipeline(const Fx& r, bool same_size) {
  // The entry's body: each step's straight-colour function at its place in the record, holding
  // only the parts of the step that are not the identity for these numbers, then the end.
  const int kind = int(r.op.x);
  const std::string read = same_size ? "texel0()" : "tex0(v_uv)";
  std::string body = headroom(r) ? fmt::format("  vec4 s = straight_over({}, fx.v[26].x);\n", read)
                                 : fmt::format("  vec4 s = straight({});\n", read);
  for (const auto& [filter, at] : run_steps(r)) {
    if (filter == 11)
      body += fmt::format("  s = levels_straight(s, {}, {});\n", at, levels_gamma(r, at) ? 1 : 0);
    if (filter == 12)
      body += fmt::format("  s = colour_straight(s, {}, {});\n", at, colour_parts(r, at));
    if (filter == 14) body += fmt::format("  s = grain_straight(s, px, {});\n", at);
  }
  body += "  vec4 c = premul(s);\n";
  if (kind == 20) body += "  c = c * bright_keep(s.rgb, fx.v[0].y);\n";
  if (kind == 21 || kind == 22) body += fmt::format("  c = point_tail({}, c);\n", kind);
  if (const auto it = runs_.find(body); it != runs_.end()) return it->second;
  const std::string source = shaders::module_source("effect") +
                             "\n#ifdef QM_FRAGMENT\nvoid run_fs() {\n  vec2 px = px_of(v_uv);\n" +
                             body + "  frag = c;\n}\n#endif\n";
  Owned<ShaderModule> module{device_, gpu_shader_module(*device_, "effect run", source)};
  const BindGroupLayout layouts[] = {layout_.get()};
  auto made = gpu_render_pipeline(*device_, module.get(), "fx_vs", "run_fs", layouts, format_,
                                  std::nullopt, {});
  // Should one not build, the shader of every run draws it.
  RenderPipeline pipe = plain_[4];
  if (made) {
    pipelines_.emplace_back(device_, *made);
    pipe = *made;
    entries_[pipe.id] = {module.get(), "run_fs"};
    run_modules_.push_back(std::move(module));
  }
  runs_.emplace(body, pipe);
  return pipe;
}

std::string EffectPass::under_code(const Fx& r) {
  // The run pass's steps in WGSL, reading the run's record (fx_run) and pictures (t3, t4) at
  // any point, with the same numbers.
  std::string body =
      "fn fx_run_noise(p: vec2<f32>, z: i32) -> f32 {\n"
      "  let cell = floor(p);\n"
      "  let i = vec3<i32>(vec2<i32>(cell), z);\n"
      "  let f = p - cell;\n"
      "  let w = f * f * (3.0 - 2.0 * f);\n"
      "  let a = mix(unit(lattice(i, 99u)), unit(lattice(i + vec3<i32>(1, 0, 0), 99u)), w.x);\n"
      "  let b = mix(unit(lattice(i + vec3<i32>(0, 1, 0), 99u)), unit(lattice(i + vec3<i32>(1, 1, "
      "0), 99u)), w.x);\n"
      "  return mix(a, b, w.y);\n"
      "}\n"
      "fn fx_stack_under(uv: vec2<f32>) -> vec4<f32> {\n"
      "  let px = uv * fx.size.xy;\n"
      "  let c0 = tex(t3, uv);\n";
  body += headroom(r) ? "  var s = vec4<f32>(select(vec3<f32>(0.0), c0.rgb * fx_run.v[26].x / "
                        "c0.a, c0.a > 0.0001), c0.a);\n"
                      : "  var s = vec4<f32>(unpremul(c0), c0.a);\n";
  constexpr std::string_view zero = "vec3<f32>(0.0)", one = "vec3<f32>(1.0)";
  for (const auto& [filter, at] : run_steps(r)) {
    const auto v = [&](int k) { return fmt::format("fx_run.v[{}]", at + k); };
    if (filter == 11) {
      const std::string lo = v(0) + ".x",
                        range = fmt::format("(max({0}.y, {0}.x + 0.0001) - {0}.x)", v(0));
      const std::string gamma = fmt::format("1.0 / max({}.z, 0.01)", v(0));
      body += fmt::format("  if ({}.w > 0.5) {{\n", v(0));
      body += fmt::format("    var a = clamp((s.a - {}) / {}, 0.0, 1.0);\n", lo, range);
      if (levels_gamma(r, at)) body += fmt::format("    a = pow(a, {});\n", gamma);
      body += "    s = vec4<f32>(s.rgb, a);\n  } else {\n";
      body +=
          fmt::format("    var rgb = clamp((s.rgb - {}) / {}, {}, {});\n", lo, range, zero, one);
      if (levels_gamma(r, at)) body += fmt::format("    rgb = pow(rgb, vec3<f32>({}));\n", gamma);
      body += "    s = vec4<f32>(rgb, s.a);\n  }\n";
    } else if (filter == 12) {
      const int parts = colour_parts(r, at);
      body += "  {\n    var col = s.rgb;\n";
      if (parts & 1) body += fmt::format("    col = col + {}.x;\n", v(0));
      if (parts & 2) body += fmt::format("    col = (col - 0.5) * {}.y + 0.5;\n", v(0));
      if (parts & 4) body += fmt::format("    col = mix(vec3<f32>(luma(col)), col, {}.z);\n", v(0));
      if (parts & 8)
        body += fmt::format(
            "    let k = vec3<f32>(0.57735027);\n"
            "    col = col * {0}.y + cross(k, col) * {0}.z + k * dot(k, col) * (1.0 - {0}.y);\n",
            v(2));
      if (parts & 16)
        body +=
            fmt::format("    col = mix(col, {0}.rgb * luma(clamp(col, {1}, {2})) * 1.6, {0}.w);\n",
                        v(1), zero, one);
      if (parts & 32) body += fmt::format("    col = {} - col;\n", one);
      body += fmt::format("    s = vec4<f32>(clamp(col, {}, {}), s.a);\n  }}\n", zero, one);
    } else if (filter == 14) {
      body += fmt::format(
          "  s = vec4<f32>(clamp(s.rgb + (fx_run_noise(px / max({0}.y, 0.5), i32({0}.z)) - 0.5) * "
          "{0}.x, {1}, {2}), s.a);\n",
          v(0), zero, one);
    }
  }
  body += "  var c = vec4<f32>(s.rgb * s.a, s.a);\n";
  if (int(r.op.x) == 21)
    body +=
        "  let g = tex(t4, uv) * fx_run.v[25].w;\n"
        "  c = vec4<f32>(min(c.rgb + g.rgb * fx_run.v[25].rgb, vec3<f32>(1.0)), clamp(c.a + g.a * "
        "(1.0 - c.a), 0.0, 1.0));\n";
  return body + "  return c;\n}\n";
}

}  // namespace qm_engine::effects
