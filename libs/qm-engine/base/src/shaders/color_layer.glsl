// A colour layer: the frame drawn so far, read from its copy and written back through a 3D
// LUT and the grade, optionally only where the layer's drawn masks and its colour key select.
// One triangle covers the target; the uniform slot comes in by dynamic offset.
// preludes: grade
// entries: vertex color_vs; fragment color_fs

layout(set = 0, binding = 0) uniform Params {
  vec4 grade;  // brightness, contrast, saturation, warmth
  vec4 fx;     // vignette, faded blacks, split tone
  vec4 lut;    // amount, points, strength, 1 = masked
  vec4 film;   // look (-1: a grade), variant, progress, time
  vec4 film2;  // amount
  vec4 grain;  // amount, size, seed, 1 = colour
  vec4 key0;   // hue, half width, hue softness, chroma floor
  vec4 key1;   // saturation min, max, brightness min, max
  vec4 key2;   // range softness, invert, show selection, keyed
} slots[1];
layout(set = 0, binding = 1) uniform texture2D frame_tex;
layout(set = 0, binding = 2) uniform sampler lin;
layout(set = 1, binding = 0) uniform texture3D lut_tex;
layout(set = 2, binding = 0) uniform texture2D area_tex;

#ifdef QM_VERTEX
layout(location = 0) out vec2 v_uv;

void color_vs() {
  int i = gl_VertexIndex;
  vec2 c = vec2(float((i << 1) & 2), float(i & 2));
  v_uv = c;
  gl_Position = vec4(c.x * 2.0 - 1.0, 1.0 - c.y * 2.0, 0.0, 1.0);
}
#endif

#ifdef QM_FRAGMENT
// The fragment stage reads the record through an index that is always 0 but not known to be
// while compiling, as the video shader does: Mesa's software Vulkan otherwise rebuilds the
// shader for the record's values at every draw and never frees the copies.
#define rec slots[int(gl_FragCoord.x < 0.0)]
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 frag;

float key_band(float v, float lo, float hi, float s) {
  return smoothstep(lo - s, lo, v) * (1.0 - smoothstep(hi, hi + s, v));
}

// How much of a display colour the key selects.
float key_amount(vec3 c) {
  float hi = max(c.r, max(c.g, c.b));
  float lo = min(c.r, min(c.g, c.b));
  float chroma = hi - lo;
  float sat = chroma / max(hi, 0.00001);
  float luma = luma709(c);
  float k = key_band(sat, rec.key1.x, rec.key1.y, rec.key2.x) * key_band(luma, rec.key1.z, rec.key1.w, rec.key2.x);
  if (rec.key0.w > 0.0) {
    float hue = 0.0;
    if (chroma >= 0.00001) {
      if (hi == c.r) {
        float h = (c.g - c.b) / chroma;
        hue = 60.0 * (h - 6.0 * floor(h / 6.0));
      } else if (hi == c.g) {
        hue = 60.0 * ((c.b - c.r) / chroma + 2.0);
      } else {
        hue = 60.0 * ((c.r - c.g) / chroma + 4.0);
      }
    }
    float t = hue - rec.key0.x + 540.0;
    float d = abs(t - 360.0 * floor(t / 360.0) - 180.0);
    k *= (1.0 - smoothstep(rec.key0.y, rec.key0.y + rec.key0.z, d)) * smoothstep(0.0, rec.key0.w, chroma);
  }
  return rec.key2.y > 0.5 ? 1.0 - k : k;
}

void color_fs() {
  vec4 src = texelFetch(sampler2D(frame_tex, lin), ivec2(gl_FragCoord.xy), 0);
  vec3 original = src.rgb / max(src.a, 0.00001);
  vec3 rgb = original;
  if (rec.lut.x > 0.0) rgb = mix(rgb, lut_lookup(lut_tex, lin, rgb, rec.lut.y), rec.lut.x);
  rgb = graded_rgb(rgb, rec.grade, rec.fx.z, rec.fx.y);
  if (rec.fx.x > 0.0) {
    float d = length(v_uv - 0.5) * 1.414;
    rgb *= 1.0 - rec.fx.x * smoothstep(0.35, 1.0, d);
  }
  if (rec.grain.x > 0.0) rgb = grained(rgb, gl_FragCoord.xy, rec.grain);
  float selected = 1.0;
  if (rec.lut.w > 0.5) selected = textureLod(sampler2D(area_tex, lin), v_uv, 0.0).r;
  if (rec.key2.w > 0.5) selected *= key_amount(clamp(original, 0.0, 1.0));
  vec3 shown;
  if (rec.key2.z > 0.5) {
    shown = clamp(mix(vec3(0.5), original, selected), 0.0, 1.0);
  } else {
    shown = clamp(mix(original, rgb, rec.lut.z * selected), 0.0, 1.0);
  }
  frag = vec4(shown * src.a, src.a);
}
#endif
