#pragma once

// Procedural generator layers: 31 pictures (patterns, particles, charts, sound visualisers,
// light effects) drawn as shape quads inside the layer box. Every frame is computed afresh from
// the settings, the time and the seed, so the same inputs always give the same quads.

#include <array>
#include <cstdint>
#include <vector>

#include "qm/engine/draw_list/scene.hpp"

namespace qm_engine::generators {

struct GeneratorInput {
  std::vector<float> values;  // chart data, or the sound levels of the audio kinds
  std::array<float, 4> box{};  // x, y, width, height in output px
  std::array<float, 3> main{1, 1, 1};
  std::array<float, 3> accent{1, 1, 1};
  float density = 1;
  float time = 0;  // seconds into the clip times its speed
  std::uint32_t seed = 0;
  float opacity = 1;
  float reveal = 1;
  float progress = 0;  // through the clip, 0-1
  std::uint8_t kind = 0;
};

inline constexpr std::uint8_t kGeneratorKinds = 31;
inline constexpr std::uint8_t kAudioWave = 7, kAudioMeter = 8, kAudioRing = 9;

// Appends the kind's quads; stops once the draw list holds as many quads as the compositor
// draws, so a huge density or a sliver of a box cannot grow the list without end.
void render_generator(const GeneratorInput&, draw_list::Scene&);
void render_particles(const GeneratorInput&, draw_list::Scene&, bool torus);

struct Point3 {
  float x, y, z;
  bool operator==(const Point3&) const = default;
};
// Points [first, end) of n on a unit sphere (golden-angle spiral) or on a torus (rings of
// max(sqrt(n), 4) points), turned by `yaw` about the vertical axis and then by `tilt` about
// the horizontal one.
std::vector<Point3> sphere_points(bool torus, std::uint64_t n, std::uint64_t first,
                                  std::uint64_t end, float yaw, float tilt);

}  // namespace qm_engine::generators
