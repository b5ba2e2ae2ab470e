// The small steps the scene and the generators run over lists: gradient stops from colour
// texts, the drifting soft lights of the animated backdrop, clip depth keys under a turned
// camera, the sphere and torus point sets, and the level samples of the sound-reactive kinds.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "generators/audio_levels.hpp"
#include "generators/generators.hpp"
#include "qm/engine/layers/gradient_stops.hpp"
#include "qm/engine/scene/scene_camera.hpp"
#include "scene/backdrop_paint.hpp"

namespace qm_engine::scene {
namespace list_steps_test {

namespace clip = qm_core::model::clip;
using qm_core::Time;

constexpr std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}

TEST(GradientStops, EvenPositionedAndShiftedFromColourTexts) {
  const std::uint32_t black = rgba(0, 0, 0, 255), clear = 0;
  // Evenly spaced: the scene's divisor is n - 1 from three colours on, else 1.
  EXPECT_EQ(even_stops({"#ff0000", "#00ff0080", "red"}, 2),
            (std::vector<StopRGBA8>{
                {0, rgba(255, 0, 0, 255)}, {0.5f, rgba(0, 255, 0, 128)}, {1, black}}));
  EXPECT_EQ(even_stops({"#ff0000", "#0000ff"}, 1),
            (std::vector<StopRGBA8>{{0, rgba(255, 0, 0, 255)}, {1, rgba(0, 0, 255, 255)}}));
  EXPECT_EQ(even_stops({"#123456"}, 1), (std::vector<StopRGBA8>{{0, rgba(0x12, 0x34, 0x56, 255)}}));
  EXPECT_EQ(even_stops({"#000000", "#ffffff", "#ff0000"}, 2, 1),
            (std::vector<StopRGBA8>{{0.5f, rgba(255, 255, 255, 255)}, {1, rgba(255, 0, 0, 255)}}));

  // Positioned: clamped into 0..1 (not a number at 0); an unreadable colour is opaque black
  // here and transparent once shifted; the shift is added after clamping.
  const std::vector<TextStop> given{
      {"#ff000080", -0.5f}, {"red", 0.5f}, {"#00ff00", 1.4f}, {"#0000ff", NAN}};
  EXPECT_EQ(fill_stops(given), (std::vector<StopRGBA8>{{0, rgba(255, 0, 0, 128)},
                                                       {0.5f, black},
                                                       {1, rgba(0, 255, 0, 255)},
                                                       {0, rgba(0, 0, 255, 255)}}));
  EXPECT_EQ(shifted_stops(given, 0.25f), (std::vector<StopRGBA8>{{0.25f, rgba(255, 0, 0, 128)},
                                                                 {0.75f, clear},
                                                                 {1.25f, rgba(0, 255, 0, 255)},
                                                                 {0.25f, rgba(0, 0, 255, 255)}}));
  EXPECT_EQ(stop_bytes({0, rgba(1, 2, 3, 4)}), (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
}

// The light's random values written out as the layout gives them.
float random_of(std::uint32_t seed, std::uint32_t i, std::uint32_t k) {
  std::uint32_t x = (seed * 0x9E3779B9u + i * 0x85EBCA6Bu) ^ (k * 0xC2B2AE35u);
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  x *= 0x297A2D39u;
  return float((x ^ (x >> 15)) & 0xFFFFFFu) / 16777215.0f;
}

TEST(DriftLights, SeededPlacesSizesAndColours) {
  const std::vector<std::array<float, 3>> palette{{1, 0, 0}, {0, 0, 1}};
  const auto lights = backdrop::drift_lights(7, {0, 0}, 1, palette, 0.5f, 0, 6);
  ASSERT_EQ(lights.size(), 6u);
  const float turn = 2 * std::numbers::pi_v<float>;
  for (std::uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const auto& l = lights[i];
    const auto R = [&](std::uint32_t k) { return random_of(7, i, k); };
    // With phases (0, 0) each light sits at its base point plus 0.22 x the mean of two sines.
    EXPECT_NEAR(l.x,
                0.1f + 0.8f * R(3) + 0.22f * (std::sin(turn * R(4)) + std::sin(turn * R(5))) / 2,
                1e-6);
    EXPECT_NEAR(l.y,
                0.1f + 0.8f * R(6) + 0.22f * (std::sin(turn * R(7)) + std::sin(turn * R(8))) / 2,
                1e-6);
    EXPECT_NEAR(l.radius, 0.45f + 0.3f * R(9), 1e-6);
    EXPECT_FLOAT_EQ(l.alpha, 0.35f + 0.65f * 0.5f);
    EXPECT_EQ(l.r, palette[i % 2][0]);
    EXPECT_EQ(l.b, palette[i % 2][2]);
    EXPECT_EQ(l.unused, 0);
  }
  // The same seed, index and phases give the same light; a range gives those indices only.
  EXPECT_EQ(backdrop::drift_lights(7, {0, 0}, 1, palette, 0.5f, 2, 4),
            (std::vector<backdrop::DriftLight>{lights[2], lights[3]}));
  // Other phases move the lights; sizes are taken within 0.25..4 (radius factor 0.5 to 2).
  EXPECT_NE(backdrop::drift_lights(7, {0.3f, -0.2f}, 1, palette, 0.5f, 0, 6), lights);
  const auto small = backdrop::drift_lights(7, {0, 0}, 0.1f, palette, 0.5f, 0, 1);
  const auto large = backdrop::drift_lights(7, {0, 0}, 9, palette, 0.5f, 0, 1);
  EXPECT_NEAR(small[0].radius, 0.5f * lights[0].radius, 1e-6);
  EXPECT_NEAR(large[0].radius, 2 * lights[0].radius, 1e-6);
  EXPECT_TRUE(backdrop::drift_lights(7, {0, 0}, 1, {}, 0.5f, 0, 6).empty());
}

// The animated mesh backdrop lays out its six lights from the colours after the base, with the
// loop's time-circle point as the phases.
TEST(DriftLights, TheMeshBackdropDrawsSixDriftingLights) {
  namespace project = qm_core::model::project;
  project::Backdrop::Animated a;
  a.pattern = project::AnimatedPattern::mesh;
  a.colors = {"#101830", "#E04060", "#40C0E0"};
  a.seed = 11;
  a.scale = 1.5f;
  a.intensity = 0.4f;
  const Time t = Time::from_ms(1700);
  const auto paint = backdrop_paint(project::Backdrop{a}, t, 640, 360);
  ASSERT_TRUE(paint);
  const auto& g = std::get<draw_list::paint::Gradient>(*paint);
  const auto clock = pattern_clock(t, a.loop_length, a.speed);
  const auto lights = backdrop::drift_lights(11, clock.circle, 1.5f,
                                             {{0xE0 / 255.0f, 0x40 / 255.0f, 0x60 / 255.0f},
                                              {0x40 / 255.0f, 0xC0 / 255.0f, 0xE0 / 255.0f}},
                                             0.4f, 0, 6);
  ASSERT_EQ(g.blobs.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(g.blobs[i].x, lights[i].x) << i;
    EXPECT_FLOAT_EQ(g.blobs[i].y, lights[i].y) << i;
    EXPECT_FLOAT_EQ(g.blobs[i].size, lights[i].radius) << i;
    EXPECT_FLOAT_EQ(g.blobs[i].intensity, lights[i].alpha) << i;
    EXPECT_FLOAT_EQ(g.blobs[i].r, lights[i].r) << i;
  }
  // One colour is the base alone.
  a.colors = {"#101830"};
  EXPECT_TRUE(
      std::get<draw_list::paint::Gradient>(*backdrop_paint(project::Backdrop{a}, t, 640, 360))
          .blobs.empty());
}

TEST(CameraDepths, KeysFollowTheCamerasTurnAndTilt) {
  // A box centred a tenth right of and a fifth below the middle, 216 px deep at 1080.
  clip::Clip c =
      clip::Clip::make(clip::ClipKind::Shape, clip::TrackKind::Shapes, Time{}, Time::from_ms(1000));
  c.transform.x = 0.45f, c.transform.y = 0.45f, c.transform.width = 0.3f, c.transform.height = 0.5f;
  c.transform.z = 216;
  const float k = 16.0f / 9;
  const float cx = 0.1f * k, cy = 0.2f, z0 = 0.2f;
  const struct {
    float turn, tilt, key;
  } rows[] = {
      {0, 0, z0},
      {90, 0, -cx},  // turned a quarter the key is the box's sideways offset
      {0, 90, cy},
      {30, 0,
       float(z0 * std::cos(-30 * std::numbers::pi / 180) +
             cx * std::sin(-30 * std::numbers::pi / 180))},
  };
  const std::vector<const clip::Clip*> one{&c};
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.turn << " " << r.tilt);
    SceneCamera cam;
    cam.rotate_y = r.turn;
    cam.rotate_x = r.tilt;
    const auto keys = camera_depths(one, Time{}, cam, k);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].first, &c);
    EXPECT_NEAR(keys[0].second, r.key, 1e-5);
  }
  // By index: the clips at those places, in the order given.
  clip::Clip d = c;
  d.transform.z = 540;
  const std::vector<const clip::Clip*> both{&c, &d};
  const auto picked = camera_depths_at({1, 0}, both, Time{}, SceneCamera{}, k);
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[0].first, &d);
  EXPECT_NEAR(picked[0].second, 0.5f, 1e-6);
  EXPECT_EQ(picked[1].first, &c);
}

