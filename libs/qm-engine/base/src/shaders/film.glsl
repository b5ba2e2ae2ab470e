// Film looks: burns, light leaks, grunge, gate weave, flashes, smears, rolls, sprocket slides,
// an old-film iris and ink, worked in display space over the copy of the frame drawn so far.
// Needs the grade prelude (luma) and the reveal prelude (hashes, noise, burn field, ink and
// iris) in front: the film cut's reveal mask works the same random fields out again.
// Everything moves with timeline time at 24 film frames a second, so one time is one picture.

struct FilmIn {
  int look;
  int variant;
  float p;       // the transition's eased progress
  float time;    // seconds
  float amount;  // strength of a film layer
  vec2 size;     // frame size, px
};

float fh(float a, float b) { return fhash(vec2(a, b)); }
float film_frame(FilmIn f) { return floor(f.time * 24.0); }
float film_aspect(FilmIn f) { return f.size.x / max(f.size.y, 1.0); }
// Multiplies a canvas UV into units of the shorter side.
vec2 short_side(float aspect) { return vec2(aspect, 1.0) / min(aspect, 1.0); }
float bell(float p, float at, float w) {
  float d = (p - at) / w;
  return exp(-d * d);
}
vec3 screen(vec3 base, vec3 light) { return 1.0 - (1.0 - base) * (1.0 - clamp(light, 0.0, 1.0)); }
vec2 turned(vec2 q, float a) {
  float c = cos(a), s = sin(a);
  return vec2(c * q.x - s * q.y, s * q.x + c * q.y);
}

vec3 burn_ramp(float heat, int variant) {
  vec3 deep = vec3(0.55, 0.06, 0.0), mid = vec3(1.0, 0.42, 0.05), hot = vec3(1.0, 0.86, 0.45);
  if (variant == 1) {
    deep = vec3(0.5, 0.0, 0.05); mid = vec3(0.95, 0.12, 0.12); hot = vec3(1.0, 0.62, 0.45);
  } else if (variant == 2) {
    deep = vec3(0.5, 0.25, 0.0); mid = vec3(1.0, 0.7, 0.15); hot = vec3(1.0, 0.96, 0.7);
  } else if (variant == 3) {
    deep = vec3(0.25, 0.02, 0.4); mid = vec3(0.95, 0.25, 0.65); hot = vec3(1.0, 0.8, 0.7);
  }
  float h = clamp(heat, 0.0, 1.0);
  vec3 c = h < 0.5 ? mix(deep, mid, 2.0 * h) : mix(mid, hot, 2.0 * (h - 0.5));
  return mix(c, vec3(1.0), 0.7 * smoothstep(0.94, 1.0, h));
}

vec3 leak_colour(int variant, int i) {
  if (variant == 1) return i == 0 ? vec3(1.0, 0.3, 0.55) : vec3(1.0, 0.75, 0.6);
  if (variant == 2) return i == 0 ? vec3(1.0, 0.35, 0.1) : vec3(0.95, 0.15, 0.35);
  if (variant == 3) return i == 0 ? vec3(0.1, 0.55, 0.95) : vec3(1.0, 0.5, 0.1);
  return i == 0 ? vec3(1.0, 0.55, 0.15) : vec3(1.0, 0.85, 0.5);
}

// Shadows, highlights, burn mid.
vec3 film_palette(int variant, int i) {
  vec3 v0[3] = vec3[](vec3(0.22, 0.05, 0.02), vec3(1.0, 0.82, 0.5), vec3(1.0, 0.38, 0.05));
  vec3 v1[3] = vec3[](vec3(0.24, 0.02, 0.05), vec3(1.0, 0.62, 0.52), vec3(0.95, 0.16, 0.12));
  vec3 v2[3] = vec3[](vec3(0.25, 0.12, 0.02), vec3(1.0, 0.93, 0.62), vec3(1.0, 0.66, 0.12));
  vec3 v3[3] = vec3[](vec3(0.16, 0.02, 0.26), vec3(1.0, 0.7, 0.92), vec3(0.92, 0.18, 0.62));
  return variant == 1 ? v1[i] : variant == 2 ? v2[i] : variant == 3 ? v3[i] : v0[i];
}

vec3 light_palette(int variant, int i) {
  vec3 v0[3] = vec3[](vec3(1.0, 0.42, 0.12), vec3(1.0, 0.76, 0.5), vec3(0.95, 0.2, 0.12));
  vec3 v1[3] = vec3[](vec3(1.0, 0.18, 0.55), vec3(1.0, 0.62, 0.85), vec3(0.2, 0.85, 1.0));
  vec3 v2[3] = vec3[](vec3(1.0, 0.32, 0.12), vec3(0.62, 0.18, 0.75), vec3(1.0, 0.75, 0.35));
  vec3 v3[3] = vec3[](vec3(0.05, 0.85, 0.82), vec3(1.0, 0.45, 0.18), vec3(0.08, 0.12, 0.3));
  return variant == 1 ? v1[i] : variant == 2 ? v2[i] : variant == 3 ? v3[i] : v0[i];
}

float burn_slip(float p, float frame) {
  float env = bell(p, 0.5, 0.22);
  if (fh(frame, 23.0) > 0.8 && env > 0.25) return (0.12 + 0.2 * fh(frame, 24.0)) * env;
  return 0.0;
}

float film_roll_amount(float p, int variant) {
  float roll = smoothstep(0.25, 0.75, p);
  return variant == 2 ? floor(roll * 5.0) / 5.0 : roll;
}

