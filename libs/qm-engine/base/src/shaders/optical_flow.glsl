// Dense optical flow between two small grey pictures, coarse to fine over a pyramid; one
// dispatch per pass and level, 8 x 8 invocations a work group. Pictures and flows are storage
// buffers (floats in 0-1; pairs of floats in pixels of their level).
// entries: compute zero upsample search propagate refine soften finish pack

#ifdef QM_COMPUTE
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 0) uniform P {
  uint w;
  uint h;
  uint cw;
  uint ch;
  int step;
  uint pad0, pad1, pad2;
} p;
layout(std430, set = 0, binding = 1) readonly buffer I0 { float v[]; } i0;
layout(std430, set = 0, binding = 2) readonly buffer I1 { float v[]; } i1;
layout(std430, set = 0, binding = 3) readonly buffer Fin { vec2 v[]; } fin;
layout(std430, set = 0, binding = 4) buffer Fout { vec2 v[]; } fout;
layout(std430, set = 0, binding = 5) readonly buffer Cin { float v[]; } cin;
layout(std430, set = 0, binding = 6) buffer Cout { float v[]; } cout_;
layout(std430, set = 0, binding = 7) readonly buffer Other { vec2 v[]; } other;
layout(std430, set = 0, binding = 8) buffer Packed { uint v[]; } packed_out;

shared float tile_a[14 * 14];
shared float tile_b[22 * 22];

ivec2 level_size() { return ivec2(int(p.w), int(p.h)); }
ivec2 pixel() { return ivec2(gl_GlobalInvocationID.xy); }
bool outside(ivec2 q) { return q.x >= int(p.w) || q.y >= int(p.h); }
int at(ivec2 q) {
  q = clamp(q, ivec2(0), level_size() - 1);
  return q.y * int(p.w) + q.x;
}

float read0(ivec2 q) { return i0.v[at(q)]; }
float read1(ivec2 q) { return i1.v[at(q)]; }
vec2 read_fin(ivec2 q) { return fin.v[at(q)]; }

// Pixel centres at whole numbers; the four clamped neighbours mixed.
float bilinear1(vec2 q) {
  vec2 f = floor(q);
  vec2 t = q - f;
  ivec2 b = ivec2(f);
  return mix(mix(read1(b), read1(b + ivec2(1, 0)), t.x),
             mix(read1(b + ivec2(0, 1)), read1(b + ivec2(1, 1)), t.x), t.y);
}
vec2 bilinear_other(vec2 q) {
  vec2 f = floor(q);
  vec2 t = q - f;
  ivec2 b = ivec2(f);
  return mix(mix(other.v[at(b)], other.v[at(b + ivec2(1, 0))], t.x),
             mix(other.v[at(b + ivec2(0, 1))], other.v[at(b + ivec2(1, 1))], t.x), t.y);
}

// Mean absolute difference over the 7 x 7 patch, the second picture moved by u.
float cost(ivec2 c, vec2 u) {
  float s = 0.0;
  for (int j = -3; j <= 3; ++j)
    for (int i = -3; i <= 3; ++i) {
      ivec2 q = c + ivec2(i, j);
      s += abs(read0(q) - bilinear1(vec2(q) + u));
    }
  return s / 49.0;
}

bool flat_patch(ivec2 c) {
  float lo = 1e9, hi = -1e9;
  for (int j = -3; j <= 3; ++j)
    for (int i = -3; i <= 3; ++i) {
      float v = read0(c + ivec2(i, j));
      lo = min(lo, v);
      hi = max(hi, v);
    }
  return hi - lo < 0.04;
}

void zero() {
  ivec2 c = pixel();
  if (outside(c)) return;
  fout.v[at(c)] = vec2(0.0);
}

