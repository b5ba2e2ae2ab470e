// Reveal masks and transition light, put in front of every layer shader. Masks are evaluated
// in output pixels (the fragment position), so every kind of layer is masked the same way and
// the native preview and the export use the same math.
// box: centre x, y, half width, half height (px). m: code (kind, +16 inverted), amount, angle,
// feather (px); for kind 15 z is the film look and w its variant; for 13 and 14 y is a radius.

const float QM_PI = 3.14159265;

float transition_hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

float film_noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  float a = transition_hash(i);
  float b = transition_hash(i + vec2(1.0, 0.0));
  float c = transition_hash(i + vec2(0.0, 1.0));
  float d = transition_hash(i + vec2(1.0, 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

uint fhash_u(uint x) {
  uint h = x * 747796405u + 2891336453u;
  h = ((h >> ((h >> 28u) + 4u)) ^ h) * 277803737u;
  return (h >> 22u) ^ h;
}

float fhash(vec2 p) {
  return float(fhash_u(floatBitsToUint(p.x) ^ fhash_u(floatBitsToUint(p.y) + 0x9e3779b9u))) /
         4294967295.0;
}

float fnoise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  float a = fhash(i);
  float b = fhash(i + vec2(1.0, 0.0));
  float c = fhash(i + vec2(0.0, 1.0));
  float d = fhash(i + vec2(1.0, 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

float film_fbm(vec2 p) {
  return 0.55 * fnoise(p) + 0.3 * fnoise(2.03 * p + 17.0) + 0.15 * fnoise(4.01 * p + 31.0);
}

vec2 box_uv(vec2 px, vec4 box) { return (px - box.xy) / max(2.0 * box.zw, vec2(1.0)) + 0.5; }
float box_aspect(vec4 box) { return box.z / max(box.w, 1.0); }

float transition_front(vec2 uv, float progress, int kind) {
  float wave = 0.035 * sin(97.0 * uv.y) + 0.055 * sin(23.0 * uv.y + 11.0 * progress);
  if (kind == 8) wave = 0.12 * sin(8.0 * uv.y + 5.0 * progress) + 0.025 * sin(59.0 * uv.y);
  if (kind == 9) wave = 0.24 * sin(38.0 * uv.y + 3.0 * sin(9.0 * uv.y));
  return mix(-0.35, 1.35, progress) + wave * sin(QM_PI * progress);
}

vec2 bezier(vec2 a, vec2 b, vec2 c, vec2 d, float t) {
  float s = 1.0 - t;
  return s * s * s * a + 3.0 * s * s * t * b + 3.0 * s * t * t * c + t * t * t * d;
}

float segment_distance(vec2 p, vec2 a, vec2 b) {
  vec2 ab = b - a;
  float t = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-12), 0.0, 1.0);
  return length(p - a - ab * t);
}

float stroke_distance(vec2 uv, float aspect, float progress, int index) {
  vec2 pts[16] = vec2[](vec2(-0.25, 0.85), vec2(1.6, -0.65), vec2(-0.55, 0.1), vec2(1.25, 0.9),
                        vec2(1.2, -0.2), vec2(-0.8, 1.1), vec2(1.8, 1.25), vec2(-0.2, 0.25),
                        vec2(-0.2, 0.05), vec2(1.3, 1.45), vec2(1.1, -0.6), vec2(-0.25, 1.1),
                        vec2(-0.2, 0.65), vec2(1.8, 0.5), vec2(-0.5, 0.0), vec2(1.2, 0.3));
  float head = clamp((progress - 0.04 - 0.07 * float(index)) * 2.05, 0.0, 1.0);
  if (head <= 0.0) return 100.0;
  float tail = max(0.0, head - 0.65);
  vec2 k = vec2(aspect, 1.0) / min(aspect, 1.0);
  vec2 q = uv * k;
  vec2 a = pts[index * 4], b = pts[index * 4 + 1], c = pts[index * 4 + 2], d = pts[index * 4 + 3];
  float best = 100.0;
  for (int s = 0; s < 24; ++s) {
    float t0 = max(float(s) / 24.0, tail);
    float t1 = min(float(s + 1) / 24.0, head);
    if (t1 <= t0) continue;
    best = min(best, segment_distance(q, bezier(a, b, c, d, t0) * k, bezier(a, b, c, d, t1) * k));
  }
  return best;
}

vec4 dynamic_transition_light(vec2 px, vec4 box, vec4 m, int kind) {
  float p = clamp(m.y, 0.0, 1.0);
  if (p <= 0.001 || p >= 0.999) return vec4(0.0);
  float envelope = smoothstep(0.03, 0.22, p) * (1.0 - smoothstep(0.7, 1.0, p));
  vec2 uv = box_uv(px, box);
  float aspect = box_aspect(box);
  if (kind == 10) {
    float core = 0.0, halo = 0.0;
    for (int i = 0; i < 4; ++i) {
      float dist = stroke_distance(uv, aspect, p, i);
      float width = 0.014 + 0.018 * (0.5 + 0.5 * sin(21.0 * p + 2.0 * float(i)));
      core = max(core, exp(-pow(dist / width, 2.0)));
      halo = max(halo, exp(-pow(dist / (4.5 * width), 2.0)));
    }
    float flash = 0.72 * exp(-pow((p - 0.51) / 0.085, 2.0));
    vec3 col = mix(vec3(0.22, 0.85, 1.0), vec3(1.0, 0.98, 0.86), smoothstep(0.05, 0.65, core));
    col = mix(col, vec3(1.0), flash);
    return vec4(col, clamp(core + 0.3 * halo + flash, 0.0, 1.0) * envelope);
  }
  if (kind == 11) {
    float time = floor(32.0 * p);
    vec2 drift = vec2(4.0 * p, -3.0 * p);
    float clouds = 0.55 * film_noise(uv * vec2(4.0, 6.0) + drift) +
                   0.3 * film_noise(uv * vec2(13.0, 18.0) + 2.0 * drift) +
                   0.15 * film_noise(uv * vec2(37.0, 42.0) - drift);
    float speckle = transition_hash(floor(px / 1.5) + time);
    float flash = exp(-pow((p - 0.5) / 0.12, 2.0));
    float pulse = 0.7 + 0.3 * transition_hash(vec2(time, 2.0));
    float warm = smoothstep(0.25, 0.8, clouds + 0.15 * sin(20.0 * p));
    vec3 col = mix(vec3(0.04, 0.18, 0.65), vec3(1.0, 0.17, 0.015), warm);
    col = mix(col, vec3(1.0, 0.78, 0.23), flash * (0.4 + 0.6 * clouds));
    float scratch = exp(-pow((uv.y + 0.06 * uv.x - fract(2.2 * p)) / 0.0025, 2.0));
    float dust = 0.8 * step(0.995, speckle);
    col = mix(col, vec3(1.0, 0.85, 0.52), clamp(scratch + dust, 0.0, 1.0));
    col = clamp(col + (speckle - 0.5) * 0.26, 0.0, 1.0);
    float a = clamp((0.38 + 0.45 * clouds) * pulse + 0.65 * flash + 0.5 * scratch + 0.3 * dust,
                    0.0, 1.0);
    return vec4(col, a * envelope);
  }
  // 12: prism flare
  vec2 centre = vec2(0.2 + 0.65 * p, 1.25 - 1.8 * p);
  vec2 q = (uv - centre) * vec2(aspect, 1.0) / min(aspect, 1.0);
  float flash = exp(-pow((p - 0.51) / 0.115, 2.0));
  float bloom = exp(-dot(q, q) / (0.018 + 0.85 * flash));
  float vertical = exp(-pow(q.x / (0.018 + 0.12 * flash), 2.0));
  float streak = exp(-pow((q.y + 0.25 * q.x) / 0.025, 2.0));
  float prism = 0.5 + 0.5 * sin(8.0 * q.x + 3.0 * q.y + 11.0 * p);
  vec3 col = mix(vec3(1.0, 0.36, 0.045), vec3(0.15, 0.9, 1.0), prism);
  col = mix(col, vec3(1.0, 1.0, 0.88), clamp(bloom + flash, 0.0, 1.0));
  float a = clamp(0.8 * bloom + 0.45 * vertical + 0.3 * streak + flash, 0.0, 1.0);
  return vec4(col, a * envelope);
}

vec4 transition_light(vec2 px, vec4 box, vec4 m) {
  int kind = int(roundEven(m.x)) % 16;
  if (kind >= 10 && kind <= 12) return dynamic_transition_light(px, box, m, kind);
  if (kind < 7 || kind > 9 || m.y <= 0.001 || m.y >= 0.999) return vec4(0.0);
  float progress = clamp(m.y, 0.0, 1.0);
  float envelope = sin(QM_PI * progress);
  vec2 uv = box_uv(px, box);
  float front = transition_front(uv, progress, kind);
  float d = abs(uv.x - front);
  float grain = transition_hash(floor(px / 2.0) + floor(30.0 * progress));
  vec3 col;
  float a;
  if (kind == 7) {
    float edge = exp(-1800.0 * d * d);
    float film = exp(-30.0 * d * d) * (0.2 + 0.35 * grain);
    float scratch = pow(max(0.0, sin(140.0 * uv.y + sin(17.0 * uv.x))), 90.0);
    col = mix(vec3(0.05, 0.55, 0.95), vec3(1.0, 0.68, 0.22), clamp(edge + scratch, 0.0, 1.0));
    col = mix(col, vec3(1.0), 0.8 * edge);
    a = clamp(edge + film + 0.6 * scratch * exp(-20.0 * d * d), 0.0, 1.0);
  } else if (kind == 8) {
    float hot = exp(-1600.0 * d * d);
    float flare = exp(-100.0 * d * d);
    col = uv.x < front ? vec3(1.0, 0.48, 0.06) : vec3(0.2, 0.9, 1.0);
    col = mix(col, vec3(1.0, 1.0, 0.85), hot);
    a = clamp(hot + 0.8 * flare, 0.0, 1.0);
  } else {
    float line = exp(-9000.0 * d * d);
    float glow = 0.6 * exp(-800.0 * d * d);
    col = mix(vec3(0.4, 0.9, 1.0), vec3(1.0, 0.95, 0.72), line);
    a = clamp(line + glow, 0.0, 1.0);
  }
  return vec4(col, a * envelope);
}

vec2 burn_origin(int variant) {
  if (variant == 1) return vec2(1.05, 0.55);
  if (variant == 2) return vec2(0.5, 1.1);
  if (variant == 3) return vec2(-0.05, -0.05);
  return vec2(-0.08, 0.45);
}

float burn_field(vec2 uv, float aspect, int variant) {
  vec2 k = vec2(aspect, 1.0) / max(aspect, 1.0);
  vec2 q = uv * k;
  float n = film_fbm(5.0 * q);
  if (variant == 1) {
    float d = 1e9;
    for (int i = 0; i < 5; ++i) {
      vec2 c = (0.15 + 0.7 * vec2(fhash(vec2(float(i), 3.0)), fhash(vec2(float(i), 9.0)))) * k;
      d = min(d, length(q - c) * (1.0 + 0.6 * fhash(vec2(float(i), 5.0))));
    }
    return clamp(1.25 * d + 0.35 * (n - 0.5), 0.0, 1.0);
  }
  if (variant == 2) {
    float e = min(min(uv.x, 1.0 - uv.x), min(uv.y, 1.0 - uv.y));
    return clamp(2.3 * e + 0.35 * (n - 0.5), 0.0, 1.0);
  }
  if (variant == 3) return clamp(0.62 * length(q - k) + 0.35 * (n - 0.5), 0.0, 1.0);
  return clamp(1.15 * length(q - 0.5 * k) + 0.4 * (n - 0.5), 0.0, 1.0);
}

float burn_reach(float p) { return 1.25 * p - 0.08; }
float ink_lead(float p) { return clamp(p / 0.72, 0.0, 1.0); }
float ink_follow(float p) { return clamp((p - 0.22) / 0.78, 0.0, 1.0); }

float ink_shape(vec2 q, vec2 k, vec2 uv, int variant, float grow, vec2 warp) {
  vec2 w = q + 0.22 * warp;
  if (variant == 1) {
    float d = 1e9;
    for (int i = 0; i < 5; ++i) {
      float fi = float(i);
      vec2 c = (0.15 + 0.7 * vec2(fhash(vec2(fi, 13.0)), fhash(vec2(fi, 17.0)))) * k;
      float r = max(grow - 0.09 * fi, 0.0) * 1.25 * (0.7 + 0.5 * fhash(vec2(fi, 19.0)));
      d = min(d, length(w - c) - r);
    }
    return d;
  }
  if (variant == 2) return (uv.x + 0.35 * warp.y) * k.x - grow * (k.x + 0.6) + 0.15;
  if (variant == 3)
    return (0.8 * uv.x * k.x + 0.55 * abs(uv.y - 0.5) +
            0.35 * (fnoise(vec2(1.5 * uv.x, 34.0 * uv.y)) - 0.5)) -
           grow * (0.8 * k.x + 0.6) + 0.1;
  return length(w - 0.5 * k) - 0.58 * grow * length(k);
}

float ink_edge(vec2 uv, float aspect, int variant, float p) {
  vec2 k = vec2(aspect, 1.0) / min(aspect, 1.0);
  vec2 q = uv * k;
  float pc = clamp(p, 0.0, 1.0);
  float grow = 0.6 * pc * pc * (3.0 - 2.0 * pc) + 0.4 * pc;
  float rough = ink_shape(q, k, uv, variant, grow, vec2(0.0));
  if (abs(rough) > 0.4) return rough;
  vec2 flow = vec2(0.6 * p, -0.4 * p);
  vec2 warp = vec2(film_fbm(2.6 * q + flow), film_fbm(2.6 * q + 5.2 - flow)) - 0.5;
  float d = ink_shape(q, k, uv, variant, grow, warp);
  float across = 6.0 * uv.y;
  if (variant == 3) across = 8.0 * uv.y;
  if (variant == 0) {
    vec2 r = q + 0.22 * warp - 0.5 * k;
    across = 3.0 * atan(r.y, r.x);
  } else if (variant == 1) {
    vec2 w = q + 0.22 * warp;
    float best = 1e9;
    vec2 nearest = 0.5 * k;
    for (int i = 0; i < 5; ++i) {
      float fi = float(i);
      vec2 c = (0.15 + 0.7 * vec2(fhash(vec2(fi, 13.0)), fhash(vec2(fi, 17.0)))) * k;
      float score = length(w - c) + 0.09 * fi;
      if (score < best) {
        best = score;
        nearest = c;
      }
    }
    vec2 r = w - nearest;
    across = 3.0 * atan(r.y, r.x);
  }
  float hair = 0.09 * pow(fnoise(vec2(14.0 * across, 3.0 * d - 2.0 * p)), 3.0) +
               0.05 * pow(fnoise(vec2(45.0 * across, 8.0 * d)), 4.0);
  d -= hair * smoothstep(0.0, 0.15, grow) * (variant == 3 ? 0.45 : 1.0);
  vec2 cell = floor(q / 0.045);
  if (fhash(cell + 3.3) > 0.82) {
    vec2 centre = (cell + vec2(fhash(cell + 5.1), fhash(cell + 7.9))) * 0.045;
    float radius = 0.003 + 0.012 * fhash(cell + 9.4);
    if (length(q - centre) < radius && d > 0.0 && d < 0.11) d = -0.001;
  }
  return d;
}

vec2 iris_centre(int variant) { return variant == 3 ? vec2(0.0, 1.0) : vec2(0.5); }

float iris_distance(vec2 uv, float aspect, int variant) {
  vec2 d = (uv - iris_centre(variant)) * vec2(aspect, 1.0) / min(aspect, 1.0);
  if (variant == 2) d.x *= 0.62;
  return length(d);
}

float iris_radius(float p, int variant, float aspect) {
  float far = sqrt(aspect * aspect + 1.0) / min(aspect, 1.0) * (variant == 3 ? 1.0 : 0.5) + 0.05;
  return variant == 0 ? far * abs(1.0 - 2.0 * p) : far * p;
}

float film_stutter(float p, float lo, float hi) {
  if (p < lo) return 1.0;
  if (p >= hi) return 0.0;
  float k = (p - lo) / (hi - lo);
  float frame = floor(26.0 * p);
  return fhash(vec2(frame, 4.0)) > k ? 1.0 : 0.0;
}

float film_mask(vec2 px, vec4 box, vec4 m) {
  float p = clamp(m.y, 0.0, 1.0);
  int look = int(roundEven(m.z));
  int variant = int(roundEven(m.w));
  vec2 uv = box_uv(px, box);
  float aspect = box_aspect(box);
  if (look == 1 || look == 7) return 1.0 - smoothstep(0.2, 0.8, p);
  if (look == 3) return 1.0 - smoothstep(0.38, 0.62, p);
  if (look == 2) {
    float f = burn_field(uv, aspect, variant);
    return smoothstep(burn_reach(p) - 0.006, burn_reach(p) + 0.006, f);
  }
  if (look == 15) {
    float e = ink_edge(uv, aspect, variant, ink_lead(p));
    float px1 = 1.0 / max(2.0 * min(box.z, box.w), 1.0);
    return smoothstep(-px1, px1, e);
  }
  if (look == 4 || look == 5) return film_stutter(p, 0.3, 0.7);
  if (look == 0) return film_stutter(p, 0.36, 0.62);
  if (look == 8 && variant == 3) return film_stutter(p, 0.25, 0.75);
  if (look == 9 || look == 12 || look == 13) return 1.0;
  if (look == 10) return 1.0 - smoothstep(0.42, 0.58, p);
  if (look == 14 && variant != 0) {
    float r = iris_radius(p, variant, aspect);
    float f = 2.0 / max(2.0 * min(box.z, box.w), 1.0);
    return smoothstep(r - f, r + f, iris_distance(uv, aspect, variant));
  }
  return p < 0.5 ? 1.0 : 0.0;
}

// all_kinds false leaves out the light-edge, cover and film kinds (7 to 12, 15): callers that
// know a layer uses none of them get a much smaller shader.
float reveal_mask_of(vec2 px, vec4 box, vec4 m, bool all_kinds) {
  int code = int(roundEven(m.x));
  if (code <= 0) return 1.0;
  int kind = code % 16;
  vec2 p = px - box.xy;
  float amount = clamp(m.y, 0.0, 1.0);
  float f = max(m.w, 0.5);
  vec2 dir = vec2(cos(m.z), sin(m.z));
  float reach = abs(box.z * dir.x) + abs(box.w * dir.y);
  float a = 1.0;
  if (kind == 1) {
    float edge = -(reach + f) + 2.0 * (reach + f) * amount;
    a = 1.0 - smoothstep(edge - f, edge + f, dot(p, dir));
  } else if (kind == 2) {
    float r = (length(box.zw) + f) * amount;
    a = 1.0 - smoothstep(r - f, r + f, length(p));
  } else if (kind == 3) {
    float span = 2.0 * reach / 8.0;
    float u = fract((dot(p, dir) + reach) / max(span, 0.001));
    a = amount >= 0.999 ? 1.0 : clamp((amount - u) * span / f + 0.5, 0.0, 1.0);
  } else if (kind == 4) {
    float edge = (reach + f) * amount;
    a = 1.0 - smoothstep(edge - f, edge + f, abs(dot(p, dir)));
  } else if (kind == 5) {
    float r = (box.z + box.w + f) * amount;
    a = 1.0 - smoothstep(r - f, r + f, abs(p.x) + abs(p.y));
  } else if (all_kinds && kind >= 10 && kind <= 12) {
    a = smoothstep(0.46, 0.54, amount);
  } else if (all_kinds && kind == 15) {
    a = film_mask(px, box, m);
  } else if (all_kinds && kind >= 7 && kind <= 9) {
    vec2 uv = box_uv(px, box);
    float e = transition_front(uv, amount, kind);
    float feather = max(f / max(2.0 * box.z, 1.0), 0.002);
    a = smoothstep(-feather, feather, e - uv.x);
  } else if (kind == 6) {
    float d = max(abs(p.x) - box.z, abs(p.y) - box.w);
    a = 1.0 - smoothstep(-f, f, d);
  } else if (kind == 13 || kind == 14) {
    float c = cos(m.z), s = sin(m.z);
    vec2 q = vec2(c * p.x + s * p.y, -s * p.x + c * p.y);
    float d;
    if (kind == 13) {
      float r = clamp(m.y, 0.0, min(box.z, box.w));
      vec2 e = abs(q) - box.zw + r;
      d = length(max(e, 0.0)) + min(max(e.x, e.y), 0.0) - r;
    } else {
      d = (length(q / max(box.zw, vec2(1.0))) - 1.0) * min(box.z, box.w);
    }
    a = 1.0 - smoothstep(-f, f, d);
  }
  if (code >= 16) a = 1.0 - a;
  return a;
}

float reveal_mask(vec2 px, vec4 box, vec4 m) { return reveal_mask_of(px, box, m, true); }

float corner_at(vec2 p, vec4 c, float r) {
  if (c.x <= 0.0 && c.y <= 0.0 && c.z <= 0.0 && c.w <= 0.0) return r;
  if (p.x < 0.0) return p.y < 0.0 ? c.x : c.w;
  return p.y < 0.0 ? c.y : c.z;
}
