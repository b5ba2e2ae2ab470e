// Packs the premultiplied output picture into NV12 planes, BT.709 limited range.
// entries: vertex pack_vs; fragment pack_y pack_uv pack_ya pack_uva

layout(set = 0, binding = 0) uniform texture2D out_tex;
layout(set = 0, binding = 1) uniform sampler lin;

#ifdef QM_VERTEX
layout(location = 0) out vec2 v_uv;

void pack_vs() {
  const vec2 corners[6] =
      vec2[](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(0, 1), vec2(1, 0), vec2(1, 1));
  vec2 c = corners[gl_VertexIndex % 6];
  v_uv = c;
  gl_Position = vec4(2.0 * c.x - 1.0, 1.0 - 2.0 * c.y, 0.0, 1.0);
}
#endif

#ifdef QM_FRAGMENT
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 frag;

float full_luma(vec3 c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

// Pixels are read whole (no filtering): a software rasteriser's filtered read costs several
// times as much, and the planes are most of the export's drawing.
void pack_y() {
  vec3 c = texelFetch(sampler2D(out_tex, lin), ivec2(gl_FragCoord.xy), 0).rgb;
  frag = vec4(16.0 / 255.0 + full_luma(c) * 219.0 / 255.0, 0.0, 0.0, 1.0);
}

// Drawn at half size: each 2 x 2 block of output pixels averaged (clamped at an odd edge).
void pack_uv() {
  ivec2 last = textureSize(sampler2D(out_tex, lin), 0) - 1;
  ivec2 p = 2 * ivec2(gl_FragCoord.xy);
  ivec2 q = min(p + 1, last);
  vec3 c = (texelFetch(sampler2D(out_tex, lin), p, 0).rgb +
            texelFetch(sampler2D(out_tex, lin), ivec2(q.x, p.y), 0).rgb +
            texelFetch(sampler2D(out_tex, lin), ivec2(p.x, q.y), 0).rgb +
            texelFetch(sampler2D(out_tex, lin), q, 0).rgb) * 0.25;
  float y = full_luma(c);
  frag = vec4(128.0 / 255.0 + (c.b - y) / 1.8556 * 224.0 / 255.0,
              128.0 / 255.0 + (c.r - y) / 1.5748 * 224.0 / 255.0, 0.0, 1.0);
}

// The see-through video's planes, BT.709 limited range with alpha. Each pixel is made straight
// again in whole bytes (the rounded division of the picture read back as RGBA), so the planes
// are the ones worked out from that read-back; luma and chroma are rounded to whole steps here.
uvec4 straight_bytes(ivec2 p) {
  uvec4 b = uvec4(floor(clamp(texelFetch(sampler2D(out_tex, lin), p, 0), 0.0, 1.0) * 255.0 + 0.5));
  if (b.a == 0u || b.a == 255u) return b;
  return uvec4(min((uvec3(b.a / 2u) + b.rgb * 255u) / b.a, uvec3(255u)), b.a);
}

float step_of(float x) { return clamp(floor(x + 0.5), 0.0, 255.0) / 255.0; }

// Luma in red, alpha in green, at full size.
void pack_ya() {
  uvec4 s = straight_bytes(ivec2(gl_FragCoord.xy));
  frag = vec4(step_of(full_luma(vec3(s.rgb) / 255.0) * 219.0 + 16.0), float(s.a) / 255.0, 0.0, 1.0);
}

// Drawn at half size: each 2 x 2 block's chroma weighted by its pixels' alpha (at least one
// step each), so an edge block takes its colour from what shows.
void pack_uva() {
  ivec2 last = textureSize(sampler2D(out_tex, lin), 0) - 1;
  ivec2 p = 2 * ivec2(gl_FragCoord.xy);
  float sum_w = 0.0, sum_cb = 0.0, sum_cr = 0.0;
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      uvec4 s = straight_bytes(min(p + ivec2(dx, dy), last));
      vec3 c = vec3(s.rgb) / 255.0;
      float w = max(float(s.a), 1.0);
      float y = full_luma(c);
      sum_w += w;
      sum_cb += w * ((c.b - y) * 224.0 / 1.8556 + 128.0);
      sum_cr += w * ((c.r - y) * 224.0 / 1.5748 + 128.0);
    }
  }
  frag = vec4(step_of(sum_cb / sum_w), step_of(sum_cr / sum_w), 0.0, 1.0);
}
#endif