// Where the look reads the frame from.
vec2 film_shift(FilmIn f, vec2 uv) {
  float p = f.p, frame = film_frame(f), t = f.time;
  vec2 o = vec2(0.0);
  if (f.look == 6) {
    float env = bell(p, 0.5, 0.2);
    if (f.variant == 3) {
      o = vec2(fh(frame, 3.0) - 0.5, fh(frame, 4.0) - 0.5) * 0.05 * env;
    } else {
      float roll = film_roll_amount(p, f.variant);
      o = vec2((fh(frame, 5.0) - 0.5) * 0.01 * env, f.variant == 1 ? -roll : roll);
    }
  } else if (f.look == 4 || f.look == 5) {
    float env = bell(p, 0.5, 0.25);
    if (fh(frame, 9.0) > 0.75) o.y = (fh(frame, 10.0) - 0.5) * 0.12 * env;
    o.x = sin(11.0 * t) * 0.002 * env;
  } else if (f.look == 0) {
    float env = bell(p, 0.5, 0.26);
    o = vec2((fh(frame, 21.0) - 0.5) * 0.022, (fh(frame, 22.0) - 0.5) * 0.03) * env;
    o.y += burn_slip(p, frame);
  } else if (f.look == 12 && f.variant == 3) {
    o.x = sin(12.0 * uv.y + 20.0 * t) * 0.012 * bell(p, 0.5, 0.25);
  } else if (f.look == 37 || f.look == 34 || f.look == 41) {
    o = vec2(sin(2.3 * t) + 0.4 * sin(5.1 * t), cos(1.7 * t) + 0.3 * sin(4.3 * t)) * 0.0025 *
        f.amount;
    if (f.look != 37 && fh(frame, 12.0) > 0.985) o.y += 0.02 * f.amount;
  }
  return uv + o;
}

float film_chroma(FilmIn f) {
  if (f.look == 0) return 0.006 * smoothstep(0.0, 0.3, f.p) * (1.0 - smoothstep(0.7, 1.0, f.p));
  if (f.look == 1) return 0.009 * bell(f.p, 0.5, 0.25);
  if (f.look == 32) return 0.002 * f.amount;
  return 0.0;
}

// Smear direction x, y (UV), radial zoom, spin (radians).
vec4 film_blur(FilmIn f) {
  float p = f.p;
  if (f.look == 1) {
    float k = 0.07 * bell(p, 0.5, 0.2);
    return vec4(0.85 * k, -0.5 * k, 0.0, 0.0);
  }
  if (f.look == 9) {
    float k = 0.16 * bell(p, 0.5, 0.18);
    if (f.variant == 1) return vec4(-k, 0.0, 0.0, 0.0);
    if (f.variant == 2) return vec4(0.0, k, 0.0, 0.0);
    if (f.variant == 3) return vec4(0.0, -k, 0.0, 0.0);
    return vec4(k, 0.0, 0.0, 0.0);
  }
  if (f.look == 12) {
    float k = f.variant == 2 ? 0.14 * bell(p, 0.5, 0.14) : 0.08 * bell(p, 0.5, 0.2);
    return vec4(0.0, k, 0.0, 0.0);
  }
  if (f.look == 10) {
    float k = f.variant == 3 ? 0.3 * bell(p, 0.5, 0.12) : 0.18 * bell(p, 0.5, 0.2);
    if (f.variant == 2) return vec4(0.0, 0.0, 0.3 * k, 2.0 * k);
    if (f.variant == 1) return vec4(0.0, 0.0, -k, 0.0);
    return vec4(0.0, 0.0, k, 0.0);
  }
  if (f.look == 6 && f.variant <= 2) return vec4(0.0, 0.05 * bell(p, 0.5, 0.15), 0.0, 0.0);
  return vec4(0.0);
}

// Scratches, dust, hair, grain and flicker.
vec3 grunge(vec3 rgb, vec2 uv, vec2 pixel, float time, float k, bool heavy) {
  float frame = floor(time * 24.0);
  float thick = heavy ? 1.8 : 1.0;
  rgb *= 1.0 + (fh(frame, 1.0) - 0.5) * 0.22 * k;
  int lines = heavy ? 6 : 3;
  for (int i = 0; i < lines; ++i) {
    float fi = float(i);
    float life = floor(frame / (2.0 + fi));
    if (fh(life, fi + 20.0) > 0.35 + 0.4 * (1.0 - k)) continue;
    float x0 = fh(life, fi + 30.0);
    if (abs(uv.x - x0) > 0.004 + 4.0 * 0.0018 * thick) continue;
    float x = x0 + 0.004 * sin(9.0 * uv.y + frame);
    float w = (0.0006 + 0.0012 * fh(life, fi + 40.0)) * thick;
    float off = (uv.x - x) / w;
    if (abs(off) > 4.0) continue;
    float from = 0.6 * fh(life, fi + 50.0);
    float along = smoothstep(from, from + 0.08, uv.y) * (1.0 - smoothstep(from + 0.5, from + 0.9, uv.y));
    float a = exp(-off * off) * along * 0.75 * k;
    rgb = fh(life, fi + 60.0) > 0.5 ? mix(rgb, vec3(0.95, 0.92, 0.85), a) : rgb * (1.0 - a);
  }
  vec2 cell = floor(pixel / 38.0);
  float h = fhash(cell + 1.37 * frame);
  if (h > (heavy ? 0.965 : 0.985) + (1.0 - k) * 0.012) {
    vec2 centre = (cell + vec2(fhash(cell + frame), fhash(cell - frame))) * 38.0;
    float r = 1.5 + 4.0 * fhash(1.7 * cell + frame);
    float dust = 1.0 - smoothstep(0.4 * r, r, length(pixel - centre));
    rgb *= 1.0 - 0.85 * dust * k;
  }
  float seed = floor(frame / 3.0);
  if (fh(seed, 77.0) < 0.25 * k + (heavy ? 0.2 : 0.0)) {
    vec2 d = uv - vec2(fh(seed, 78.0), fh(seed, 79.0));
    float curl = d.y - 0.05 * sin(40.0 * d.x + seed) - 0.6 * d.x * d.x;
    float hair = exp(-pow(curl / 0.0014, 2.0)) * (1.0 - smoothstep(0.02, 0.12, abs(d.x)));
    rgb *= 1.0 - 0.8 * hair * k;
  }
  rgb += (fhash(floor(pixel / 1.5) + vec2(13.1, 7.7) * frame) - 0.5) * 0.11 * k;
  return rgb;
}

