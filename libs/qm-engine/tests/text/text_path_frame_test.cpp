// Text on a path in a rendered frame: the letters stand along the circle where the layout puts
// them, and the path's own line shows only when asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

#include "compositor/references.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/export/frame_renderer.hpp"

namespace qm_engine::text {
namespace {

namespace clip = qm_core::model::clip;
using qm_core::Time;
using qm_core::model::project::Project;
constexpr std::uint32_t W = 640, H = 360;

Project circle_text(bool show_path) {
  Project p = qm_core::model::project::new_project("t");
  p.background = "#000000";
  auto c =
      clip::Clip::make(clip::ClipKind::Title, clip::TrackKind::Titles, Time{}, Time::from_ms(1000));
  clip::TextContent t;
  t.text = "AROUND THE RING";
  t.size = 60;  // 20 px at 360 lines
  t.color = "#FFFFFF";
  t.font = "DejaVu Sans";
  clip::TextPath path;
  path.show_path = show_path;
  path.path_color = "#FF0000";
  path.path_width = 6;
  t.path = path;
  c.content = clip::ClipContent{t};
  // A 200 × 200 px box in the middle of the frame: a circle of radius 100 about (320, 180).
  c.transform.x = 220.0f / W, c.transform.y = 80.0f / H, c.transform.width = 200.0f / W,
  c.transform.height = 200.0f / H;
  p.timeline.clips.push_back(std::move(c));
  return p;
}

void write_ppm(const std::filesystem::path& file, const std::vector<std::uint8_t>& rgba) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << W << " " << H << "\n255\n";
  for (std::size_t i = 0; i < rgba.size(); i += 4)
    out.write(reinterpret_cast<const char*>(&rgba[i]), 3);
}

class TextPathFrame : public gpu::testing::LavapipeTest {};

TEST_F(TextPathFrame, LettersRunRoundTheCircleAndTheLineShowsWhenAsked) {
  const auto dir = compositor::testing::work_dir();
  auto renderer = export_::FrameRenderer::create(W, H);
  ASSERT_TRUE(renderer);
  const auto shown = renderer->render_rgba(circle_text(true), 0);
  const auto hidden = renderer->render_rgba(circle_text(false), 0);
  ASSERT_TRUE(shown && hidden);
  write_ppm(dir / "shown.ppm", *shown);
  write_ppm(dir / "hidden.ppm", *hidden);
  const auto px = [&](const std::vector<std::uint8_t>& f, double x, double y) {
    const std::size_t i = (std::size_t(std::lround(y)) * W + std::size_t(std::lround(x))) * 4;
    return std::array<int, 3>{f[i], f[i + 1], f[i + 2]};
  };
  // The line (2 px here): red across the circle's bottom, where no letter stands; nothing
  // there without it.
  int reddest = 0, hidden_most = 0;
  for (int y = 276; y <= 284; ++y) {
    const auto c = px(*shown, 320, y);
    if (c[1] < 60) reddest = std::max(reddest, c[0]);
    const auto h = px(*hidden, 320, y);
    hidden_most = std::max({hidden_most, h[0], h[1], h[2]});
  }
  EXPECT_GT(reddest, 200);
  EXPECT_EQ(hidden_most, 0);
  // The letters: white ink in a ring 100 + 0.3 × 20 px out round the top half, none inside it
  // nor far outside it, and a flat text would have put them in one row across the box instead.
  int ring = 0, elsewhere = 0;
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) {
      const auto c = px(*hidden, x, y);
      if (c[0] < 128 || c[1] < 128) continue;
      const double d = std::hypot(double(x) - 320, double(y) - 180);
      (d > 92 && d < 125 ? ring : elsewhere) += 1;
    }
  EXPECT_GT(ring, 300);
  EXPECT_LT(elsewhere, ring / 50 + 5);
}

}  // namespace
}  // namespace qm_engine::text
