// Sprite layers: one instance per textured rectangle (a text raster, a path drawing or a
// picture), rotated about its centre and tilted about its pivot; soft instances under it make
// shadows. Textures hold straight alpha.
// preludes: scene_globals reveal grade
// entries: vertex text_vs skin_vs; fragment text_fs text_fs_pre text_fs_darken text_matte_fs text_fs_lean

#ifdef QM_VERTEX
layout(location = 0) in vec4 i_rect;
layout(location = 1) in vec4 i_params;
layout(location = 2) in vec4 i_pivot;
layout(location = 3) in vec4 i_uv;
layout(location = 4) in vec4 i_tint;
layout(location = 5) in vec4 i_misc;
layout(location = 6) in vec4 i_mask_box;
layout(location = 7) in vec4 i_mask;
layout(location = 8) in vec4 i_focus;
layout(location = 12) in vec4 i_keep;
layout(location = 13) in vec4 i_warp;
layout(location = 14) in vec4 i_warp_box;
layout(location = 15) in vec4 i_corners;

layout(location = 0) out vec2 v_local;
layout(location = 1) flat out vec4 v_params;
layout(location = 2) flat out vec4 v_uv;
layout(location = 3) flat out vec4 v_tint;
layout(location = 4) flat out vec4 v_misc;
layout(location = 5) flat out vec4 v_mask_box;
layout(location = 6) flat out vec4 v_mask;
layout(location = 7) flat out vec4 v_keep;
layout(location = 8) flat out vec4 v_corners;
layout(location = 9) flat out vec2 v_size;
layout(location = 10) out vec3 v_plane;
layout(location = 11) flat out vec2 v_turn;
layout(location = 12) flat out vec4 v_warp;
layout(location = 13) flat out vec4 v_warp_box;

// A picture bent by its bones: rest texture point and up to four bone influences per vertex
// (indices as floats), and this frame's bone maps as two rows each.
layout(location = 9) in vec4 s_rest;
layout(location = 10) in vec4 s_bones;
layout(location = 11) in vec4 s_weights;
layout(set = 1, binding = 0) uniform SkinPalette { vec4 bone_rows[128]; } skin;

// The instance's placement of one point: `e` where it sits in the box (0-1, may reach past it
// for soft edges), `local` the texture point it shows.
void place_sprite(vec2 e, vec2 local) {
  vec2 size = max(i_rect.zw, vec2(1.0));
  vec2 centre = i_rect.xy + size / 2.0;
  vec2 d0 = (e - 0.5) * size;
  float cr = cos(i_params.y), sr = sin(i_params.y);
  vec2 d = vec2(cr * d0.x - sr * d0.y, sr * d0.x + cr * d0.y);
  vec3 q = vec3(centre + d - i_pivot.xy, 0.0);
  float ax = -i_pivot.z;
  q = vec3(q.x, q.y * cos(ax) - q.z * sin(ax), q.y * sin(ax) + q.z * cos(ax));
  float ay = i_pivot.w;
  q = vec3(q.x * cos(ay) + q.z * sin(ay), q.y, -q.x * sin(ay) + q.z * cos(ay));
  float focal = g.size.y * (g.size.w > 0.5 && g.size.z > 0.0 ? g.size.z : 1.8);
  float w = max((focal + q.z) / focal, 0.1);
  vec2 v = g.size.w > 0.5 ? i_pivot.xy - g.size.xy / 2.0 : vec2(0.0);
  vec2 px = i_pivot.xy - v + v / w + q.xy / w;
  gl_Position = vec4((px.x / g.size.x * 2.0 - 1.0) * w, (1.0 - px.y / g.size.y * 2.0) * w, 0.0, w);
  // misc.w: 1 a picture's shadow box, 2 mirrored left for right, 4 top for bottom.
  int marks = int(roundEven(i_misc.w));
  v_local = vec2((marks & 2) != 0 ? 1.0 - local.x : local.x, (marks & 4) != 0 ? 1.0 - local.y : local.y);
  v_params = i_params;
  v_uv = i_uv;
  v_tint = i_tint;
  v_misc = vec4(i_misc.xyz, float(marks & 1));
  v_mask_box = i_mask_box;
  v_mask = i_mask;
  v_keep = i_keep;
  v_corners = i_corners;
  v_size = size;
  v_plane = vec3(i_pivot.xy - g.size.xy / 2.0, 0.0) + q;
  v_turn = i_pivot.zw;
  v_warp = i_warp;
  v_warp_box = i_warp_box;
}

