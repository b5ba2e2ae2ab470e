// Shape layers: one instance per Shape record, drawn as signed-distance fields (crisp at any
// size) with gradients, soft paint, 3D tilt, motion blur, reveal masks, light passes and
// device bodies.
// preludes: scene_globals reveal device
// entries: vertex quad_vs; fragment quad_fs quad_fs_pre quad_fs_darken quad_fs_plain
//   quad_fs_pre_plain quad_fs_darken_plain quad_fs_flat

#ifdef QM_VERTEX
layout(location = 0) in vec4 i_rect;
layout(location = 1) in vec4 i_fill;
layout(location = 2) in vec4 i_stroke;
layout(location = 3) in vec4 i_shape;
layout(location = 4) in vec4 i_extra;
layout(location = 5) in vec4 i_fill2;
layout(location = 6) in vec4 i_fx;
layout(location = 7) in vec4 i_mask_box;
layout(location = 8) in vec4 i_mask;
layout(location = 9) in vec4 i_corners;
layout(location = 10) in vec4 i_motion;
layout(location = 11) in vec4 i_grad;

layout(location = 0) out vec2 v_local;
layout(location = 1) out vec3 v_plane;
layout(location = 2) flat out vec2 v_half;
layout(location = 3) flat out vec4 v_fill;
layout(location = 4) flat out vec4 v_stroke;
layout(location = 5) flat out vec4 v_shape;
layout(location = 6) flat out vec4 v_extra;
layout(location = 7) flat out vec4 v_fill2;
layout(location = 8) flat out vec4 v_fx;
layout(location = 9) flat out vec4 v_mask_box;
layout(location = 10) flat out vec4 v_mask;
layout(location = 11) flat out vec4 v_corners;
layout(location = 12) flat out vec4 v_motion;
layout(location = 13) flat out vec4 v_grad;

void quad_vs() {
  const vec2 corners[6] =
      vec2[](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(0, 1), vec2(1, 0), vec2(1, 1));
  vec2 corner = corners[gl_VertexIndex % 6];
  float soft = int(roundEven(i_fx.x)) == 3 ? i_fx.y : 0.0;
  vec2 half_size = i_rect.zw / 2.0;
  float swept = length(i_motion.xy) + (abs(i_motion.z) + abs(i_motion.w)) * length(half_size);
  float pad = i_shape.z + 2.0 + 2.0 * soft + swept / 2.0;
  vec2 local = (corner - 0.5) * (i_rect.zw + 2.0 * pad);
  float c = cos(i_shape.w), s = sin(i_shape.w);
  vec3 q = vec3(c * local.x - s * local.y, s * local.x + c * local.y, 0.0);
  // Tilt: about the x axis by -tilt x, then about the y axis by tilt y.
  float ax = -i_fx.z;
  q = vec3(q.x, q.y * cos(ax) - q.z * sin(ax), q.y * sin(ax) + q.z * cos(ax));
  float ay = i_fx.w;
  q = vec3(q.x * cos(ay) + q.z * sin(ay), q.y, -q.x * sin(ay) + q.z * cos(ay));
  float focal = g.size.y * (g.size.z > 0.0 ? g.size.z : 1.8);
  float w = max((focal + q.z) / focal, 0.1);
  vec2 centre = i_rect.xy + half_size;
  vec2 out_centre = g.size.xy / 2.0;
  vec2 v = g.size.w > 0.5 ? centre - out_centre : vec2(0.0);
  vec2 px = centre - v + (v + q.xy) / w;
  gl_Position = vec4((px.x / g.size.x * 2.0 - 1.0) * w, (1.0 - px.y / g.size.y * 2.0) * w, 0.0, w);
  v_local = local;
  v_plane = vec3(centre - out_centre, 0.0) + q;
  v_half = half_size;
  v_fill = i_fill;
  v_stroke = i_stroke;
  v_shape = i_shape;
  v_extra = i_extra;
  v_fill2 = i_fill2;
  v_fx = i_fx;
  v_mask_box = i_mask_box;
  v_mask = i_mask;
  v_corners = i_corners;
  v_motion = i_motion;
  v_grad = i_grad;
}
#endif

