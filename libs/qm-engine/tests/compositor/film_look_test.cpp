// Film looks on lavapipe: what leaves the frame alone, the tone looks against hand-worked
// colours, grain statistics, and pictures that depend only on the time's film frame (24 a
// second), so two compositors (preview and export) draw one time alike.

#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>

#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"

namespace qm_engine::compositor {
namespace film_look_test {

// Both sides are even, so the quarters are 80 x 45 and their seams fall between pixels, not across
// them.
constexpr std::uint32_t W = 160, H = 90;

// Four flat colours, so a look that moved or smeared the picture would show at the seams.
draw_list::Scene quartered() {
  draw_list::Scene s;
  const draw_list::Vec4 colours[4] = {
      {0.8f, 0.4f, 0.2f, 1}, {0.1f, 0.6f, 0.9f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.95f, 0.9f, 0.1f, 1}};
  // i % 2 picks the column and the whole-number i / 2 the row: i = 3 gives the rectangle {80, 45,
  // 80, 45}, the lower right quarter.
  for (int i = 0; i < 4; ++i) {
    draw_list::Shape q;
    q.rect = {float(i % 2) * W / 2, float(i / 2) * H / 2, W / 2.0f, H / 2.0f};
    q.fill = colours[i];
    q.extra = {0, 0, 1, 1};
    draw_list::scene_push_quad(s, q, 0);
  }
  return s;
}

draw_list::Scene flat(draw_list::Vec4 colour) {
  draw_list::Scene s;
  draw_list::Shape q;
  q.rect = {0, 0, float(W), float(H)};
  q.fill = colour;
  q.extra = {0, 0, 1, 1};
  draw_list::scene_push_quad(s, q, 0);
  return s;
}

// The scene is taken by value, so a caller can put several looks on one base scene without them
// piling up. The tests below fill a look in the order number, variant, transition progress, time,
// amount.
draw_list::Scene with_film(draw_list::Scene s, draw_list::FilmLook look, float strength = 1) {
  draw_list::ColorLayer layer;
  layer.film = look;
  layer.strength = strength;
  s.color_layers.push_back(layer);
  // The layer's place in the drawing order: added last, it works on the quads pushed before it.
  s.order.push_back(std::uint8_t(draw_list::SceneKind::ColorLayer));
  return s;
}

// The largest difference of any one byte, alpha included. Pictures of unequal size give 256, one
// more than two bytes can differ by, so no upper bound accepts them.
int max_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

class FilmLooks : public gpu::testing::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so this one has
    // to stop by itself. comp then stays null, and draw without another compositor would
    // dereference it.
    if (!ctx.device) return;
    auto c = Compositor::open(W, H);
    ASSERT_TRUE(c.has_value()) << c.error().text;
    comp = std::move(*c);
  }
  // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that gives a
  // value: after a failed read the test goes on with whatever rgba holds.
  std::vector<std::uint8_t> draw(const draw_list::Scene& s, Compositor* on = nullptr) {
    Compositor& c = on ? *on : *comp;
    c.render(s);
    std::vector<std::uint8_t> rgba;
    EXPECT_TRUE(c.read_rgba(rgba).has_value());
    return rgba;
  }
  std::unique_ptr<Compositor> comp;
};

TEST_F(FilmLooks, LeaveTheFrameAloneWhenTheyShowNothing) {
  const auto plain = draw(quartered());
  const struct {
    const char* what;
    draw_list::FilmLook look;
    float strength;
  } cases[] = {
      {"film burn layer at amount 0", {32, 0, 0, 1.3f, 0}, 1},
      {"grunge at amount 0 (its weave too)", {34, 1, 0, 2.7f, 0}, 1},
      {"projector at amount 0", {41, 0, 0, 0.4f, 0}, 1},
      {"grain at full amount but no strength", {39, 1, 0, 0.4f, 1}, 0},
      {"a look between the tables", {20, 0, 0.5f, 1, 1}, 1},
      {"a look past the tables", {99, 0, 0.5f, 1, 1}, 1},
      {"a negative look", {-3, 0, 0.5f, 1, 1}, 1},
      {"film burn transition at its start", {0, 0, 0, 1, 1}, 1},
      {"film burn transition at its end", {0, 2, 1, 1, 1}, 1},
      {"ink transition at its end", {15, 1, 1, 3, 1}, 1},
      {"gate leak at its start", {16, 0, 0, 3, 1}, 1},
  };
  // One code value is left for rounding in the look's extra pass.
  for (const auto& c : cases)
    EXPECT_LE(max_difference(draw(with_film(quartered(), c.look, c.strength)), plain), 1) << c.what;
}