vec3 film_tone(vec3 rgb, int variant, float k) {
  float y = luma709(rgb);
  if (variant == 2) return mix(rgb, vec3(y), k);
  if (variant == 3) return mix(rgb, vec3(1.07 * y, 0.9 * y, 0.68 * y) + vec3(0.04, 0.02, 0.0), k);
  return rgb;
}

vec3 film_grain(vec2 gp, float f) {
  vec2 c = floor(gp / 1.6);
  vec2 o = vec2(7.3, 3.1) * f;
  vec3 fine = vec3(fhash(c + vec2(13.1 * f, 7.7 * f)), fhash(c + vec2(5.3 * f + 17.0, 11.9 * f)),
                   fhash(c + vec2(3.7 * f + 41.0, 2.3 * f))) - 0.5;
  float clump = fnoise(gp / 3.2 + o) - 0.5;
  float blot = fnoise(gp / 7.0 - o) - 0.5;
  return 0.55 * fine + vec3(0.9 * clump + 0.5 * blot);
}

vec3 film_wash(vec3 rgb, int variant, float k) {
  float y = smoothstep(0.03, 0.97, luma709(rgb));
  vec3 tone = mix(film_palette(variant, 0), film_palette(variant, 1), y) +
              film_palette(variant, 2) * 0.25 * y * (1.0 - y) * 4.0;
  return mix(rgb, tone, clamp(k, 0.0, 1.0));
}

vec3 light_bars(vec2 uv, float s, float centre, int variant) {
  float gx = (uv.x - centre) / 0.42;
  float gather = exp(-gx * gx);
  if (gather < 1.0 / 4096.0) return vec3(0.0);
  float wide = fnoise(vec2(7.0 * uv.x - 5.0 * s, 0.45 * uv.y + 0.8 * s));
  if (wide <= 0.5) return vec3(0.0);
  float thin = fnoise(vec2(38.0 * uv.x - 17.0 * s, 0.25 * uv.y));
  float band = smoothstep(0.5, 0.92, wide) * (0.55 + 0.45 * thin);
  float heat = clamp(1.25 * band, 0.0, 1.0);
  vec3 colour = heat < 0.6 ? mix(film_palette(variant, 2), film_palette(variant, 1), heat / 0.6)
                           : mix(film_palette(variant, 1), vec3(1.0, 0.98, 0.9), (heat - 0.6) / 0.4);
  return colour * band * gather * 1.3;
}

float film_box(vec2 q, vec2 half_size, float r) {
  vec2 e = abs(q) - half_size + r;
  return length(max(e, 0.0)) - r + min(max(e.x, e.y), 0.0);
}

vec3 soft_shapes(vec2 uv, float aspect, float s) {
  vec2 k = short_side(aspect);
  vec3 result = vec3(0.0);
  for (int i = 0; i < 3; ++i) {
    float fi = float(i);
    vec4 sh = vec4(fh(fi, 61.0), fh(fi, 62.0), fh(fi, 63.0), fh(fi, 64.0));
    float a = 0.5 + 1.1 * sh.x - 0.55;
    vec2 centre = vec2(1.15 - 1.5 * s - 0.22 * fi, 0.2 + 0.6 * sh.y);
    vec2 half_size = vec2(0.32 + 0.2 * sh.z, 0.07 + 0.05 * fi);
    float blur = 0.05 + 0.04 * fi;
    float d = film_box(turned((uv - centre) * k, a), half_size, 0.04);
    vec3 cover = vec3(smoothstep(blur, -blur, d + 0.012), smoothstep(blur, -blur, d),
                      smoothstep(blur, -blur, d - 0.012));
    result = max(result, cover * (0.75 + 0.25 * sh.w));
  }
  return result;
}

