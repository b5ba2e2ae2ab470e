// The canvas backdrop: gradients, mesh lights, a cover-fitted picture, animated patterns and
// the preview checkerboard, all pure functions of one uniform block and the pixel position.
// Noise hashes are integer-only so every GPU draws the same pattern.
// entries: vertex backdrop_vs; fragment backdrop_fs

layout(set = 0, binding = 0) uniform Backdrop {
  vec4 params;  // kind, angle (checker: cell px), grain, stops or colours
  vec4 image;   // picture cover scale and offset; animated: seed offset
  vec4 size;    // width, height, lights
  vec4 stops[6];
  vec4 base;
  vec4 blob[8];
  vec4 blob_color[8];
  vec4 anim;   // pattern, time-circle point, scale
  vec4 anim2;  // intensity, 0, direction, phase
} backdrop_slots[1];
layout(set = 0, binding = 1) uniform texture2D picture;
layout(set = 0, binding = 2) uniform sampler picture_sampler;

// Read through an index that is always 0 but not known to be while compiling, as the video
// shader reads its record: Mesa's software Vulkan otherwise rebuilds the shader for the
// block's values at every draw and never frees the copies.
#ifdef QM_FRAGMENT
#define backdrop backdrop_slots[int(gl_FragCoord.x < 0.0)]
#else
#define backdrop backdrop_slots[0]
#endif

#ifdef QM_VERTEX
layout(location = 0) out vec2 v_uv;

void backdrop_vs() {
  vec2 p = vec2(float((gl_VertexIndex * 2) & 2), float(gl_VertexIndex & 2));
  v_uv = vec2(p.x, 1.0 - p.y);
  gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
}
#endif

#ifdef QM_FRAGMENT
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_color;

int n_colors() { return int(backdrop.params.w); }
vec3 stop_rgb(int k) { return backdrop.stops[clamp(k, 0, 5)].rgb; }

// Defined for reversed edges too (e0 > e1), unlike the built-in.
float sstep(float e0, float e1, float x) {
  float h = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return h * h * (3.0 - 2.0 * h);
}

vec3 ramp(float t) {
  int n = n_colors();
  vec3 colour = stop_rgb(0);
  for (int k = 1; k < 6 && k < n; ++k) {
    vec4 a = backdrop.stops[k - 1], z = backdrop.stops[k];
    float f = clamp((t - a.w) / max(z.w - a.w, 0.0001), 0.0, 1.0);
    if (t >= a.w) colour = mix(a.rgb, z.rgb, sstep(0.0, 1.0, f));
  }
  return colour;
}

vec2 cell_grad(vec2 c) {
  uvec2 v = uvec2(ivec2(c)) * 1664525u + 1013904223u;
  v.x += v.y * 1664525u;
  v.y += v.x * 1664525u;
  v = v ^ (v >> 16u);
  v.x += v.y * 1664525u;
  v.y += v.x * 1664525u;
  v = v ^ (v >> 16u);
  return vec2(v >> 8u) * (2.0 / 16777215.0) - 1.0;
}

float noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  vec2 u = f * f * f * (f * (6.0 * f - 15.0) + 10.0);
  float a = dot(cell_grad(i), f);
  float bb = dot(cell_grad(i + vec2(1, 0)), f - vec2(1, 0));
  float c = dot(cell_grad(i + vec2(0, 1)), f - vec2(0, 1));
  float d = dot(cell_grad(i + vec2(1, 1)), f - vec2(1, 1));
  return mix(mix(a, bb, u.x), mix(c, d, u.x), u.y);
}

float fbm(vec2 p, vec2 c, int octaves) {
  float v = 0.0, amplitude = 0.5;
  vec2 q = p, tc = c;
  for (int o = 0; o < octaves; ++o) {
    v += amplitude * noise(q + tc);
    q = vec2(1.6 * q.x - 1.2 * q.y, 1.2 * q.x + 1.6 * q.y) + vec2(1.7, 9.2);
    tc = vec2(-tc.y, tc.x) * 1.15;
    amplitude *= 0.5;
  }
  return v;
}

vec2 rot(vec2 v, float a) {
  return vec2(cos(a) * v.x - sin(a) * v.y, sin(a) * v.x + cos(a) * v.y);
}

