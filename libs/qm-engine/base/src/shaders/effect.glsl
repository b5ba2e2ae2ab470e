// The effect pass: every step of an effect's layer stack is one full-frame triangle into a
// pool texture, reading up to three textures and one 512-byte record. Textures hold
// premultiplied RGBA; colour math works on straight colour and premultiplies its result.
// entries: vertex fx_vs; fragment content_fs; fragment filter_fs; fragment point_fs; fragment gauss_fs; fragment shrink_fs; fragment copy_fs; fragment bright_fs; fragment composite_fs; fragment blit_fs; fragment cover_fs; fragment present_fs
// preludes: reveal

layout(set = 0, binding = 0) uniform Fx {
  vec4 op;    // kind, seconds, fade (1 - opacity), -
  vec4 size;  // frame width, height, px per 1080, progress
  vec4 m0;    // target pixel -> layer pixel, first row
  vec4 m1;
  vec4 m2;    // third row of a homography; w = 1 for a plane in 3D
  vec4 v[27];
} fxs[1];
// Read through an index that is always 0 but not known to be while compiling, as the video
// shader reads its record: Mesa's software Vulkan otherwise rebuilds the shader for the
// record's values at every pass and never frees the copies.
#ifdef QM_FRAGMENT
#define fx fxs[int(gl_FragCoord.x < 0.0)]
#else
#define fx fxs[0]
#endif
// The kind of a content pass (and a filter pass); an entry built for one kind has it fixed
// (QM_KIND), so the code of every other kind falls away: the software rasteriser pays for
// every kind a shader holds.
#ifdef QM_KIND
#define FX_KIND QM_KIND
#else
#define FX_KIND int(round(fx.op.x))
#endif
layout(set = 0, binding = 1) uniform texture2D t0;
layout(set = 0, binding = 2) uniform texture2D t1;
layout(set = 0, binding = 3) uniform texture2D t2;
layout(set = 0, binding = 4) uniform sampler s0;

#ifdef QM_VERTEX
layout(location = 0) out vec2 v_uv;
void fx_vs() {
  int i = gl_VertexIndex;
  vec2 c = vec2(float((i << 1) & 2), float(i & 2));
  v_uv = c;
  gl_Position = vec4(c.x * 2.0 - 1.0, 1.0 - c.y * 2.0, 0.0, 1.0);
}
#endif

#ifdef QM_FRAGMENT
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 frag;

const float FX_PI = 3.14159265;

vec2 px_of(vec2 uv) { return uv * fx.size.xy; }

vec2 layer_px(vec2 px) {
  vec2 l = vec2(dot(fx.m0.xy, px) + fx.m0.z, dot(fx.m1.xy, px) + fx.m1.z);
  if (fx.m2.w >= 0.5) {
    float q = dot(fx.m2.xy, px) + fx.m2.z;
    if (q <= 1e-6) return vec2(-1e9);
    l /= q;
  }
  return l;
}

vec4 tex0(vec2 uv) { return textureLod(sampler2D(t0, s0), uv, 0.0); }
vec4 tex1(vec2 uv) { return textureLod(sampler2D(t1, s0), uv, 0.0); }
vec4 tex2(vec2 uv) { return textureLod(sampler2D(t2, s0), uv, 0.0); }
// The texel of t0 under this pixel, for a picture the size of the target.
vec4 texel0() { return texelFetch(sampler2D(t0, s0), ivec2(gl_FragCoord.xy), 0); }
vec4 tex0_clip(vec2 uv) {
  if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) return vec4(0.0);
  return tex0(uv);
}

#ifdef QM_MAPPED
// The texel of a picture moved flat by the record's map (m0, m1) at frame pixel `px`, as the
// layer drawn at the frame's size shows it: transparent outside the picture.
vec4 moved_at(vec2 px) {
  vec2 uv = vec2(dot(fx.m0.xy, px) + fx.m0.z, dot(fx.m1.xy, px) + fx.m1.z) / fx.size.xy;
  return tex0(uv) * float(all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0))));
}
#endif

vec3 unpremul(vec4 c) { return c.a <= 0.0001 ? vec3(0.0) : clamp(c.rgb / c.a, 0.0, 1.0); }
float luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

// Integer hashes: the same bytes on every device and every run.
uint fx_hash(uint x) {
  x = (x ^ (x >> 16)) * 0x7feb352du;
  x = (x ^ (x >> 15)) * 0x846ca68bu;
  return x ^ (x >> 16);
}
uint lattice(ivec3 i, uint seed) {
  return fx_hash((uint(i.x) * 73856093u) ^ (uint(i.y) * 19349663u) ^ (uint(i.z) * 83492791u) ^
                 fx_hash(seed));
}
float unit_of(uint h) { return float(h & 0xffffffu) / 16777215.0; }