void upsample() {
  ivec2 c = pixel();
  if (outside(c)) return;
  vec2 k = vec2(float(p.cw) / float(p.w), float(p.ch) / float(p.h));
  vec2 q = (vec2(c) + 0.5) * k - 0.5;
  vec2 f = floor(q);
  vec2 t = q - f;
  ivec2 b = ivec2(f);
  ivec2 hi = ivec2(int(p.cw), int(p.ch)) - 1;
  vec2 m00 = fin.v[clamp(b, ivec2(0), hi).y * int(p.cw) + clamp(b, ivec2(0), hi).x];
  ivec2 b10 = clamp(b + ivec2(1, 0), ivec2(0), hi);
  ivec2 b01 = clamp(b + ivec2(0, 1), ivec2(0), hi);
  ivec2 b11 = clamp(b + ivec2(1, 1), ivec2(0), hi);
  vec2 m10 = fin.v[b10.y * int(p.cw) + b10.x];
  vec2 m01 = fin.v[b01.y * int(p.cw) + b01.x];
  vec2 m11 = fin.v[b11.y * int(p.cw) + b11.x];
  fout.v[at(c)] = mix(mix(m00, m10, t.x), mix(m01, m11, t.x), t.y) / k;
}

void search() {
  ivec2 group = ivec2(gl_WorkGroupID.xy) * 8;
  uint local = gl_LocalInvocationIndex;
  for (uint k = local; k < 14u * 14u; k += 64u)
    tile_a[k] = read0(group - 3 + ivec2(int(k % 14u), int(k / 14u)));
  for (uint k = local; k < 22u * 22u; k += 64u)
    tile_b[k] = read1(group - 7 + ivec2(int(k % 22u), int(k / 22u)));
  barrier();
  ivec2 c = pixel();
  if (outside(c)) return;
  ivec2 l = ivec2(gl_LocalInvocationID.xy);
  int r = min(p.step, 4);
  vec2 own = read_fin(c);
  float own_cost = cost(c, own);
  float least = own_cost;
  float costs[81];
  int n = 0;
  for (int j = -r; j <= r; ++j)
    for (int i = -r; i <= r; ++i) {
      float s = 0.0;
      for (int y = -3; y <= 3; ++y)
        for (int x = -3; x <= 3; ++x)
          s += abs(tile_a[(l.y + 3 + y) * 14 + l.x + 3 + x] -
                   tile_b[(l.y + 7 + y + j) * 22 + l.x + 7 + x + i]);
      costs[n] = s / 49.0;
      least = min(least, costs[n]);
      ++n;
    }
  float enough = least * 1.1 + 0.003;
  vec2 best = own;
  float best_len = 1e9;
  if (own_cost <= enough) best_len = dot(own, own);
  if (flat_patch(c)) best_len = -1.0;
  n = 0;
  for (int j = -r; j <= r; ++j)
    for (int i = -r; i <= r; ++i) {
      float len = float(i * i + j * j);
      if (costs[n] <= enough && len < best_len - 0.01) {
        best = vec2(i, j);
        best_len = len;
      }
      ++n;
    }
  fout.v[at(c)] = best;
}

void propagate() {
  ivec2 c = pixel();
  if (outside(c)) return;
  int s = p.step;
  vec2 cand[6] = vec2[](read_fin(c), read_fin(c + ivec2(-s, 0)), read_fin(c + ivec2(s, 0)),
                        read_fin(c + ivec2(0, -s)), read_fin(c + ivec2(0, s)), vec2(0.0));
  float costs[6];
  float least = 1e9;
  for (int k = 0; k < 6; ++k) {
    costs[k] = cost(c, cand[k]);
    least = min(least, costs[k]);
  }
  float enough = least * 1.1 + 0.002;
  vec2 best = cand[0];
  float best_len = flat_patch(c) ? -1.0 : 1e9;
  for (int k = 0; k < 6; ++k) {
    float len = dot(cand[k], cand[k]);
    if (costs[k] <= enough && len < best_len - 0.01) {
      best = cand[k];
      best_len = len;
    }
  }
  fout.v[at(c)] = best;
}

