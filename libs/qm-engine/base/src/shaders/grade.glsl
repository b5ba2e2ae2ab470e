// Colour grade functions shared by the video layer and the colour layer: display space,
// no clamping inside the grade itself.

float luma709(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

vec3 graded_rgb(vec3 input_rgb, vec4 g, float split, float fade) {
  vec3 rgb = input_rgb + g.x * 0.25;
  rgb = (rgb - 0.5) * (1.0 + g.y) + 0.5;
  float luma = luma709(rgb);  // after contrast, before saturation: the split tone uses it
  rgb = mix(vec3(luma), rgb, 1.0 + g.z);
  rgb += vec3(0.08 * g.w, 0.02 * g.w, -0.08 * g.w);
  rgb += split * ((1.0 - luma) * vec3(-0.04, 0.05, 0.08) + luma * vec3(0.09, 0.03, -0.05));
  return fade + rgb * (1.0 - fade);
}

vec3 lut_lookup(texture3D lut, sampler lin, vec3 rgb, float size) {
  vec3 c = clamp(rgb, 0.0, 1.0);
  return textureLod(sampler3D(lut, lin), (c * (size - 1.0) + 0.5) / size, 0.0).rgb;
}

uvec3 grain_hash(uvec3 p) {
  uvec3 v = p * 1664525u + 1013904223u;
  v.x += v.y * v.z;
  v.y += v.z * v.x;
  v.z += v.x * v.y;
  v ^= v >> 16u;
  v.x += v.y * v.z;
  v.y += v.z * v.x;
  v.z += v.x * v.y;
  return v;
}

vec3 grained(vec3 rgb, vec2 pos, vec4 g) {
  uvec2 cell = uvec2(max(floor(pos / max(g.y, 0.5)), vec2(0.0)));
  vec3 n = vec3(grain_hash(uvec3(cell, uint(max(g.z, 0.0))))) / 4294967295.0 - 0.5;
  vec3 noise = g.w > 0.5 ? n : vec3(n.x);
  float luma = clamp(luma709(rgb), 0.0, 1.0);
  float response = 0.35 + 2.6 * luma * (1.0 - luma);
  return clamp(rgb + noise * g.x * 0.32 * response, 0.0, 1.0);
}

vec2 lens_source_uv(vec2 uv, float aspect, float bend, float zoom) {
  vec2 scale = vec2(aspect, 1.0);
  vec2 p = (uv - 0.5) * scale;
  float r2 = dot(p, p) / (0.25 * dot(scale, scale));
  return 0.5 + p * (1.0 + bend * r2) * zoom / scale;
}

vec4 catmull_rom_weights(float f) {
  float f2 = f * f, f3 = f2 * f;
  return vec4(-0.5 * f3 + f2 - 0.5 * f, 1.5 * f3 - 2.5 * f2 + 1.0, -1.5 * f3 + 2.0 * f2 + 0.5 * f,
              0.5 * f3 - 0.5 * f2);
}

vec4 bspline_weights(float f) {
  float f2 = f * f, f3 = f2 * f;
  float g = 1.0 - f;
  return vec4(g * g * g, 3.0 * f3 - 6.0 * f2 + 4.0, -3.0 * f3 + 3.0 * f2 + 3.0 * f + 1.0, f3) /
         6.0;
}

// Enhance: a Catmull-Rom enlargement whose detail over a B-spline of the same texels is lifted
// by amount, the faintest detail cored away, held inside the range of the nearest four texels.
vec4 enhanced_texel(texture2D tex, sampler s, vec2 uv, float amount, vec4 rect) {
  vec2 dims = vec2(textureSize(sampler2D(tex, s), 0));
  vec2 first = floor(rect.xy * dims + 0.5);
  vec2 last = max(ceil(rect.zw * dims - 0.5) - 1.0, first);
  vec2 p = uv * dims - 0.5;
  vec2 base = floor(p);
  vec2 f = p - base;
  vec4 crx = catmull_rom_weights(f.x), cry = catmull_rom_weights(f.y);
  vec4 bsx = bspline_weights(f.x), bsy = bspline_weights(f.y);
  vec4 sharp = vec4(0.0), soft = vec4(0.0);
  vec4 lo = vec4(1e9), hi = vec4(-1e9);
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      vec2 at = clamp(base + vec2(float(i - 1), float(j - 1)), first, last);
      vec4 t = texelFetch(sampler2D(tex, s), ivec2(at), 0);
      sharp += t * crx[i] * cry[j];
      soft += t * bsx[i] * bsy[j];
      if (i >= 1 && i <= 2 && j >= 1 && j <= 2) {
        lo = min(lo, t);
        hi = max(hi, t);
      }
    }
  }
  vec4 detail = sharp - soft;
  float core = 0.012 * amount;
  vec4 kept = detail * smoothstep(vec4(0.5 * core), vec4(1.5 * core), abs(detail));
  vec4 result = soft + kept * (1.0 + 1.6 * amount);
  return clamp(result, lo - 0.015, hi + 0.015);
}
