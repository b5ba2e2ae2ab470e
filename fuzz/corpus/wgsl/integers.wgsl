const N = 3;
fn h(x0: u32) -> u32 { var x = x0; x = (x ^ (x >> 16u)) * 0x7feb352du; return x ^ (x >> 15u); }
fn f(a: i32, b: i32) -> vec3<i32> {
  var v = array<i32, N>(a / b, a % b, bitcast<i32>(h(u32(a))));
  return vec3<i32>(v[0], v[1], v[clamp(b, 0, 2)]);
}