float value_noise(vec3 p, uint seed) {
  ivec3 i = ivec3(floor(p));
  vec3 f = fract(p);
  vec3 u = f * f * (3.0 - 2.0 * f);
  float n000 = unit_of(lattice(i, seed)), n100 = unit_of(lattice(i + ivec3(1, 0, 0), seed));
  float n010 = unit_of(lattice(i + ivec3(0, 1, 0), seed)), n110 = unit_of(lattice(i + ivec3(1, 1, 0), seed));
  float n001 = unit_of(lattice(i + ivec3(0, 0, 1), seed)), n101 = unit_of(lattice(i + ivec3(1, 0, 1), seed));
  float n011 = unit_of(lattice(i + ivec3(0, 1, 1), seed)), n111 = unit_of(lattice(i + ivec3(1, 1, 1), seed));
  float a = mix(mix(n000, n100, u.x), mix(n010, n110, u.x), u.y);
  float b = mix(mix(n001, n101, u.x), mix(n011, n111, u.x), u.y);
  return mix(a, b, u.z);
}

// value_noise at a whole z (the grain's frame number): the far plane's weight is zero there,
// so only the near plane's four corners are worked out (the same numbers, half the hashes).
float value_noise_plane(vec2 p, int z, uint seed) {
  ivec3 i = ivec3(ivec2(floor(p)), z);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  float n000 = unit_of(lattice(i, seed)), n100 = unit_of(lattice(i + ivec3(1, 0, 0), seed));
  float n010 = unit_of(lattice(i + ivec3(0, 1, 0), seed)), n110 = unit_of(lattice(i + ivec3(1, 1, 0), seed));
  return mix(mix(n000, n100, u.x), mix(n010, n110, u.x), u.y);
}

// Ken Perlin's improved-noise gradient of the low four bits.
float gdot(uint h, vec3 d) {
  uint k = h & 15u;
  float u = k < 8u ? d.x : d.y;
  float v = k < 4u ? d.y : (k == 12u || k == 14u) ? d.x : d.z;
  return ((k & 1u) != 0u ? -u : u) + ((k & 2u) != 0u ? -v : v);
}

float perlin(vec3 p, uint seed) {
  vec3 cell = floor(p);
  ivec3 i = ivec3(cell);
  vec3 f = p - cell;
  vec3 w = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
  float n000 = gdot(lattice(i, seed), f);
  float n100 = gdot(lattice(i + ivec3(1, 0, 0), seed), f - vec3(1, 0, 0));
  float n010 = gdot(lattice(i + ivec3(0, 1, 0), seed), f - vec3(0, 1, 0));
  float n110 = gdot(lattice(i + ivec3(1, 1, 0), seed), f - vec3(1, 1, 0));
  float n001 = gdot(lattice(i + ivec3(0, 0, 1), seed), f - vec3(0, 0, 1));
  float n101 = gdot(lattice(i + ivec3(1, 0, 1), seed), f - vec3(1, 0, 1));
  float n011 = gdot(lattice(i + ivec3(0, 1, 1), seed), f - vec3(0, 1, 1));
  float n111 = gdot(lattice(i + ivec3(1, 1, 1), seed), f - vec3(1, 1, 1));
  float x00 = mix(n000, n100, w.x), x10 = mix(n010, n110, w.x);
  float x01 = mix(n001, n101, w.x), x11 = mix(n011, n111, w.x);
  return mix(mix(x00, x10, w.y), mix(x01, x11, w.y), w.z) * 0.9;
}

float cellular(vec2 p, float z, uint seed) {
  vec2 base = floor(p);
  float best = 8.0;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) {
      vec2 cell = base + vec2(float(x), float(y));
      uint h = lattice(ivec3(ivec2(cell), 0), seed);
      vec2 phase = vec2(unit_of(h), unit_of(fx_hash(h))) * 6.2831853;
      vec2 point = cell + 0.5 + 0.42 * sin(phase + vec2(z, 1.3 * z));
      best = min(best, length(point - p));
    }
  return clamp(best, 0.0, 1.0);
}

float fractal(vec2 p, float z, int kind, int octaves, uint seed) {
  int count = clamp(octaves, 1, 8);
  float amp = 0.5, sum = 0.0, norm = 0.0;
  for (int o = 0; o < count; ++o) {
    uint s = seed + uint(o) * 1013u;
    float value;
    if (kind == 1) {
      value = abs(perlin(vec3(p, z), s));
    } else if (kind == 2) {
      float r = 1.0 - abs(perlin(vec3(p, z), s));
      value = r * r;
    } else if (kind == 3) {
      value = cellular(p, z * 6.2831853, s);
    } else if (kind == 4) {
      value = value_noise(vec3(p, z), s);
    } else {
      value = perlin(vec3(p, z), s) * 0.5 + 0.5;
    }
    sum += value * amp;
    norm += amp;
    amp *= 0.5;
    p = p * 2.03 + vec2(17.1, 9.7);
    z = z * 1.7 + 3.1;
  }
  return clamp(sum / max(norm, 0.0001), 0.0, 1.0);
}

// Signed distances in pixels, negative inside.
float sd_box(vec2 q, vec2 half_size, float r) {
  float rr = clamp(r, 0.0, min(half_size.x, half_size.y));
  vec2 d = abs(q) - half_size + rr;
  return length(max(d, vec2(0.0))) + min(max(d.x, d.y), 0.0) - rr;
}

