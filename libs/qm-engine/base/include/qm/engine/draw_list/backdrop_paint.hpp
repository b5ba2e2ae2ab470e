#pragma once

// One frame's canvas backdrop as the compositor receives it: angles in radians, sizes in
// output pixels, colours as 0-1 values. Time reaches an animated pattern only through its
// time-circle point and rolling phase, so any frame can be drawn on its own.

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace qm_engine::draw_list {

struct BackdropStop {
  float r = 0, g = 0, b = 0, pos = 0;
  bool operator==(const BackdropStop&) const = default;
};
struct BackdropLight {
  float x = 0, y = 0, size = 0, intensity = 0;  // canvas fractions; size x the long edge
  float r = 0, g = 0, b = 0;
  bool operator==(const BackdropLight&) const = default;
};

namespace paint {
enum class GradientKind : std::uint32_t { Linear = 0, Radial = 1, MeshStops = 2, MeshLights = 4 };
struct Gradient {
  std::vector<BackdropStop> stops;
  std::vector<BackdropLight> blobs;
  GradientKind kind = GradientKind::Linear;
  float angle = 0, grain = 0;
  std::array<float, 3> base{};
  bool operator==(const Gradient&) const = default;
};
struct Picture {
  std::string source;
  float blur = 0;  // output pixels
  bool operator==(const Picture&) const = default;
};
struct Animated {
  std::vector<std::array<float, 3>> colors;  // the first is the base
  std::array<float, 2> circle{};
  std::uint32_t pattern = 0;
  float phase = 0, scale = 1, intensity = 0;
  std::uint32_t seed = 0;
  float direction = 0, grain = 0;
  bool operator==(const Animated&) const = default;
};
struct Checker {
  std::array<float, 3> color{};
  float alpha = 1;
  bool operator==(const Checker&) const = default;
};
struct Blur {
  float amount = 0;
  bool operator==(const Blur&) const = default;
};
}  // namespace paint

using BackdropPaint =
    std::variant<paint::Gradient, paint::Picture, paint::Animated, paint::Checker, paint::Blur>;

}  // namespace qm_engine::draw_list
