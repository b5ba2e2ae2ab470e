// The effect pass: every step of an effect's layer stack is one full-frame triangle into a
// pool texture, reading up to three textures and one 512-byte record. Textures hold
// premultiplied RGBA; colour math works on straight colour and premultiplies its result.
// entries: vertex fx_vs; fragment content_fs; fragment filter_fs; fragment composite_fs; fragment blit_fs; fragment cover_fs; fragment present_fs

layout(set = 0, binding = 0) uniform Fx {
  vec4 op;    // kind, seconds, fade (1 - opacity), -
  vec4 size;  // frame width, height, px per 1080, progress
  vec4 m0;    // target pixel -> layer pixel, first row
  vec4 m1;
  vec4 m2;    // third row of a homography; w = 1 for a plane in 3D
  vec4 v[27];
} fx;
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
vec4 tex0_clip(vec2 uv) {
  if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) return vec4(0.0);
  return tex0(uv);
}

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
  int kind = int(round(fx.op.x));
  if (kind == 1) return tex0_clip(lp / fx.size.xy);
  if (kind == 11) {
    float a = tex0_clip(lp / fx.size.xy).a;
    return vec4(a);
  }
  if (kind == 2) return fx.v[0];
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

vec4 gaussian(vec2 uv) {
  vec2 dir = fx.v[0].xy / fx.size.xy;
  float sigma = max(fx.v[0].z, 0.3);
  int taps = int(clamp(fx.v[0].w, 1.0, 32.0));
  vec4 sum = tex0(uv);
  float total = 1.0;
  // Two neighbouring taps share one linear sample placed between them by their weights: the
  // same sum for half the reads.
  for (int i = 1; i <= taps; i += 2) {
    float w1 = exp(-0.5 * float(i * i) / (sigma * sigma));
    float w2 = i + 1 <= taps ? exp(-0.5 * float((i + 1) * (i + 1)) / (sigma * sigma)) : 0.0;
    float w = w1 + w2;
    float at = (float(i) * w1 + float(i + 1) * w2) / w;
    sum += (tex0(uv + dir * at) + tex0(uv - dir * at)) * w;
    total += 2.0 * w;
  }
  return sum / total;
}

vec3 hue_turn(vec3 c, float angle) {
  // Rodrigues' rotation about the grey axis.
  vec3 k = vec3(0.57735027);
  float cs = cos(angle), sn = sin(angle);
  return c * cs + cross(k, c) * sn + k * dot(k, c) * (1.0 - cs);
}

void filter_fs() {
  vec2 uv = v_uv;
  vec2 px = px_of(uv);
  vec4 c = tex0(uv);
  int kind = int(round(fx.op.x));
  if (kind == 1) {
    frag = gaussian(uv);
  } else if (kind == 2) {
    frag = c;
  } else if (kind == 3) {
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
  } else if (kind == 5) {
    float th = fx.v[0].x;
    frag = c * smoothstep(th, th + 0.12, luma(unpremul(c)));
  } else if (kind == 6) {
    vec4 g = tex1(uv) * fx.v[0].w;
    vec4 add = vec4(g.rgb * fx.v[0].rgb, g.a);
    frag = vec4(min(c.rgb + add.rgb, vec3(1.0)), clamp(c.a + add.a * (1.0 - c.a), 0.0, 1.0));
  } else if (kind == 11) {
    float lo = fx.v[0].x, hi = max(fx.v[0].y, lo + 0.0001), g = max(fx.v[0].z, 0.01);
    if (fx.v[0].w > 0.5) {
      float a = pow(clamp((c.a - lo) / (hi - lo), 0.0, 1.0), 1.0 / g);
      frag = vec4(unpremul(c) * a, a);
    } else {
      vec3 rgb = pow(clamp((unpremul(c) - lo) / (hi - lo), 0.0, 1.0), vec3(1.0 / g));
      frag = vec4(rgb * c.a, c.a);
    }
  } else if (kind == 12) {
    vec3 col = unpremul(c) + fx.v[0].x;
    col = (col - 0.5) * fx.v[0].y + 0.5;
    col = mix(vec3(luma(col)), col, fx.v[0].z);
    col = hue_turn(col, fx.v[0].w);
    col = mix(col, fx.v[1].rgb * luma(clamp(col, 0.0, 1.0)) * 1.6, fx.v[1].w);
    if (fx.v[2].x > 0.5) col = 1.0 - col;
    col = clamp(col, 0.0, 1.0);
    frag = vec4(col * c.a, c.a);
  } else if (kind == 13) {
    vec2 o = fx.v[0].xy / fx.size.xy;
    vec4 r = tex0(uv + o), b = tex0(uv - o);
    frag = vec4(r.r, c.g, b.b, max(max(r.a, c.a), b.a));
  } else if (kind == 14) {
    float n = value_noise(vec3(px / max(fx.v[0].y, 0.5), fx.v[0].z), 99u) - 0.5;
    frag = vec4(clamp(unpremul(c) + n * fx.v[0].x, 0.0, 1.0) * c.a, c.a);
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

void blit_fs() {
  frag = tex0(v_uv) * matte_at(v_uv, fx.v[0].x, 1) * clamp(fx.v[0].y, 0.0, 1.0);
}

void cover_fs() { frag = tex0(v_uv) * max(tex1(v_uv).a, tex2(v_uv).a); }

void present_fs() { frag = tex0(v_uv); }
#endif
