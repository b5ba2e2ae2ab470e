// One video layer from its NV12 planes: placed, turned and tilted with perspective, cropped,
// straightened, blurred, graded, keyed, matted, masked and revealed. Colour stays in display
// (gamma) space. Six vertices per layer; the uniform is the layer's Camera record.
// preludes: reveal grade
// entries: vertex video_vs; fragment video_fs video_fs_plain video_fs_bare video_fs_copy

layout(set = 0, binding = 0) uniform CameraBlock {
  vec4 frame;  // clip-space centre, half size
  vec4 view;   // visible source rect (UV)
  vec4 look;   // rotation (clockwise), opacity, tilt x, tilt y
  vec4 out_;   // output width, height, corner radius, quarter turns
  vec4 grade;
  vec4 fx;     // vignette, blur, fisheye, faded blacks
  vec4 tone;   // split, LUT amount, LUT points, scene camera on
  vec4 mask_box;
  vec4 mask;
  vec4 focus;  // focus point, depth blur, focal length
  vec4 cut;    // follows subject, feather, outline width, shadow blur
  vec4 cut_line;
  vec4 cut_shadow;
  vec4 cut_offset;  // shadow offset, blend mode, motion taps
  vec4 key;
  vec4 key_amt;     // similarity, softness, spill, window corner share
  vec4 corners;
  vec4 motion;
  vec4 view_motion;
  vec4 grain;
  vec4 stab;        // turn back, source aspect, lens bend, lens zoom
  vec4 matte_top;
  vec4 enhance;     // amount, sharp depth, bokeh
} cams[1];
// Both stages read the record through an index that is always 0 but not known to be while
// compiling: Mesa's software Vulkan otherwise rebuilds this shader for the record's values at
// every draw and never frees the copies (about a megabyte per frame of footage for the fragment
// stage; for the vertex stage, a third of one a draw in a dissolve's frames).
#ifdef QM_FRAGMENT
#define cam cams[int(gl_FragCoord.x < 0.0)]
#else
#define cam cams[int(gl_VertexIndex < 0)]
#endif
layout(set = 0, binding = 1) uniform texture2D luma_tex;
layout(set = 0, binding = 2) uniform texture2D chroma_tex;
layout(set = 0, binding = 3) uniform sampler lin;
layout(set = 1, binding = 0) uniform texture2D matte_tex;
layout(set = 2, binding = 0) uniform texture3D lut_tex;
layout(set = 3, binding = 0) uniform texture2D mask_tex;

vec2 lens(vec2 uv) {
  return cam.stab.z != 0.0 ? lens_source_uv(uv, cam.stab.y, cam.stab.z, cam.stab.w) : uv;
}

vec2 view_uv(vec2 l, vec4 view) {
  if (cam.stab.x == 0.0) return lens(view.xy + l * view.zw);
  float a = cam.stab.y;
  vec2 p = (l - 0.5) * view.zw * vec2(a, 1.0);
  float c = cos(-cam.stab.x), s = sin(-cam.stab.x);
  p = vec2(c * p.x - s * p.y, s * p.x + c * p.y);
  return lens(view.xy + view.zw / 2.0 + p / vec2(a, 1.0));
}

#ifdef QM_VERTEX
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec2 v_local;
layout(location = 2) out vec2 v_dof;

vec3 turned(vec2 d) {
  float r = -cam.look.x;
  vec3 q = vec3(cos(r) * d.x - sin(r) * d.y, sin(r) * d.x + cos(r) * d.y, 0.0);
  float ax = cam.look.z;
  q = vec3(q.x, q.y * cos(ax) - q.z * sin(ax), q.y * sin(ax) + q.z * cos(ax));
  float ay = cam.look.w;
  return vec3(q.x * cos(ay) + q.z * sin(ay), q.y, -q.x * sin(ay) + q.z * cos(ay));
}