// Lucas-Kanade with robust weights over the 7 x 7 window.
void refine() {
  ivec2 c = pixel();
  if (outside(c)) return;
  vec2 start = read_fin(c);
  vec2 u = start;
  float detail = 0.0;
  for (int it = 0; it < 4; ++it) {
    float a = 0.0, b = 0.0, cc = 0.0, r0 = 0.0, r1 = 0.0, wsum = 0.0;
    for (int j = -3; j <= 3; ++j)
      for (int i = -3; i <= 3; ++i) {
        ivec2 q = c + ivec2(i, j);
        float gx = 0.5 * (read0(q + ivec2(1, 0)) - read0(q - ivec2(1, 0)));
        float gy = 0.5 * (read0(q + ivec2(0, 1)) - read0(q - ivec2(0, 1)));
        float e = bilinear1(vec2(q) + u) - read0(q);
        float w = exp(-float(i * i + j * j) / 8.0) / (1.0 + e * e / 0.0025);
        a += w * gx * gx;
        b += w * gx * gy;
        cc += w * gy * gy;
        r0 += w * gx * e;
        r1 += w * gy * e;
        wsum += w;
      }
    a /= wsum;
    b /= wsum;
    cc /= wsum;
    r0 /= wsum;
    r1 /= wsum;
    float tr = a + cc;
    float det = a * cc - b * b;
    float lambda = 0.5 * tr - sqrt(max(0.0, tr * tr / 4.0 - det));
    detail = lambda / (lambda + 0.0002);
    float ae = a + 0.0001, ce = cc + 0.0001;
    vec2 du = -vec2(ce * r0 - b * r1, ae * r1 - b * r0) / (ae * ce - b * b);
    float n = length(du);
    if (n > 1.0) du /= n;
    u += du;
    if (n < 0.01) break;
  }
  if (cost(c, u) > cost(c, start)) u = start;
  fout.v[at(c)] = u;
  cout_.v[at(c)] = detail;
}

// Edge-aware smoothing over the 5 x 5 neighbourhood.
void soften() {
  ivec2 c = pixel();
  if (outside(c)) return;
  vec2 own = read_fin(c);
  float own_grey = read0(c);
  float spread = 1.0 + 0.05 * dot(own, own);
  vec2 sum = vec2(0.0);
  float wsum = 0.0;
  for (int j = -2; j <= 2; ++j)
    for (int i = -2; i <= 2; ++i) {
      ivec2 q = c + ivec2(i, j);
      vec2 m = read_fin(q);
      float d = (read0(q) - own_grey) / 0.06;
      vec2 dm = m - own;
      float w = exp(-float(i * i + j * j) / 4.5) * (cin.v[at(q)] + 0.02) * exp(-d * d) *
                exp(-dot(dm, dm) / spread);
      sum += w * m;
      wsum += w;
    }
  fout.v[at(c)] = sum / max(wsum, 1e-8);
}

// Snaps moves no better than no move to zero and scores each move.
void finish() {
  ivec2 c = pixel();
  if (outside(c)) return;
  vec2 incoming = read_fin(c);
  vec2 f = incoming;
  if (!flat_patch(c) && cost(c, vec2(0.0)) <= cost(c, f) + 0.003) f = vec2(0.0);
  vec2 target = vec2(c) + f;
  vec2 hi = vec2(level_size()) - 0.5;
  float confidence = 0.0;
  if (target.x >= -0.5 && target.y >= -0.5 && target.x <= hi.x && target.y <= hi.y) {
    vec2 back = bilinear_other(target);
    vec2 e = f + back;
    float fb = exp(-dot(e, e) / (0.01 * (dot(f, f) + dot(back, back)) + 0.3));
    float d = 0.0;
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i) {
        ivec2 q = c + ivec2(i, j);
        d += abs(read0(q) - bilinear1(vec2(q) + f));
      }
    d /= 9.0;
    float ph = 1.0 - smoothstep(0.03, 0.12, d);
    float jump = 0.0;
    for (int j = -2; j <= 2; j += 2)
      for (int i = -2; i <= 2; i += 2) jump = max(jump, length(read_fin(c + ivec2(i, j)) - incoming));
    float steady = 1.0 - smoothstep(4.0, 10.0, jump);
    confidence = fb * ph * steady;
  }
  fout.v[at(c)] = f;
  cout_.v[at(c)] = confidence;
}

void pack() {
  ivec2 c = pixel();
  if (outside(c)) return;
  int k = at(c);
  packed_out.v[3 * k] = packHalf2x16(fin.v[k]);
  packed_out.v[3 * k + 1] = packHalf2x16(other.v[k]);
  packed_out.v[3 * k + 2] = packUnorm4x8(vec4(cin.v[k], cout_.v[k], 0.0, 0.0));
}
#endif