float sd_ellipse(vec2 q, vec2 ab) {
  vec2 k = max(ab, vec2(0.5));
  return (length(q / k) - 1.0) * min(k.x, k.y);
}

// A star of n points; m runs from 2 (a polygon) to n (points meeting at the middle).
float sd_star(vec2 p0, float r, float n, float m) {
  float an = FX_PI / n, en = FX_PI / m;
  vec2 acs = vec2(cos(an), sin(an)), ecs = vec2(cos(en), sin(en));
  float ang = atan(p0.x, -p0.y);
  float bn = ang - 2.0 * an * floor(ang / (2.0 * an)) - an;
  vec2 p = length(p0) * vec2(cos(bn), abs(sin(bn)));
  p -= r * acs;
  p += ecs * clamp(-dot(p, ecs), 0.0, r * acs.y / ecs.y);
  return length(p) * sign(p.x);
}

float shape_sd(vec2 q) {
  int kind = int(round(fx.v[0].x));
  vec2 half_size = fx.v[0].yz / 2.0;
  float sides = max(fx.v[1].x, 3.0), inner = clamp(fx.v[1].y, 0.0, 1.0);
  float r = max(half_size.x, 0.5);
  vec2 k = vec2(1.0, max(half_size.x, 0.5) / max(half_size.y, 0.5));
  if (kind == 1) return sd_ellipse(q, half_size);
  // The inner share fattens a star towards the polygon it fits in.
  if (kind == 2) return sd_star(q * k, r, sides, 2.0) / max(k.y, 1.0);
  if (kind == 3) return sd_star(q * k, r, sides, 2.0 + (1.0 - inner) * (sides - 2.0)) / max(k.y, 1.0);
  if (kind == 4) return (abs(length(q * k) - r * (1.0 + inner) / 2.0) - r * (1.0 - inner) / 2.0) / max(k.y, 1.0);
  return sd_box(q, half_size, fx.v[0].w);
}

float stop_at(int i) { return i < 4 ? fx.v[10][i] : fx.v[11][i - 4]; }

vec4 gradient_color(float t) {
  int n = clamp(int(round(fx.v[1].w)), 1, 8);
  t += fx.v[1].y;
  t = fx.v[1].z > 0.5 ? fract(t) : clamp(t, 0.0, 1.0);
  vec4 c = fx.v[2];
  if (t > stop_at(0)) {
    c = fx.v[2 + n - 1];
    for (int i = 1; i < n; ++i) {
      float at = stop_at(i), before = stop_at(i - 1);
      if (at >= t) {
        c = mix(fx.v[2 + i - 1], fx.v[2 + i], clamp((t - before) / max(at - before, 0.00001), 0.0, 1.0));
        break;
      }
    }
  }
  return vec4(c.rgb * c.a, c.a);
}

vec4 gradient_at(vec2 lp) {
  vec2 a = fx.v[0].xy, d = fx.v[0].zw - a;
  float len2 = max(dot(d, d), 0.0001), len = sqrt(len2);
  int shape = int(round(fx.v[1].x));
  vec2 q = lp - a;
  float t;
  if (shape == 1) {
    t = length(q) / len;
  } else if (shape == 2) {
    t = fract((atan(q.y, q.x) - atan(d.y, d.x)) / (2.0 * FX_PI));
  } else if (shape == 3) {
    vec2 dir = d / len;
    t = (abs(dot(q, dir)) + abs(dot(q, vec2(-dir.y, dir.x)))) / len;
  } else {
    t = dot(q, d) / len2;
  }
  return gradient_color(t);
}

vec4 noise_at(vec2 lp) {
  float k = fx.size.z;
  float scale = max(fx.v[0].y * k, 0.5);
  vec2 p = (lp + fx.v[1].xy * k) / scale;
  float z = fx.v[0].w;
  int kind = int(round(fx.v[0].x)), octaves = int(round(fx.v[0].z));
  uint seed = uint(max(fx.v[2].x, 0.0));
  float r = fractal(p, z, kind, octaves, seed);
  vec3 c = vec3(r);
  if (fx.v[2].y > 0.5)
    c = vec3(r, fractal(p, z, kind, octaves, seed + 7919u), fractal(p, z, kind, octaves, seed + 104729u));
  return vec4(clamp((c - 0.5) * fx.v[1].z + 0.5 + fx.v[1].w, 0.0, 1.0), 1.0);
}

vec4 shape_at(vec2 lp) {
  float d = shape_sd(lp - fx.size.xy / 2.0);
  float f = max(fx.v[1].z, 0.5);
  float fa = (1.0 - smoothstep(-f, f, d)) * fx.v[2].a;
  vec4 out_c = vec4(fx.v[2].rgb * fa, fa);
  float sw = fx.v[1].w;
  if (sw > 0.0) {
    float sa = (1.0 - smoothstep(sw / 2.0 - f, sw / 2.0 + f, abs(d))) * fx.v[3].a;
    out_c = vec4(fx.v[3].rgb * sa, sa) + out_c * (1.0 - sa);
  }
  return out_c;
}