void video_vs() {
  const vec2 corners[6] =
      vec2[](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(0, 1), vec2(1, 0), vec2(1, 1));
  vec2 corner = corners[gl_VertexIndex % 6];
  vec2 frame_px = max(cam.frame.zw * cam.out_.xy, vec2(1.0));
  float sweep = length(cam.motion.xy) +
                (abs(cam.motion.z) + abs(cam.motion.w)) * length(frame_px) / 2.0;
  vec2 pad = cam.motion != vec4(0.0) ? (sweep / 2.0 + 2.0) / frame_px : vec2(0.0);
  vec2 c = corner * (1.0 + 2.0 * pad) - pad;
  vec2 half_out = cam.out_.x > 0.0 ? cam.out_.xy / 2.0 : vec2(1.0);
  vec2 extent = vec2(cam.frame.z, -cam.frame.w) * half_out;
  vec3 q = turned((2.0 * c - 1.0) * extent);
  vec3 f = turned((2.0 * cam.focus.xy - 1.0) * extent);
  float focal = max(cam.out_.y, 1.0) * (cam.focus.w > 0.0 ? cam.focus.w : 1.8);
  float w = max((focal + q.z) / focal, 0.1);
  vec2 v = cam.tone.w > 0.5 ? cam.frame.xy : vec2(0.0);
  gl_Position = vec4((cam.frame.xy - v) * w + v + q.xy / half_out, 0.0, w);
  v_uv = view_uv(c, cam.view);
  v_local = c;
  v_dof = vec2(q.z, f.z);
}
#endif

#ifdef QM_FRAGMENT
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec2 v_local;
layout(location = 2) in vec2 v_dof;
layout(location = 0) out vec4 frag;

// Where the stored picture holds the upright point uv.
vec2 stored(vec2 uv) {
  int turns = int(roundEven(cam.out_.w)) & 3;
  if (turns == 1) return vec2(uv.y, 1.0 - uv.x);
  if (turns == 2) return vec2(1.0 - uv.x, 1.0 - uv.y);
  if (turns == 3) return vec2(1.0 - uv.y, uv.x);
  return uv;
}

vec3 ycbcr_to_rgb(float y, vec2 cbcr) {
  float Y = (y - 16.0 / 255.0) * 255.0 / 219.0;
  vec2 c = (cbcr - 128.0 / 255.0) * 255.0 / 224.0;
  return vec3(Y + 1.5748 * c.y, Y - 0.1873 * c.x - 0.4681 * c.y, Y + 1.8556 * c.x);
}

// A recorded window's rounded corners: points outside the picture inset by the radius are
// pulled towards the corner's curve, so they read the picture just inside the window.
vec2 window_corners(vec2 uv) {
  if (cam.key_amt.w <= 0.0) return uv;
  vec2 dims = vec2(textureSize(sampler2D(luma_tex, lin), 0));
  if ((int(roundEven(cam.out_.w)) & 1) == 1) dims = dims.yx;  // the upright picture's size
  float r = cam.key_amt.w * dims.x;
  vec2 p = uv * dims;
  vec2 q = clamp(p, vec2(r), max(dims - r, vec2(r)));
  vec2 d = p - q;
  float len = length(d);
  float keep = max(r - 3.0 - 0.04 * r, 0.0);
  if (len > keep) p = q + d / len * keep;
  return p / dims;
}

vec3 source_rgb(vec2 uv) {
  vec2 st = stored(window_corners(uv));
  float y = textureLod(sampler2D(luma_tex, lin), st, 0.0).r;
  vec2 cbcr = textureLod(sampler2D(chroma_tex, lin), st, 0.0).rg;
  return ycbcr_to_rgb(y, cbcr);
}

vec2 frame_size_px() { return max(cam.frame.zw * cam.out_.xy, vec2(1.0)); }