vec3 palette(float t) {
  int m = n_colors() - 1;
  if (m <= 1) return stop_rgb(1);
  float x = clamp(t, 0.0, 1.0) * float(m - 1);
  int k = min(int(floor(x)), m - 2);
  return mix(stop_rgb(1 + k), stop_rgb(2 + k), sstep(0.0, 1.0, x - float(k)));
}

vec3 palette_all(float t) {
  int n = n_colors();
  if (n <= 1) return stop_rgb(0);
  float x = clamp(t, 0.0, 1.0) * float(n - 1);
  int k = min(int(floor(x)), n - 2);
  return mix(stop_rgb(k), stop_rgb(k + 1), sstep(0.0, 1.0, x - float(k)));
}

vec3 accent(int k) { return stop_rgb(1 + k % max(n_colors() - 1, 1)); }

float drift(vec2 q) {
  float a = sin(1.9 * q.x + 1.6 * sin(1.3 * q.y + 0.7));
  float d = sin(1.2 * (q.x - q.y) + 2.3 * a + 4.0);
  return 0.4 * a + 0.3 * d;
}

float blob_alpha(float t) {
  if (t < 0.42) return mix(1.0, 0.55, t / 0.42);
  return mix(0.55, 0.0, clamp((t - 0.42) / 0.58, 0.0, 1.0));
}

float needle_field(vec2 cc, float aspect, vec2 seed, vec2 c, float dir, float intensity) {
  float half_h = 0.5 / min(aspect, 1.0);
  float y = cc.y / (2.0 * half_h) + 0.5;
  vec2 origin = vec2(0.45 * sin(dir), half_h + 0.3);
  vec2 v = cc - origin;
  float a = atan(v.x, -v.y);
  float beams = 0.6 * sin(21.0 * a + seed.x + 2.2 * sin(8.0 * a + 4.0 * c.x - seed.y));
  float ray = max(beams, 0.0) * y * y / (1.0 + 2.0 * dot(v, v));
  float cloud = drift(1.4 * cc + seed + 1.3 * c);
  return 0.85 * y + 0.22 * cloud + ray * (0.3 + 0.6 * intensity);
}

vec3 flute(float rib, float f, float along, float count, vec2 seed, vec2 c, float intensity) {
  float x = (rib + 0.5 - (f - 0.5) * 1.6) / count;
  float m = 1.3 * drift(vec2(0.42 * x, 0.38 * along) + seed + 2.2 * c);
  vec3 col = palette_all(sstep(-0.3, 0.3, m));
  float shade = 1.0 - (0.2 + 0.4 * intensity) * sstep(0.25, 1.0, f) + 0.1 * (1.0 - f) * (1.0 - f);
  float edge = (0.25 + 0.5 * intensity) / (1.0 + 420.0 * f * f) * (1.0 - f);
  return col * shade + (1.0 - col * shade) * edge;
}