void text_vs() {
  const vec2 corners[6] =
      vec2[](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(0, 1), vec2(1, 0), vec2(1, 1));
  vec2 c = corners[gl_VertexIndex % 6];
  vec2 size = max(i_rect.zw, vec2(1.0));
  // Grown so that soft edges and smears are not clipped.
  bool warped = i_warp.x > 0.5;
  float bend = warped ? abs(i_warp.y) / max(i_warp_box.w, 0.05) : 0.0;
  float edge = warped ? 0.0 : max(i_warp.y, i_warp.z);
  vec2 way = i_focus.w > 5.0 ? vec2(cos(i_focus.w - 10.0), sin(i_focus.w - 10.0)) : vec2(1.0, 0.0);
  vec2 pad = (abs(way) * i_params.z + vec2(2.0 * i_misc.x + edge)) / size + vec2(0.0, bend);
  vec2 e = c * (1.0 + 2.0 * pad) - pad;
  place_sprite(e, e);
}

// The skinned point is the weighted sum of the bones' maps of the rest point (weights as they
// are, bone indices past 63 reading bone 63); the texture stays at rest, and there is no growth
// for soft edges.
void skin_vs() {
  vec3 rest = vec3(s_rest.xy, 1.0);
  vec2 point = vec2(0.0);
  for (int k = 0; k < 4; ++k) {
    int b = clamp(int(s_bones[k] + 0.5), 0, 63);
    point += s_weights[k] * vec2(dot(skin.bone_rows[2 * b].xyz, rest), dot(skin.bone_rows[2 * b + 1].xyz, rest));
  }
  place_sprite(point, s_rest.xy);
}
#endif

#ifdef QM_FRAGMENT
layout(set = 0, binding = 1) uniform texture2D glyphs;
layout(set = 0, binding = 2) uniform sampler glyph_sampler;
// A picture's grade; all zero for layers without one.
layout(set = 0, binding = 3) uniform SpriteGrade {
  vec4 grade;
  vec4 fx;     // vignette, blur, fisheye, faded blacks
  vec4 tone;   // split, LUT strength, LUT points
  vec4 grain;  // amount, size, seed, colour
  vec4 enhance;  // amount, lens bend
} sg;
layout(set = 0, binding = 4) uniform texture3D picture_lut;
// A text matte's frame behind: the output size first, then the copy of the frame so far.
layout(set = 1, binding = 0) uniform BehindSize { vec4 behind_size; };
layout(set = 1, binding = 1) uniform texture2D behind;
layout(set = 1, binding = 2) uniform sampler behind_sampler;

layout(location = 0) in vec2 v_local;
layout(location = 1) flat in vec4 v_params;
layout(location = 2) flat in vec4 v_uv;
layout(location = 3) flat in vec4 v_tint;
layout(location = 4) flat in vec4 v_misc;
layout(location = 5) flat in vec4 v_mask_box;
layout(location = 6) flat in vec4 v_mask;
layout(location = 7) flat in vec4 v_keep;
layout(location = 8) flat in vec4 v_corners;
layout(location = 9) flat in vec2 v_size;
layout(location = 10) in vec3 v_plane;
layout(location = 11) flat in vec2 v_turn;
layout(location = 12) flat in vec4 v_warp;
layout(location = 13) flat in vec4 v_warp_box;

layout(location = 0) out vec4 frag;

vec4 tap(vec2 local) {
  if (any(lessThan(local, vec2(0.0))) || any(greaterThan(local, vec2(1.0)))) return vec4(0.0);
  return textureLod(sampler2D(glyphs, glyph_sampler), mix(v_uv.xy, v_uv.zw, local), 0.0);
}

float box_distance(vec2 p, vec2 half_size, float r) {
  r = clamp(r, 0.0, min(half_size.x, half_size.y));
  vec2 e = abs(p) - half_size + r;
  return length(max(e, 0.0)) + min(max(e.x, e.y), 0.0) - r;
}

