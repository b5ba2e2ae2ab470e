// The particles alive at a time: which are born and still living, where they fly, how they
// fade, grow and turn, worked out from the settings by hand.

#include <gtest/gtest.h>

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
      {10, 1, -0.1f, 0},
      {0, 1, 2, 0},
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
    EXPECT_FLOAT_EQ(now[k].size, 30);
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
  for (const auto& c : cases) {
    const auto one = live(p, c.at, 1, 40);
    ASSERT_FALSE(one.empty());
    EXPECT_NEAR(one.front().color[3], c.alpha, 1e-5) << c.at;  // the first particle, born at 0
    EXPECT_NEAR(one.front().size, c.size, 1e-4) << c.at;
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

}  // namespace
}  // namespace qm_engine::effects::particle_model
