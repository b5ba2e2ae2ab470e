// The scene's per-frame uniforms that the shape and sprite layers share: output size and
// camera, and the scene's lights.

struct Light {
  vec4 pos;    // position, reach
  vec4 color;  // colour x strength, cosine of the inner cone
  vec4 dir;    // spot direction, cosine of the outer cone (-2: point light)
};

layout(set = 0, binding = 0) uniform Globals {
  vec4 size;  // output width, height, focal (output heights, 0: 1.8), scene camera on
  vec4 info;  // lights, ambient, most motion-blur taps
  Light lights[8];
} g;