// Leader marks painted on the film, a new set every other frame.
float painted_marks(vec2 uv, float aspect, vec2 gp, float frame) {
  vec2 k = short_side(aspect);
  float batch = floor(frame / 2.0);
  float edge = 1.5 / 1080.0;
  float cover = 0.0;
  bool noise_ready = false;
  float rag = 2.0, chalk = 1.0;
  for (int i = 0; i < 3; ++i) {
    float fi = float(i);
    if (fh(batch, fi + 76.0) < 0.25) continue;
    int kind = int(floor(5.0 * fh(batch, fi + 70.0)));
    vec2 centre = vec2(0.12 + 0.76 * fh(batch, fi + 71.0), 0.18 + 0.64 * fh(batch, fi + 72.0));
    float r = 0.14 + 0.16 * fh(batch, fi + 73.0);
    float w = r * (0.16 + 0.08 * fh(batch, fi + 74.0));
    vec2 q = turned((uv - centre) * k, (fh(batch, fi + 75.0) - 0.5) * 0.9);
    float d;
    if (kind == 0) {
      d = min(segment_distance(q, vec2(-r, -r), vec2(r, r)),
              segment_distance(q, vec2(-r, r), vec2(r, -r))) - w;
    } else if (kind == 1) {
      d = length(q) - 0.55 * r;
    } else if (kind == 2) {
      d = abs(length(q) - 0.7 * r) - 0.7 * w;
    } else if (kind == 3) {
      d = abs(atan(q.y, q.x)) >= 0.9 ? abs(length(q) - 0.7 * r) - w : 1e9;
    } else {
      d = segment_distance(q, vec2(0.0, -1.6 * r), vec2(0.0, 1.6 * r)) - 0.7 * w;
      for (int t = -1; t <= 1; ++t) {
        float y = float(t) * r;
        d = min(d, segment_distance(q, vec2(-0.55 * r, y), vec2(0.55 * r, y + 0.1 * r)) - 0.6 * w);
      }
    }
    if (d > 0.63 * w + edge) continue;
    if (!noise_ready) {
      rag = 0.9 * (fnoise(gp / 6.0 + batch) - 0.5) + 0.35 * (fnoise(gp / 1.8 + batch) - 0.5) + 2.0;
      chalk = 0.45 + 0.55 * smoothstep(0.3, 0.62, fnoise(gp / 2.2 + 3.0 * batch));
      noise_ready = true;
    }
    d += (rag - 2.0) * w;
    cover = max(cover, smoothstep(edge, -edge, d) * chalk);
  }
  return cover;
}

// The burn's reach as a distance: below 1 inside a hole, about 1 its rim, 1 to 1.5 scorched.
float burn_holes(vec2 uv, float aspect, float p, float frame, float seed) {
  vec2 k = short_side(aspect);
  vec2 q = uv * k;
  float d = 10.0;
  for (int i = 0; i < 6; ++i) {
    float fi = float(i);
    vec4 h = vec4(fh(fi, seed + 81.0), fh(fi, seed + 82.0), fh(fi, seed + 83.0), fh(fi, seed + 84.0));
    float born = 0.02 + 0.07 * fi + 0.05 * h.x;
    float age = max(p - born, 0.0);
    if (age <= 0.0) continue;
    vec2 centre = vec2(0.1 + 0.8 * h.y, 0.15 + 0.7 * h.z);
    float r = 0.05 + 2.4 * pow(age, 1.35) * (0.7 + 0.6 * h.w);
    d = min(d, length(q - centre) / r);
  }
  if (d < -0.5 || d > 3.0) return d;
  float boil = 1.5 * fnoise(9.0 * q + vec2(1.7 * frame, 0.9 * frame) + seed);
  float churn = film_fbm(3.0 * q + vec2(0.05 * frame, -0.08 * frame) + seed);
  float ang = atan(q.y - 0.5, q.x - 0.5 * k.x);
  float fibre = fnoise(vec2(18.0 * ang, 0.6 * frame + seed)) * fnoise(40.0 * q + frame);
  return d + 0.5 * (boil - 0.75) + 0.6 * (churn - 0.5) - 0.25 * fibre;
}

vec4 burn_colour(float d, int variant, float lamp) {
  vec3 white = vec3(1.0, 0.98, 0.9) * lamp;
  vec3 yellow = mix(film_palette(variant, 1), vec3(1.0, 0.93, 0.6), 0.5);
  vec3 rim = film_palette(variant, 2);
  vec3 scorch = 0.6 * film_palette(variant, 0);
  if (d < 0.6) return vec4(white, 1.0);
  if (d < 0.9) return vec4(mix(white, yellow, (d - 0.6) / 0.3), 1.0);
  if (d < 1.02) return vec4(mix(yellow, rim, (d - 0.9) / 0.12), 1.0);
  if (d < 1.45) {
    float t = (d - 1.02) / 0.43;
    return vec4(mix(rim, scorch, smoothstep(0.0, 0.4, t)), 1.0 - smoothstep(0.35, 1.0, t));
  }
  return vec4(0.0);
}

// A flame-like burn from the variant's edge: light and cover.
vec4 burn_light(vec2 uv, float aspect, float p, float t, int variant) {
  vec2 k = short_side(aspect);
  vec2 q = uv * k;
  vec2 o = burn_origin(variant) * k;
  vec2 flow = vec2(0.35 * t, -0.6 * t);
  float n = 0.65 * film_fbm(3.2 * q + flow) + 0.35 * film_fbm(9.0 * q - 2.0 * flow);
  float sp = sin(QM_PI * clamp(p, 0.0, 1.0));
  float reach = -0.3 + 1.55 * sp * sp;
  float d = length(q - o) - reach + 0.7 * (n - 0.5);
  float inner = 0.42 + 0.4 * film_fbm(6.0 * q - 1.5 * flow);
  float outer = clamp(0.85 - d / 0.3, 0.0, 0.85);
  float front = 0.42 * exp(-pow(d / 0.16, 2.0));
  float heat = clamp((d < 0.0 ? inner : outer) + front, 0.0, 1.0);
  float cover = d < 0.0 ? 1.0 : smoothstep(0.35, 0.0, d);
  return vec4(burn_ramp(heat, variant), cover);
}

