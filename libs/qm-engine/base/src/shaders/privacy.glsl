// Privacy shapes: inside a turned rectangle or ellipse the frame drawn so far (read from its
// copy) shows blurred or pixelated, or a magnifying lens shows it enlarged. Six vertices per
// shape, one instance each.
// entries: vertex privacy_vs; fragment privacy_fs

layout(set = 0, binding = 0) uniform OutputSize {
  vec4 size;  // output width, height
} g;
layout(set = 0, binding = 1) uniform texture2D frame_tex;
layout(set = 0, binding = 2) uniform sampler lin;

#ifdef QM_VERTEX
layout(location = 0) in vec4 i_rect;   // left, top, width, height
layout(location = 1) in vec4 i_shape;  // kind, corner radius, rotation, opacity
layout(location = 2) in vec4 i_fx;     // amount, pixelate, glass
layout(location = 3) in vec4 i_l0;     // lens: zoom, bevel, refraction, dispersion
layout(location = 4) in vec4 i_l1;     // reflection, highlight, light angle, shadow
layout(location = 5) in vec4 i_l2;     // frost, ring width, source x, source y
layout(location = 6) in vec4 i_l3;     // px scale, is lens, reach
layout(location = 7) in vec4 i_l4;     // tint rgb, tint amount
layout(location = 0) out vec2 v_local;
layout(location = 1) flat out vec2 v_half;
layout(location = 2) flat out vec4 v_shape;
layout(location = 3) flat out vec4 v_fx;
layout(location = 4) flat out float v_lens;
layout(location = 5) flat out vec2 v_centre;
layout(location = 6) flat out vec4 v_l0;
layout(location = 7) flat out vec4 v_l1;
layout(location = 8) flat out vec4 v_l2;
layout(location = 9) flat out vec4 v_l3;
layout(location = 10) flat out vec4 v_l4;

void privacy_vs() {
  const vec2 corners[6] =
      vec2[](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(0, 1), vec2(1, 0), vec2(1, 1));
  vec2 c = corners[gl_VertexIndex % 6];
  float reach = i_l3.y > 0.5 ? i_l3.z : 2.0;
  vec2 local = (c - 0.5) * (i_rect.zw + 2.0 * reach);
  vec2 centre = i_rect.xy + i_rect.zw / 2.0;
  float cr = cos(i_shape.z), sr = sin(i_shape.z);
  vec2 p = centre + vec2(cr * local.x - sr * local.y, sr * local.x + cr * local.y);
  v_local = local;
  v_half = i_rect.zw / 2.0;
  v_shape = i_shape;
  v_fx = i_fx;
  v_lens = i_l3.y;
  v_centre = centre;
  v_l0 = i_l0;
  v_l1 = i_l1;
  v_l2 = i_l2;
  v_l3 = i_l3;
  v_l4 = i_l4;
  gl_Position = vec4(p.x / g.size.x * 2.0 - 1.0, 1.0 - p.y / g.size.y * 2.0, 0.0, 1.0);
}
#endif

#ifdef QM_FRAGMENT
layout(location = 0) in vec2 v_local;
layout(location = 1) flat in vec2 v_half;
layout(location = 2) flat in vec4 v_shape;
layout(location = 3) flat in vec4 v_fx;
layout(location = 4) flat in float v_lens;
layout(location = 5) flat in vec2 v_centre;
layout(location = 6) flat in vec4 v_l0;
layout(location = 7) flat in vec4 v_l1;
layout(location = 8) flat in vec4 v_l2;
layout(location = 9) flat in vec4 v_l3;
layout(location = 10) flat in vec4 v_l4;
layout(location = 0) out vec4 frag;

vec4 frame_at(vec2 px) {
  return textureLod(sampler2D(frame_tex, lin), clamp(px / g.size.xy, 0.0, 1.0), 0.0);
}

vec3 straight_at(vec2 px) {
  vec4 c = frame_at(px);
  return c.rgb / max(c.a, 0.00001);
}

float box_distance(vec2 p, vec2 b, float radius) {
  float r = clamp(radius, 0.0, min(b.x, b.y));
  vec2 e = abs(p) - b + r;
  return length(max(e, 0.0)) + min(max(e.x, e.y), 0.0) - r;
}

