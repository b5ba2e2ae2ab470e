// Reveal masks on a shape layer on lavapipe: a full-frame white quad over black, cut by the
// mask at the output pixels.

#include <gtest/gtest.h>

#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"

namespace qm_engine::compositor {
namespace {

// Renders one masked quad per table row, reads the picture back and compares a few probe pixels.
// All rows share one compositor, so each starts from a fresh Scene and Shape. The probes sit well
// inside or outside the revealed area, which keeps soft edges out of the comparison.
class Reveal : public gpu::testing::LavapipeTest {};

TEST_F(Reveal, MaskKindsTable) {
  constexpr std::uint32_t N = 64;
  auto comp = Compositor::open(N, N);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  struct Probe {
    int x, y, value;
  };
  struct Case {
    const char* name;
    // mask.x is the reveal kind, plus 16 for inverted, and mask.y the amount.
    draw_list::Vec4 box, mask;
    std::vector<Probe> probes;
  };
  // Boxes are centre and half size, so this one spans 0 to 64. The 20 by 10 ellipse ends 10 below
  // the centre, which leaves the probe at y 50 outside.
  const draw_list::Vec4 whole{32, 32, 32, 32};
  const std::vector<Case> cases = {
      {"no mask", whole, {0, 0, 0, 0}, {{1, 1, 255}, {62, 62, 255}}},
      {"wipe at 0 hides all", whole, {1, 0, 0.7f, 2}, {{1, 1, 0}, {32, 32, 0}, {62, 62, 0}}},
      {"wipe at 1 shows all", whole, {1, 1, 2.5f, 2}, {{1, 1, 255}, {32, 32, 255}, {62, 62, 255}}},
      {"wipe at half", whole, {1, 0.5f, 0, 0.2f}, {{16, 32, 255}, {48, 32, 0}}},
      {"iris at half", whole, {2, 0.5f, 0, 1}, {{32, 32, 255}, {1, 1, 0}}},
      {"blinds open", whole, {3, 0.999f, 0.3f, 1}, {{1, 1, 255}, {40, 20, 255}}},
      {"split at half", whole, {4, 0.5f, 0, 1}, {{32, 32, 255}, {1, 32, 0}}},
      {"diamond at half", whole, {5, 0.5f, 0, 1}, {{32, 32, 255}, {1, 1, 0}}},
      {"box", {32, 32, 10, 10}, {6, 0.3f, 0, 0.5f}, {{32, 32, 255}, {5, 5, 0}}},
      {"outline whatever the amount",
       {32, 32, 20, 20},
       {13, 0, 0, 0.5f},
       {{32, 32, 255}, {2, 2, 0}}},
      {"ellipse outline", {32, 32, 20, 10}, {14, 1, 0, 0.5f}, {{32, 32, 255}, {32, 50, 0}}},
      {"kind 0 inverted hides", whole, {16, 0.5f, 0, 0}, {{32, 32, 0}, {1, 1, 0}}},
      {"inverted wipe at 0 shows", whole, {17, 0, 0, 1}, {{1, 1, 255}, {62, 62, 255}}},
      {"gate leak holds before half", whole, {15, 0.499f, 16, 0}, {{32, 32, 255}}},
      {"gate leak swaps at half", whole, {15, 0.5f, 16, 0}, {{32, 32, 0}}},
      {"cover light swaps at its peak", whole, {10, 0.6f, 0, 0}, {{32, 32, 255}}},
  };
  for (const auto& c : cases) {
    draw_list::Scene scene;
    // Without this the clear colour would be a dark grey, not black, and hidden pixels would miss
    // their expected 0.
    scene.background_set = 1;
    draw_list::Shape s;
    s.rect = {0, 0, float(N), float(N)};
    s.fill = {1, 1, 1, 1};
    s.extra.w = 1;
    s.mask_box = c.box;
    s.mask = c.mask;
    draw_list::scene_push_quad(scene, s, 0);
    (*comp)->render(scene);
    std::vector<std::uint8_t> out;
    ASSERT_TRUE((*comp)->read_rgba(out).has_value());
    // Only red is compared, as white and black have equal channels.
    for (const auto& p : c.probes)
      EXPECT_NEAR(out[(p.y * N + p.x) * 4], p.value, 2) << c.name << " at " << p.x << "," << p.y;
  }
}

}  // namespace
}  // namespace qm_engine::compositor