vec3 leak_light(vec2 uv, float aspect, float s, int variant) {
  vec2 k = short_side(aspect);
  vec3 c0 = leak_colour(variant, 0), c1 = leak_colour(variant, 1);
  vec3 light = vec3(0.0);
  for (int i = 0; i < 3; ++i) {
    float fi = float(i);
    float y = 0.2 + 0.6 * fh(fi, 2.0 + float(variant));
    float x = -0.4 + 1.8 * s + 0.25 * fi - 0.1 * sin(3.0 * s + fi);
    vec2 d = (uv - vec2(x, y)) * k * vec2(0.55, 1.0);
    float r = 0.16 + 0.14 * fh(fi, 7.0);
    light += mix(c0, c1, fh(fi, 11.0)) * exp(-dot(d, d) / (r * r));
  }
  float b = (uv.x - (1.4 * s - 0.2)) / 0.18;
  return light + c0 * 0.45 * exp(-b * b);
}

// An anamorphic flare along a line through a moving source.
vec3 flare_light(vec2 uv, float aspect, float s, int variant) {
  vec2 k = short_side(aspect);
  vec2 src = vec2(-0.15 + 1.3 * s, 0.38 + 0.08 * sin(3.0 * s));
  vec2 q = (uv - src) * k;
  vec3 tint = variant == 1 ? vec3(1.0, 0.6, 0.25) : vec3(0.35, 0.65, 1.0);
  float qq = dot(q, q);
  float core = exp(-qq / 0.004);
  float bloom = 0.55 * exp(-qq / 0.06);
  float streak = 0.9 * exp(-pow(q.y / 0.006, 2.0)) * exp(-1.2 * abs(q.x));
  vec3 light = vec3(1.0, 0.97, 0.9) * core + tint * (bloom + streak);
  for (int g = 1; g <= 3; ++g) {
    float fg = float(g);
    vec2 gq = (uv - mix(src, vec2(0.5), 0.6 + 0.45 * fg)) * k;
    float r = 0.03 + 0.03 * fg;
    float gl = length(gq);
    vec3 colour = variant == 2 ? 0.5 + 0.5 * cos(vec3(0.0, 2.1, 4.2) + 1.3 * fg + 30.0 * gl) : tint;
    light += colour * 0.22 * (1.0 - smoothstep(0.7 * r, r, gl));
  }
  if (variant == 3)
    light += vec3(1.0, 0.95, 0.85) * 1.2 * pow(abs(cos(4.0 * atan(q.y, q.x))), 40.0) *
             exp(-4.0 * length(q));
  return light;
}

// Angled planes of light racing across, fastest at the cut, and bokeh discs.
vec3 light_planes(vec2 uv, float aspect, vec2 gp, float p, float t, int variant) {
  vec2 k = short_side(aspect);
  vec2 q = (uv - 0.5) * k;
  float run = p - 0.35 * sin(2.0 * QM_PI * p) / (2.0 * QM_PI);
  float fv = float(variant);
  vec3 light = vec3(0.0);
  for (int i = 0; i < 5; ++i) {
    float fi = float(i);
    float a = -0.55 + 0.5 * (fh(fi, 101.0 + fv) - 0.5);
    vec2 n = vec2(cos(a), sin(a));
    vec2 along = vec2(-n.y, n.x);
    float speed = 2.2 + 1.8 * fh(fi, 102.0);
    float c = (run - 0.5) * speed * 1.2 + 0.16 * (fi - 2.0);
    float half_width = 0.07 + 0.16 * fh(fi, 103.0);
    float soft = 0.02 + 0.06 * fh(fi, 104.0);
    float across = dot(q, n) - c;
    float body = smoothstep(half_width + soft, half_width - soft, abs(across));
    if (body <= 0.001) continue;
    vec3 colour = light_palette(variant, i % 3);
    float fill = 1.0;
    if (i % 3 == 0) {
      fill = 0.35 + 0.65 * pow(0.5 + 0.5 * sin(dot(q, along) * (180.0 + 220.0 * fh(fi, 105.0)) + 40.0 * t), 3.0);
    } else if (i % 3 == 1) {
      vec2 g = fract(gp / 14.0) - 0.5;
      float r = 0.22 + 0.2 * sin(9.0 * dot(q, along) + 6.0 * t);
      fill = 0.3 + 0.7 * smoothstep(r + 0.08, r - 0.04, length(g));
    }
    float core = fh(fi, 106.0) > 0.4 ? exp(-pow(across / (0.12 * half_width), 2.0)) : 0.0;
    light += colour * body * fill * 1.1 + mix(colour, vec3(1.0, 0.97, 0.92), 0.6) * core * body;
  }
  for (int j = 0; j < 4; ++j) {
    float fj = float(j);
    vec2 centre = vec2(0.6 - (run - 0.5) * (2.2 + 0.5 * fj) - 0.3 * fj, -0.35 + 0.7 * fh(fj, 111.0)) *
                  vec2(0.5 * k.x, 0.5);
    float r = 0.07 + 0.1 * fh(fj, 112.0);
    vec3 disc;
    for (int ch = 0; ch < 3; ++ch) {
      float dd = length(q + vec2(0.008 * float(ch - 1), 0.0) - centre);
      disc[ch] = 0.45 * smoothstep(r, 0.6 * r, dd) + 0.15 * smoothstep(r, 0.9 * r, dd) +
                 0.25 * exp(-pow((dd - 0.93 * r) / (0.06 * r), 2.0));
    }
    light += disc * mix(light_palette(variant, (j + 1) % 3), vec3(1.0), 0.35);
  }
  return light;
}

float strip_scale(float p) { return 1.0 - 0.24 * sin(QM_PI * clamp(p, 0.0, 1.0)); }

