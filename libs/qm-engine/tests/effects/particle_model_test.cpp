// The particles alive at a time: which are born and still living, where they fly, how they
// fade, grow and turn, worked out from the settings by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "qm/engine/effects/particle_model.hpp"

namespace qm_engine::effects::particle_model {
namespace {

namespace pm = qm_core::model::particles;

pm::Particles still() {
  pm::Particles p;
  p.rate = 10;
  p.life = 1;
  p.area = pm::ParticleArea::point;
  p.spread = 0;
  p.direction = 0;
  p.speed = 0.1f;
  p.turbulence = 0;
  p.fade_in = 0;
  p.fade_out = 0;
  p.size_end = 1;
  return p;
}

TEST(ParticleModel, TheLivingAreThoseBornInTheLastLifetime) {
  const struct {
    float rate, life, at;
    std::size_t count;
  } cases[] = {
      {10, 1, 2.05f, 10},  // born at 1.1 ... 2.0; the one of 1.0 is past its life
      {10, 1, 0.35f, 4},   // 0, 0.1, 0.2, 0.3
      {30, 0.5f, 4.0f, 16},  // 3.5 ... 4.0, both ends living
      {10, 1, -0.1f, 0},    {0, 1, 2, 0},
  };
  for (const auto& c : cases) {
    auto p = still();
    p.rate = c.rate;
    p.life = c.life;
    EXPECT_EQ(live(p, c.at, 16.0f / 9, 26).size(), c.count) << c.rate << " " << c.at;
  }
}

TEST(ParticleModel, FlightFollowsHeadingSpeedAndGravity) {
  auto p = still();
  p.gravity = 1;
  const float aspect = 16.0f / 9;
  const auto now = live(p, 2.05f, aspect, 30);
  ASSERT_EQ(now.size(), 10u);
  for (std::size_t k = 0; k < now.size(); ++k) {
    const double age = 2.05 - (11 + double(k)) / 10;
    // Straight right at 0.6 to 1.4 times the speed, in canvas heights; falling by g/2 t².
    const double dx = (now[k].x - 0.5) * aspect;
    EXPECT_GE(dx, 0.06 * age - 1e-5);
    EXPECT_LE(dx, 0.14 * age + 1e-5);
    EXPECT_NEAR(now[k].y, 0.5 + 0.5 * age * age, 1e-5);
    // Each its own size at birth, 0.6 to 1.4 times the layer's.
    EXPECT_GE(now[k].size, 30 * 0.6f - 1e-4f);
    EXPECT_LE(now[k].size, 30 * 1.4f + 1e-4f);
    EXPECT_FLOAT_EQ(now[k].color[3], 1);
  }
  // The same time always gives the same particles, whatever was asked before.
  EXPECT_EQ(live(p, 2.05f, aspect, 30), now);
  p.seed = 4;
  EXPECT_NE(live(p, 2.05f, aspect, 30), now);
}

TEST(ParticleModel, FadesSizesAndAreas) {
  auto p = still();
  p.fade_in = 0.2f;
  p.fade_out = 0.5f;
  p.size_end = 0.5f;
  p.rate = 1;
  p.life = 10;
  const struct {
    float at;
    float alpha, size;
  } cases[] = {{0.5f, 0.25f, 39}, {2, 1, 36}, {7.5f, 0.5f, 25}};
  // The first particle, born at 0, grows from its own size at birth.
  const float own = live(p, 0, 1, 40).front().size / 40;
  EXPECT_GE(own, 0.6f);
  EXPECT_LE(own, 1.4f);
  for (const auto& c : cases) {
    const auto one = live(p, c.at, 1, 40);
    ASSERT_FALSE(one.empty());
    EXPECT_NEAR(one.front().color[3], c.alpha, 1e-5) << c.at;
    EXPECT_NEAR(one.front().size, c.size * own, 1e-3) << c.at;
  }
  // Born inside the area: a rectangle's sides, an ellipse's inside, a ring's narrow band.
  auto area = still();
  area.speed = 0;
  area.rate = 400;
  area.width = 0.4f;
  area.height = 0.2f;
  for (auto a : {pm::ParticleArea::rect, pm::ParticleArea::ellipse, pm::ParticleArea::ring}) {
    area.area = a;
    for (const auto& q : live(area, 0.9f, 1, 10)) {
      const double u = (q.x - 0.5) / 0.2, v = (q.y - 0.5) / 0.1;  // -1..1 across the area
      if (a == pm::ParticleArea::rect) {
        EXPECT_LE(std::abs(u), 1 + 1e-5);
        EXPECT_LE(std::abs(v), 1 + 1e-5);
      } else {
        const double r = std::hypot(u, v);
        EXPECT_LE(r, 1.08 * 1.0 + 1e-5);
        if (a == pm::ParticleArea::ring) {
          EXPECT_GE(r, 0.92 - 1e-5);
        }
      }
    }
  }
}

// Particles at given seeds and times, against the same formulas worked out apart from the
// program in double precision: place, size, turn, strength and the share of the second colour.
TEST(ParticleModel, PinnedParticlesAtGivenSeedsAndTimes) {
  pm::Particles a;  // the defaults: 30 a second for 1.6 s in an ellipse, going up
  pm::Particles b = a;
  b.seed = 7;
  b.spin = 90;
  b.twinkle = 0.5f;
  b.gravity = 0.2f;
  b.area = pm::ParticleArea::ring;
  b.color = "#000000";
  b.color2 = "#FFFFFF";  // grey levels show each one's share of the second colour
  const struct {
    const pm::Particles* settings;
    float t;
    std::size_t count;
    std::size_t nth;
    std::array<double, 6> expected;  // x, y, size, rotation, alpha, red (the second colour's share)
  } cases[] = {
      {&a, 1.01f, 31, 3, {0.320448, 0.391751, 22.179828, 2.135458, 0.958333, 1}},
      {&a, 1.01f, 31, 15, {0.447804, 0.352650, 13.067794, 3.661032, 1.0, 1}},
      {&b, 2.51f, 48, 3, {0.523469, 0.698499, 7.970231, -1.872124, 0.110382, 0.424226}},
      {&b, 2.51f, 48, 24, {0.544287, 0.714020, 24.249995, 2.869782, 0.612880, 0.949022}},
  };
  for (const auto& c : cases) {
    const auto all = c.settings->at(c.t, 16.0f / 9, 26);
    ASSERT_EQ(all.size(), c.count) << c.t;
    const auto& q = all[c.nth];
    const std::array<double, 6> got{q.x, q.y, q.size, q.rotation, q.alpha, q.r};
    for (std::size_t k = 0; k < got.size(); ++k)
      EXPECT_NEAR(got[k], c.expected[k], 2e-4 * std::max(1.0, std::abs(c.expected[k])))
          << "seed " << c.settings->seed << " at " << c.t << ", particle " << c.nth << ", value "
          << k;
  }
  // Particle i lives from i / rate to i / rate + life: at 5 s with 10 a second and a life of 2 s
  // they are 30 to 50, the oldest exactly at the end of its life.
  pm::Particles ten = a;
  ten.rate = 10;
  ten.life = 2;
  EXPECT_EQ(ten.at(5, 1, 26).size(), 21u);
  // An unreadable colour draws white; an unreadable second colour is passed over.
  pm::Particles odd = a;
  odd.color = "white";
  odd.color2 = "#12";
  for (const auto& q : odd.at(1, 1, 26))
    EXPECT_EQ((std::array{q.r, q.g, q.b}), (std::array{1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(pm::Particles::default_size(), qm_core::model::transition_effect::fixed(26));
  EXPECT_EQ(pm::Particles::default_color(), "#FFFFFF");
}

}  // namespace
}  // namespace qm_engine::effects::particle_model
