// Blur ramps: a layer drawn on its own (premultiplied, with mips) put back over the frame,
// blurred by a radius that grows across the layer's box, through its window, drawn mask and
// track matte. Sharp parts cost one tap; blurred parts 16 taps on a golden-angle disk read
// from the mip whose texels already cover the gaps between taps. A Bokeh ramp adds the
// frame's highlights spread over the same disk.
// entries: vertex ramp_vs; fragment ramp_fs ramp_down_fs ramp_hl_fs

layout(set = 0, binding = 0) uniform OutputSize {
  vec4 size;  // output width, height
} out_size_slots[1];
layout(set = 0, binding = 1) uniform texture2D layer_tex;
layout(set = 0, binding = 2) uniform sampler lin;
layout(set = 0, binding = 3) uniform texture2D highlights_tex;  // quarter size, far above 1
layout(set = 1, binding = 0) uniform RampBlock {
  vec4 box_;   // centre, half size
  vec4 shape;  // turn, blur radius, start, end
  vec4 dir;    // angle, measure, falloff, mip count
  vec4 misc;   // blend mode, fit to sprites, first sprite, sprite count
  vec4 win_box;
  vec4 win;    // turn, corner radius, feather, code
  vec4 bloom;  // threshold, intensity, radius
  vec4 mask_box;
  vec4 mask;   // turn, 1 = drawn mask, track matte mode
  vec4 focus;  // focus point, bokeh
} ramp_slots[1];
layout(set = 2, binding = 0) uniform texture2D mask_tex;
layout(set = 3, binding = 0) uniform texture2D matte_tex;

// Read through an index that is always 0 but not known to be while compiling, as the video
// shader reads its record: Mesa's software Vulkan otherwise rebuilds the shader for the
// block's values at every draw and never frees the copies.
#ifdef QM_FRAGMENT
#define out_size out_size_slots[int(gl_FragCoord.x < 0.0)]
#define ramp ramp_slots[int(gl_FragCoord.x < 0.0)]
#else
#define out_size out_size_slots[0]
#define ramp ramp_slots[0]
#endif

#ifdef QM_VERTEX
void ramp_vs() {
  const vec2 corners[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
  gl_Position = vec4(corners[gl_VertexIndex % 3], 0.0, 1.0);
}
#endif

#ifdef QM_FRAGMENT
layout(location = 0) out vec4 frag;

vec2 turned(vec2 d, float a) {
  float c = cos(-a), s = sin(-a);
  return vec2(c * d.x - s * d.y, s * d.x + c * d.y);
}

float radius_at(vec2 p) {
  vec2 q = turned(p - ramp.box_.xy, ramp.shape.x) / max(2.0 * ramp.box_.zw, vec2(1.0));
  vec2 pt = q - (ramp.focus.xy - 0.5);
  float a = ramp.dir.x;
  float ca = cos(a), sa = sin(a);
  float norm = max(abs(ca) + abs(sa), 1e-4);
  int measure = int(round(ramp.dir.y));
  float t;
  if (measure == 1) {
    t = 2.0 * length(pt);
  } else if (measure == 2) {
    t = abs(-pt.x * sa + pt.y * ca) / max(norm, 1.0);
  } else if (measure == 3) {
    float A = max(ramp.box_.z / max(ramp.box_.w, 1e-4), 1e-4);
    t = 2.0 * length(pt * vec2(max(A, 1.0), max(1.0 / A, 1.0)));
  } else {
    t = dot(q, vec2(ca, sa)) / (0.5 * norm) * 0.5 + 0.5;
  }
  float span = ramp.shape.w - ramp.shape.z;
  float f = abs(span) < 1e-4 ? ((t - ramp.shape.z) * sign(span + 1e-9) >= 0.0 ? 1.0 : 0.0)
                             : (t - ramp.shape.z) / span;
  float x = clamp(f, 0.0, 1.0);
  float fall = ramp.dir.z > 2.5 ? x * x * (3.0 - 2.0 * x)
             : ramp.dir.z > 1.5 ? 1.0 - (1.0 - x) * (1.0 - x)
             : ramp.dir.z > 0.5 ? x * x
             : x;
  return ramp.shape.y * fall;
}

float window_at(vec2 p) {
  float code = ramp.win.w;
  if (code < 0.5) return 1.0;
  vec2 d = turned(p - ramp.win_box.xy, ramp.win.x);
  vec2 half_size = max(ramp.win_box.zw, vec2(0.5));
  float sd;
  if ((int(round(code)) & 15) == 2) {
    sd = (length(d / half_size) - 1.0) * min(half_size.x, half_size.y);
  } else {
    float rad = min(ramp.win.y, min(half_size.x, half_size.y));
    vec2 e = abs(d) - half_size + rad;
    sd = length(max(e, 0.0)) + min(max(e.x, e.y), 0.0) - rad;
  }
  float inside = clamp(0.5 - sd / max(ramp.win.z, 1.0), 0.0, 1.0);
  return code >= 15.5 ? 1.0 - inside : inside;
}

float drawn_mask_at(vec2 p) {
  if (ramp.mask.y < 0.5) return 1.0;
  vec2 uv = turned(p - ramp.mask_box.xy, ramp.mask.x) / max(2.0 * ramp.mask_box.zw, vec2(1.0)) + 0.5;
  if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) return 0.0;
  return textureLod(sampler2D(mask_tex, lin), uv, 0.0).r;
}

