alias V = vec3<f32>;
fn turn(p: f32) -> mat3x3<f32> { return mat3x3<f32>(cos(p), sin(p), 0.0, -sin(p), cos(p), 0.0, 0.0, 0.0, 1.0); }
fn g(v: V, p: f32) -> V { if (all(v > V(0.0))) { return turn(p) * v; } else { return select(v, -v, v < V(0.0)); } }
