// Device bodies (phone, tablet, laptop, desktop display) drawn as solid objects: each pixel
// casts a ray into a distance-field model in the screen's own space (x right, y down, z away,
// in screen widths from the screen's centre, the glass at z = 0), lit by a fixed studio.
// A prelude of the shape layers; the caller adds the scene's lights.

struct DeviceHit {
  bool hit;
  float nearest;  // closest approach of a missed ray, screen widths
  vec3 rgb;
  vec3 at;      // the hit in px from the screen centre, turned as seen (z away)
  vec3 normal;  // as seen
};

// The device's turn, as the shape and video layers turn a layer: rotation, then about x by
// -tilt x, then about y by tilt y (y down).
vec3 device_turn(vec3 p, vec3 t) {
  float c = cos(t.x), s = sin(t.x);
  p = vec3(c * p.x - s * p.y, s * p.x + c * p.y, p.z);
  float ax = -t.y;
  p = vec3(p.x, p.y * cos(ax) - p.z * sin(ax), p.y * sin(ax) + p.z * cos(ax));
  float ay = t.z;
  return vec3(p.x * cos(ay) + p.z * sin(ay), p.y, -p.x * sin(ay) + p.z * cos(ay));
}

vec3 device_unturn(vec3 p, vec3 t) {
  float ay = -t.z;
  p = vec3(p.x * cos(ay) + p.z * sin(ay), p.y, -p.x * sin(ay) + p.z * cos(ay));
  float ax = t.y;
  p = vec3(p.x, p.y * cos(ax) - p.z * sin(ax), p.y * sin(ax) + p.z * cos(ax));
  float c = cos(-t.x), s = sin(-t.x);
  return vec3(c * p.x - s * p.y, s * p.x + c * p.y, p.z);
}

