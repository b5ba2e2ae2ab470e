// A film look over the frame drawn so far: the copy is read moved, smeared and colour-split
// as the look asks, the look is applied and the result mixed back by the layer's strength.
// Same uniform block and bind groups as the colour layer, so both share one slot buffer.
// preludes: grade reveal film
// entries: vertex film_vs; fragment film_fs

layout(set = 0, binding = 0) uniform Params {
  vec4 grade;
  vec4 fx;
  vec4 lut;    // amount, points, strength, 1 = masked
  vec4 film;   // look, variant, progress, time
  vec4 film2;  // amount
  vec4 grain;
  vec4 key0;
  vec4 key1;
  vec4 key2;
} slots[1];
layout(set = 0, binding = 1) uniform texture2D frame_tex;
layout(set = 0, binding = 2) uniform sampler lin;

#ifdef QM_VERTEX
void film_vs() {
  int i = gl_VertexIndex;
  vec2 c = vec2(float((i << 1) & 2), float(i & 2));
  gl_Position = vec4(c.x * 2.0 - 1.0, 1.0 - c.y * 2.0, 0.0, 1.0);
}
#endif

#ifdef QM_FRAGMENT
// Read as the colour layer reads it (see there).
#define rec slots[int(gl_FragCoord.x < 0.0)]
layout(location = 0) out vec4 frag;

vec3 frame_at(vec2 uv) {
  vec4 c = textureLod(sampler2D(frame_tex, lin), clamp(uv, 0.0, 1.0), 0.0);
  return c.rgb / max(c.a, 0.00001);
}

vec3 film_read(FilmIn f, vec2 uv) {
  vec2 at = film_shift(f, uv);
  vec4 b = film_blur(f);
  float s = film_chroma(f);
  vec2 d = vec2(s, 0.3 * s);
  if (abs(b.x) + abs(b.y) + abs(b.z) + abs(b.w) < 0.0005) {
    if (s <= 0.0) return frame_at(at);
    // A slipped frame wraps, as it does in the gate.
    vec2 w = vec2(at.x, fract(at.y));
    return vec3(frame_at(w + d).r, frame_at(w).g, frame_at(w - d).b);
  }
  vec2 ac = vec2(film_aspect(f), 1.0);
  vec3 sum = vec3(0.0);
  for (int i = 0; i < 8; ++i) {
    float k = float(i) / 7.0 - 0.5;
    vec2 q = at + b.xy * k;
    q = 0.5 + (q - 0.5) * (1.0 - b.z * (k + 0.5));
    if (b.w != 0.0) q = 0.5 + turned((q - 0.5) * ac, b.w * k) / ac;
    sum += frame_at(q);
  }
  vec3 rgb = sum / 8.0;
  if (s > 0.0) {
    rgb.r = 0.5 * (rgb.r + frame_at(at + 0.5 * b.xy + d).r);
    rgb.b = 0.5 * (rgb.b + frame_at(at - 0.5 * b.xy - d).b);
  }
  return rgb;
}

void film_fs() {
  vec2 pixel = gl_FragCoord.xy;
  vec4 src = texelFetch(sampler2D(frame_tex, lin), ivec2(pixel), 0);
  vec3 original = src.rgb / max(src.a, 0.00001);
  vec2 size = vec2(textureSize(sampler2D(frame_tex, lin), 0));
  FilmIn f = FilmIn(int(roundEven(rec.film.x)), int(roundEven(rec.film.y)), rec.film.z, rec.film.w,
                    rec.film2.x, size);
  // A transition's look rests at its two ends, which are the plain cut's frames.
  bool resting = f.look < 32 && (f.p <= 0.001 || f.p >= 0.999);
  vec3 shown = original;
  if (film_look_known(f.look) && !resting) {
    vec2 uv = pixel / size;
    vec3 rgb = film_apply(f, uv, pixel, film_read(f, uv));
    shown = mix(original, rgb, rec.lut.z);
  }
  frag = vec4(clamp(shown, 0.0, 1.0) * src.a, src.a);
}
#endif