#ifdef QM_FRAGMENT
layout(location = 0) in vec2 v_local;
layout(location = 1) in vec3 v_plane;
layout(location = 2) flat in vec2 v_half;
layout(location = 3) flat in vec4 v_fill;
layout(location = 4) flat in vec4 v_stroke;
layout(location = 5) flat in vec4 v_shape;
layout(location = 6) flat in vec4 v_extra;
layout(location = 7) flat in vec4 v_fill2;
layout(location = 8) flat in vec4 v_fx;
layout(location = 9) flat in vec4 v_mask_box;
layout(location = 10) flat in vec4 v_mask;
layout(location = 11) flat in vec4 v_corners;
layout(location = 12) flat in vec4 v_motion;
layout(location = 13) flat in vec4 v_grad;

layout(location = 0) out vec4 frag;

int shape_kind() { return int(roundEven(v_shape.x)); }
int paint_kind() { return int(roundEven(v_fx.x)); }

float sd_segment(vec2 p, vec2 a, vec2 b) {
  vec2 ab = b - a;
  float t = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-12), 0.0, 1.0);
  return length(p - a - ab * t);
}

// A star with n points of circumradius r and spikiness m (2: a regular polygon), a point at
// the top (y down).
float sd_star(vec2 p, float r, float n, float m) {
  float an = QM_PI / n;
  float en = QM_PI / m;
  vec2 acs = vec2(cos(an), sin(an));
  vec2 ecs = vec2(cos(en), sin(en));
  float bn = mod(atan(p.x, -p.y), 2.0 * an) - an;
  p = length(p) * vec2(cos(bn), abs(sin(bn)));
  p -= r * acs;
  p += ecs * clamp(-dot(p, ecs), 0.0, r * acs.y / ecs.y);
  return length(p) * sign(p.x);
}

