// The effect shader library in WGSL, as shader layers see it: the pass record and pictures,
// the full-frame vertex entry and the shared functions an author's code may call.

#include "qm/engine/wgsl/shader_layer.hpp"

namespace qm_engine::shader_layer {

std::string_view effect_source() {
  static constexpr std::string_view text = R"wgsl(// Effect shader library.
struct Fx {
  op: vec4<f32>,
  size: vec4<f32>,
  m0: vec4<f32>,
  m1: vec4<f32>,
  m2: vec4<f32>,
  v: array<vec4<f32>, 27>,
};

@group(0) @binding(0) var<uniform> fx: Fx;
@group(0) @binding(1) var t0: texture_2d<f32>;
@group(0) @binding(2) var t1: texture_2d<f32>;
@group(0) @binding(3) var t2: texture_2d<f32>;
@group(0) @binding(4) var s0: sampler;

struct FxOut {
  @builtin(position) pos: vec4<f32>,
  @location(0) uv: vec2<f32>,
};

const FX_PI: f32 = 3.14159265;

@vertex
fn fx_vs(@builtin(vertex_index) i: u32) -> FxOut {
  let x = f32((i << 1u) & 2u);
  let y = f32(i & 2u);
  var o: FxOut;
  o.pos = vec4<f32>(2.0 * x - 1.0, 1.0 - 2.0 * y, 0.0, 1.0);
  o.uv = vec2<f32>(x, y);
  return o;
}

fn px_of(uv: vec2<f32>) -> vec2<f32> { return uv * fx.size.xy; }

fn layer_px(px: vec2<f32>) -> vec2<f32> {
  var lp = vec2<f32>(dot(fx.m0.xy, px) + fx.m0.z, dot(fx.m1.xy, px) + fx.m1.z);
  if (fx.m2.w >= 0.5) {
    let q = dot(fx.m2.xy, px) + fx.m2.z;
    if (q <= 1e-6) { return vec2<f32>(-1e9, -1e9); }
    lp = lp / q;
  }
  return lp;
}

fn tex(t: texture_2d<f32>, uv: vec2<f32>) -> vec4<f32> { return textureSampleLevel(t, s0, uv, 0.0); }

fn tex_clip(t: texture_2d<f32>, uv: vec2<f32>) -> vec4<f32> {
  if (any(uv < vec2<f32>(0.0)) || any(uv > vec2<f32>(1.0))) { return vec4<f32>(0.0); }
  return tex(t, uv);
}

fn unpremul(c: vec4<f32>) -> vec3<f32> {
  if (c.a <= 0.0001) { return vec3<f32>(0.0); }
  return clamp(c.rgb / c.a, vec3<f32>(0.0), vec3<f32>(1.0));
}

fn luma(c: vec3<f32>) -> f32 { return dot(c, vec3<f32>(0.2126, 0.7152, 0.0722)); }

fn fx_hash(x0: u32) -> u32 {
  var x = x0;
  x = (x ^ (x >> 16u)) * 0x7feb352du;
  x = (x ^ (x >> 15u)) * 0x846ca68bu;
  return x ^ (x >> 16u);
}

fn lattice(i: vec3<i32>, seed: u32) -> u32 {
  return fx_hash(((u32(i.x) * 73856093u) ^ (u32(i.y) * 19349663u)) ^ ((u32(i.z) * 83492791u) ^ fx_hash(seed)));
}

fn unit(h: u32) -> f32 { return f32(h & 0xffffffu) / 16777215.0; }

fn gdot(h: u32, d: vec3<f32>) -> f32 {
  let k = h & 15u;
  let u = select(d.y, d.x, k < 8u);
  var v = d.z;
  if (k < 4u) {
    v = d.y;
  } else if (k == 12u || k == 14u) {
    v = d.x;
  }
  return select(u, -u, (k & 1u) != 0u) + select(v, -v, (k & 2u) != 0u);
}

fn perlin(p: vec3<f32>, seed: u32) -> f32 {
  let cell = floor(p);
  let i = vec3<i32>(cell);
  let f = p - cell;
  let w = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
  let n000 = gdot(lattice(i, seed), f);
  let n100 = gdot(lattice(i + vec3<i32>(1, 0, 0), seed), f - vec3<f32>(1.0, 0.0, 0.0));
  let n010 = gdot(lattice(i + vec3<i32>(0, 1, 0), seed), f - vec3<f32>(0.0, 1.0, 0.0));
  let n110 = gdot(lattice(i + vec3<i32>(1, 1, 0), seed), f - vec3<f32>(1.0, 1.0, 0.0));
  let n001 = gdot(lattice(i + vec3<i32>(0, 0, 1), seed), f - vec3<f32>(0.0, 0.0, 1.0));
  let n101 = gdot(lattice(i + vec3<i32>(1, 0, 1), seed), f - vec3<f32>(1.0, 0.0, 1.0));
  let n011 = gdot(lattice(i + vec3<i32>(0, 1, 1), seed), f - vec3<f32>(0.0, 1.0, 1.0));
  let n111 = gdot(lattice(i + vec3<i32>(1, 1, 1), seed), f - vec3<f32>(1.0, 1.0, 1.0));
  let x00 = mix(n000, n100, w.x);
  let x10 = mix(n010, n110, w.x);
  let x01 = mix(n001, n101, w.x);
  let x11 = mix(n011, n111, w.x);
  return mix(mix(x00, x10, w.y), mix(x01, x11, w.y), w.z) * 0.9;
}

fn value_noise(p: vec3<f32>, seed: u32) -> f32 {
  let cell = floor(p);
  let i = vec3<i32>(cell);
  let f = p - cell;
  let w = f * f * (3.0 - 2.0 * f);
  let a = mix(unit(lattice(i, seed)), unit(lattice(i + vec3<i32>(1, 0, 0), seed)), w.x);
  let b = mix(unit(lattice(i + vec3<i32>(0, 1, 0), seed)), unit(lattice(i + vec3<i32>(1, 1, 0), seed)), w.x);
  let c = mix(unit(lattice(i + vec3<i32>(0, 0, 1), seed)), unit(lattice(i + vec3<i32>(1, 0, 1), seed)), w.x);
  let d = mix(unit(lattice(i + vec3<i32>(0, 1, 1), seed)), unit(lattice(i + vec3<i32>(1, 1, 1), seed)), w.x);
  return mix(mix(a, b, w.y), mix(c, d, w.y), w.z);
}

fn cellular(p: vec2<f32>, z: f32, seed: u32) -> f32 {
  let base = floor(p);
  var best = 8.0;
  for (var y = -1; y <= 1; y++) {
    for (var x = -1; x <= 1; x++) {
      let cell = base + vec2<f32>(f32(x), f32(y));
      let h = lattice(vec3<i32>(vec2<i32>(cell), 0), seed);
      let phase = vec2<f32>(unit(h), unit(fx_hash(h))) * 6.2831853;
      let point = cell + 0.5 + 0.42 * sin(phase + vec2<f32>(z, 1.3 * z));
      best = min(best, length(point - p));
    }
  }
  return clamp(best, 0.0, 1.0);
}

fn fractal(p: vec2<f32>, z: f32, kind: i32, octaves: i32, seed: u32) -> f32 {
  let count = clamp(octaves, 1, 8);
  var q = p;
  var w = z;
  var amp = 0.5;
  var sum = 0.0;
  var norm = 0.0;
  for (var o = 0; o < count; o++) {
    let s = seed + u32(o) * 1013u;
    var value: f32;
    if (kind == 1) {
      value = abs(perlin(vec3<f32>(q, w), s));
    } else if (kind == 2) {
      let r = 1.0 - abs(perlin(vec3<f32>(q, w), s));
      value = r * r;
    } else if (kind == 3) {
      value = cellular(q, w * 6.2831853, s);
    } else if (kind == 4) {
      value = value_noise(vec3<f32>(q, w), s);
    } else {
      value = perlin(vec3<f32>(q, w), s) * 0.5 + 0.5;
    }
    sum += value * amp;
    norm += amp;
    amp *= 0.5;
    q = q * 2.03 + vec2<f32>(17.1, 9.7);
    w = w * 1.7 + 3.1;
  }
  return clamp(sum / max(norm, 0.0001), 0.0, 1.0);
}

fn sd_box(q: vec2<f32>, half: vec2<f32>, r: f32) -> f32 {
  let rr = clamp(r, 0.0, min(half.x, half.y));
  let d = abs(q) - half + rr;
  return length(max(d, vec2<f32>(0.0))) + min(max(d.x, d.y), 0.0) - rr;
}

fn sd_ellipse(q: vec2<f32>, ab: vec2<f32>) -> f32 {
  let k = max(ab, vec2<f32>(0.5));
  return (length(q / k) - 1.0) * min(k.x, k.y);
}

fn sd_star(p0: vec2<f32>, r: f32, n: f32, m: f32) -> f32 {
  let an = FX_PI / n;
  let en = FX_PI / m;
  let acs = vec2<f32>(cos(an), sin(an));
  let ecs = vec2<f32>(cos(en), sin(en));
  let ang = atan2(p0.x, -p0.y);
  let bn = ang - 2.0 * an * floor(ang / (2.0 * an)) - an;
  var p = length(p0) * vec2<f32>(cos(bn), abs(sin(bn)));
  p = p - r * acs;
  p = p + ecs * clamp(-dot(p, ecs), 0.0, r * acs.y / ecs.y);
  return length(p) * sign(p.x);
}

fn shape_sd(q: vec2<f32>) -> f32 {
  let kind = i32(round(fx.v[0].x));
  let half = vec2<f32>(fx.v[0].y, fx.v[0].z) / 2.0;
  let corner = fx.v[0].w;
  let sides = max(fx.v[1].x, 3.0);
  let inner = clamp(fx.v[1].y, 0.0, 1.0);
  let r = max(half.x, 0.5);
  let k = vec2<f32>(1.0, max(half.x, 0.5) / max(half.y, 0.5));
  if (kind == 1) { return sd_ellipse(q, half); }
  if (kind == 2) { return sd_star(q * k, r, sides, 2.0) / max(k.y, 1.0); }
  if (kind == 3) { return sd_star(q * k, r, sides, 2.0 + (1.0 - inner) * (sides - 2.0)) / max(k.y, 1.0); }
  if (kind == 4) {
    return (abs(length(q * k) - r * (1.0 + inner) / 2.0) - r * (1.0 - inner) / 2.0) / max(k.y, 1.0);
  }
  return sd_box(q, half, corner);
}

fn blend_ch(cb: f32, cs: f32, mode: i32) -> f32 {
  if (mode == 1) { return min(cb + cs, 1.0); }
  if (mode == 2) { return cb + cs - cb * cs; }
  if (mode == 3) { return cb * cs; }
  if (mode == 4) { return select(1.0 - 2.0 * (1.0 - cb) * (1.0 - cs), 2.0 * cb * cs, cb <= 0.5); }
  if (mode == 5) {
    if (cs <= 0.5) { return cb - (1.0 - 2.0 * cs) * cb * (1.0 - cb); }
    let d = select(sqrt(cb), ((16.0 * cb - 12.0) * cb + 4.0) * cb, cb <= 0.25);
    return cb + (2.0 * cs - 1.0) * (d - cb);
  }
  if (mode == 6) { return select(1.0 - 2.0 * (1.0 - cb) * (1.0 - cs), 2.0 * cb * cs, cs <= 0.5); }
  if (mode == 7) {
    if (cb <= 0.0) { return 0.0; }
    if (cs >= 1.0) { return 1.0; }
    return min(1.0, cb / (1.0 - cs));
  }
  if (mode == 8) {
    if (cb >= 1.0) { return 1.0; }
    if (cs <= 0.0) { return 0.0; }
    return 1.0 - min(1.0, (1.0 - cb) / cs);
  }
  if (mode == 9) { return max(cb + cs - 1.0, 0.0); }
  if (mode == 10) { return clamp(cb + 2.0 * cs - 1.0, 0.0, 1.0); }
  if (mode == 11) {
    if (cs <= 0.5) {
      if (cs <= 0.0) { return 0.0; }
      return 1.0 - min(1.0, (1.0 - cb) / (2.0 * cs));
    }
    if (cs >= 1.0) { return 1.0; }
    return min(1.0, cb / (2.0 * (1.0 - cs)));
  }
  if (mode == 12) { return select(max(cb, 2.0 * cs - 1.0), min(cb, 2.0 * cs), cs <= 0.5); }
  if (mode == 13) { return select(0.0, 1.0, cb + cs >= 1.0); }
  if (mode == 14) { return max(cb, cs); }
  if (mode == 15) { return min(cb, cs); }
  if (mode == 18) { return abs(cb - cs); }
  if (mode == 19) { return cb + cs - 2.0 * cb * cs; }
  if (mode == 20) { return max(cb - cs, 0.0); }
  if (mode == 21) {
    if (cs <= 0.0) { return 1.0; }
    return min(1.0, cb / cs);
  }
  return cs;
}

fn blend_lum(c: vec3<f32>) -> f32 { return dot(c, vec3<f32>(0.3, 0.59, 0.11)); }

fn blend_sat(c: vec3<f32>) -> f32 { return max(max(c.r, c.g), c.b) - min(min(c.r, c.g), c.b); }

fn blend_clip(c: vec3<f32>) -> vec3<f32> {
  let l = blend_lum(c);
  let lo = min(min(c.r, c.g), c.b);
  let hi = max(max(c.r, c.g), c.b);
  var out = c;
  if (lo < 0.0) { out = l + (out - l) * l / max(l - lo, 0.00001); }
  if (hi > 1.0) { out = l + (out - l) * (1.0 - l) / max(hi - l, 0.00001); }
  return out;
}

fn blend_set_lum(c: vec3<f32>, l: f32) -> vec3<f32> { return blend_clip(c + (l - blend_lum(c))); }

fn blend_set_sat(c: vec3<f32>, s: f32) -> vec3<f32> {
  let lo = min(min(c.r, c.g), c.b);
  let range = max(max(c.r, c.g), c.b) - lo;
  if (range <= 0.00001) { return vec3<f32>(0.0); }
  return (c - lo) * s / range;
}

fn blend_rgb(cb: vec3<f32>, cs: vec3<f32>, mode: i32) -> vec3<f32> {
  if (mode == 16) { return select(cb, cs, luma(cs) > luma(cb)); }
  if (mode == 17) { return select(cb, cs, luma(cs) < luma(cb)); }
  if (mode == 22) { return blend_set_lum(blend_set_sat(cs, blend_sat(cb)), blend_lum(cb)); }
  if (mode == 23) { return blend_set_lum(blend_set_sat(cb, blend_sat(cs)), blend_lum(cb)); }
  if (mode == 24) { return blend_set_lum(cs, blend_lum(cb)); }
  if (mode == 25) { return blend_set_lum(cb, blend_lum(cs)); }
  return vec3<f32>(blend_ch(cb.r, cs.r, mode), blend_ch(cb.g, cs.g, mode), blend_ch(cb.b, cs.b, mode));
}
)wgsl";
  return text;
}

}  // namespace qm_engine::shader_layer
