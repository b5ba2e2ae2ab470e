// The shape pieces vector export and the layer drawer share: trims at a time, SVG paint
// attributes, gradient items, soft box quads, unscaled boxes, and outline texts checked by
// drawing them with rsvg-convert.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "compositor/references.hpp"
#include "layers/layer_parts.hpp"
#include "qm/engine/layers/shape_paint.hpp"
#include "qm/engine/picture/picture.hpp"

namespace qm_engine::layers {
namespace {

namespace clip = qm_core::model::clip;
namespace ref = qm_engine::compositor::testing;

TEST(ShapePaint, ColoursAndSvgPaint) {
  EXPECT_EQ(optional_color_rgba(std::nullopt), (Rgba{0, 0, 0, 0}));
  // Five digits are no colour: text that can't be read gives the same transparent black as no
  // colour at all.
  EXPECT_EQ(optional_color_rgba("#12345"), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(optional_color_rgba("#FF000080"), (Rgba{1, 0, 0, 128 / 255.0f}));

  struct Row {
    const char* name;
    std::optional<Rgba> paint;
    std::optional<std::string_view> gradient;
    const char* want;
  };
  // Channels are clamped before they are written, so -1, 2, 0.5 becomes 00, FF, 80. A gradient
  // replaces the colour but keeps the paint's alpha as its opacity. The gradient row's raw string
  // needs the x delimiter, since the text itself contains a bracket followed by a quote.
  const std::vector<Row> rows = {
      {"fill", Rgba{1, 0, 0, 0.5f}, std::nullopt, R"( fill="#FF0000" fill-opacity="0.500")"},
      {"stroke", Rgba{-1, 2, 0.5f, 1}, std::nullopt, R"( stroke="#00FF80" stroke-opacity="1.000")"},
      {"fill", Rgba{0, 0, 1, 0.25f}, "g1", R"x( fill="url(#g1)" fill-opacity="0.250")x"},
      {"stroke", std::nullopt, std::nullopt, R"( stroke="none")"},
  };
  for (const auto& r : rows) EXPECT_EQ(svg_paint_attrs(r.name, r.paint, r.gradient), r.want);

  clip::Gradient two;
  // With no stops listed, the two end colours become stops at 0 and 1.
  two.from = "#FF0000";
  two.to = "#0000FF80";
  EXPECT_EQ(gradient_stops(two),
            (std::vector<PaintStop>{{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 128 / 255.0f}}}));
  clip::Gradient three = two;
  // Listed stops replace both end colours. One with an unreadable colour stays in its place as a
  // transparent stop, so the positions of the others still hold.
  three.stops = {{0.1f, "#000000"}, {0.5f, "nope"}, {0.9f, "#FFFFFF"}};
  EXPECT_EQ(
      gradient_stops(three),
      (std::vector<PaintStop>{{0.1f, {0, 0, 0, 1}}, {0.5f, {0, 0, 0, 0}}, {0.9f, {1, 1, 1, 1}}}));
}

TEST(ShapePaint, TrimAtATime) {
  const float nan = std::nanf("");
  struct Row {
    const char* name;
    std::optional<clip::ShapeTrim> trim;
    std::optional<float> start, end, offset;
    std::optional<TrimAt> want;
  };
  // Each value is taken from its key if there is one, then from the trim, then from 0, 1 and 0 for
  // start, end and offset. A NaN key counts as 0 here, and values are clamped: an end of 1.5
  // becomes 1. If that leaves the range 0 to 1 there is no trim, whatever the offset.
  const std::vector<Row> rows = {
      {"nothing trims", std::nullopt, {}, {}, {}, std::nullopt},
      {"a whole trim shows the whole outline",
       clip::ShapeTrim{0, 1, 0.3f},
       {},
       {},
       {},
       std::nullopt},
      {"keyed to the whole outline", clip::ShapeTrim{0.2f, 0.5f}, 0.0f, 1.5f, {}, std::nullopt},
      {"a keyed end alone", std::nullopt, {}, 0.5f, {}, TrimAt{0, 0.5f, 0}},
      {"keys win over the trim",
       clip::ShapeTrim{0.2f, 0.8f, 0.1f},
       0.3f,
       {},
       {},
       TrimAt{0.3f, 0.8f, 0.1f}},
      {"the keyed offset",
       clip::ShapeTrim{0.2f, 0.8f, 0.1f},
       {},
       {},
       0.7f,
       TrimAt{0.2f, 0.8f, 0.7f}},
      {"values clamped", std::nullopt, -1.0f, 0.25f, {}, TrimAt{0, 0.25f, 0}},
      {"bad numbers", std::nullopt, nan, 0.5f, nan, TrimAt{0, 0.5f, 0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    clip::AnimatedTransform pose;
    pose.trim_start = r.start;
    pose.trim_end = r.end;
    pose.trim_offset = r.offset;
    EXPECT_EQ(shape_trim_at(r.trim, pose), r.want);
  }
  // The order has no key of its own, so it has to come through from the clip's trim.
  clip::ShapeTrim one_by_one{0, 0.5f, 0, clip::TrimOrder::one_by_one};
  EXPECT_EQ(shape_trim_at(one_by_one, {})->order, clip::TrimOrder::one_by_one);
}

TEST(ShapePaint, GradientItemsQuadsAndBoxes) {
  // No stops give opaque black, and sides are rounded to whole px: 100.4 to 100 and 49.6 to 50.
  auto item = gradient_rect_item({}, false, 100.4f, 49.6f, 0);
  EXPECT_EQ(item.path, "M0 0 H100 V50 H0 Z");
  EXPECT_EQ(std::get<Rgba>(item.fill), (Rgba{0, 0, 0, 1}));
  EXPECT_EQ(item.opacity, 1);
  EXPECT_FALSE(item.stroke);
  // A single stop is a flat colour even when a radial gradient is asked for. Sides of 0 and NaN
  // both become 1, so the path keeps an area.
  item = gradient_rect_item({{0.3f, {1, 0, 0, 1}}}, true, 0, std::nanf(""), 0);
  EXPECT_EQ(item.path, "M0 0 H1 V1 H0 Z");
  EXPECT_EQ(std::get<Rgba>(item.fill), (Rgba{1, 0, 0, 1}));
  const std::vector<PaintStop> stops{{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
  item = gradient_rect_item(stops, true, 1920, 1080, 0.5f);
  const auto& g = std::get<VectorGradient>(item.fill);
  EXPECT_TRUE(g.radial);
  EXPECT_EQ(g.stops, stops);
  EXPECT_EQ(g.center, (std::array<float, 2>{0.5f, 0.5f}));
  // The corners of a unit square lie 0.707 from its centre, so a radius of 0.71 just reaches them.
  EXPECT_FLOAT_EQ(g.radius, 0.71f);

  const auto q = soft_box_quad({100, 50, 200, 80}, {0, 0, 0, 0.5f}, {2, 3}, {1.5f, 1.5f},
                               {4, 5, 6, 7}, 12, 0.25f, 9, {0.1f, 0.2f});
  // The offset is scaled but the size isn't: 100 + 2 x 1.5 = 103 and 50 + 3 x 1.5 = 54.5.
  EXPECT_EQ(q.rect, (draw_list::Vec4{103, 54.5f, 200, 80}));
  EXPECT_EQ(q.fill, (draw_list::Vec4{0, 0, 0, 0.5f}));
  EXPECT_EQ(q.shape, (draw_list::Vec4{0, 12, 0, 0.25f}));
  EXPECT_EQ(q.extra, (draw_list::Vec4{4, 0.5f, 1, 1}));
  EXPECT_EQ(q.fx, (draw_list::Vec4{3, 9, 0.1f, 0.2f}));
  EXPECT_EQ(q.corners, (draw_list::Vec4{4, 5, 6, 7}));

  // The box shrinks about its centre (200, 150) to 100 x 50 and then grows by 5 on each side,
  // which gives 145, 120, 110 and 60.
  EXPECT_EQ(unscaled_box({100, 100, 200, 100}, 2, 5), (draw_list::Vec4{145, 120, 110, 60}));
  EXPECT_EQ(unscaled_box({100, 100, 200, 100}, 1, 0), (draw_list::Vec4{100, 100, 200, 100}));
  const auto zero = unscaled_box({0, 0, 10, 10}, 0, 0);
  EXPECT_TRUE(std::isfinite(zero.z)) << "a zero scale";
}

TEST(ShapePaint, OutlineTexts) {
  // Two spokes draw three, the short ones at their share of the radius.
  const std::string three = asterisk_path(2, 100, 100, 0.2f, 0.5f);
  // Each spoke starts with its own M, so counting them counts the spokes.
  EXPECT_EQ(std::ranges::count(three, 'M'), 3);
  // The first spoke points straight up from (50, 50): it starts 0.2 x 50 = 10 above the centre, at
  // y = 40, and ends at the top edge.
  EXPECT_EQ(three.substr(0, 28), "M50.000 40.000L50.000 0.000M");

  EXPECT_EQ(scallop_side_path(25, 1, 0, 10, 30, 10), "l25.000 0.000") << "shorter than a bump";
  // Three bumps of 20 and four straight pieces of 10 add up to the side's 100, so the path ends
  // exactly at the corner, where the next side begins.
  EXPECT_EQ(scallop_side_path(100, 0, -1, 10, 30, 10),
            "l0.000 -10.000 a10.000 10.000 0 0 0 0.000 -20.000 l0.000 -10.000 "
            "a10.000 10.000 0 0 0 0.000 -20.000 l0.000 -10.000 "
            "a10.000 10.000 0 0 0 0.000 -20.000 l0.000 -10.000");
  EXPECT_EQ(perforated_rect_path(20, 20, 40, 0),
            "M0 0 l20.000 0.000 l0.000 20.000 l-20.000 0.000 l0.000 -20.000 Z");
}

// Alpha of an even-odd filled path drawn by rsvg-convert over (-20, -20) to (120, 70).
std::optional<sprite::Picture> drawn_even_odd(const std::string& d) {
  // The view box has one unit to a pixel and starts at -20, so a point of the shape is found 20 px
  // further right and down in the picture.
  const auto dir = ref::work_dir();
  std::ofstream(dir / "ring.svg") << fmt::format(
      "<svg xmlns='http://www.w3.org/2000/svg' width='140' height='90' viewBox='-20 -20 140 90'>"
      "<path fill-rule='evenodd' fill='#000' d='{}'/></svg>",
      d);
  if (!ref::run({"rsvg-convert", "-o", (dir / "ring.png").string(), (dir / "ring.svg").string()}))
    return std::nullopt;
  return sprite::load_png_file((dir / "ring.png").string());
}

TEST(ShapePaint, StrokeRingsCoverTheirBand) {
  clip::ShapeContent rect;
  rect.shape = clip::ShapeKind::rectangle;
  // A 100 x 50 rectangle with a 10 px stroke: the band at x = 0 (shape units) moves with the
  // alignment; the middle and the far outside stay clear.
  struct Row {
    clip::StrokeAlign align;
    float covered, clear;  // x of a point on the middle row
  };
  // The left band runs from -5 to 5 when centred, 0 to 10 inside and -10 to 0 outside. Each
  // covered point lies within its own band, and each clear point just beyond one of its edges.
  for (const Row& r : {Row{clip::StrokeAlign::center, -4, 6}, Row{clip::StrokeAlign::inside, 6, -3},
                       Row{clip::StrokeAlign::outside, -8, 2}}) {
    SCOPED_TRACE(int(r.align));
    const auto pic = drawn_even_odd(stroke_ring_path(rect, 100, 50, 10, r.align));
    ASSERT_TRUE(pic.has_value());
    // The sum must not be negative before it is turned into an index, so points have to stay at
    // -20 or above.
    auto alpha = [&](float x, float y) {
      return pic->pixels[(std::size_t(y + 20) * pic->width + std::size_t(x + 20)) * 4 + 3];
    };
    EXPECT_GT(alpha(r.covered, 25), 250);
    // At y = 2 both the centred and the inside band are covered; the outside band ends at 0 and is
    // probed at -8.
    EXPECT_GT(alpha(50, r.align == clip::StrokeAlign::outside ? -8 : 2), 250) << "top band";
    EXPECT_EQ(alpha(r.clear, 25), 0);
    EXPECT_EQ(alpha(50, 25), 0) << "the middle";
    EXPECT_EQ(alpha(-15, 25), 0) << "outside";
  }
}

}  // namespace
}  // namespace qm_engine::layers