vec3 animated(vec2 uv, float aspect) {
  int pattern = int(roundEven(backdrop.anim.x));
  vec2 c = backdrop.anim.yz;
  float scale = max(backdrop.anim.w, 0.05);
  float intensity = backdrop.anim2.x;
  vec2 seed = backdrop.image.xy;
  float dir = backdrop.anim2.z;
  float phase = backdrop.anim2.w;
  vec3 base = stop_rgb(0);
  int n = n_colors();
  vec2 centred = (uv - 0.5) * vec2(aspect, 1.0) / min(aspect, 1.0);
  vec2 p = centred * 3.0 / scale;
  float short_side = min(backdrop.size.x, backdrop.size.y);

  if (pattern == 1) {
    vec2 q = rot(0.55 * p, -dir) * vec2(0.5, 1.0) + seed;
    vec2 w = vec2(fbm(q, c, 2), fbm(q + vec2(5.2, 1.3), 0.8 * c, 2));
    float v = fbm(q + 2.2 * w, 0.6 * c, 3);
    float t = 0.5 + (v + 0.35 * w.x) * mix(1.2, 2.6, intensity);
    return palette_all(t);
  }
  if (pattern == 2) {
    vec3 colour = base;
    for (int k = 0; k < 3; ++k) {
      float fk = float(k);
      float x = rot(p, -0.25 * dir).x + seed.x;
      float y = uv.y;
      float centre = 0.3 + 0.1 * fk + 0.3 * fbm(vec2(0.22 * x + 3.1 * fk, 1.7 * fk), 0.7 * c, 2);
      float glow = sstep(-0.25, 0.3, noise(vec2(0.3 * x + 5.3 * fk, 2.0 + fk) + 0.9 * c));
      float d = y - centre;
      float below = max(d, 0.0);
      float curtain = exp(-below * below / (0.0015 + 0.003 * scale)) * exp(4.5 * min(d, 0.0));
      float streak = 0.6 + 0.55 * noise(vec2(3.2 * x + 11.0 * fk, fk) + 1.3 * c);
      colour += accent(k) * curtain * streak * glow * (0.45 + 1.1 * intensity);
    }
    return colour;
  }
  if (pattern == 3) {
    vec3 colour = base;
    vec2 q = rot(p, -dir);
    int bands = max(max(n - 1, 1), 3);
    for (int k = 0; k < min(bands, 6); ++k) {
      float fk = float(k);
      float turns = (k % 2 == 0) ? -1.0 : 1.0;
      float line = -1.2 + 2.4 * (fk + 0.5) / float(bands) +
                   0.35 * sin(q.x * (0.9 + 0.25 * fk) + phase * turns + seed.x + fk) +
                   0.2 * noise(vec2(0.5 * q.x, 4.0 * fk) + c);
      float edge = sstep(line - 0.25 * scale, line + 0.25 * scale, q.y);
      colour = mix(colour, accent(k), edge * mix(0.3, 0.9, intensity));
    }
    return colour;
  }
  if (pattern == 4) {
    vec2 q = rot(p, -dir) + seed;
    float w = fbm(0.5 * q, 0.8 * c, 2);
    float fold = sin(1.6 * q.x + 0.5 * q.y + 7.0 * w);
    float fold2 = sin(0.7 * q.x - 1.1 * q.y + 4.0 * w + 1.3);
    float shade = 0.5 + 0.35 * fold + 0.15 * fold2;
    float lit = pow(clamp(shade, 0.0, 1.0), 1.0 + 3.0 * (1.0 - intensity));
    return mix(base, palette(shade), clamp(1.2 * lit, 0.0, 1.0)) +
           pow(clamp(0.5 * fold + 0.5, 0.0, 1.0), 12.0) * 0.35 * intensity;
  }
  if (pattern == 5) {
    vec2 q = 1.1 * p + 0.1 * seed;
    float v = sin(1.3 * q.x + 1.5 * c.x) + sin(1.1 * q.y + 1.5 * c.y) +
              sin(0.9 * (q.x + q.y) + c.x - c.y) + sin(1.7 * length(q + 0.4 * vec2(c.y, c.x)));
    float t = 0.5 + 0.5 * sin(1.2 * v);
    return mix(base, palette(t), mix(0.4, 1.0, intensity));
  }
  if (pattern == 6) {
    vec2 cells = 2.4 * p;
    vec2 id = floor(cells);
    vec2 f = fract(cells) - 0.5;
    float along = dot(id, vec2(cos(dir), sin(dir)));
    float wave = 0.5 + 0.5 * sin(0.45 * along - phase + seed.x);
    vec2 q = id * vec2(0.23, 0.31) + 0.01 * seed;
    float wobble = 0.3 * sin(q.x + 1.4 * c.x) * cos(q.y - 1.4 * c.y) +
                   0.15 * sin(1.7 * q.x - 1.3 * q.y + 2.0 * c.y);
    float s = clamp(wave + wobble, 0.0, 1.0);
    float radius = mix(0.12, 0.42, s);
    float aa = 2.4 * 3.0 / scale / backdrop.size.y * 1.5;
    float dot_a = 1.0 - sstep(-aa, aa, length(f) - radius);
    return mix(base, palette(s), dot_a * mix(0.4, 1.0, intensity));
  }
  if (pattern == 8) {
    vec2 q = rot(p, -dir);
    vec2 centre = vec2(0.5 * sin(phase + seed.x), 0.7 - 4.2 + 0.2 * cos(phase + seed.y));
    vec2 v = q - centre;
    float warp = fbm(0.3 * q + seed, 1.5 * c, 2);
    float d = length(v) - 4.2 + 0.7 * warp;
    float t = 0.5 + 0.22 * v.x + 0.3 * d + 0.2 * sin(phase + 1.7 * seed.x) + 0.4 * warp;
    float outside = exp(-d * d / 0.012);
    float inside = 0.7 * exp(-d * d / 0.07) + 0.3 * exp(-d * d / 0.9);
    float a = (d > 0.0 ? outside : inside) * mix(0.45, 1.0, intensity);
    vec3 lit = mix(base, vec3(1.0), 0.8 * dot(base, vec3(0.299, 0.587, 0.114)));
    vec3 paper = mix(base, lit, sstep(0.1, -1.4, d));
    return mix(paper, palette(t), a);
  }
  if (pattern == 9) {
    vec2 cells = 3.0 * p;
    vec2 id = floor(cells);
    vec2 f = fract(cells) - 0.5;
    float along = dot(id, vec2(cos(dir), sin(dir)));
    float pinch = 0.5 + 1.5 * drift(0.14 * id + seed + 3.0 * c) +
                  0.3 * sin(0.3 * along - phase + seed.x);
    float s = sstep(0.22, 0.78, pinch);
    float tone = 0.5 + 1.7 * drift(0.1 * id + vec2(seed.y, seed.x) + vec2(7.3, 2.1) - 2.0 * c);
    float half_w = mix(0.488, 0.4, s);
    float corner = mix(0.07, half_w, s);
    vec2 dq = abs(f) - (half_w - corner);
    float d = length(max(dq, 0.0)) + min(max(dq.x, dq.y), 0.0) - corner;
    float aa = 9.0 / scale / short_side * 0.75;
    float tile = 1.0 - sstep(-aa, aa, d);
    vec3 tile_colour = palette(sstep(0.25, 0.75, tone)) * (1.0 - 0.22 * (f.x + f.y));
    return mix(base, tile_colour, tile * mix(0.4, 1.0, intensity));
  }
  if (pattern == 10) {
    vec2 cells = 7.5 * p;
    vec2 id = floor(cells);
    vec2 f = fract(cells) - 0.5;
    float t = needle_field(centred, aspect, seed, c, dir, intensity);
    float turn = dir - 0.785 + 1.5 * drift(0.07 * id + seed + 2.5 * c) +
                 0.45 * sin(phase + 0.21 * id.x + 0.13 * id.y);
    vec2 along = vec2(cos(turn), sin(turn));
    float h = clamp(dot(f, along) / 0.62 + 0.5, 0.0, 1.0);
    float d = length(f - along * (h - 0.5) * 0.62) - mix(0.03, 0.13, h);
    float aa = 22.5 / scale / short_side * 0.75;
    float needle = (1.0 - sstep(-aa, aa, d)) * mix(0.3, 1.0, sstep(0.0, 0.45, t));
    return mix(palette_all(0.84 * t), 1.1 * palette_all(0.84 * t + 0.24),
               needle * mix(0.35, 1.0, intensity));
  }
  if (pattern == 11) {
    vec2 centre = rot(vec2(-2.3, -1.7), dir) + 0.3 * vec2(sin(seed.x), cos(seed.y));
    vec2 v = p - centre;
    float r = length(v);
    vec2 toward = normalize(-centre);
    float a = atan(toward.x * v.y - toward.y * v.x, dot(toward, v)) + 0.1 * sin(phase);
    float big = fbm(vec2(0.7 * r, 0.9 * a) + seed, 2.5 * c, 2);
    float ring = 5.0 * r + 3.0 * big;
    float fine = noise(vec2(1.3 * ring, 0.5 * a) + vec2(seed.y, seed.x) + 1.5 * c);
    float ripple = sin(2.2 * ring + 2.0 * fine);
    float t = 0.5 + (1.7 * big + 0.09 * fine + 0.04 * ripple) * mix(1.0, 2.2, intensity);
    vec3 col = palette_all(sstep(0.0, 1.0, t));
    float ridge = pow(0.5 + 0.5 * ripple, 6.0);
    return col * (1.0 - 0.1 * (1.0 - ridge) * intensity) + (1.0 - col) * ridge * 0.14 * intensity;
  }
  if (pattern == 12) {
    vec2 q = rot(p, -dir);
    float count = 3.6;
    float s1 = 0.95 * q.y + seed.x + 0.5 * sin(phase);
    float s2 = 0.45 * q.y - phase + seed.y;
    float u = (q.x + 0.6 * sin(s1) + 0.22 * sin(s2)) * count;
    float rib = floor(u);
    float f = u - rib;
    float w = count * 3.0 / scale / short_side * 1.15;
    float near = min(f, 1.0 - f) / max(w, 0.00001);
    vec3 colour = flute(rib, f, q.y, count, seed, c, intensity);
    if (near < 1.0) {
      float side = f < 0.5 ? -1.0 : 1.0;
      colour = mix(colour, flute(rib + side, 0.5 - 0.5 * side, q.y, count, seed, c, intensity),
                   0.5 * (1.0 - near));
    }
    return colour;
  }
  // Rays, and any other number.
  vec2 origin = vec2(0.5 + 0.3 * sin(dir), -0.25);
  vec2 d = (uv - origin) * vec2(aspect, 1.0);
  float a = atan(d.x, d.y);
  float dist = length(d);
  vec3 colour = base + accent(0) * exp(-2.2 * dist) * (0.15 + 0.35 * intensity);
  for (int k = 0; k < 3; ++k) {
    float fk = float(k);
    float beams = noise(vec2(a * (6.0 + 3.0 * fk) / scale + seed.x + 13.0 * fk, fk) +
                        c * (0.6 + 0.2 * fk));
    float beam = pow(clamp(1.4 * beams + 0.5, 0.0, 1.0), 4.0);
    colour += accent(k) * beam * exp(-dist * (0.9 + 0.3 * fk)) * (0.6 + 1.6 * intensity);
  }
  return colour;
}