float matte_at(vec2 uv, float mode_f, int which) {
  int mode = int(round(mode_f));
  if (mode <= 0) return 1.0;
  vec4 m = which == 1 ? tex1(uv) : tex2(uv);
  if (mode == 1) return m.a;
  if (mode == 2) return 1.0 - m.a;
  if (mode == 3) return luma(unpremul(m)) * m.a;
  return 1.0 - luma(unpremul(m)) * m.a;
}

vec4 content_at(vec2 lp) {
  int kind = FX_KIND;
  if (kind == 1) return tex0_clip(lp / fx.size.xy);
  if (kind == 11) {
    float a = tex0_clip(lp / fx.size.xy).a;
    return vec4(a);
  }
  if (kind == 2) return fx.v[0];
  if (kind == 3) return gradient_at(lp);
  if (kind == 4) return noise_at(lp);
  if (kind == 5) return shape_at(lp);
  if (kind == 7) {
    // A built-in edge: white where the reveal mask hides.
    float a = 1.0 - reveal_mask(lp, fx.v[0], fx.v[1]);
    return vec4(a);
  }
  if (kind == 6) {
    vec4 c = tex0_clip(lp / fx.size.xy);
    float fa = c.r * fx.v[0].a, sa = c.g * fx.v[1].a;
    return vec4(fx.v[1].rgb * sa, sa) + vec4(fx.v[0].rgb * fa, fa) * (1.0 - sa);
  }
  return vec4(0.0);
}

void content_fs() {
  vec2 lp = layer_px(px_of(v_uv));
  vec4 c;
  if (fx.m2.w < 0.5) {
    c = content_at(lp);
  } else {
    vec2 e = min(lp, fx.size.xy - lp);
    vec2 k = clamp(e / max(fwidth(lp), vec2(1e-4)) + 0.5, 0.0, 1.0);
    c = k.x * k.y <= 0.0 ? vec4(0.0) : content_at(clamp(lp, vec2(0.0), fx.size.xy)) * k.x * k.y;
  }
  frag = c * (1.0 - clamp(fx.op.z, 0.0, 1.0));
}

// One gaussian pass along fx.v[0].xy (frame pixels per texel step): the centre texel's weight
// in fx.v[0].z, then fx.v[0].w pairs of neighbouring taps, each pair one linear sample placed
// between its two taps by their weights (the same sum for half the reads), laid out two pairs
// to a vector as (offset, weight): the weights worked out once for the pass, not per pixel.
vec4 gaussian(vec2 uv) {
  vec2 dir = fx.v[0].xy / fx.size.xy;
#ifdef QM_PAIRS
  const int pairs = QM_PAIRS;  // an entry built for one count: the loop is unrolled
#else
  int pairs = int(clamp(fx.v[0].w, 0.0, 16.0));
#endif
  vec4 sum = tex0(uv) * fx.v[0].z;
  for (int i = 0; i < pairs; ++i) {
    vec4 p = fx.v[1 + i / 2];
    vec2 ow = (i & 1) == 0 ? p.xy : p.zw;
    sum += (tex0(uv + dir * ow.x) + tex0(uv - dir * ow.x)) * ow.y;
  }
  return sum;
}

// Rodrigues' rotation about the grey axis by the angle of cosine and sine `turn`.
vec3 hue_turn(vec3 c, vec2 turn) {
  vec3 k = vec3(0.57735027);
  return c * turn.x + cross(k, c) * turn.y + k * dot(k, c) * (1.0 - turn.x);
}

vec2 warp_uv(vec2 px) {
  int kind = int(round(fx.v[0].x));
  float amount = fx.v[0].y, k = fx.size.z;
  vec2 centre = fx.v[0].zw;
  float radius = max(fx.v[1].x, 1.0), frequency = fx.v[1].y, phase = fx.v[1].z;
  vec2 d = px - centre;
  float r = length(d);
  float fall = 1.0 - smoothstep(0.0, radius, r);
  vec2 q = px;
  if (kind == 0) {
    vec2 dir = r > 0.001 ? d / r : vec2(0.0);
    q = px + dir * sin((r / radius * frequency - phase) * 2.0 * FX_PI) * amount * 100.0 * k * fall;
  } else if (kind == 1) {
    float a = amount * 2.0 * FX_PI * fall * fall;
    q = centre + vec2(d.x * cos(a) - d.y * sin(a), d.x * sin(a) + d.y * cos(a));
  } else if (kind == 2) {
    q = centre + d * (1.0 - clamp(amount, -0.95, 0.95) * fall * fall);
  } else if (kind == 3) {
    q = px + vec2(sin((px.y / fx.size.y * frequency - phase) * 2.0 * FX_PI) * amount * 100.0 * k, 0.0);
  } else if (kind == 4) {
    vec2 polar = vec2((atan(d.y, d.x) / (2.0 * FX_PI) + 0.5) * fx.size.x, r / radius * fx.size.y);
    q = mix(px, polar, clamp(amount, 0.0, 1.0));
  }
  return q / fx.size.xy;
}