// Signed distance (px) to the layer's rounded frame edge at local point l.
float frame_distance(vec2 l) {
  vec2 size = frame_size_px();
  vec2 p = (l - 0.5) * size;
  vec2 b = size / 2.0;
  float r = min(corner_at(p, cam.corners, cam.out_.z), min(b.x, b.y));
  vec2 q = abs(p) - b + r;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

bool has_radius() {
  return cam.out_.z > 0.0 || cam.corners.x > 0.0 || cam.corners.y > 0.0 || cam.corners.z > 0.0 ||
         cam.corners.w > 0.0;
}

float matte_at(vec2 uv) {
  float m = textureLod(sampler2D(matte_tex, lin), stored(uv), 0.0).r;
  return clamp((m - 16.0 / 255.0) * 255.0 / 219.0, 0.0, 1.0);
}

vec3 picture(vec2 uv, out float coverage) {
  coverage = 1.0;
  vec2 px = gl_FragCoord.xy;
  float dof = min(max(abs(v_dof.x - v_dof.y) - cam.enhance.y, 0.0) * cam.focus.z /
                      max(0.25 * cam.out_.y, 1.0),
                  3.0 * cam.focus.z);
  if (cam.focus.z > 0.0 && dof > 0.6) {
    float turn = 2.0 * QM_PI * fract(52.9829189 * fract(dot(px, vec2(0.06711056, 0.00583715))));
    vec2 texel = 1.0 / vec2(textureSize(sampler2D(luma_tex, lin), 0));
    vec3 sum = vec3(0.0), light = vec3(0.0);
    for (int k = 0; k < 24; ++k) {
      float ang = float(k) * 2.3999632 + turn;
      float rad = sqrt((float(k) + 0.5) / 24.0) * dof;
      vec3 tap = source_rgb(uv + vec2(cos(ang), sin(ang)) * rad * texel);
      sum += tap;
      if (cam.enhance.z > 0.5) light += tap * 6.0 * smoothstep(0.75, 1.0, luma709(tap));
    }
    vec3 rgb = sum / 24.0;
    if (cam.enhance.z > 0.5) {
      light /= 24.0;
      float top = max(light.r, max(light.g, light.b));
      if (top > 1.0) light /= top;
      rgb = min(rgb + light * 0.9 * smoothstep(2.0, 10.0, dof), vec3(1.0));
    }
    return rgb;
  }
  if (cam.fx.y > 0.25) {
    vec2 spacing = cam.fx.y / frame_size_px() * cam.view.zw / 2.0;
    vec3 sum = vec3(0.0);
    for (int j = -2; j <= 2; ++j)
      for (int i = -2; i <= 2; ++i) sum += source_rgb(uv + vec2(float(i), float(j)) * spacing);
    return sum / 25.0;
  }
  if (cam.motion != vec4(0.0) || cam.view_motion != vec4(0.0)) {
    vec2 size = frame_size_px();
    vec2 p = (v_local - 0.5) * size;
    float frame_travel = length(cam.motion.xy) +
                         (abs(cam.motion.z) + abs(cam.motion.w)) * length(size) / 2.0;
    float view_travel = length(cam.view_motion.xy * size) + length(cam.view_motion.zw * size);
    int n = int(clamp(ceil(max(frame_travel, view_travel)), 1.0, max(cam.cut_offset.w, 1.0)));
    vec3 sum = vec3(0.0);
    float weight = 0.0;
    for (int k = 0; k < n; ++k) {
      float s = (float(k) + 0.5) / float(n) - 0.5;
      vec2 q = (p - s * cam.motion.xy) / max(1.0 + s * cam.motion.w, 0.05);
      float c = cos(-s * cam.motion.z), sn = sin(-s * cam.motion.z);
      q = vec2(c * q.x - sn * q.y, sn * q.x + c * q.y);
      vec2 l = q / size + 0.5;
      float cov = clamp(0.5 - frame_distance(l), 0.0, 1.0);
      sum += source_rgb(view_uv(l, cam.view + s * cam.view_motion)) * cov;
      weight += cov;
    }
    coverage = weight / float(n);
    return weight > 0.0 ? sum / weight : vec3(0.0);
  }
  if (cam.enhance.x > 0.0) {
    vec2 st = stored(uv);
    float y = enhanced_texel(luma_tex, lin, st, cam.enhance.x, vec4(0.0, 0.0, 1.0, 1.0)).r;
    vec2 cbcr = enhanced_texel(chroma_tex, lin, st, cam.enhance.x, vec4(0.0, 0.0, 1.0, 1.0)).rg;
    return ycbcr_to_rgb(y, cbcr);
  }
  return source_rgb(uv);
}

float ring_matte(vec2 uv, float radius, int dirs) {
  vec2 texel = 1.0 / vec2(textureSize(sampler2D(matte_tex, lin), 0));
  float sum = 0.0;
  for (int i = 0; i < dirs; ++i) {
    float a = 2.0 * QM_PI * float(i) / float(dirs);
    sum += matte_at(uv + vec2(cos(a), sin(a)) * radius * texel);
  }
  return sum / float(dirs);
}

float ring_max(vec2 uv, float radius, int dirs) {
  vec2 texel = 1.0 / vec2(textureSize(sampler2D(matte_tex, lin), 0));
  float best = 0.0;
  for (int i = 0; i < dirs; ++i) {
    float a = 2.0 * QM_PI * float(i) / float(dirs);
    best = max(best, matte_at(uv + vec2(cos(a), sin(a)) * radius * texel));
  }
  return best;
}

// full false leaves out the costly looks; constant after inlining, so their code goes.
// sampled false: the layer has no matte, no mask and no reveal, so none is worked out (each
// counts as 1).
void video_layer(bool full, bool sampled) {
  vec2 uv = v_uv;
  vec2 l = v_local;
  if (full && cam.fx.z > 0.0) {
    vec2 p = 2.0 * l - 1.0;
    float k = 0.45 * cam.fx.z;
    l = (p * (1.0 - k + k * dot(p, p) / 2.0) / (1.0 - k / 2.0)) / 2.0 + 0.5;
    uv = view_uv(clamp(l, 0.0, 1.0), cam.view);
  } else if (cam.stab.z != 0.0) {
    // A lens bend is not straight across the picture: worked out at each pixel.
    uv = view_uv(l, cam.view);
  }
  float coverage = 1.0;
  vec3 rgb;
  if (full) {
    rgb = picture(uv, coverage);
  } else {
    rgb = source_rgb(uv);
  }
  bool moving = full && (cam.motion != vec4(0.0) || cam.view_motion != vec4(0.0));
  if (full && cam.tone.y > 0.0)
    rgb = mix(rgb, lut_lookup(lut_tex, lin, rgb, max(cam.tone.z, 2.0)), cam.tone.y);
  rgb = graded_rgb(rgb, cam.grade, cam.tone.x, cam.fx.w);
  if (cam.fx.x > 0.0)
    rgb *= 1.0 - cam.fx.x * smoothstep(0.35, 1.0, length(v_local - 0.5) * 1.414);
  if (full && cam.grain.x > 0.0) rgb = grained(rgb, gl_FragCoord.xy, cam.grain);

  bool live_key = full && cam.key.a > 0.5;
  // The key is measured on the colour before despill: despill pulls the key colour itself
  // away from the key, which would leave nothing keyed.
  vec3 unspilled = rgb;
  if (live_key) {
    // Despill: the key's strongest channel is pulled towards the larger of the other two.
    int ch = cam.key.g >= cam.key.r && cam.key.g >= cam.key.b ? 1 : (cam.key.b >= cam.key.r ? 2 : 0);
    float other = ch == 0 ? max(rgb.g, rgb.b) : (ch == 1 ? max(rgb.r, rgb.b) : max(rgb.r, rgb.g));
    rgb[ch] = mix(rgb[ch], min(rgb[ch], other), cam.key_amt.z);
  }
  float matte;
  if (live_key) {
    float e = 0.9 * cam.key_amt.x;
    float b = max(cam.key_amt.y / 2.0, 0.004);
    matte = smoothstep(max(e - b, 0.0), e + b, distance(clamp(unspilled, 0.0, 1.0), cam.key.rgb));
  } else {
    matte = sampled ? matte_at(uv) : 1.0;
  }
  if (cam.matte_top.x > 0.0)
    matte = max(matte, clamp((v_local.y - cam.matte_top.x) * frame_size_px().y + 0.5, 0.0, 1.0));

  float alpha = cam.look.y * (sampled ? textureLod(sampler2D(mask_tex, lin), v_local, 0.0).r : 1.0);
  float dist = frame_distance(v_local);
  if (moving) alpha *= coverage;
  else if (has_radius()) alpha *= clamp(0.5 - dist, 0.0, 1.0);

  if (full && cam.cut.x > 0.5) {
    float f = cam.cut.y;
    float subject = matte;
    if (f > 0.5) {
      subject = (matte + 12.0 * ring_matte(uv, f / 2.0, 12) + 12.0 * ring_matte(uv, f / 4.0, 12)) /
                25.0;
      subject = smoothstep(0.2, 0.8, subject);
    }
    vec4 layered = vec4(rgb * subject, subject);
    if (cam.cut.z > 0.25 && cam.cut_line.a > 0.0) {
      float grown = max(ring_max(uv, cam.cut.z, 16), ring_max(uv, cam.cut.z / 2.0, 16));
      float line = clamp(max(grown, subject) - subject, 0.0, 1.0) * cam.cut_line.a;
      layered += vec4(cam.cut_line.rgb * line, line) * (1.0 - layered.a);
    }
    if (cam.cut_shadow.a > 0.0) {
      vec2 shift = -cam.cut_offset.xy / frame_size_px() * cam.view.zw;
      float shadow = ring_matte(uv + shift, max(cam.cut.w / 2.0, 1.0), 12) * cam.cut_shadow.a;
      layered += vec4(cam.cut_shadow.rgb * shadow, shadow) * (1.0 - layered.a);
    }
    rgb = layered.a > 0.0 ? layered.rgb / layered.a : vec3(0.0);
    alpha *= layered.a;
  } else {
    alpha *= matte;
    float f = cam.cut.y;
    if (f > 0.0) alpha *= clamp(-dist / f, 0.0, 1.0);
    float width = cam.cut.z;
    if (width > 0.25 && dist + width + 0.5 > 0.0)
      rgb = mix(rgb, cam.cut_line.rgb, cam.cut_line.a * clamp(dist + width + 0.5, 0.0, 1.0));
  }

  if (sampled) alpha *= reveal_mask_of(gl_FragCoord.xy, cam.mask_box, cam.mask, full);
  vec4 light = vec4(0.0);
  if (full) light = transition_light(gl_FragCoord.xy, cam.mask_box, cam.mask);
  float lit = alpha + light.a * (1.0 - alpha);
  int kind = int(roundEven(cam.mask.x)) % 16;
  if (kind >= 10 && kind <= 12) {
    rgb = lit > 0.0 ? (light.rgb * light.a + rgb * alpha * (1.0 - light.a)) / lit : rgb;
  } else {
    rgb = mix(rgb, light.rgb, light.a);
  }
  alpha = lit;
  rgb = clamp(rgb, 0.0, 1.0);

  int mode = int(roundEven(cam.cut_offset.z));
  if (mode == 5) frag = vec4(rgb * alpha + (1.0 - alpha), alpha);
  else if (mode >= 1 && mode <= 6) frag = vec4(rgb * alpha, alpha);
  else frag = vec4(rgb, alpha);
}

void video_fs() { video_layer(true, true); }

// The same layer for records that use none of the costly looks (depth of field, blur, motion
// blur, Enhance, colour table, grain, fisheye, live key, background removal, light and film
// reveals): software rasterisers pay for every branch of a shader, taken or not.
void video_fs_plain() { video_layer(false, true); }

// The plain layer without a matte, a mask or a reveal: each is a large share of the cost.
void video_fs_bare() { video_layer(false, false); }

// Planes already resampled to the drawn size, one texel a pixel from the output pixel in
// `view.xy` on: fetched instead of filtered, then coloured as the bare layer is (no turn, no
// corners, no cut, normal blending).
void video_fs_copy() {
  ivec2 p = ivec2(gl_FragCoord.xy) - ivec2(cam.view.xy);
  float y = texelFetch(sampler2D(luma_tex, lin), p, 0).r;
  vec2 cbcr = texelFetch(sampler2D(chroma_tex, lin), p, 0).rg;
  vec3 rgb = graded_rgb(ycbcr_to_rgb(y, cbcr), cam.grade, cam.tone.x, cam.fx.w);
  if (cam.fx.x > 0.0)
    rgb *= 1.0 - cam.fx.x * smoothstep(0.35, 1.0, length(v_local - 0.5) * 1.414);
  frag = vec4(clamp(rgb, 0.0, 1.0), cam.look.y);
}
#endif