// The film strip around pictures sliding through the gate.
vec3 sprocket(vec3 rgb, vec2 uv, float aspect, float p, int variant) {
  float s = strip_scale(p);
  if (s > 0.999) return rgb;
  bool vertical = variant >= 2;
  float direction = (variant == 1 || variant == 3) ? -1.0 : 1.0;
  float pitch = s + 0.06;
  vec2 c = uv - 0.5;
  float along = vertical ? c.y : c.x;
  float across = vertical ? c.x : c.y;
  float u = along + direction * p * pitch;
  float local = u - pitch * round(u / pitch);
  if (abs(local) < s / 2.0 && abs(across) < s / 2.0) return rgb;
  vec3 base = vec3(0.07, 0.055, 0.045);
  vec3 result = base;
  float band = abs(across) - s / 2.0;
  float room = 0.5 - s / 2.0;
  if (band > 0.3 * room && band < 0.85 * room) {
    float hole_pitch = pitch / 4.0;
    float hu = u - hole_pitch * round(u / hole_pitch);
    float hw = 0.28 * hole_pitch;
    float hh = 0.22 * room;
    float hv = band - 0.575 * room;
    float short_len = vertical ? 1.0 / aspect : aspect;
    float r = 0.4 * min(hw, hh);
    float d = film_box(vec2(hu * short_len, hv), vec2(hw * short_len, hh), r);
    result = mix(vec3(0.92, 0.88, 0.8), base, smoothstep(-0.0015, 0.0015, d));
  }
  return result;
}

// A soft band enters from the right, floods to white, then draws off to the left.
vec4 gate_leak(vec2 uv, float p) {
  float flood = smoothstep(0.10, 0.24, p);
  float retreat = smoothstep(0.60, 0.86, p);
  float x = mix(mix(1.15, 0.48, flood), -0.15, retreat);
  float sigma = mix(0.09, 0.85, flood) * (1.0 - 0.72 * retreat);
  float band = exp(-pow((uv.x - x) / max(sigma, 0.04), 2.0));
  vec2 e = (uv - vec2(0.42, 0.68)) * vec2(1.3, 1.6);
  float ember = exp(-dot(e, e) / 0.04);
  float ember_on = smoothstep(0.05, 0.12, p) * (1.0 - smoothstep(0.20, 0.30, p));
  vec2 e1 = (uv - vec2(x, 0.40)) * vec2(0.9, 1.05);
  vec2 e2 = (uv - vec2(x - 0.22, 0.72)) * vec2(1.1, 1.2);
  float d1 = exp(-dot(e1, e1) / 0.10), d2 = exp(-dot(e2, e2) / 0.045);
  float env = smoothstep(0.04, 0.16, p) * (1.0 - smoothstep(0.78, 0.94, p));
  float cover = clamp(band + 0.85 * ember * ember_on + 0.35 * d1 + 0.28 * d2, 0.0, 1.0) * env;
  vec3 colour = mix(vec3(0.45, 0.08, 0.02), vec3(0.86, 0.29, 0.07), smoothstep(0.2, 0.7, cover));
  colour = mix(colour, vec3(1.0, 0.72, 0.38), smoothstep(0.32, 0.46, p) * cover);
  float blow = smoothstep(0.40, 0.48, p) * (1.0 - smoothstep(0.55, 0.68, p));
  colour = mix(colour, vec3(1.0, 0.98, 0.95), blow);
  colour = mix(colour, vec3(0.75, 0.52, 0.32), smoothstep(0.62, 0.78, p) * (1.0 - blow));
  return vec4(colour, max(cover, blow * env));
}

// The hero look up to its grunge and grain, which film_apply adds; cut is 1 across a
// transition.
vec3 film_burn(FilmIn f, vec2 uv, vec2 pixel, vec3 rgb, float p, float cut) {
  float frame = film_frame(f), aspect = film_aspect(f);
  vec2 gp = pixel * 1080.0 / max(f.size.y, 1.0);
  int v = f.variant;
  float env = smoothstep(0.0, 0.18, p) * (1.0 - smoothstep(0.82, 1.0, p));
  float lamp = 0.85 + 0.3 * fh(frame, 3.0);
  rgb = film_wash(rgb, v, 0.75 * env);
  float vd = length((uv - 0.5) * vec2(1.0, 0.8)) * 1.5;
  rgb *= 1.0 - 0.55 * env * smoothstep(0.35, 1.1, vd);
  rgb *= 1.0 + (lamp - 1.0) * 0.6 * env;
  vec2 o = burn_origin(v);
  float jump = (fh(frame, 5.0) - 0.5) * 0.18;
  rgb = screen(rgb, light_bars(uv, 2.0 * p + jump, mix(o.x, 1.0 - o.x, p) + jump, v) * env * lamp);
  bool into = p < 0.5;
  float q = (into ? p : 1.0 - p) * 2.0 * cut;
  float d = burn_holes(uv, aspect, 0.5 * q + 0.02, frame, into ? 0.0 : 7.0);
  vec4 bc = burn_colour(d, v, lamp);
  rgb = screen(rgb, film_palette(v, 2) * 0.35 * exp(-1.8 * max(d - 1.0, 0.0)) * env);
  rgb = mix(rgb, bc.rgb, bc.a);
  if (env > 0.01) rgb = screen(rgb, soft_shapes(uv, aspect, p + 0.3 * jump) * film_palette(v, 1) * 0.7 * env);
  float mark_on = smoothstep(0.38, 0.47, p) * (1.0 - smoothstep(0.53, 0.62, p)) * cut;
  if (mark_on > 0.0)
    rgb = mix(rgb, mix(film_palette(v, 0), film_palette(v, 2), 0.3),
              0.85 * painted_marks(uv, aspect, gp, frame) * mark_on);
  float slip = burn_slip(p, frame);
  if (slip > 0.0) {
    float line = 1.0 - smoothstep(0.0, 0.02, abs(fract(uv.y + slip)));
    float top = 1.0 - smoothstep(0.0, 0.025, uv.y + slip - 1.0) * step(1.0, uv.y + slip);
    rgb = mix(rgb, vec3(0.02), clamp(line + 1.0 - top, 0.0, 1.0) * step(1.0 - slip, uv.y) * 0.9);
  }
  return rgb;
}

