// Privacy shapes: inside a turned rectangle or ellipse the frame drawn so far (read from its
// copy) shows blurred or pixelated. Six vertices per shape, one instance each.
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
layout(location = 6) in vec4 i_l3;     // px scale, is lens, reach (the other lens words: 3-5, 7)
layout(location = 0) out vec2 v_local;
layout(location = 1) flat out vec2 v_half;
layout(location = 2) flat out vec4 v_shape;
layout(location = 3) flat out vec4 v_fx;
layout(location = 4) flat out float v_lens;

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
  gl_Position = vec4(p.x / g.size.x * 2.0 - 1.0, 1.0 - p.y / g.size.y * 2.0, 0.0, 1.0);
}
#endif

#ifdef QM_FRAGMENT
layout(location = 0) in vec2 v_local;
layout(location = 1) flat in vec2 v_half;
layout(location = 2) flat in vec4 v_shape;
layout(location = 3) flat in vec4 v_fx;
layout(location = 4) flat in float v_lens;
layout(location = 0) out vec4 frag;

vec4 frame_at(vec2 px) {
  return textureLod(sampler2D(frame_tex, lin), clamp(px / g.size.xy, 0.0, 1.0), 0.0);
}

void privacy_fs() {
  // Lenses are another look; they draw nothing here.
  if (v_lens > 0.5) discard;
  float d;
  if (v_shape.x > 0.5) {
    vec2 h = max(v_half, vec2(0.001));
    d = (length(v_local / h) - 1.0) * min(v_half.x, v_half.y);
  } else {
    float r = clamp(v_shape.y, 0.0, min(v_half.x, v_half.y));
    vec2 e = abs(v_local) - v_half + r;
    d = length(max(e, 0.0)) + min(max(e.x, e.y), 0.0) - r;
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