// The lens outline: an ellipse by its first-order distance, or a rounded box.
float lens_distance(vec2 p) {
  if (v_shape.x > 0.5) {
    float k = length(p / max(v_half, vec2(0.001)));
    float gk = length(p / max(v_half * v_half, vec2(0.001)));
    return (k - 1.0) * k / max(gk, 1e-5);
  }
  return box_distance(p, v_half, v_shape.y);
}

vec2 turned(vec2 v, float a) {
  return vec2(cos(a) * v.x - sin(a) * v.y, sin(a) * v.x + cos(a) * v.y);
}

// The frame at a point, or softened over a ring of eight points of that radius.
vec3 soft_at(vec2 px, float radius, float turn) {
  if (radius < 0.75) return straight_at(px);
  vec3 sum = 0.2 * straight_at(px);
  for (int k = 0; k < 8; ++k) {
    float a = float(k) * 0.78539816 + turn;
    sum += 0.1 * straight_at(px + radius * vec2(cos(a), sin(a)));
  }
  return sum;
}

// A magnifying glass over the frame drawn so far, with its optional ring and shadow.
void lens_fs() {
  vec2 p = v_local;
  float rotation = v_shape.z, opacity = clamp(v_shape.w, 0.0, 1.0);
  float unit = max(v_l3.x, 0.25);
  float zoom = max(v_l0.x, 1.0);
  float ring = v_l2.y, shadow = v_l1.w;
  float size = min(v_half.x, v_half.y);
  float d = lens_distance(p);
  vec2 grad = vec2(lens_distance(p + vec2(0.5, 0.0)) - lens_distance(p - vec2(0.5, 0.0)),
                   lens_distance(p + vec2(0.0, 0.5)) - lens_distance(p - vec2(0.0, 0.5)));
  vec2 out_dir = turned(length(grad) > 0.0 ? normalize(grad) : vec2(0.0), rotation);
  vec2 light_dir = vec2(sin(v_l1.z), -cos(v_l1.z));
  vec2 pixel = gl_FragCoord.xy;

  if (d > ring + 0.5) {
    if (shadow <= 0.0) discard;
    float contact = 0.20 * exp(-max(d - ring, 0.0) / (3.0 * unit));
    vec2 drop = turned(vec2(0.0, max(0.075 * size, 4.0 * unit)), -rotation);
    float dl = lens_distance(p - drop) - ring;
    float spread = max(0.16 * size, 8.0 * unit);
    float lift = 0.26 * (1.0 - smoothstep(-0.6 * spread, 1.4 * spread, dl));
    float alpha = (contact + lift) * shadow * opacity;
    if (alpha < 0.002) discard;
    frag = vec4(0.0, 0.0, 0.0, alpha);
    return;
  }
  if (d > 0.0 && ring > 0.0) {
    float tr = clamp(d / ring, 0.0, 1.0);
    vec3 n = normalize(vec3(out_dir * (2.0 * tr - 1.0) * 1.4, 1.0));
    vec3 l = normalize(vec3(0.85 * light_dir, 0.55));
    float diffuse = clamp(dot(n, l), 0.0, 1.0);
    float spec = pow(clamp(dot(n, normalize(l + vec3(0.0, 0.0, 1.0))), 0.0, 1.0), 48.0);
    float brushing = 0.012 * sin(48.0 * atan(p.y, p.x) + 5.0 * tr);
    vec3 metal = vec3(0.30, 0.31, 0.34) + vec3(0.46, 0.46, 0.48) * diffuse + brushing + 0.9 * spec;
    float coverage = clamp(0.5 - (d - ring), 0.0, 1.0) * clamp(0.5 + d, 0.0, 1.0);
    frag = vec4(clamp(metal, 0.0, 1.0), coverage * opacity);
    return;
  }

  float edge = clamp(v_l0.y, 1.0, max(size, 1.0));
  float t = clamp(-d / edge, 0.0, 1.0);
  float u = 1.0 - t;
  float height = sqrt(max(1.0 - u * u, 0.0));
  float slope = min(u / max(height, 0.08), 8.0);
  vec2 src = v_l2.z >= 0.0 ? v_l2.zw : v_centre;
  vec2 seen = turned(p, rotation);
  vec2 q = src + seen / zoom;
  float reach = size * (1.0 - 1.0 / zoom + 0.35);
  float bend = v_l0.z * reach * pow(u, 1.8);
  float fringe = v_l0.w * (0.045 * bend + 0.6 * unit * u * u);
  vec2 qg = q + out_dir * bend;
  float frost = v_l2.x * 9.0 * unit * pow(u, 1.2);
  float turn = fract(52.9829189 * fract(dot(pixel, vec2(0.06711056, 0.00583715)))) * 6.2831853;
  vec3 rgb = vec3(soft_at(qg + out_dir * fringe, frost, turn).r, soft_at(qg, frost, turn).g,
                  soft_at(qg - out_dir * fringe, frost, turn).b);
  rgb = mix(rgb, vec3(1.0), v_l2.x * 0.18 * pow(u, 1.5));
  vec3 n = normalize(vec3(out_dir * slope, 1.0));
  float fresnel = 0.04 + 0.96 * pow(1.0 - n.z, 5.0);
  vec3 mirrored = soft_at(pixel + out_dir * (2.0 * -d + 0.25 * edge), 3.0 * unit, turn);
  rgb = mix(rgb, mirrored, clamp(v_l1.x * fresnel * 1.6, 0.0, 0.85));
  float a = clamp(v_l4.w * (1.0 + 0.35 * u * u), 0.0, 1.0);
  rgb = mix(rgb, rgb * v_l4.rgb, a);
  rgb = mix(rgb, v_l4.rgb, 0.2 * a);
  rgb *= 1.0 - 0.10 * u * u;
  vec3 l = normalize(vec3(0.9 * light_dir, 0.6));
  float spec = pow(clamp(dot(n, normalize(l + vec3(0.0, 0.0, 1.0))), 0.0, 1.0), 140.0) * 0.75;
  float lit = clamp(dot(out_dir, light_dir), 0.0, 1.0);
  float glint = pow(u, 6.0) * lit * lit;
  vec2 face = seen / max(size, 1.0);
  vec2 g2 = face - 0.42 * light_dir;
  float glare = 0.10 * exp(-dot(g2, g2) / 0.10);
  rgb += v_l1.y * (spec + 0.55 * glint + glare);
  float rim = 1.0 - smoothstep(0.0, 1.6 * unit, -d);
  rgb += rim * (0.18 + 0.30 * lit) * v_l1.y - rim * 0.10 * (1.0 - lit);
  frag = vec4(clamp(rgb, 0.0, 1.0), clamp(0.5 - d, 0.0, 1.0) * opacity);
}