// The bright parts kept by the glow: the colour faded out below the threshold's luma.
float bright_keep(vec3 straight_rgb, float th) { return smoothstep(th, th + 0.12, luma(straight_rgb)); }
vec4 bright_of(vec4 c, float th) { return c * bright_keep(unpremul(c), th); }

// The per-pixel filters, on one premultiplied colour at frame pixel `px`, their numbers in
// fx.v[at] onwards: 11 levels, 12 colour, 14 grain (run by point_fs). Each works on straight
// colour and alpha: the entries the effect pass writes for one run of them call the straight
// steps one after another and premultiply once at the end. `parts` names the parts of a step
// the entry holds, the others being the identity for the run's numbers (the software
// rasteriser pays for all the code a shader holds): for levels 1 the gamma; for colour 1
// brightness, 2 contrast, 4 saturation, 8 hue, 16 tint, 32 invert. -1 holds them all.
vec4 straight(vec4 c) { return vec4(unpremul(c), c.a); }
vec4 premul(vec4 s) { return vec4(s.rgb * s.a, s.a); }

vec4 levels_straight(vec4 s, int at, int parts) {
  vec4 p0 = fx.v[at];
  float lo = p0.x, hi = max(p0.y, lo + 0.0001), g = max(p0.z, 0.01);
  if (p0.w > 0.5) {
    float a = clamp((s.a - lo) / (hi - lo), 0.0, 1.0);
    if ((parts & 1) != 0) a = pow(a, 1.0 / g);
    return vec4(s.rgb, a);
  }
  vec3 rgb = clamp((s.rgb - lo) / (hi - lo), 0.0, 1.0);
  if ((parts & 1) != 0) rgb = pow(rgb, vec3(1.0 / g));
  return vec4(rgb, s.a);
}

vec4 colour_straight(vec4 s, int at, int parts) {
  vec4 p0 = fx.v[at], p1 = fx.v[at + 1], p2 = fx.v[at + 2];
  vec3 col = s.rgb;
  if ((parts & 1) != 0) col += p0.x;
  if ((parts & 2) != 0) col = (col - 0.5) * p0.y + 0.5;
  if ((parts & 4) != 0) col = mix(vec3(luma(col)), col, p0.z);
  if ((parts & 8) != 0) col = hue_turn(col, p2.yz);
  if ((parts & 16) != 0) col = mix(col, p1.rgb * luma(clamp(col, 0.0, 1.0)) * 1.6, p1.w);
  if ((parts & 32) != 0 && p2.x > 0.5) col = 1.0 - col;
  return vec4(clamp(col, 0.0, 1.0), s.a);
}

vec4 grain_straight(vec4 s, vec2 px, int at) {
  vec4 p0 = fx.v[at];
  float n = value_noise_plane(px / max(p0.y, 0.5), int(p0.z), 99u) - 0.5;
  return vec4(clamp(s.rgb + n * p0.x, 0.0, 1.0), s.a);
}

// A picture whose colours were kept up to `k` times full scale, stored divided by it (a glow
// added before the grain laid over it): its straight colour, not yet clamped.
vec4 straight_over(vec4 c, float k) { return vec4(c.a <= 0.0001 ? vec3(0.0) : c.rgb * k / c.a, c.a); }

vec4 levels_step(vec4 c, int at) { return premul(levels_straight(straight(c), at, -1)); }
vec4 colour_step(vec4 c, int at) { return premul(colour_straight(straight(c), at, -1)); }
vec4 grain_step(vec4 c, vec2 px, int at) { return premul(grain_straight(straight(c), px, at)); }

vec4 point_filter(int kind, vec4 c, vec2 px, int at) {
  if (kind == 11) return levels_step(c, at);
  if (kind == 12) return colour_step(c, at);
  if (kind == 14) return grain_step(c, px, at);
  return c;
}

// The end of a point pass by its kind: the glow's bright parts (20) or its add (21); 22 adds
// it for a grain laid over the sum afterwards, keeping the colours up to fx.v[26].x times full
// scale (what the grain may take off again), stored divided by that.
vec4 point_tail(int kind, vec4 c) {
  if (kind == 20) return bright_of(c, fx.v[0].y);
  if (kind == 21 || kind == 22) {
    vec4 g = tex1(v_uv) * fx.v[25].w;
    vec4 add = vec4(g.rgb * fx.v[25].rgb, g.a);
    float a = clamp(c.a + add.a * (1.0 - c.a), 0.0, 1.0);
    if (kind == 22) return vec4(min(c.rgb + add.rgb, vec3(fx.v[26].x * a)) / fx.v[26].x, a);
    return vec4(min(c.rgb + add.rgb, vec3(1.0)), a);
  }
  return c;
}


