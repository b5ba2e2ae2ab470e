// Smooth slow motion: the moment t of the way from frame A to frame B, each point moved along
// the optical flow between them, falling back to the plain mix wherever the flow is unsure.
// Every decision is made from luma at the same place, so Y and UV stay in step.
// entries: vertex smooth_vs; fragment smooth_fs

layout(set = 0, binding = 0) uniform U {
  vec4 t;      // the moment, the plane (not read), 0, 0
  vec4 scale;  // flow pixels to picture shares (x, y), then the cover (x, y)
} u;
layout(set = 0, binding = 1) uniform texture2D a_plane;
layout(set = 0, binding = 2) uniform texture2D b_plane;
layout(set = 0, binding = 3) uniform texture2D a_luma;
layout(set = 0, binding = 4) uniform texture2D b_luma;
layout(set = 0, binding = 5) uniform texture2D flow;
layout(set = 0, binding = 6) uniform texture2D conf;
layout(set = 0, binding = 7) uniform sampler lin;

#ifdef QM_VERTEX
void smooth_vs() {
  int i = gl_VertexIndex;
  gl_Position = vec4(vec2((i * 2) & 2, i & 2) * 2.0 - 1.0, 0.0, 1.0);
}
#endif

#ifdef QM_FRAGMENT
layout(location = 0) out vec4 frag;

vec4 at(texture2D plane, vec2 p) { return textureLod(sampler2D(plane, lin), p, 0.0); }

bool inside(vec2 p) { return all(greaterThanEqual(p, vec2(0.0))) && all(lessThanEqual(p, vec2(1.0))); }

void smooth_fs() {
  const vec2 size = vec2(textureSize(sampler2D(a_plane, lin), 0));
  const vec2 x = gl_FragCoord.xy / size;
  const float t = u.t.x;
  const vec2 cover = u.scale.zw;
  // Where the point was in A and will be in B, taken from the flow where it starts.
  vec2 pa = x, pb = x;
  for (int k = 0; k < 4; ++k) {
    pa = x - t * at(flow, pa / cover).xy * u.scale.xy;
    pb = x - (1.0 - t) * at(flow, pb / cover).zw * u.scale.xy;
  }
  const float ca = inside(pa) ? at(conf, pa / cover).r : 0.0;
  const float cb = inside(pb) ? at(conf, pb / cover).g : 0.0;
  const vec4 blend = mix(at(a_plane, x), at(b_plane, x), t);
  const float wa = (1.0 - t) * ca, wb = t * cb;
  if (wa + wb < 0.0001) {
    frag = blend;
    return;
  }
  // A point only one frame sees comes from that frame.
  const vec4 warped = (wa * at(a_plane, pa) + wb * at(b_plane, pb)) / (wa + wb);
  const float ya = at(a_luma, pa).r, yb = at(b_luma, pb).r;
  const float agree = 1.0 - smoothstep(0.04, 0.12, abs(ya - yb));
  frag = mix(blend, warped, min(ca, cb) * agree);
}
#endif