TEST(SpherePoints, SpiralAndRingsTurnedByYawAndTilt) {
  using generators::Point3;
  // One point of a sphere sits at (cos 5.083, 0, sin 5.083) before turning.
  const auto one = generators::sphere_points(false, 1, 0, 1, 0, 0);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(one[0].x, std::cos(5.083204f), 1e-5);
  EXPECT_NEAR(one[0].y, 0, 1e-6);
  EXPECT_NEAR(one[0].z, std::sin(5.083204f), 1e-5);
  // A torus of 10 points has rings of 4 (sqrt 10 is below 4): 0-3, 4-7, then 8 and 9.
  const auto torus = generators::sphere_points(true, 10, 0, 10, 0, 0);
  ASSERT_EQ(torus.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    const float ring = std::floor(float(i) / 4) / 4 * 6.2831855f;
    EXPECT_NEAR(torus[i].y, 0.32f * std::sin(ring), 1e-6) << i;
    EXPECT_NEAR(std::hypot(torus[i].x, torus[i].z), 0.75f + 0.32f * std::cos(ring), 1e-5) << i;
  }
  // A quarter yaw sends x to -z and z to x; a quarter tilt then sends y to z.
  const auto plain = generators::sphere_points(false, 50, 10, 13, 0, 0);
  const auto yawed = generators::sphere_points(false, 50, 10, 13, std::numbers::pi_v<float> / 2, 0);
  const auto tilted = generators::sphere_points(false, 50, 10, 13, std::numbers::pi_v<float> / 2,
                                                std::numbers::pi_v<float> / 2);
  ASSERT_EQ(plain.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(yawed[i].x, plain[i].z, 1e-5);
    EXPECT_NEAR(yawed[i].z, -plain[i].x, 1e-5);
    EXPECT_NEAR(tilted[i].y, -yawed[i].z, 1e-5);
    EXPECT_NEAR(tilted[i].z, yawed[i].y, 1e-5);
  }
  EXPECT_TRUE(generators::sphere_points(false, 5, 3, 3, 0, 0).empty());
}