void filter_fs() {
  vec2 uv = v_uv;
  vec2 px = px_of(uv);
#ifdef QM_TEXEL
  vec4 c = texel0();  // t0 is the target's size
#else
  vec4 c = tex0(uv);
#endif
  int kind = FX_KIND;
  if (kind == 3) {
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 32; ++i) {
      float t = float(i) / 31.0 - 0.5;
      sum += tex0((px + fx.v[0].xy * t) / fx.size.xy);
    }
    frag = sum / 32.0;
  } else if (kind == 4) {
    vec2 centre = fx.v[0].xy;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 32; ++i) {
      float t = float(i) / 31.0;
      vec2 q;
      if (fx.v[0].w > 0.5) {
        float a = (t - 0.5) * fx.v[0].z * FX_PI / 2.0;
        vec2 d = px - centre;
        q = centre + vec2(d.x * cos(a) - d.y * sin(a), d.x * sin(a) + d.y * cos(a));
      } else {
        q = centre + (px - centre) * (1.0 - fx.v[0].z * t / 2.0);
      }
      sum += tex0(q / fx.size.xy);
    }
    frag = sum / 32.0;
  } else if (kind == 6) {
    vec4 g = tex1(uv) * fx.v[0].w;
    vec4 add = vec4(g.rgb * fx.v[0].rgb, g.a);
    frag = vec4(min(c.rgb + add.rgb, vec3(1.0)), clamp(c.a + add.a * (1.0 - c.a), 0.0, 1.0));
  } else if (kind == 7) {
    float a = c.a, b = tex1(uv).a;
    bool inside = fx.v[1].x > 0.5;
    float rim = clamp((inside ? a * (1.0 - b) : b * (1.0 - a)) * 2.5, 0.0, 1.0);
    rim = clamp(rim * fx.v[0].w, 0.0, 1.0);
    frag = inside ? vec4(mix(c.rgb, fx.v[0].rgb * a, rim), a)
                  : vec4(fx.v[0].rgb * rim, rim) * (1.0 - a) + c;
  } else if (kind == 8) {
    vec4 b = tex1(uv);
    float w = max(fx.v[0].y, 0.002);
    float a = smoothstep(fx.v[0].x - w, fx.v[0].x + w, b.a);
    vec3 col = c.a < 0.01 ? unpremul(b) : unpremul(c);
    frag = vec4(col * a, a);
  } else if (kind == 9) {
    vec2 off;
    if (fx.v[0].x > 0.5) {
      off = (unpremul(tex1(uv)).rg - 0.5) * 2.0 * fx.v[0].y;
    } else {
      vec2 p = px / max(fx.v[0].z, 1.0);
      uint s = uint(max(fx.v[1].x, 0.0));
      off = vec2(perlin(vec3(p, fx.v[0].w), s), perlin(vec3(p + vec2(31.7, 11.3), fx.v[0].w), s + 17u)) * fx.v[0].y;
    }
#ifdef QM_MAPPED
    // t0 is the picture of a layer moved by its map (m0, m1), split by fx.v[2].xy first with
    // QM_SPLIT: read where that layer, drawn at the frame's size (and split), would show it.
    // Nothing is read from outside the frame.
    vec2 q = px - off;
    vec2 lo = vec2(0.5), hi = fx.size.xy - 0.5;
    float inside = float(all(greaterThanEqual(q, vec2(0.0))) && all(lessThanEqual(q, fx.size.xy)));
    vec4 g = moved_at(clamp(q, lo, hi));
#ifdef QM_SPLIT
    vec4 r = moved_at(clamp(q + fx.v[2].xy, lo, hi)), b = moved_at(clamp(q - fx.v[2].xy, lo, hi));
    frag = vec4(r.r, g.g, b.b, max(max(r.a, g.a), b.a)) * inside;
#else
    frag = g * inside;
#endif
#else
    frag = tex0_clip((px - off) / fx.size.xy);
#endif
  } else if (kind == 10) {
    frag = tex0_clip(warp_uv(px));
  } else if (kind == 13) {
#ifdef QM_MAPPED
    // t0 is the picture of a layer moved by its map (m0, m1): each colour read where the
    // layer drawn at the frame's size would show it, the reads held to the frame's pixels as
    // the split of that drawn layer holds them.
    vec2 lo = vec2(0.5), hi = fx.size.xy - 0.5;
    vec4 r = moved_at(clamp(px + fx.v[0].xy, lo, hi)), g = moved_at(px);
    vec4 b = moved_at(clamp(px - fx.v[0].xy, lo, hi));
    frag = vec4(r.r, g.g, b.b, max(max(r.a, g.a), b.a));
#else
    vec2 o = fx.v[0].xy / fx.size.xy;
    vec4 r = tex0(uv + o), b = tex0(uv - o);
    frag = vec4(r.r, c.g, b.b, max(max(r.a, c.a), b.a));
#endif
  } else if (kind == 15) {
    frag = c * matte_at(uv, fx.v[0].x, 1);
  } else if (kind == 16) {
    vec2 r = fx.v[0].y / fx.size.xy;
    vec4 soft = tex0(uv) * 4.0;
    soft += (tex0(uv + vec2(r.x, 0)) + tex0(uv - vec2(r.x, 0)) + tex0(uv + vec2(0, r.y)) +
             tex0(uv - vec2(0, r.y))) * 2.0;
    soft += tex0(uv + r) + tex0(uv - r) + tex0(uv + vec2(r.x, -r.y)) + tex0(uv + vec2(-r.x, r.y));
    soft /= 16.0;
    vec3 col = clamp(unpremul(c) + (unpremul(c) - unpremul(soft)) * fx.v[0].x, 0.0, 1.0);
    frag = vec4(col * c.a, c.a);
  } else if (kind == 17) {
    vec2 block = max(fx.v[0].x, 1.0) / fx.size.xy;
    vec2 mid = clamp((floor(uv / block) + 0.5) * block, 0.0, 1.0);
    frag = mix(c, tex0(mid), clamp(fx.v[0].y, 0.0, 1.0));
  } else {
    frag = c;
  }
}

