#include "qm/engine/vector/reduce.hpp"

#include <cmath>

namespace qm_engine::vector {

namespace {

// Whether a sample lies within the tolerance of the line's value there. A sample that is not a
// number never fails (nothing can reproduce it); a line from or to one can't reproduce a real
// sample, so the frames around it stay keys and a not-a-number never becomes a key between
// the ends.
bool within(float expected, float value, float tolerance) {
  if (!std::isfinite(value)) return true;
  if (!std::isfinite(expected)) return false;
  return std::fabs(expected - value) <= tolerance;
}

float on_line(float a, float e, std::uint64_t ia, std::uint64_t ie, std::uint64_t m) {
  const float f = float(m - ia) / float(ie - ia);
  return a + f * (e - a);
}

template <class Passes>
std::vector<std::uint64_t> greedy(std::uint64_t n, Passes passes) {
  std::vector<std::uint64_t> kept;
  if (n <= 2) {
    for (std::uint64_t i = 0; i < n; ++i) kept.push_back(i);
    return kept;
  }
  kept.push_back(0);
  std::uint64_t a = 0;
  for (std::uint64_t e = 1; e < n; ++e) {
    for (std::uint64_t m = a + 1; m < e; ++m)
      if (!passes(a, e, m)) {
        kept.push_back(e - 1);
        a = e - 1;
        break;
      }
  }
  if (kept.back() != n - 1) kept.push_back(n - 1);
  return kept;
}

}  // namespace

std::vector<std::uint64_t> reduce_keys(std::span<const float> v, float tolerance) {
  return greedy(v.size(), [&](std::uint64_t a, std::uint64_t e, std::uint64_t m) {
    return within(on_line(v[a], v[e], a, e, m), v[m], tolerance);
  });
}

std::vector<std::uint64_t> reduce_key_pairs(std::span<const Vec2> v, float tolerance) {
  return greedy(v.size(), [&](std::uint64_t a, std::uint64_t e, std::uint64_t m) {
    return within(on_line(v[a].x, v[e].x, a, e, m), v[m].x, tolerance) &&
           within(on_line(v[a].y, v[e].y, a, e, m), v[m].y, tolerance);
  });
}

}  // namespace qm_engine::vector
