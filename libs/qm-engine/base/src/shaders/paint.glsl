// Paint stamps: each stamp of a paint or particles layer is one instanced quad of its tip,
// placed on the canvas, mapped through the layer's transform and drawn up to the reveal.
// Textures hold premultiplied RGBA; the erase pipeline takes the stamp's alpha away instead.
// entries: vertex paint_vs; fragment paint_fs

layout(set = 0, binding = 0) uniform Paint {
  vec4 size;  // target width, height, px per 1080, reveal 0-1
  vec4 m0;    // canvas pixel -> target pixel, first row
  vec4 m1;
  vec4 opts;  // timing (0 as painted, 1 together, 2 one by one), size scale
} paint;

struct Stamp {
  vec4 a;  // x, y shares of the canvas, size px at 1080, angle radians
  vec4 b;  // straight colour, alpha
  vec4 c;  // tip layer (-1 the drawn round tip), hardness, roundness, wet
  vec4 d;  // reveal place as painted, together, one by one
  vec4 e;  // grain texture, scale, amount
};
layout(std430, set = 0, binding = 1) readonly buffer Stamps { Stamp stamps[]; };
// The brush atlas: built-in and picture tips, then the three paper grains, one byte a texel.
layout(set = 0, binding = 2) uniform texture2DArray tips;
layout(set = 0, binding = 3) uniform texture2DArray grains;
layout(set = 0, binding = 4) uniform sampler tip_sampler;
layout(set = 0, binding = 5) uniform sampler grain_sampler;  // repeats: the grains tile

#ifdef QM_VERTEX
layout(location = 0) out vec2 v_local;
layout(location = 1) flat out int v_stamp;
layout(location = 2) out vec2 v_canvas;
void paint_vs() {
  const vec2 corners[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(-1, 1), vec2(-1, 1), vec2(1, -1), vec2(1, 1));
  int n = gl_InstanceIndex;
  Stamp s = stamps[n];
  int timing = int(round(paint.opts.x));
  float place = timing == 1 ? s.d.y : timing == 2 ? s.d.z : s.d.x;
  v_stamp = n;
  vec2 q = corners[gl_VertexIndex % 6];
  v_local = q;
  v_canvas = vec2(0.0);
  if (place > paint.size.w || paint.size.w <= 0.0) {
    gl_Position = vec4(-10.0, -10.0, 0.0, 1.0);
    return;
  }
  float half_size = s.a.z * paint.size.z * max(paint.opts.y, 0.0) / 2.0;
  vec2 l = q * half_size;
  l.y *= clamp(s.c.z, 0.05, 1.0);
  float cs = cos(s.a.w), sn = sin(s.a.w);
  vec2 canvas = s.a.xy * paint.size.xy + vec2(l.x * cs - l.y * sn, l.x * sn + l.y * cs);
  v_canvas = canvas;
  vec2 target = vec2(dot(paint.m0.xy, canvas) + paint.m0.z, dot(paint.m1.xy, canvas) + paint.m1.z);
  vec2 clip = target / paint.size.xy * 2.0 - 1.0;
  gl_Position = vec4(clip.x, -clip.y, 0.0, 1.0);
}
#endif

#ifdef QM_FRAGMENT
layout(location = 0) in vec2 v_local;
layout(location = 1) flat in int v_stamp;
layout(location = 2) in vec2 v_canvas;
layout(location = 0) out vec4 frag;
void paint_fs() {
  Stamp s = stamps[v_stamp];
  float d = length(v_local);
  float aa = max(fwidth(d), 0.002);
  float a;
  if (s.c.x < 0.0) {
    // The drawn round tip: a hard disc softened towards an airbrush below half hardness.
    float hard = clamp(s.c.y, 0.0, 0.98);
    a = 1.0 - smoothstep(hard - aa, 1.0, d);
    if (hard < 0.5) {
      float g = exp(-4.0 * d * d) * (1.0 - smoothstep(0.92, 1.0, d));
      a = mix(g, a, hard * 2.0);
    }
  } else {
    a = texture(sampler2DArray(tips, tip_sampler), vec3(v_local * 0.5 + 0.5, floor(s.c.x + 0.5))).r;
    if (s.c.y >= 0.5) a *= 1.0 - smoothstep(0.97, 1.0, d);
  }
  vec3 col = s.b.rgb;
  float wet = s.c.w;
  if (wet > 0.0) {
    float edge = smoothstep(0.35, 0.95, d) * a;
    col *= 1.0 - wet * 0.45 * edge;
    a *= 1.0 - wet * 0.35 * (1.0 - edge);
  }
  if (s.e.x > 0.0) {
    // Paper grain: the brush catches the paper's high points first.
    float gs = max(s.e.y, 0.05) * 256.0 * paint.size.z;
    float grain = texture(sampler2DArray(grains, grain_sampler), vec3(v_canvas / gs, floor(s.e.x + 0.5) - 1.0)).r;
    float amount = clamp(s.e.z, 0.0, 1.0);
    a *= clamp(mix(1.0, (grain - amount * 0.5) * 2.0, amount), 0.0, 1.0);
  }
  float alpha = clamp(a * s.b.a, 0.0, 1.0);
  frag = vec4(col * alpha, alpha);
}
#endif