// The two filters most stacks spend their time in, on entries of their own (the software
// rasteriser runs a small shader much faster than the whole filter shader): per-pixel filters
// and one gaussian pass. point_fs runs one filter (kinds 11, 12, 14, its numbers from fx.v[0])
// or a run of them (kind 18: fx.v[0].x of them, at most six, the i-th with its kind in
// fx.v[1 + 4i].x and its numbers from fx.v[2 + 4i]) through one loop, so it holds the filters'
// code once. A glow after a run takes its bright parts from what the run makes without that
// picture being drawn: kind 20 makes them (threshold fx.v[0].y) from the run at each pixel of
// its target, which may be smaller than the layer (the blur that follows hides the
// difference); kind 21 runs the filters and adds the blurred bright parts (t1) by the colour
// and intensity in fx.v[25] (22: kept for a grain after it, read back by a run of kind 18 with
// the same fx.v[26].x).
void point_fs() {
  vec2 px = px_of(v_uv);
  vec4 c = tex0(v_uv);
  int kind = int(round(fx.op.x));
  if (kind == 18 && fx.v[26].x > 1.0) c.rgb *= fx.v[26].x;
  bool run = kind == 18 || kind == 20 || kind == 21 || kind == 22;
  int steps = run ? clamp(int(round(fx.v[0].x)), 0, 6) : 1;
  for (int i = 0; i < steps; ++i)
    c = point_filter(run ? int(round(fx.v[1 + 4 * i].x)) : kind, c, px, run ? 2 + 4 * i : 0);
  frag = point_tail(kind, c);
}

void gauss_fs() { frag = gaussian(v_uv); }

// Two halvings in one pass: each pixel the mean of the 4 x 4 texels under it, read as four
// linear samples, each at the middle of a 2 x 2 block.
void shrink_fs() {
  vec2 d = 1.0 / vec2(textureSize(sampler2D(t0, s0), 0));
  frag = (tex0(v_uv + vec2(-d.x, -d.y)) + tex0(v_uv + vec2(d.x, -d.y)) + tex0(v_uv + vec2(-d.x, d.y)) +
          tex0(v_uv + vec2(d.x, d.y))) * 0.25;
}

// Plain copies (kind 2: a halving reads the four texels under each pixel as one linear sample)
// and the glow's bright parts of a picture (kind 5 at its size, kind 19 at half size), each on
// an entry of its own for the same reason.
void copy_fs() { frag = tex0(v_uv); }

void bright_fs() {
  float th = fx.v[0].x;
#ifdef QM_TEXEL
  // t0 twice the target's size each way (19) or the same size (5): the texels under the pixel.
  if (int(round(fx.op.x)) == 19) {
    ivec2 p = ivec2(gl_FragCoord.xy) * 2;
    frag = (bright_of(texelFetch(sampler2D(t0, s0), p, 0), th) +
            bright_of(texelFetch(sampler2D(t0, s0), p + ivec2(1, 0), 0), th) +
            bright_of(texelFetch(sampler2D(t0, s0), p + ivec2(0, 1), 0), th) +
            bright_of(texelFetch(sampler2D(t0, s0), p + ivec2(1, 1), 0), th)) * 0.25;
  } else {
    frag = bright_of(texel0(), th);
  }
#else
  if (int(round(fx.op.x)) == 19) {
    // The four texels under each pixel, each kept or faded, averaged (as a half-size copy of
    // the full-size bright parts would be).
    vec2 d = 0.5 / vec2(textureSize(sampler2D(t0, s0), 0));
    frag = (bright_of(tex0(v_uv + vec2(-d.x, -d.y)), th) + bright_of(tex0(v_uv + vec2(d.x, -d.y)), th) +
            bright_of(tex0(v_uv + vec2(-d.x, d.y)), th) + bright_of(tex0(v_uv + vec2(d.x, d.y)), th)) * 0.25;
  } else {
    frag = bright_of(tex0(v_uv), th);
  }
#endif
}