TEST(LevelSamples, RecentAndSpanLevelsReadTheTrackThroughTheClipsTiming) {
  std::vector<std::uint8_t> track(100);
  for (std::size_t i = 0; i < track.size(); ++i) track[i] = std::uint8_t(i);
  clip::Clip c = clip::Clip::make(clip::ClipKind::ScreenVideo, clip::TrackKind::Screen,
                                  Time::from_ms(5000), Time::from_ms(12000));
  c.source_in = Time::from_ms(2000);
  // In-point 2 s, 1 s into the clip: the newest sample reads bucket 60, the 24th bucket 37.
  const auto recent = audio_levels::recent_levels(c, 1000000, track);
  ASSERT_EQ(recent.size(), 24u);
  EXPECT_FLOAT_EQ(recent[0], 60 / 255.0f);
  EXPECT_FLOAT_EQ(recent[23], 37 / 255.0f);
  // At double speed the source runs twice as fast.
  clip::Clip fast = c;
  fast.speed = 2;
  EXPECT_FLOAT_EQ(audio_levels::recent_levels(fast, 1000000, track)[0], 80 / 255.0f);
  // A track of 10 bytes reads 0 from bucket 10 on; a time before the source's start reads 0.
  const std::vector<std::uint8_t> short_track(10, 255);
  EXPECT_FLOAT_EQ(audio_levels::level_at(c, 0, short_track), 0);
  c.source_in = Time{};
  EXPECT_FLOAT_EQ(audio_levels::level_at(c, 449999, short_track), 1);
  EXPECT_FLOAT_EQ(audio_levels::level_at(c, 500000, short_track), 0);
  EXPECT_FLOAT_EQ(audio_levels::level_at(c, -3000000, short_track), 1);
  // The wave over a 12 s clip samples 0, 50 ms, 100 ms ... 11.95 s.
  const auto span = audio_levels::span_levels(c, track);
  ASSERT_EQ(span.size(), 240u);
  for (std::size_t k = 0; k < 240; k += 37)
    EXPECT_FLOAT_EQ(span[k], k < 100 ? float(k) / 255 : 0) << k;
  EXPECT_EQ(audio_levels::span_levels(c, track, 0, c.duration.us), span);
}

}  // namespace list_steps_test
}  // namespace qm_engine::scene