vec3 film_dust(vec3 rgb, vec2 pixel, float frame, float k, bool heavy) {
  vec2 cell = floor(pixel / 30.0);
  if (fhash(cell + 1.37 * frame) > (heavy ? 0.97 : 0.985)) {
    vec2 centre = (cell + vec2(fhash(cell + frame), fhash(cell - frame))) * 30.0;
    float r = 1.5 + 5.0 * fhash(1.7 * cell + frame);
    rgb *= 1.0 - (1.0 - smoothstep(0.4 * r, r, length(pixel - centre))) * 0.85 * k;
  }
  return rgb;
}

// The grunge, grain and flare steps are called from one place each, whatever the look: the
// shader compiler inlines every call, and the module would grow several times over.
vec3 film_apply(FilmIn f, vec2 uv, vec2 pixel, vec3 rgb) {
  float p = f.p, k = f.amount, time = f.time;
  float frame = film_frame(f), aspect = film_aspect(f);
  vec2 gp = pixel * 1080.0 / max(f.size.y, 1.0);
  int v = f.variant;
  bool heavy = v == 1;
  int look = f.look;
  float grunge_k = -1.0;  // below 0: no grunge
  bool grunge_heavy = false;
  float grain_k = 0.0;
  float flare_s = -1.0, flare_k = 0.0;
  if (look == 0) {
    rgb = film_burn(f, uv, pixel, rgb, p, 1.0);
    grunge_k = 0.9 * bell(p, 0.5, 0.3);
  } else if (look == 1) {
    float env = bell(p, 0.5, 0.26);
    float on = smoothstep(0.0, 0.2, p) * (1.0 - smoothstep(0.8, 1.0, p));
    rgb *= 1.0 - 0.55 * env;
    vec3 l = light_planes(uv, aspect, gp, p, time, v) * on;
    float cover = clamp(0.8 * max(l.r, max(l.g, l.b)), 0.0, 1.0);
    rgb = mix(rgb, min(l, vec3(1.0)), 0.6 * cover) + 0.55 * l;
    grain_k = 0.08 * env;
  } else if (look == 2) {
    float e = burn_field(uv, aspect, v) - burn_reach(p);
    float ember = exp(-pow(e / 0.012, 2.0)) * step(0.0, e);
    float char_ = smoothstep(0.0, 0.015, e) * (1.0 - smoothstep(0.03, 0.09, e));
    rgb *= 1.0 - 0.85 * char_;
    float flick = 0.8 + 0.2 * fnoise(pixel / 9.0 + 6.0 * time);
    rgb = screen(rgb, burn_ramp(0.6 + 0.4 * ember, 0) * ember * 1.4 * flick);
    rgb = screen(rgb, vec3(1.0, 0.45, 0.08) * exp(-max(e, 0.0) / 0.05) * step(0.0, e) * 0.35 * flick);
  } else if (look == 3) {
    float blow = bell(p, 0.5, v == 2 ? 0.22 : 0.14);
    vec3 tint = v == 1 ? vec3(1.0, 0.85, 0.6) : vec3(1.0);
    rgb = 1.0 - exp(-rgb * (1.0 + blow * (v == 2 ? 12.0 : 5.0)));
    rgb = mix(rgb, tint, 0.75 * blow);
    if (v == 3) rgb = mix(rgb, vec3(smoothstep(0.1, 0.9, luma709(rgb))), 0.6 * blow + 0.2);
  } else if (look == 4 || look == 5 || look == 7) {
    float env = look == 7 ? 0.4 + 0.6 * bell(p, 0.5, 0.3) : bell(p, 0.5, 0.28);
    grunge_k = ((heavy || look == 5) ? 1.0 : 0.75) * env;
    grunge_heavy = heavy || look == 5;
  } else if (look == 6) {
    if (v <= 2) {
      float roll = film_roll_amount(p, v);
      float y = fract(v == 1 ? uv.y - roll : uv.y + roll);
      float bar = (1.0 - smoothstep(0.0, 0.025, y)) + smoothstep(0.975, 1.0, y);
      rgb = mix(rgb, vec3(0.02), clamp(bar, 0.0, 1.0) * bell(p, 0.5, 0.3));
    }
    grunge_k = 0.5 * bell(p, 0.5, 0.25);
  } else if (look == 8) {
    vec3 colour = v == 1 ? vec3(1.0, 0.82, 0.55) : vec3(1.0);
    float a = bell(p, 0.5, 0.11);
    if (v == 2) a = max(bell(p, 0.36, 0.06), bell(p, 0.6, 0.08));
    if (v == 3) a = bell(p, 0.5, 0.25) * step(0.5, fract(9.0 * p));
    rgb = mix(1.0 - exp(-rgb * (1.0 + 6.0 * a)), colour, 0.85 * a);
  } else if (look == 11) {
    flare_s = p;
    flare_k = bell(p, 0.5, 0.3);
  } else if (look == 12) {
    float seam = v == 1 ? p : 1.0 - p;
    float bar = 1.0 - smoothstep(0.012, 0.03, abs(uv.y - seam));
    if (p >= 0.001 && p <= 0.999) rgb = mix(rgb, vec3(0.02), bar);
    rgb *= 1.0 + (fh(frame, 31.0) - 0.5) * 0.18 * bell(p, 0.5, 0.25);
  } else if (look == 13) {
    rgb = sprocket(rgb, uv, aspect, p, v);
    grunge_k = 0.3 * bell(p, 0.5, 0.3);
  } else if (look == 14) {
    float d = iris_distance(uv, aspect, v), r = iris_radius(p, v, aspect);
    float side = max(min(f.size.x, f.size.y), 1.0);
    if (v == 0) {
      float e = 2.0 / side;
      rgb *= 1.0 - smoothstep(r - e, r + e, d);
    }
    if (p >= 0.001 && p <= 0.999) {
      float px = 3.0 / side;
      rgb *= 1.0 - 0.8 * exp(-pow((d - r) / px, 2.0));
    }
  } else if (look == 15) {
    // One call site in a loop keeps a single copy of the edge.
    float edge[2];
    for (int j = 0; j < 2; ++j) edge[j] = ink_edge(uv, aspect, v, j == 0 ? ink_lead(p) : ink_follow(p));
    float lead = edge[0], follow = edge[1];
    vec3 ink = v == 2 ? vec3(0.13, 0.1, 0.08) : vec3(0.025, 0.022, 0.02);
    float sheen = 0.05 * film_fbm(uv * vec2(aspect, 1.0) * 6.0 + p);
    float body = step(lead, 0.0) * smoothstep(-0.004, 0.004, follow);
    float wet = step(0.0, lead) * exp(-lead / 0.03) * (0.55 + 0.45 * fnoise(gp / 2.5));
    rgb = mix(rgb, ink, clamp(0.9 * wet, 0.0, 1.0));
    rgb = mix(rgb, ink + sheen, body);
    float thin = step(follow, 0.0) * exp(follow / 0.02);
    rgb = mix(rgb, ink, 0.7 * thin);
    grain_k = 0.035 * bell(p, 0.5, 0.35);
  } else if (look == 16) {
    vec4 g = gate_leak(uv, p);
    rgb = mix(rgb, g.rgb, g.a * k);
  } else if (look == 32) {
    float q = fract(time / 4.0 + 0.31 * float(v));
    vec4 b = burn_light(uv, aspect, 0.55 * q, time, v);
    rgb = screen(rgb, b.rgb * b.a * bell(q, 0.28, 0.16) * k);
    grunge_k = 0.25 * k;
  } else if (look == 33) {
    rgb = screen(rgb, leak_light(uv, aspect, fract(time / 6.0), v) * 0.75 * k);
  } else if (look == 34 || look == 35) {
    grunge_k = k;
    grunge_heavy = heavy || look == 35;
  } else if (look == 36) {
    rgb = film_dust(rgb, pixel, frame, k, heavy);
  } else if (look == 38) {
    rgb *= 1.0 + (fh(frame, 1.0) - 0.5) * (heavy ? 0.25 : 0.12) * k;
  } else if (look == 39) {
    float g = fhash(floor(pixel / (heavy ? 2.5 : 1.5)) + vec2(13.1, 7.7) * frame) - 0.5;
    rgb += g * (heavy ? 0.16 : 0.08) * k;
  } else if (look == 40) {
    flare_s = 0.5 + 0.45 * sin(0.4 * time);
    flare_k = 0.7 * k;
  } else if (look == 41) {
    rgb *= 1.0 + (fh(frame, 1.0) - 0.5) * 0.14 * k;
    rgb *= 1.0 - 0.5 * k * smoothstep(0.3, 1.05, 1.414 * length(uv - 0.5));
    grunge_k = 0.4 * k;
  }

  if (flare_s >= -0.5) rgb = screen(rgb, flare_light(uv, aspect, flare_s, v) * flare_k);
  if (look == 11) rgb = mix(rgb, vec3(1.0, 0.98, 0.95), 0.6 * bell(p, 0.5, 0.06));
  if (grunge_k >= 0.0) rgb = grunge(rgb, uv, pixel, time, grunge_k, grunge_heavy);
  if (look == 0) {
    float env = smoothstep(0.0, 0.18, p) * (1.0 - smoothstep(0.82, 1.0, p));
    grain_k = (0.06 + 0.2 * env) * (0.55 + 0.45 * (1.0 - luma709(rgb)));
  }
  if (grain_k > 0.0) rgb += film_grain(gp, frame) * grain_k;

  if (look == 4 || look == 5 || look == 7) {
    float env = look == 7 ? 0.4 + 0.6 * bell(p, 0.5, 0.3) : bell(p, 0.5, 0.28);
    if (look == 5 && v == 2) {
      float x = fh(floor(8.0 * time), 91.0);
      float tear = exp(-pow((uv.x - x - 0.05 * uv.y) / 0.006, 2.0)) * env;
      rgb = mix(rgb, vec3(1.0, 0.97, 0.9), tear);
    }
    rgb = film_tone(rgb, look == 5 ? 0 : v,
                    smoothstep(0.0, 0.25, p) * (1.0 - smoothstep(0.75, 1.0, p)));
    if (look == 4) rgb = mix(rgb, vec3(1.0, 0.95, 0.85), 0.7 * bell(p, 0.5, 0.04));
  } else if (look >= 34 && look <= 39 || look == 41) {
    rgb = film_tone(rgb, v, k);
    if (look == 34) rgb *= 1.0 - 0.35 * k * smoothstep(0.4, 1.0, 1.414 * length(uv - 0.5));
  }
  return clamp(rgb, 0.0, 1.0);
}

// Whether a look number is one the module draws.
bool film_look_known(int look) { return (look >= 0 && look <= 16) || (look >= 32 && look <= 41); }
