struct Fx { op: vec4<f32>, size: vec4<f32>, v: array<vec4<f32>, 4>, };
@group(0) @binding(0) var<uniform> fx: Fx;
@group(p) @binding(1) var t0: texture_2d<f32>;
@group(0) @binding(2) var s0: sampler;
struct Out { @builtin(position) pos: vec4<f32>, @location(0) uv: vec2<f32>, };
@vertex fn vs(@builtin(vertex_index) i: u32) -> Out {
  let x = f32((i << 1u) & 2u);
  let y = f32(i & 2u);
  return Out(vec4<f32>(2.0 * x - 1.0, 1.0 - 2.0 * y, 0.0, 1.0), vec2<f32>(x, y));
}
@fragment fn fs(in: Out) -> @location(0) vec4<f32> {
  var s = vec4<f32>(0.0);
  for (var k = 0; k < 4; k++) { s += textureSampleLevel(t0, s0, in.uv + fx.v[k].xy, 0.0); }
  return s / 4.0;
}