float sd_round_rect(vec2 p, vec2 half_size, float r) {
  r = min(r, min(half_size.x, half_size.y));
  vec2 q = abs(p) - half_size + r;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

// A rounded rectangle in x, y extruded between z0 and z1, its edges rounded by e.
float sd_slab(vec3 p, vec2 half_size, float corner, float z0, float z1, float e) {
  float hz = (z1 - z0) / 2.0;
  e = min(e, min(hz, min(half_size.x, half_size.y)));
  float d2 = sd_round_rect(p.xy, half_size - e, max(corner - e, 0.0));
  vec2 w = vec2(d2, abs(p.z - (z0 + z1) / 2.0) - (hz - e));
  return min(max(w.x, w.y), 0.0) + length(max(w, 0.0)) - e;
}

float sd_box(vec3 p, vec3 half_size, float e) {
  vec3 q = abs(p) - half_size + e;
  return length(max(q, 0.0)) + min(max(q.x, max(q.y, q.z)), 0.0) - e;
}

// Device parameters: kind (1 phone, 2 tablet, 3 laptop, else desktop), screen height, lid.
struct DeviceModel {
  int kind;
  float aspect;
  float lid;
};

const float kLaptopHalf = 0.518;
const float kLaptopLidBottom = 0.05;  // below the screen, to the hinge
const float kLaptopDeck = 0.86;
const float kLaptopBase = 0.036;

vec3 laptop_hinge(DeviceModel m) { return vec3(0.0, m.aspect / 2.0 + kLaptopLidBottom, 0.007); }
// Along the deck away from the hinge, and its normal towards the deck's underside.
vec3 laptop_along(DeviceModel m) {
  float phi = QM_PI - m.lid;
  return vec3(0.0, cos(phi), -sin(phi));
}
vec3 laptop_under(DeviceModel m) {
  float phi = QM_PI - m.lid;
  return vec3(0.0, sin(phi), cos(phi));
}

// Distance to the device and its material at p: 0 black glass, 1 body metal, 2 keys.
vec2 device_field(vec3 p, DeviceModel m) {
  if (m.kind == 1) {
    float body = sd_slab(p, vec2(0.534, m.aspect / 2.0 + 0.034), 0.188, 0.0, 0.123, 0.03);
    vec3 plate = p - vec3(-0.26, -m.aspect / 2.0 + 0.3, 0.133);
    float camera = sd_box(plate, vec3(0.22, 0.22, 0.01), 0.08);
    return vec2(min(body, camera), 1.0);
  }
  if (m.kind == 2) {
    float l = max(1.0, m.aspect);
    float body = sd_slab(p, vec2(0.5 + 0.033 * l, m.aspect / 2.0 + 0.033 * l), 0.045 * l, 0.0,
                         0.0195 * l, 0.006 * l);
    return vec2(body, 1.0);
  }
  if (m.kind == 3) {
    float top = -m.aspect / 2.0 - 0.028;
    float lid_h = (m.aspect / 2.0 + kLaptopLidBottom - top) / 2.0;
    float lid = sd_slab(p - vec3(0.0, top + lid_h, 0.0), vec2(kLaptopHalf, lid_h), 0.02, 0.0,
                        0.014, 0.004);
    vec3 q = p - laptop_hinge(m);
    vec3 local = vec3(q.x, dot(q, laptop_along(m)), dot(q, laptop_under(m)));
    float deck = sd_box(local - vec3(0.0, kLaptopDeck / 2.0, kLaptopBase / 2.0),
                        vec3(kLaptopHalf, kLaptopDeck / 2.0, kLaptopBase / 2.0), 0.008);
    // Six rows of fourteen keys in the keyboard half of the deck, a space bar below them.
    vec2 kb = vec2(local.x, local.y - 0.26);
    float keys = 1e9;
    if (abs(kb.x) < 0.72 * kLaptopHalf && kb.y > -0.2 && kb.y < 0.13 && local.z < 0.004) {
      vec2 cell = vec2(2.0 * 0.72 * kLaptopHalf / 14.0, 0.33 / 7.0);
      vec2 g = (kb - vec2(-0.72 * kLaptopHalf, -0.2)) / cell;
      vec2 f = fract(g) - 0.5;
      bool space = g.y > 6.0 && abs(kb.x) < 0.22;
      bool key = g.y < 6.0 || space;
      if (key) keys = max(abs(f.x) * cell.x - cell.x * 0.4, abs(f.y) * cell.y - cell.y * 0.4);
    }
    float lid_or_deck = min(lid, deck);
    return vec2(lid_or_deck, keys < 0.0 ? 2.0 : 1.0);
  }
  float panel = sd_slab(p, vec2(0.522, m.aspect / 2.0 + 0.022), 0.008, 0.0, 0.028, 0.004);
  float bottom = m.aspect / 2.0 + 0.19;
  float plate = sd_box(p - vec3(0.0, bottom * 0.5, 0.07), vec3(0.07, bottom * 0.5, 0.01), 0.006);
  float foot = sd_box(p - vec3(0.0, bottom - 0.006, 0.05), vec3(0.2, 0.006, 0.14), 0.005);
  return vec2(min(panel, min(plate, foot)), 1.0);
}

// Front faces inside the screen's frame are glass; an edge soft over `soft` screen widths.
float glass_share(vec3 p, vec3 n, DeviceModel m, float soft) {
  if (m.kind == 3 && dot(p - laptop_hinge(m), laptop_along(m)) > 0.0) return 0.0;
  float facing = smoothstep(-0.5, -0.9, n.z);
  vec2 half_size = m.kind == 1   ? vec2(0.522, m.aspect / 2.0 + 0.022)
                   : m.kind == 2 ? vec2(0.5 + 0.028 * max(1.0, m.aspect), m.aspect / 2.0 + 0.028 * max(1.0, m.aspect))
                   : m.kind == 3 ? vec2(0.5 + 0.012, m.aspect / 2.0 + 0.012)
                                 : vec2(0.512, m.aspect / 2.0 + 0.012);
  float corner = m.kind == 1 ? 0.176 : m.kind == 2 ? 0.04 * max(1.0, m.aspect) : 0.01;
  float inside = 1.0 - smoothstep(-soft, soft, sd_round_rect(p.xy, half_size, corner));
  return facing * inside * (p.z < 0.01 ? 1.0 : 0.0);
}

vec3 device_normal(vec3 p, DeviceModel m) {
  const vec2 k = vec2(1.0, -1.0);
  const float h = 0.0008;
  return normalize(k.xyy * device_field(p + k.xyy * h, m).x + k.yyx * device_field(p + k.yyx * h, m).x +
                   k.yxy * device_field(p + k.yxy * h, m).x + k.xxx * device_field(p + k.xxx * h, m).x);
}

vec3 roll_off(vec3 c) {
  vec3 over = max(c - 0.8, 0.0);
  return min(c, vec3(0.8)) + 0.2 * (1.0 - exp(-over / 0.2));
}

// `fill` screen centre (px) and width (px), kind; `turn` rotation, tilt x, tilt y, lid (rad);
// `body` the finish; `extra` screen height (widths), ball radius (widths), 2: only what lies
// in front of the glass. `eye_px` the eye in output px (z towards the viewer is negative).
DeviceHit device_trace(vec2 px, vec4 fill, vec4 turn, vec3 body, vec4 extra, vec3 eye_px) {
  DeviceHit r;
  r.hit = false;
  r.nearest = 1e9;
  r.rgb = vec3(0.0);
  r.at = vec3(0.0);
  r.normal = vec3(0.0, 0.0, -1.0);
  float s = max(fill.z, 1.0);
  DeviceModel m;
  int code = int(roundEven(fill.w));
  m.kind = code == 1 || code == 2 || code == 3 ? code : 4;
  m.aspect = extra.x;
  m.lid = turn.w;
  vec3 t = turn.xyz;
  vec3 eye = device_unturn((eye_px - vec3(fill.xy, 0.0)) / s, t);
  vec3 dir = normalize(device_unturn(vec3(px - fill.xy, 0.0) / s - (eye_px - vec3(fill.xy, 0.0)) / s, t));
  // Only where the ray meets the ball that holds the device.
  float R = max(extra.y, 0.01);
  float b = dot(eye, dir);
  float c = dot(eye, eye) - R * R;
  float disc = b * b - c;
  if (disc < 0.0) return r;
  float root = sqrt(disc);
  float t0 = max(-b - root, 0.0), t1 = -b + root;
  float d = t0;
  vec2 f = vec2(1e9, 1.0);
  for (int i = 0; i < 72; ++i) {
    f = device_field(eye + dir * d, m);
    r.nearest = min(r.nearest, f.x);
    if (f.x < 0.0005) {
      r.hit = true;
      break;
    }
    d += f.x;
    if (d > t1) break;
  }
  if (!r.hit) return r;
  vec3 p = eye + dir * d;
  if (extra.z > 1.5 && p.z > -0.003) {
    r.hit = false;
    r.nearest = 1e9;
    return r;
  }
  vec3 n = device_normal(p, m);
  // Darkened where the body crowds itself.
  float crowd = 0.0;
  for (int k = 1; k <= 3; ++k) {
    float h = 0.012 * float(k);
    crowd += (h - device_field(p + n * h, m).x) / float(k);
  }
  float ao = clamp(1.0 - 18.0 * crowd, 0.45, 1.0);
  // The studio, fixed in view: a dim room, a large soft light above and in front, a tall
  // strip light on each side.
  vec3 nv = device_turn(n, t);
  vec3 view = normalize(device_turn(dir, t));
  vec3 refl = reflect(view, nv);
  vec3 key = normalize(vec3(0.0, -0.7, -0.7));
  vec3 left = normalize(vec3(-1.0, -0.15, -0.35)), right = normalize(vec3(1.0, -0.15, -0.35));
  float diffuse = 0.18 + 0.55 * max(dot(nv, key), 0.0) +
                  0.22 * (max(dot(nv, left), 0.0) + max(dot(nv, right), 0.0));
  float soft_glint = pow(max(dot(refl, key), 0.0), 8.0);
  float strips = pow(max(dot(refl, left), 0.0), 60.0) + pow(max(dot(refl, right), 0.0), 60.0);
  // Brushed metal: the finish with a broad sheen; polished edges catch the strips.
  vec3 metal = body * diffuse + mix(body, vec3(1.0), 0.6) * (0.25 * soft_glint + 0.5 * strips);
  vec3 glass = vec3(0.015, 0.016, 0.02) + vec3(0.35) * soft_glint + vec3(0.6) * strips;
  vec3 keys = vec3(0.06) * diffuse + vec3(0.1) * soft_glint;
  float g = glass_share(p, n, m, 1.2 / s);
  vec3 rgb = f.y > 1.5 ? keys : mix(metal, glass, g);
  r.rgb = roll_off(rgb * ao);
  r.at = device_turn(p, t) * s;
  r.normal = nv;
  return r;
}
