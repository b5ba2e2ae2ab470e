/*
 * Draws paths to pictures and holds them against rsvg-convert's drawing of the same shape, then
 * checks the buffer pool behind the drawing and the limits on its input. For the comparison a
 * sprite is turned into an SVG with the same box, paint and stroke, converted to PNG by the
 * external tool, loaded back and compared byte by byte with alpha multiplied in. The pool is state
 * shared by the tests in the process, so those that count its buffers clear it first. That sharing
 * is also used on purpose: buffers full of old bytes are put in it before a drawing, so that a
 * pixel left unwritten would show.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <utility>
#include <vector>

#include "compositor/references.hpp"
#include "qm/engine/sprite/path_sprite.hpp"

namespace qm_engine::sprite {
namespace {

namespace ref = qm_engine::compositor::testing;

// The alpha byte is dropped. The stroke's alpha goes into the SVG separately as stroke-opacity,
// but the fill's does not, so a half transparent fill would not match its reference.
std::string hex(const std::array<std::uint8_t, 4>& c) {
  return fmt::format("#{:02x}{:02x}{:02x}", c[0], c[1], c[2]);
}

// rsvg-convert's picture of the same drawing: the sprite's box (with the stroke padding)
// as the view box, the paint as SVG attributes.
std::optional<Picture> reference(const PathSprite& s, const std::string& paint_defs,
                                 const std::string& fill_attr) {
  // The room the stroke needs beyond the path's box on each side, in output px: an 8 px stroke
  // takes 0 when inside, 4 when centred and 8 when outside.
  const float sw = s.stroke_width;
  const float pad = s.stroke_align == StrokeAlign::Inside   ? 0
                    : s.stroke_align == StrokeAlign::Center ? sw / 2
                                                            : sw;
  // Output px per path unit once the padding is taken off both sides: 200 px with a centred 8 px
  // stroke gives (200 - 8) / 100 = 1.92.
  const float kx = (float(s.width) - 2 * pad) / s.box_size[0],
              ky = (float(s.height) - 2 * pad) / s.box_size[1];
  // Stroke width and dashes are in output px while the SVG is in path units, so both are divided
  // by this one mean scale.
  const float k = (kx + ky) / 2;
  // The view box starts the padding's width before the box, in path units: at a scale of 1.92 a
  // padding of 4 px puts the origin at -2.08 and makes the width 200 / 1.92 = 104.17.
  const float vx = s.box_origin[0] - pad / kx, vy = s.box_origin[1] - pad / ky;
  const float vw = float(s.width) / kx, vh = float(s.height) / ky;
  std::string stroke;
  if (sw > 0) {
    // SVG strokes are centred on the path. An inside or outside stroke is therefore drawn twice as
    // wide, and the clip path further down cuts away the unwanted half.
    const float width = (s.stroke_align == StrokeAlign::Center ? sw : 2 * sw) / k;
    // Both tables are indexed by the enum's number, so their order has to follow the order of the
    // enum's values.
    const char* caps[] = {"butt", "round", "square"};
    const char* joins[] = {"miter", "round", "bevel"};
    stroke = fmt::format(
        " stroke='{}' stroke-opacity='{}' stroke-width='{}' stroke-miterlimit='4' "
        "stroke-linecap='{}' stroke-linejoin='{}'",
        hex(s.stroke_color), s.stroke_color[3] / 255.0, width,
        caps[int(s.stroke_cap.value_or(StrokeCap::Butt))],
        joins[int(s.stroke_join.value_or(StrokeJoin::Miter))]);
    if (s.dash)
      stroke += fmt::format(" stroke-dasharray='{} {}'", (*s.dash)[0] / k, (*s.dash)[1] / k);
  }
  // The 'out' clip is a rectangle one unit larger than the view box on each side with the path
  // added to it; under the even-odd rule the path becomes a hole, leaving only what lies outside
  // it.
  std::string svg = fmt::format(
      "<svg xmlns='http://www.w3.org/2000/svg' width='{}' height='{}' viewBox='{} {} {} {}'>"
      "<defs>{}<clipPath id='in'><path d='{}'/></clipPath>"
      "<clipPath id='out'><path clip-rule='evenodd' d='M{} {}h{}v{}h{}Z {}'/></clipPath></defs>",
      s.width, s.height, vx, vy, vw, vh, paint_defs, s.path_data, vx - 1, vy - 1, vw + 2, vh + 2,
      -(vw + 2), s.path_data);
  // The fill goes in first so that the stroke lies over it.
  svg += fmt::format("<path d='{}' {} stroke='none'/>", s.path_data, fill_attr);
  if (sw > 0) {
    const char* clip = s.stroke_align == StrokeAlign::Inside    ? " clip-path='url(#in)'"
                       : s.stroke_align == StrokeAlign::Outside ? " clip-path='url(#out)'"
                                                                : "";
    svg += fmt::format("<path d='{}' fill='none'{}{}/>", s.path_data, stroke, clip);
  }
  svg += "</svg>";
  const auto dir = ref::work_dir();
  {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // rsvg-convert opens it.
    std::ofstream(dir / "ref.svg") << svg;
  }
  if (!ref::run({"rsvg-convert", "-o", (dir / "ref.png").string(), (dir / "ref.svg").string()}))
    return std::nullopt;
  return load_png_file((dir / "ref.png").string());
}

// Mean difference of premultiplied channels, in 1/255 steps.
double mean_diff(const Picture& a, const Picture& b) {
  // Pictures of different sizes get a difference far above any limit, so the comparison fails
  // instead of reading past the shorter one.
  if (a.pixels.size() != b.pixels.size()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); i += 4)
    for (int c = 0; c < 4; ++c) {
      // Multiplying by alpha keeps the colour of a fully transparent pixel from counting: 200 at
      // alpha 0 weighs nothing, at alpha 128 about 100.
      const double pa = c == 3 ? a.pixels[i + 3] : a.pixels[i + c] * a.pixels[i + 3] / 255.0;
      const double pb = c == 3 ? b.pixels[i + 3] : b.pixels[i + c] * b.pixels[i + 3] / 255.0;
      sum += std::fabs(pa - pb);
    }
  // The mean is over every byte of the picture, empty areas included, so small differences along
  // the edges are thinned out by the rest.
  return sum / double(a.pixels.size());
}

TEST(PathSprites, MatchRsvgConvert) {
  struct Case {
    const char* name;
    std::string path;
    StrokeAlign align = StrokeAlign::Center;
    float stroke = 0;
    std::optional<StrokeCap> cap = std::nullopt;
    std::optional<StrokeJoin> join = std::nullopt;
    std::optional<std::array<float, 2>> dash = std::nullopt;
    int gradient = 0;  // 1 linear, 2 radial
    // The widest case, 203, needs 203 x 203 x 4 = 164,836 bytes and still fits the 220 x 220 x 4 =
    // 193,600 byte buffers put in the pool below. A case wider than 220 would need larger ones to
    // be drawn over old bytes.
    std::uint32_t width = 200;
  };
  const std::vector<Case> cases = {
      {"relative commands", "m10 10 l60 5 30 60 -70 10 z m20 20 h20 v20 h-20 z"},
      {"arcs with their flags", "M20 50 A30 20 0 1 0 80 50 a15 15 0 0 1 -30 0 Z"},
      {"smooth curves", "M10 80 C20 10 40 10 50 50 S80 90 90 20 Q95 60 70 90 T20 90 Z"},
      {"dashes with round caps", "M15 20 L85 20 L85 80", StrokeAlign::Center, 6, StrokeCap::Round,
       StrokeJoin::Round, std::array<float, 2>{14, 10}},
      {"inside stroke", "M20 20 H80 V80 H20 Z", StrokeAlign::Inside, 8},
      {"centre stroke", "M20 20 H80 V80 H20 Z", StrokeAlign::Center, 8, std::nullopt,
       StrokeJoin::Bevel},
      {"outside stroke", "M20 20 H80 V80 H20 Z", StrokeAlign::Outside, 8},
      {"linear gradient", "M10 10 H90 V90 H10 Z", StrokeAlign::Center, 0, {}, {}, {}, 1},
      {"radial gradient", "M50 5 A45 45 0 1 1 49.9 5 Z", StrokeAlign::Center, 0, {}, {}, {}, 2},
      {"rows not a multiple of four wide",
       "M10 10 L90 30 L40 90 Z",
       StrokeAlign::Outside,
       5,
       {},
       StrokeJoin::Round,
       {},
       0,
       203},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every drawing goes through pooled buffers that still hold an earlier drawing's bytes.
    for (int i = 0; i < 3; ++i) mask_pool::give(std::vector<std::uint8_t>(220 * 220 * 4, 0xff));
    PathSprite s;
    s.path_data = c.path;
    s.width = s.height = c.width;
    s.return_buffers = true;
    s.box_size = {100, 100};
    s.fill_color = {40, 120, 220, 255};
    s.stroke_color = {250, 200, 30, 230};
    s.stroke_width = c.stroke;
    s.stroke_align = c.align;
    s.stroke_cap = c.cap;
    s.stroke_join = c.join;
    s.dash = c.dash;
    std::string defs, fill = fmt::format("fill='{}'", hex(s.fill_color));
    // The dashed path is open, and a fill would close it into a triangle. The fill has to be
    // turned off on both sides, in the sprite and in the SVG.
    if (c.dash) s.fill_color = {0, 0, 0, 0}, fill = "fill='none'";
    // The fill colour set above becomes the first stop and this end colour the last; both are
    // opaque because the SVG stops carry no alpha.
    if (c.gradient) {
      s.fill_color_end = {230, 40, 90, 255};
      s.radial = c.gradient == 2;
      // Both gradients reach across the sprite: 0 at its left (or centre), 1 at its right (edge).
      defs = c.gradient == 1
                 ? fmt::format(
                       "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' y1='0' "
                       "x2='100' y2='0'><stop offset='0' stop-color='{}'/><stop "
                       "offset='1' stop-color='{}'/></linearGradient>",
                       hex(s.fill_color), hex(s.fill_color_end))
                 : fmt::format(
                       "<radialGradient id='g' gradientUnits='userSpaceOnUse' cx='50' "
                       "cy='50' r='50'><stop offset='0' stop-color='{}'/><stop "
                       "offset='1' stop-color='{}'/></radialGradient>",
                       hex(s.fill_color), hex(s.fill_color_end));
      fill = "fill='url(#g)'";
    }
    const auto ours = render_path_sprite(s);
    ASSERT_TRUE(ours.has_value());
    const auto theirs = reference(s, defs, fill);
    ASSERT_TRUE(theirs.has_value());
    // A mean of 2 steps out of 255 leaves room for two rasterisers smoothing edges differently,
    // but not for a missing stroke or a shifted shape.
    EXPECT_LE(mean_diff(*ours, *theirs), 2.0);
  }
}

// Three buffers are kept: a request takes the smallest that fits, and a buffer given to a full
// pool goes, however large it is.
TEST(PathSprites, ThePoolKeepsThreeAndLetsABufferGivenWhenFullGo) {
  mask_pool::clear();
  // The address is read before the vector is moved, and a move keeps the storage where it is, so
  // the address still identifies the buffer once the pool owns it.
  auto made = [](std::size_t n) {
    std::vector<std::uint8_t> b(n);
    return std::pair{b.data(), std::move(b)};
  };
  auto [p1000, b1000] = made(1000);
  auto [p4000, b4000] = made(4000);
  auto [p2000, b2000] = made(2000);
  mask_pool::give(std::move(b1000));
  mask_pool::give(std::move(b4000));
  mask_pool::give(std::move(b2000));
  EXPECT_EQ(mask_pool::held(), 3u);
  // Of 1000, 4000 and 2000 bytes, 2000 is the smallest that holds 1500. The buffer comes back
  // resized to the request but keeps its storage, so it can be given again below as the same one.
  auto taken = mask_pool::take(1500);
  EXPECT_EQ(taken.data(), p2000) << "the smallest that fits";
  EXPECT_EQ(taken.size(), 1500u);
  mask_pool::give(std::move(taken));
  auto [p8000, b8000] = made(8000);
  mask_pool::give(std::move(b8000));
  EXPECT_EQ(mask_pool::held(), 3u);
  auto [p500, b500] = made(500);
  mask_pool::give(std::move(b500));
  EXPECT_EQ(mask_pool::held(), 3u);
  // Held still: 1000, 2000, 4000 (8000 and 500 went).
  const std::pair<std::size_t, std::uint8_t*> wants[] = {
      {900, p1000}, {3000, p4000}, {1500, p2000}};
  // Each taken buffer is a temporary that is freed, not given back, so the three requests empty
  // the pool. 3000 has to pass over the 2000 byte buffer.
  for (const auto& [n, from] : wants) EXPECT_EQ(mask_pool::take(n).data(), from) << n;
  EXPECT_EQ(mask_pool::held(), 0u);
  EXPECT_EQ(mask_pool::take(7000).size(), 7000u) << "a new buffer when none fits";
  (void)p8000;
  (void)p500;
}

TEST(PathSprites, RedrawingTakesItsBuffersFromThePool) {
  mask_pool::clear();
  PathSprite s;
  s.path_data = "M2 2 H30 V30 Z";
  s.box_size = {32, 32};
  s.width = s.height = 64;
  s.fill_color = {10, 20, 30, 255};
  s.stroke_color = {200, 100, 0, 255};
  s.stroke_width = 3;
  const auto first = render_path_sprite(s);
  // Without return_buffers the drawing frees its masks, so a pool that was cleared stays empty.
  EXPECT_EQ(mask_pool::held(), 0u) << "masks kept without being asked";
  s.return_buffers = true;
  ASSERT_EQ(render_path_sprite(s), first);
  // Two masks come back, one for the fill and one for the stroke.
  EXPECT_EQ(mask_pool::held(), 2u);
  // The next frame's masks reuse those two; the picture's own buffer isn't pooled here.
  ASSERT_EQ(render_path_sprite(s), first);
  EXPECT_EQ(mask_pool::held(), 2u);
  // A single-colour picture takes its pixel buffer from the pool and can hand it back.
  PathSprite plain = s;
  // Without a stroke only one colour is left, which is the case where the pixels themselves come
  // from the pool.
  plain.stroke_width = 0;
  auto pic = render_path_sprite(plain);
  ASSERT_TRUE(pic.has_value());
  EXPECT_EQ(mask_pool::held(), 2u) << "the fill mask went back; the pixels are the picture's";
  // A copy is needed because the next line moves the pixels out of the picture, and the redrawn
  // one is compared with them at the end.
  const Picture plain_first = *pic;
  return_raster_buffer(std::move(pic->pixels));
  EXPECT_EQ(mask_pool::held(), 3u);
  const auto again = render_path_sprite(plain);
  EXPECT_EQ(mask_pool::held(), 2u) << "the returned pixel buffer was used again";
  EXPECT_EQ(again, plain_first);

  // The pool keeps the first few buffers given; later ones go while it is full.
  mask_pool::clear();
  // Gives 100, 200, 300, 400 and 500 bytes in that order; the first three stay. Taking 150 then
  // picks the 200 and leaves 100 and 300, neither of which fits 350.
  for (std::size_t i = 1; i <= mask_pool::kKept + 2; ++i)
    mask_pool::give(std::vector<std::uint8_t>(i * 100));
  EXPECT_EQ(mask_pool::held(), mask_pool::kKept);
  EXPECT_EQ(mask_pool::take(150).capacity(), 200u) << "the smallest that fits";
  EXPECT_EQ(mask_pool::take(350).size(), 350u);
  EXPECT_EQ(mask_pool::held(), 2u) << "nothing held fits 350 bytes: 400 and 500 went";
  EXPECT_EQ(mask_pool::take(5000).size(), 5000u);
  mask_pool::clear();
}

TEST(PathSprites, NormalisedCommandsAndLimits) {
  struct Row {
    const char* input;
    const char* output;
  };
  // Pairs after a moveto are lines, so 5 0 from (10, 10) gives (15, 10). S and T mirror the last
  // control point: (2, 2) about (3, 3) is (4, 4), and about (4, 0) it is (6, -2). A broken command
  // ends the path but keeps what came before it; text that doesn't start with a command gives
  // nothing.
  const std::vector<Row> rows = {
      {"m10 10 5 0 0 5z", "M 10 10 L 15 10 L 15 15 Z"},
      {"M0 0 a5 6 30 1 0 10 10", "M 0 0 A 5 6 30 1 0 10 10"},
      {"M1,2 H5 V7 h1 v-1", "M 1 2 L 5 2 L 5 7 L 6 7 L 6 6"},
      {"M0 0 C1 1 2 2 3 3 S5 5 6 6", "M 0 0 C 1 1 2 2 3 3 C 4 4 5 5 6 6"},
      {"M0 0 Q2 2 4 0 T8 0", "M 0 0 Q 2 2 4 0 Q 6 -2 8 0"},
      {"M0 0 L1e1 2 L3 x", "M 0 0 L 10 2"},
      {"10 10 L5 5", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(normalize_path(r.input), r.output) << r.input;

  PathSprite s;
  s.path_data = "M0 0 H100 V100 Z";
  s.fill_color = {255, 255, 255, 255};
  // Sizes are held to a range, not refused: 0 becomes 1 and 10000 becomes 4096.
  s.width = 0;
  s.height = 10000;
  const auto pic = render_path_sprite(s);
  ASSERT_TRUE(pic.has_value());
  EXPECT_EQ(pic->width, 1u);
  EXPECT_EQ(pic->height, 4096u);
  // With a transparent fill and no stroke set there is nothing to paint, and the result is empty
  // instead of a blank picture.
  s.fill_color = {};
  EXPECT_FALSE(render_path_sprite(s).has_value());

  // A 0.1 px centre stroke is drawn half a pixel wide: a vertical line covers about half.
  PathSprite thin;
  thin.path_data = "M5 0 V10";
  thin.box_size = {10, 10};
  thin.width = thin.height = 10;
  thin.stroke_color = {255, 255, 255, 255};
  thin.stroke_width = 0.1f;
  const auto line = render_path_sprite(thin);
  ASSERT_TRUE(line.has_value());
  int total = 0;
  // Adds up the alpha across row 5, so it doesn't matter how the line is split between
  // neighbouring pixels. Half a pixel gives about 0.5 x 255 = 128; the 0.1 px asked for would give
  // only about 26.
  for (std::size_t x = 0; x < 10; ++x) total += line->pixels[(5 * 10 + x) * 4 + 3];
  EXPECT_NEAR(total, 128, 20);

  // An outside stroke leaves no stroke colour where the fill covers.
  PathSprite outside;
  outside.path_data = "M0 0 H10 V10 H0 Z";
  outside.box_size = {10, 10};
  outside.width = outside.height = 30;
  outside.fill_color = {0, 0, 255, 255};
  outside.stroke_color = {255, 0, 0, 255};
  outside.stroke_width = 5;
  outside.stroke_align = StrokeAlign::Outside;
  const auto o = render_path_sprite(outside);
  ASSERT_TRUE(o.has_value());
  // The 5 px stroke pads each side, so the square covers 5 to 25 px: (15, 15) is its middle and
  // (2, 15) lies in the stroke's band.
  const std::uint8_t* centre = &o->pixels[(15 * 30 + 15) * 4];
  EXPECT_EQ(centre[0], 0);
  EXPECT_EQ(centre[2], 255);
  const std::uint8_t* rim = &o->pixels[(15 * 30 + 2) * 4];
  EXPECT_EQ(rim[0], 255);
}

}  // namespace
}  // namespace qm_engine::sprite
