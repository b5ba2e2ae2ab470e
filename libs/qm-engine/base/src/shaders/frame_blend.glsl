// Frame blending: one decoded plane, weighted, added into an accumulator plane by the
// pipeline's additive blend; a full-screen triangle per plane.
// entries: vertex blend_vs; fragment blend_fs

layout(set = 0, binding = 0) uniform texture2D source_plane;
layout(set = 0, binding = 1) uniform sampler nearest;
layout(set = 0, binding = 2) uniform Weight { vec4 weight; } w;

#ifdef QM_VERTEX
void blend_vs() {
  int i = gl_VertexIndex;
  gl_Position = vec4(vec2((i * 2) & 2, i & 2) * 2.0 - 1.0, 0.0, 1.0);
}
#endif

#ifdef QM_FRAGMENT
layout(location = 0) out vec4 frag;

// The source texel at the fragment's pixel exactly, no filtering.
void blend_fs() {
  frag = texelFetch(sampler2D(source_plane, nearest), ivec2(gl_FragCoord.xy), 0) * w.weight.x;
}
#endif