float shape_distance(vec2 p) {
  vec2 b = v_half;
  float rmin = min(b.x, b.y);
  float sides = max(v_extra.x, 3.0);
  float progress = clamp(v_extra.z, 0.0, 1.0);
  int kind = shape_kind();
  if (kind == 1) return (length(p / max(b, vec2(0.001))) - 1.0) * rmin;
  if (kind == 2 || kind == 3) {
    vec2 q = p * rmin / max(b, vec2(0.001));
    float n = floor(sides + 0.5);
    float m = kind == 2 ? 2.0 : 2.0 + clamp(v_extra.y, 0.0, 1.0) * (n - 2.0);
    return sd_star(q, rmin, n, max(m, 2.0));
  }
  if (kind == 4 || kind == 5) {
    vec2 a = vec2(-b.x, 0.0);
    vec2 tip = vec2(-b.x + 2.0 * b.x * progress, 0.0);
    float d = sd_segment(p, a, tip);
    if (kind == 5) {
      float head = min(b.y, 0.4 * b.x) + v_shape.z;
      d = min(d, sd_segment(p, tip, tip + vec2(-head, 0.7 * head)));
      d = min(d, sd_segment(p, tip, tip + vec2(-head, -0.7 * head)));
    }
    return d;
  }
  if (kind == 6) {
    float n = floor(sides + 0.5);
    float step_angle = 2.0 * QM_PI / n;
    float ang = atan(p.x, -p.y);
    float k = floor(ang / step_angle + 0.5);
    vec2 dir = vec2(sin(k * step_angle), -cos(k * step_angle));
    return sd_segment(p, dir * 0.12 * rmin * progress, dir * rmin * progress);
  }
  // Rounded rectangle; the radius of the corner the point's quadrant faces.
  float r = min(corner_at(p, v_corners, v_shape.y), min(b.x, b.y));
  vec2 q = abs(p) - b + r;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

// Straight RGBA of the shape at local point p; the reveal mask is applied by the caller.
vec4 quad_sample(vec2 p) {
  int kind = shape_kind();
  int paint = paint_kind();
  float d = shape_distance(p);
  float sw = v_shape.z;
  float fill_cov = 0.0, stroke_cov = 0.0;
  if (paint == 3) {
    float k = max(v_fx.y, 0.5);
    float dd = kind >= 4 ? d - sw / 2.0 : d;
    fill_cov = 1.0 - smoothstep(-k, k, dd);
  } else if (kind >= 4) {
    stroke_cov = clamp(0.5 - (d - sw / 2.0), 0.0, 1.0);
  } else {
    fill_cov = clamp(0.5 - d, 0.0, 1.0);
    if (sw > 0.0) stroke_cov = clamp(0.5 - (abs(d) - sw / 2.0), 0.0, 1.0);
    if (kind == 1 && v_extra.z < 0.999) {
      float progress = clamp(v_extra.z, 0.0, 1.0);
      float a = atan(p.x, -p.y) / (2.0 * QM_PI) + 0.5;
      float swept = fract(a + 0.5);
      float arc = clamp((progress - swept) * length(p) * 2.0 * QM_PI + 0.5, 0.0, 1.0);
      fill_cov *= arc;
      stroke_cov *= arc;
    }
  }
  if (paint == 4) return vec4(0.0, 0.0, 0.0, fill_cov * v_extra.w * v_fill.a);
  vec4 fill = v_fill;
  if (paint == 1) {
    vec2 dir = vec2(cos(v_fx.y), sin(v_fx.y));
    float reach = abs(v_half.x * dir.x) + abs(v_half.y * dir.y);
    float t = clamp(dot(p, dir) / max(reach, 1e-6) * 0.5 + 0.5 - v_grad.x, 0.0, 1.0);
    fill = mix(v_fill, v_fill2, t);
  } else if (paint == 2) {
    fill = mix(v_fill, v_fill2, clamp(length(p / max(v_half, vec2(1e-6))) - v_grad.x, 0.0, 1.0));
  }
  float f = fill.a * fill_cov;
  float s = v_stroke.a * stroke_cov;
  float alpha = s + f * (1.0 - s);
  if (alpha <= 0.0) return vec4(0.0);
  vec3 rgb = (v_stroke.rgb * s + fill.rgb * f * (1.0 - s)) / alpha;
  return vec4(rgb, alpha * v_extra.w);
}

bool solid_outside(vec2 p, float travel) {
  // Far from any edge a moving solid shape looks the same in every sample.
  int paint = paint_kind();
  int kind = shape_kind();
  if (!(paint == 0 || paint == 4) || (kind == 1 && v_extra.z < 0.999)) return false;
  float d = shape_distance(p);
  float margin = travel / 2.0 + v_shape.z + 2.0;
  if (d > margin) return true;
  return kind <= 3 && d < -margin;
}

vec4 moving_color(vec2 p) {
  if (v_motion == vec4(0.0)) return quad_sample(p);
  float c = cos(-v_shape.w), s = sin(-v_shape.w);
  vec2 d = vec2(c * v_motion.x - s * v_motion.y, s * v_motion.x + c * v_motion.y);
  float travel = length(d + v_motion.w * p + v_motion.z * vec2(-p.y, p.x));
  int n = int(clamp(ceil(travel), 1.0, max(g.info.z, 1.0)));
  if (n == 1 || solid_outside(p, travel)) return quad_sample(p);
  vec3 sum_rgb = vec3(0.0);
  float sum_a = 0.0;
  for (int k = 0; k < n; ++k) {
    float t = (float(k) + 0.5) / float(n) - 0.5;
    vec2 q = (p - t * d) / max(1.0 + t * v_motion.w, 0.05);
    float ct = cos(-t * v_motion.z), st = sin(-t * v_motion.z);
    q = vec2(ct * q.x - st * q.y, st * q.x + ct * q.y);
    vec4 col = quad_sample(q);
    sum_rgb += col.rgb * col.a;
    sum_a += col.a;
  }
  return vec4(sum_a > 0.0 ? sum_rgb / sum_a : vec3(0.0), sum_a / float(n));
}

vec3 light_on(vec3 at, vec3 normal, float material) {
  float shine = fract(max(material, 0.0)) / 0.99;
  float power = mix(6.0, 220.0, clamp(floor(max(material, 0.0)) / 100.0, 0.0, 1.0));
  vec3 eye = normalize(-at);
  vec3 sum = vec3(0.0);
  int count = int(roundEven(g.info.x));
  for (int i = 0; i < 8; ++i) {
    if (i >= count) break;
    Light l = g.lights[i];
    vec3 v = l.pos.xyz - at;
    float dist = max(length(v), 0.0001);
    vec3 dir = v / dist;
    float facing = max(dot(normal, dir), 0.0);
    float reach = clamp(1.0 - pow(dist / max(l.pos.w, 0.0001), 2.0), 0.0, 1.0);
    float cone = smoothstep(l.dir.w, l.color.w, dot(-dir, l.dir.xyz));
    float glint = facing > 0.0001 ? shine * pow(max(dot(normal, normalize(dir + eye)), 0.0), power)
                                  : 0.0;
    sum += l.color.rgb * (facing + 1.5 * glint) * reach * reach * cone;
  }
  return min(vec3(g.info.y) + sum, vec3(2.0));
}

vec4 light_blend(float cover) {
  vec3 at = vec3(v_plane.xy * v_fill.y, v_fill.x + v_plane.z * v_fill.y);
  float rx = -v_fx.z, ry = v_fx.w;
  vec3 n = vec3(0.0, sin(rx), -cos(rx));
  n = vec3(n.x * cos(ry) + n.z * sin(ry), n.y, -n.x * sin(ry) + n.z * cos(ry));
  vec3 light = light_on(at, n, v_fill.z);
  float hi = max(light.r, max(light.g, light.b));
  float lo = min(light.r, min(light.g, light.b));
  float a = cover * clamp(max(1.0 - lo, 2.0 - hi), 0.0, 1.0);
  return vec4(clamp(cover * (light - 1.0) + a, 0.0, 1.0), a);
}

// A device body: its own ray-cast picture, lit by the scene's lights when they are on.
vec4 device_color() {
  float focal = g.size.y * (g.size.z > 0.0 ? g.size.z : 1.8);
  vec2 eye = g.size.w > 0.5 ? g.size.xy / 2.0 : v_fill.xy;
  DeviceHit h = device_trace(gl_FragCoord.xy, v_fill, v_stroke, v_fill2.rgb, v_extra,
                             vec3(eye, -focal));
  if (!h.hit) {
    // A one-pixel soft edge where the ray nearly touched.
    float edge = clamp(1.0 - h.nearest * max(v_fill.z, 1.0), 0.0, 1.0);
    return vec4(v_fill2.rgb * 0.35, edge * v_extra.w);
  }
  vec3 rgb = h.rgb;
  if (v_mask_box.z > 0.5) {
    vec2 rel = v_fill.xy + h.at.xy - g.size.xy / 2.0;
    vec3 at = vec3(rel * v_mask_box.y, v_mask_box.x + h.at.z * v_mask_box.y);
    rgb = clamp(rgb * light_on(at, h.normal, 0.0), 0.0, 1.0);
  }
  return vec4(rgb, v_extra.w);
}

// full false leaves out motion blur and the light-edge, cover and film reveals; bodies false
// leaves out device bodies. Constant after inlining, so their code goes (software rasterisers
// pay for every branch).
vec4 quad_color(bool full, bool bodies) {
  if (bodies && paint_kind() == 5) return device_color();
  vec4 c;
  if (full) {
    c = moving_color(v_local);
  } else {
    c = quad_sample(v_local);
  }
  c.a *= reveal_mask_of(gl_FragCoord.xy, v_mask_box, v_mask, full);
  return c;
}

void straight_out(bool full, bool bodies) {
  vec4 c = quad_color(full, bodies);
  if (c.a <= 0.0) discard;
  frag = c;
}

void premultiplied_out(bool full, bool bodies) {
  vec4 c = quad_color(full, bodies);
  frag = paint_kind() == 4 ? light_blend(c.a) : vec4(c.rgb * c.a, c.a);
}

void darken_out(bool full, bool bodies) {
  vec4 c = quad_color(full, bodies);
  frag = vec4(c.rgb * c.a + (1.0 - c.a), c.a);
}

void quad_fs() { straight_out(true, true); }
void quad_fs_pre() { premultiplied_out(true, true); }
void quad_fs_darken() { darken_out(true, true); }
void quad_fs_plain() { straight_out(false, true); }
void quad_fs_pre_plain() { premultiplied_out(false, true); }
void quad_fs_darken_plain() { darken_out(false, true); }
// Plain shapes without a device body among them.
void quad_fs_flat() { straight_out(false, false); }
#endif