// Where a warped text samples its raster: columns move up or down, or grow about the line's
// middle, by their place along the whole text (warp_box places this piece in it).
vec2 warp_local(vec2 local) {
  int kind = int(round(v_warp.x));
  if (kind < 1 || kind > 6) return local;
  float amount = v_warp.y;
  float u = v_warp_box.x + local.x * v_warp_box.z;
  float v = v_warp_box.y + local.y * v_warp_box.w;
  float middle = 1.0 - (2.0 * u - 1.0) * (2.0 * u - 1.0);
  float s = sin(6.2831853 * v_warp.z * u + v_warp.w);
  float dy = 0.0, k = 1.0;
  if (kind == 1) dy = -amount * middle;
  else if (kind == 2) dy = amount * s;
  else if (kind == 3) k = max(0.15, 1.0 + amount * middle);
  else if (kind == 4) k = max(0.15, 1.0 - amount * middle);
  else if (kind == 5) dy = amount * u * s;
  else k = max(0.15, 1.0 + amount * s);
  float row = 0.5 + (v - 0.5 - dy) / k;
  return vec2(local.x, (row - v_warp_box.y) / max(v_warp_box.w, 1e-4));
}

// every false: the layer is a text, drawing or ungraded picture without blur and reveal mask
// (no box), so the picture looks, the blur and the mask are left out; constant after inlining,
// so their code goes.
vec4 sprite_of(bool every) {
  vec2 local = warp_local(v_local);
  // Lens correction of a picture: its texels move along the radius from the middle.
  if (every && v_misc.y > 0.5 && sg.enhance.y != 0.0)
    local = lens_source_uv(local, v_size.x / max(v_size.y, 1.0), sg.enhance.y,
                           sg.enhance.y > 0.0 ? 1.0 / (1.0 + sg.enhance.y) : 1.0);
  vec2 p = (v_local - 0.5) * v_size;
  float radius = corner_at(p, v_corners, v_misc.z);
  bool rounded = radius > 0.0;
  float soft = v_misc.x;
  vec3 colour = vec3(1.0);
  float a;
  if (every && v_misc.w > 0.5) {
    float k = max(soft, 0.5);
    a = 1.0 - smoothstep(-k, k, box_distance(p, v_size / 2.0, radius));
  } else if (every && soft > 0.0) {
    // Gaussian of the alpha, sigma = soft / 2, on a spiral of taps.
    float sigma = soft / 2.0;
    float turn = fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453) * 6.2831853;
    float sum = 0.0, weights = 0.0;
    for (int i = 0; i < 64; ++i) {
      float r = sqrt((float(i) + 0.5) / 64.0) * 2.5;
      float ang = float(i) * 2.3999632 + turn;
      float wgt = exp(-r * r / 2.0);
      vec2 off = vec2(cos(ang), sin(ang)) * r * sigma / v_size;
      sum += tap(local + off).a * wgt;
      weights += wgt;
    }
    a = sum / weights;
  } else {
    vec4 t = tap(local);
    // Enhance: a sharper enlargement of the picture's texels.
    if (every && v_misc.y > 0.5 && sg.enhance.x > 0.0 && all(greaterThanEqual(local, vec2(0.0))) &&
        all(lessThanEqual(local, vec2(1.0))))
      t = enhanced_texel(glyphs, glyph_sampler, mix(v_uv.xy, v_uv.zw, local), sg.enhance.x, v_uv);
    colour = t.rgb;
    a = t.a;
    if (rounded) a *= clamp(0.5 - box_distance(p, v_size / 2.0, radius), 0.0, 1.0);
  }
  if (every && v_misc.y > 0.5 && v_misc.w < 0.5) {
    if (sg.tone.y > 0.0)
      colour = mix(colour, lut_lookup(picture_lut, glyph_sampler, colour, max(sg.tone.z, 2.0)), sg.tone.y);
    colour = graded_rgb(colour, sg.grade, sg.tone.x, sg.fx.w);
    if (sg.fx.x > 0.0) colour *= 1.0 - sg.fx.x * smoothstep(0.35, 1.0, length(local - 0.5) * 1.414);
    if (sg.grain.x > 0.0) colour = grained(colour, gl_FragCoord.xy, sg.grain);
    colour = clamp(colour, 0.0, 1.0);
  }
  if (v_tint.a > 0.0) {
    // Colours the layer keeps (packed r * 65536 + g * 256 + b + 1) fade out of the tint.
    float w = 1.0;
    for (int i = 0; i < 4; ++i) {
      if (v_keep[i] > 0.5) {
        float n = v_keep[i] - 1.0;
        vec3 kept = vec3(floor(n / 65536.0), mod(floor(n / 256.0), 256.0), mod(n, 256.0)) / 255.0;
        w = min(w, smoothstep(0.06, 0.3, distance(colour, kept)));
      }
    }
    colour = mix(colour, v_tint.rgb, w);
    a *= v_tint.a;
  }
  float gx = v_misc.y > 0.5 ? v_local.x : mix(v_uv.x, v_uv.z, clamp(v_local.x, 0.0, 1.0));
  float reveal = v_params.w >= 0.999 ? 1.0 : clamp((v_params.w - gx) * 200.0, 0.0, 1.0);
  float masked = every ? reveal_mask(gl_FragCoord.xy, v_mask_box, v_mask) : 1.0;
  return vec4(colour, a * v_params.x * reveal * masked);
}