TEST_F(FilmLooks, ToneLooksMatchTheLumaWeightsAndFadeWithStrength) {
  // (0.8, 0.4, 0.2): BT.709 luma 0.47060.
  const double y = 0.2126 * 0.8 + 0.7152 * 0.4 + 0.0722 * 0.2;
  // Expected colours before scaling to bytes. With y = 0.4706 black and white is 120 in each
  // channel, and sepia about 139, 113, 82. Half amount and half strength must both land midway,
  // red at (0.8 + 0.4706) / 2 * 255 = 162.
  const struct {
    const char* what;
    draw_list::FilmLook look;
    float strength;
    double r, g, b;
  } cases[] = {
      {"gate weave, black and white", {37, 2, 0, 0, 1}, 1, y, y, y},
      {"gate weave, sepia", {37, 3, 0, 0, 1}, 1, 1.07 * y + 0.04, 0.9 * y + 0.02, 0.68 * y},
      {"gate weave, half amount",
       {37, 2, 0, 0, 0.5f},
       1,
       (0.8 + y) / 2,
       (0.4 + y) / 2,
       (0.2 + y) / 2},
      {"gate weave, half strength",
       {37, 2, 0, 0, 1},
       0.5f,
       (0.8 + y) / 2,
       (0.4 + y) / 2,
       (0.2 + y) / 2},
      {"gate weave, plain colour", {37, 0, 0, 0, 1}, 1, 0.8, 0.4, 0.2},
  };
  for (const auto& c : cases) {
    // A flat frame looks the same however the picture is shifted, so the tone alone decides the
    // result.
    const auto out = draw(with_film(flat({0.8f, 0.4f, 0.2f, 1}), c.look, c.strength));
    // The first pixel, the centre (index 7280 is row 45, column 80) and the last.
    for (const std::size_t at :
         {std::size_t(0), std::size_t(W * H / 2 + W / 2), std::size_t(W * H - 1)}) {
      EXPECT_NEAR(out[at * 4 + 0], c.r * 255, 1) << c.what;
      EXPECT_NEAR(out[at * 4 + 1], c.g * 255, 1) << c.what;
      EXPECT_NEAR(out[at * 4 + 2], c.b * 255, 1) << c.what;
      EXPECT_EQ(out[at * 4 + 3], 255) << c.what;
    }
  }
}

// Mid grey leaves room on both sides: the wider grain reaches 0.08 * 255 = 20.4 code values either
// way, about 107 to 148, so clipping cannot pull the mean or narrow the spread.
TEST_F(FilmLooks, GrainKeepsTheMeanAndSpreadsByItsStrength) {
  // Uniform noise of width a has the standard deviation a / sqrt(12).
  const struct {
    int variant;
    double width;
  } cases[] = {{0, 0.08}, {1, 0.16}};
  for (const auto& c : cases) {
    const auto out = draw(with_film(flat({0.5f, 0.5f, 0.5f, 1}), {39, float(c.variant), 0, 2, 1}));
    double sum = 0, sq = 0;
    const std::size_t n = out.size() / 4;
    for (std::size_t i = 0; i < n; ++i) {
      sum += out[i * 4];
      sq += double(out[i * 4]) * out[i * 4];
      ASSERT_EQ(out[i * 4], out[i * 4 + 1]) << "grain is grey";
    }
    // The variance as the mean of the squares less the square of the mean. Width 0.08 should give
    // a deviation near 5.9 and 0.16 near 11.8, each within 15 percent.
    const double mean = sum / double(n), sd = std::sqrt(sq / double(n) - mean * mean);
    EXPECT_NEAR(mean, 127.5, 1.0) << c.variant;
    EXPECT_NEAR(sd, c.width * 255 / std::sqrt(12.0), 0.15 * c.width * 255 / std::sqrt(12.0))
        << c.variant;
  }
}

TEST_F(FilmLooks, PicturesFollowTheFilmFrameAndAgreeAcrossCompositors) {
  auto other = Compositor::open(W, H);
  ASSERT_TRUE(other.has_value()) << other.error().text;
  // Times inside one film frame (24 a second) draw alike; later frames draw anew. The burn
  // layer and the projector's gate weave move with time itself: only repeatability for them.
  const struct {
    const char* what;
    float look, variant;
    bool frame_steps;
  } cases[] = {{"scratches", 35, 1, true},  {"dust", 36, 1, true},
               {"flicker", 38, 1, true},    {"grain", 39, 0, true},
               {"projector", 41, 1, false}, {"burn layer", 32, 2, false}};
  const draw_list::Scene base = quartered();
  for (const auto& c : cases) {
    auto at = [&](float time, Compositor* on = nullptr) {
      return draw(with_film(base, {c.look, c.variant, 0, time, 1}), on);
    };
    // Time 1 + 0.25 / 24 is 24.25 film frames, inside frame 24. Staying a quarter of a frame from
    // the boundary keeps float rounding from tipping it into a neighbour.
    const auto first = at(1.0f + 0.25f / 24);
    // Compared byte for byte, with no tolerance.
    EXPECT_EQ(first, at(1.0f + 0.25f / 24, other->get())) << c.what << ": another compositor";
    if (!c.frame_steps) {
      EXPECT_NE(first, draw(base)) << c.what << " shows";
      continue;
    }
    // 24.75 film frames: still frame 24.
    EXPECT_EQ(first, at(1.0f + 0.75f / 24)) << c.what << ": same film frame";
    bool moved = false;
    // One of the six following frames has to differ, not each of them; the search stops at the
    // first that does.
    for (int f = 1; f <= 6 && !moved; ++f) moved = at(1.0f + (f + 0.25f) / 24) != first;
    EXPECT_TRUE(moved) << c.what << ": later film frames";
  }
}

TEST_F(FilmLooks, TransitionLooksShowAcrossTheirMiddle) {
  const auto plain = draw(quartered());
  // Transition looks at progress 0.5 and full amount. A single channel of one pixel differing by
  // more than 8 is enough, well clear of the 1 allowed to looks that show nothing.
  for (int look = 0; look <= 16; ++look) {
    if (look == 9 || look == 10) continue;  // smears only: flat quarters barely change
    const auto mid = draw(with_film(quartered(), {float(look), 0, 0.5f, 2, 1}));
    EXPECT_GT(max_difference(mid, plain), 8) << "look " << look;
  }
}

}  // namespace film_look_test
}  // namespace qm_engine::compositor