void backdrop_fs() {
  vec2 uv = v_uv;
  float aspect = backdrop.size.x / max(backdrop.size.y, 1.0);
  int kind = int(roundEven(backdrop.params.x));
  int n = n_colors();
  vec3 colour;
  if (kind == 6) {
    vec2 cell = floor(uv * backdrop.size.xy / max(backdrop.params.y, 1.0));
    bool odd = (int(cell.x) + int(cell.y)) % 2 != 0;
    vec3 checker = odd ? vec3(0.25, 0.25, 0.27) : vec3(0.18, 0.18, 0.2);
    colour = mix(checker, backdrop.base.rgb, backdrop.base.a);
  } else if (kind == 5) {
    colour = animated(uv, aspect);
  } else if (kind == 4) {
    colour = backdrop.base.rgb;
    float long_side = max(backdrop.size.x, backdrop.size.y);
    int lights = min(int(backdrop.size.z), 8);
    for (int k = 0; k < lights; ++k) {
      float radius = max(backdrop.blob[k].z * long_side * 0.85, 1.0);
      float t = distance(uv * backdrop.size.xy, backdrop.blob[k].xy * backdrop.size.xy) / radius;
      colour = mix(colour, backdrop.blob_color[k].rgb, blob_alpha(t) * backdrop.blob[k].w);
    }
  } else if (kind == 3) {
    colour = textureLod(sampler2D(picture, picture_sampler), uv * backdrop.image.xy + backdrop.image.zw, 0.0).rgb;
  } else if (kind == 2) {
    vec3 sum = vec3(0.0);
    float total = 0.0;
    for (int k = 0; k < min(n, 6); ++k) {
      float a = float(k) / float(n) * 6.2831853 + backdrop.params.y;
      vec2 anchor = vec2(0.5 + 0.55 * cos(a), 0.5 + 0.55 * sin(a));
      vec2 d = (uv - anchor) * vec2(aspect, 1.0);
      float dd = dot(d, d);
      float w = 1.0 / (0.02 + dd * dd * 6.0);
      sum += w * backdrop.stops[k].rgb;
      total += w;
    }
    // No stops: black rather than zero over zero.
    colour = total > 0.0 ? sum / total : vec3(0.0);
  } else if (kind == 1) {
    vec2 d = (uv - 0.5) * vec2(aspect, 1.0) / max(aspect, 1.0);
    colour = ramp(clamp(length(d) * 1.414, 0.0, 1.0));
  } else {
    vec2 dir = vec2(cos(backdrop.params.y), sin(backdrop.params.y));
    vec2 q = (uv - 0.5) * vec2(aspect, 1.0);
    float span = abs(dir.x) * aspect + abs(dir.y);
    colour = ramp(clamp(dot(q, dir) / max(span, 0.0001) + 0.5, 0.0, 1.0));
  }
  if (backdrop.params.z > 0.0) {
    float h = fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453);
    colour += (h - 0.5) * backdrop.params.z * 0.12;
  }
  o_color = vec4(colour, 1.0);
}
#endif