vec4 sprite() { return sprite_of(true); }

// The scene's lights on the layer's face at this point, as a multiply-blend colour.
vec4 light_blend(float c) {
  vec3 point = vec3(v_plane.xy * v_keep.z, v_keep.y + v_plane.z * v_keep.z);
  float rx = -v_turn.x, ry = v_turn.y;
  vec3 n0 = vec3(0.0, sin(rx), -cos(rx));
  vec3 n = vec3(n0.x * cos(ry) + n0.z * sin(ry), n0.y, -n0.x * sin(ry) + n0.z * cos(ry));
  float material = max(v_keep.w, 0.0);
  float shine = fract(material) / 0.99;
  float power = mix(6.0, 220.0, clamp(floor(material) / 100.0, 0.0, 1.0));
  vec3 eye = normalize(-point + vec3(0.0, 0.0, -1e-4));
  vec3 sum = vec3(0.0);
  int count = int(round(g.info.x));
  for (int i = 0; i < 8; ++i) {
    if (i >= count) break;
    Light li = g.lights[i];
    vec3 v = li.pos.xyz - point;
    float dist = length(v);
    vec3 l = v / max(dist, 0.0001);
    float facing = max(dot(n, l), 0.0);
    float reach = clamp(1.0 - pow(dist / max(li.pos.w, 0.0001), 2.0), 0.0, 1.0);
    float cone = smoothstep(li.dir.w, li.color.w, dot(-l, li.dir.xyz));
    float glint = facing > 0.0001 ? shine * pow(max(dot(n, normalize(l + eye)), 0.0), power) : 0.0;
    sum += li.color.rgb * (facing + 1.5 * glint) * reach * reach * cone;
  }
  vec3 light = min(vec3(g.info.y) + sum, vec3(2.0));
  float hi = max(light.r, max(light.g, light.b)), lo = min(light.r, min(light.g, light.b));
  float alpha = c * clamp(max(1.0 - lo, 2.0 - hi), 0.0, 1.0);
  return vec4(clamp(c * (light - 1.0) + alpha, 0.0, 1.0), alpha);
}

void text_fs() {
  frag = sprite();
  // A light copy means something only under its multiply blend.
  if (v_keep.x < -0.5) frag = vec4(0.0);
}

// Software rasterisers pay for every branch, taken or not: texts without blur skip the rest.
void text_fs_lean() {
  frag = sprite_of(false);
  if (v_keep.x < -0.5) frag = vec4(0.0);
}

void text_fs_pre() {
  vec4 c = sprite();
  frag = v_keep.x < -0.5 ? light_blend(c.a) : vec4(c.rgb * c.a, c.a);
}

void text_fs_darken() {
  vec4 c = sprite();
  if (v_keep.x < -0.5) c = vec4(0.0);
  frag = vec4(c.rgb * c.a + (1.0 - c.a), c.a);
}
// A text matte: the frame drawn so far shows through the layer's coverage.
void text_matte_fs() {
  vec4 c = sprite();
  vec2 at = clamp(gl_FragCoord.xy / max(behind_size.xy, vec2(1.0)), 0.0, 1.0);
  frag = vec4(textureLod(sampler2D(behind, behind_sampler), at, 0.0).rgb, c.a);
}
#endif