void privacy_fs() {
  if (v_lens > 0.5) {
    lens_fs();
    return;
  }
  float d;
  if (v_shape.x > 0.5) {
    vec2 h = max(v_half, vec2(0.001));
    d = (length(v_local / h) - 1.0) * min(v_half.x, v_half.y);
  } else {
    d = box_distance(v_local, v_half, v_shape.y);
  }
  float coverage = clamp(0.5 - d, 0.0, 1.0);
  if (coverage <= 0.0) discard;
  vec2 pixel = gl_FragCoord.xy;
  float a = max(v_fx.x, 1.0);
  vec4 colour;
  if (v_fx.y > 0.5) {
    vec2 block = floor(pixel / a) * a;
    colour = (frame_at(block + vec2(0.25, 0.25) * a) + frame_at(block + vec2(0.75, 0.25) * a) +
              frame_at(block + vec2(0.25, 0.75) * a) + frame_at(block + vec2(0.75, 0.75) * a)) /
             4.0;
  } else {
    bool glass = v_fx.z > 0.5;
    int count = glass ? 96 : 48;
    float turn = glass ? fract(52.9829189 * fract(dot(pixel, vec2(0.06711056, 0.00583715)))) *
                             6.2831853
                       : 0.0;
    vec4 sum = vec4(0.0);
    float wsum = 0.0;
    for (int k = 0; k < count; ++k) {
      float f = (float(k) + 0.5) / float(count);
      float ang = float(k) * 2.39996 + turn;
      vec2 off = vec2(cos(ang), sin(ang)) * sqrt(f) * a;
      float w = 1.0 - 0.7 * f;
      sum += frame_at(pixel + off) * w;
      wsum += w;
    }
    colour = sum / wsum;
  }
  // The copy holds premultiplied colour; the pipeline blends straight colour.
  vec3 straight = colour.rgb / max(colour.a, 0.00001);
  frag = vec4(straight, coverage * clamp(v_shape.w, 0.0, 1.0) * colour.a);
}
#endif