float matte_at(vec2 uv) {
  int code = int(round(ramp.mask.z));
  if (code == 0) return 1.0;
  vec4 m = textureLod(sampler2D(matte_tex, lin), uv, 0.0);
  float luma = clamp(dot(m.rgb, vec3(0.2126, 0.7152, 0.0722)), 0.0, 1.0);
  if (code == 2) return 1.0 - m.a;
  if (code == 3) return luma;
  if (code == 4) return 1.0 - luma;
  return m.a;
}

void ramp_fs() {
  vec2 p = gl_FragCoord.xy;
  vec2 uv = p / out_size.size.xy;
  float top = max(ramp.dir.w - 1.0, 0.0);
  float rad = radius_at(p);
  float reach = min(max(ceil(log2(max(rad, 1.0))) + 1.0, 3.0), top);
  if (ramp.bloom.y <= 0.0 && textureLod(sampler2D(layer_tex, lin), uv, reach).a < 1e-5) discard;
  vec4 c;
  if (rad < 0.5) {
    c = textureLod(sampler2D(layer_tex, lin), uv, 0.0);
  } else {
    float lod = clamp(log2(0.6 * rad), 0.0, top);
    vec4 sum = vec4(0.0);
    float wsum = 0.0;
    for (int k = 0; k < 16; ++k) {
      float f = (float(k) + 0.5) / 16.0;
      float ang = 2.3999632 * float(k);
      vec2 off = vec2(cos(ang), sin(ang)) * sqrt(f) * rad;
      float w = exp(-2.5 * f);
      sum += textureLod(sampler2D(layer_tex, lin), (p + off) / out_size.size.xy, lod) * w;
      wsum += w;
    }
    c = sum / wsum;
    if (ramp.focus.z > 0.5) {
      float hl_lod = clamp(log2(0.75 * rad) - 2.0, 0.0, max(top - 2.0, 0.0));
      vec3 light = vec3(0.0);
      for (int k = 0; k < 16; ++k) {
        float f = (float(k) + 0.5) / 16.0;
        float ang = 2.3999632 * float(k) + 1.2;
        vec2 off = vec2(cos(ang), sin(ang)) * sqrt(f) * rad;
        light += textureLod(sampler2D(highlights_tex, lin), (p + off) / out_size.size.xy, hl_lod).rgb;
      }
      light /= 16.0;
      // Never above white, however bright the highlights.
      float most = max(light.r, max(light.g, light.b));
      if (most > 1.0) light /= most;
      light *= 0.9 * smoothstep(2.0, 10.0, rad);
      c.rgb = min(c.rgb + light * c.a, vec3(1.0));
    }
  }
  if (ramp.bloom.y > 0.0) {
    float first = clamp(log2(max(ramp.bloom.z, 2.0)) - 2.0, 1.0, max(top, 1.0));
    vec3 glow = vec3(0.0);
    float wsum = 0.0;
    for (int i = 0; i < 4; ++i) {
      float level = min(first + float(i), top);
      vec4 s = textureLod(sampler2D(layer_tex, lin), uv, level);
      float w = 1.0 / (1.0 + float(i));
      glow += max(s.rgb - ramp.bloom.x * s.a, 0.0) * w;
      wsum += w;
    }
    glow = glow / wsum * ramp.bloom.y / max(1.0 - ramp.bloom.x, 0.05);
    float glow_a = clamp(max(glow.r, max(glow.g, glow.b)), 0.0, 1.0);
    float outside = 1.0 - 0.75 * c.a;
    c.rgb += glow * outside;
    c.a = max(c.a, glow_a * outside);
  }
  c *= window_at(p) * drawn_mask_at(p) * matte_at(uv);
  if (c.a < 1e-5) discard;
  if (abs(ramp.misc.x - 5.0) < 0.5) c = vec4(c.rgb + (1.0 - c.a), c.a);
  frag = c;
}

// One mip level from the level above (bound as the layer): a centre-weighted 2 x 2 filter.
void ramp_down_fs() {
  vec2 above = vec2(textureSize(sampler2D(layer_tex, lin), 0));
  vec2 uv = 2.0 * gl_FragCoord.xy / above;
  vec2 h = 1.0 / above;
  vec4 c = 4.0 * textureLod(sampler2D(layer_tex, lin), uv, 0.0);
  c += textureLod(sampler2D(layer_tex, lin), uv + vec2(h.x, h.y), 0.0);
  c += textureLod(sampler2D(layer_tex, lin), uv + vec2(-h.x, h.y), 0.0);
  c += textureLod(sampler2D(layer_tex, lin), uv + vec2(h.x, -h.y), 0.0);
  c += textureLod(sampler2D(layer_tex, lin), uv + vec2(-h.x, -h.y), 0.0);
  frag = c / 8.0;
}

float luma_of(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

// The highlights at quarter size: points brighter than their surroundings in a darker scene (a
// lamp, a dot of light), raised far above white so that spread over a whole disk they still
// read; a white page has none.
void ramp_hl_fs() {
  vec2 size = vec2(textureSize(sampler2D(layer_tex, lin), 0));
  vec2 uv = 4.0 * gl_FragCoord.xy / size;
  vec4 c = textureLod(sampler2D(layer_tex, lin), uv, 2.0);
  vec4 near = textureLod(sampler2D(layer_tex, lin), uv, 4.5);
  vec4 far = textureLod(sampler2D(layer_tex, lin), uv, 6.5);
  float lift = luma_of(c.rgb) - luma_of(near.rgb);
  float dark = 1.0 - smoothstep(0.3, 0.55, luma_of(far.rgb));
  float hl = smoothstep(0.08, 0.4, lift) * smoothstep(0.5, 0.85, luma_of(c.rgb) / max(c.a, 1e-4)) *
             dark;
  frag = vec4(c.rgb * hl * 96.0, 0.0);
}
#endif