float blend_ch(float cb, float cs, int mode) {
  if (mode == 1) return min(cb + cs, 1.0);
  if (mode == 2) return cb + cs - cb * cs;
  if (mode == 3) return cb * cs;
  if (mode == 4) return cb <= 0.5 ? 2.0 * cb * cs : 1.0 - 2.0 * (1.0 - cb) * (1.0 - cs);
  if (mode == 5) {
    if (cs <= 0.5) return cb - (1.0 - 2.0 * cs) * cb * (1.0 - cb);
    float d = cb <= 0.25 ? ((16.0 * cb - 12.0) * cb + 4.0) * cb : sqrt(cb);
    return cb + (2.0 * cs - 1.0) * (d - cb);
  }
  if (mode == 6) return cs <= 0.5 ? 2.0 * cb * cs : 1.0 - 2.0 * (1.0 - cb) * (1.0 - cs);
  if (mode == 7) {
    if (cb <= 0.0) return 0.0;
    if (cs >= 1.0) return 1.0;
    return min(1.0, cb / (1.0 - cs));
  }
  if (mode == 8) {
    if (cb >= 1.0) return 1.0;
    if (cs <= 0.0) return 0.0;
    return 1.0 - min(1.0, (1.0 - cb) / cs);
  }
  if (mode == 9) return max(cb + cs - 1.0, 0.0);
  if (mode == 10) return clamp(cb + 2.0 * cs - 1.0, 0.0, 1.0);
  if (mode == 11) {
    if (cs <= 0.5) return cs <= 0.0 ? 0.0 : 1.0 - min(1.0, (1.0 - cb) / (2.0 * cs));
    return cs >= 1.0 ? 1.0 : min(1.0, cb / (2.0 * (1.0 - cs)));
  }
  if (mode == 12) return cs <= 0.5 ? min(cb, 2.0 * cs) : max(cb, 2.0 * cs - 1.0);
  if (mode == 13) return cb + cs >= 1.0 ? 1.0 : 0.0;
  if (mode == 14) return max(cb, cs);
  if (mode == 15) return min(cb, cs);
  if (mode == 18) return abs(cb - cs);
  if (mode == 19) return cb + cs - 2.0 * cb * cs;
  if (mode == 20) return max(cb - cs, 0.0);
  if (mode == 21) return cs <= 0.0 ? 1.0 : min(1.0, cb / cs);
  return cs;
}

float lum_w3c(vec3 c) { return dot(c, vec3(0.3, 0.59, 0.11)); }
float sat_of(vec3 c) { return max(max(c.r, c.g), c.b) - min(min(c.r, c.g), c.b); }
vec3 clip_color(vec3 c) {
  float l = lum_w3c(c);
  float n = min(min(c.r, c.g), c.b), x = max(max(c.r, c.g), c.b);
  if (n < 0.0) c = l + (c - l) * l / max(l - n, 0.00001);
  if (x > 1.0) c = l + (c - l) * (1.0 - l) / max(x - l, 0.00001);
  return c;
}
vec3 set_lum(vec3 c, float l) { return clip_color(c + (l - lum_w3c(c))); }
vec3 set_sat(vec3 c, float s) {
  float n = min(min(c.r, c.g), c.b), x = max(max(c.r, c.g), c.b);
  if (x - n <= 0.00001) return vec3(0.0);
  return (c - n) * s / (x - n);
}

vec3 blend_rgb(vec3 cb, vec3 cs, int mode) {
  if (mode == 16) return luma(cs) > luma(cb) ? cs : cb;
  if (mode == 17) return luma(cs) < luma(cb) ? cs : cb;
  if (mode == 22) return set_lum(set_sat(cs, sat_of(cb)), lum_w3c(cb));
  if (mode == 23) return set_lum(set_sat(cb, sat_of(cs)), lum_w3c(cb));
  if (mode == 24) return set_lum(cs, lum_w3c(cb));
  if (mode == 25) return set_lum(cb, lum_w3c(cs));
  return vec3(blend_ch(cb.r, cs.r, mode), blend_ch(cb.g, cs.g, mode), blend_ch(cb.b, cs.b, mode));
}

void composite_fs() {
  vec4 under = tex0(v_uv);
  vec4 layer = tex1(v_uv) * clamp(fx.v[0].y, 0.0, 1.0) * matte_at(v_uv, fx.v[0].z, 2);
  int mode = int(round(fx.v[0].x));
  float as = layer.a, ab = under.a;
  if (mode == 26) {
    frag = under * as;
  } else if (mode == 27) {
    frag = under * (1.0 - as);
  } else if (mode == 0) {
    frag = layer + under * (1.0 - as);
  } else {
    vec3 b = clamp(blend_rgb(unpremul(under), unpremul(layer), mode), 0.0, 1.0);
    frag = vec4(layer.rgb * (1.0 - ab) + under.rgb * (1.0 - as) + as * ab * b, as + ab * (1.0 - as));
  }
}

// QM_TEXEL: t0 is the target's size; QM_NO_MATTE: matte mode 0.
#ifdef QM_TEXEL
#define FX_T0 texel0()
#else
#define FX_T0 tex0(v_uv)
#endif
void blit_fs() {
#ifdef QM_NO_MATTE
  frag = FX_T0 * clamp(fx.v[0].y, 0.0, 1.0);
#else
  frag = FX_T0 * matte_at(v_uv, fx.v[0].x, 1) * clamp(fx.v[0].y, 0.0, 1.0);
#endif
}

void cover_fs() { frag = tex0(v_uv) * max(tex1(v_uv).a, tex2(v_uv).a); }

void present_fs() { frag = FX_T0; }
#endif
