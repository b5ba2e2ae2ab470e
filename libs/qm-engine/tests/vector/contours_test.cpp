// A letter's contours: curves flattened by their excess, overlapping contours joined into outlines
// that fill what the letter filled (checked by cairo's non-zero and even-odd fills), and what
// rsvg-convert strokes of a letter built from two crossing bars.
#include <gtest/gtest.h>

#include <cairo.h>
#include <rlottie_capi.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>

#include "compositor/references.hpp"
#include "qm/engine/picture/picture.hpp"
#include "qm/engine/vector/contours.hpp"
#include "qm/engine/vector/lottie.hpp"
#include "qm/engine/vector/svg.hpp"

namespace qm_engine::vector {
namespace {

namespace refs = qm_engine::compositor::testing;

// With this factor both coordinates at the curve's middle come to (4 + 3 · 0.5523) / 8 = 0.7071 of
// the radius, so the cubic meets the circle there as well as at its two ends.
constexpr float kArc = 0.5523f;  // a quarter circle's control distance over its radius

// Controls are absolute points, not offsets from their vertex, and the braces give vertices,
// in-controls, out-controls, then closed. The segment runs from (r, 0) through the first
// out-control and the second in-control to (0, r); the two controls no segment uses repeat their
// vertex.
BezPath quarter(float r) {
  return BezPath{{{r, 0}, {0, r}}, {{r, 0}, {kArc * r, r}}, {{r, kArc * r}, {0, r}}, false};
}

// A circle of four cubic quarters, wound clockwise (y downwards) unless `reverse`.
BezPath circle(float cx, float cy, float r, bool reverse = false) {
  const float k = kArc * r;
  BezPath c{{{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}},
            {{cx + r, cy - k}, {cx + k, cy + r}, {cx - r, cy + k}, {cx - k, cy - r}},
            {{cx + r, cy + k}, {cx - k, cy + r}, {cx - r, cy - k}, {cx + k, cy - r}},
            true};
  if (!reverse) return c;
  // Walking the same curve backwards means more than reversing the vertices: the control that led
  // into a vertex now leads out of it, so the in and out lists swap as well. Without the swap the
  // curves would bulge wrongly.
  BezPath back;
  back.closed = true;
  for (std::size_t i = c.vertices.size(); i-- > 0;) {
    back.vertices.push_back(c.vertices[i]);
    back.in_controls.push_back(c.out_controls[i]);
    back.out_controls.push_back(c.in_controls[i]);
  }
  return back;
}

// The corners run clockwise with y downwards, the same way round as an unreversed circle, so a box
// and a circle that overlap add up to a winding of 2 rather than cancelling.
BezPath box(float x, float y, float w, float h, bool reverse = false) {
  std::vector<Vec2> p{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  if (reverse) std::reverse(p.begin(), p.end());
  return BezPath::from_polygon(p, true);
}

// The expected counts are written as 1 + steps, the 1 being the start point. From radius 10 to
// radius 100 the steps go from 4 to 12, close to the square root of ten, because a chord's
// distance from its arc falls with the square of the number of steps.
TEST(FlattenPaths, StepsFollowHowFarTheControlsStrayFromTheChord) {
  struct Case {
    const char* name;
    BezPath path;
    float tolerance;
    std::size_t points;
  } cases[] = {
      {"a straight segment gives its end vertex", BezPath::from_polygon({{0, 0}, {10, 5}}, false),
       0.25f, 2},
      {"a quarter circle of radius 100", quarter(100), 0.25f, 1 + 12},
      {"a quarter circle of radius 10", quarter(10), 0.25f, 1 + 4},
      {"a tiny curve gets two steps, never one",
       BezPath{{{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}, {{0.5f, 0.01f}, {1, 0}}, false}, 0.25f, 1 + 2},
      {"a huge curve gets at most 32", quarter(1e6f), 0.25f, 1 + 32},
      {"an open path of three vertices", BezPath::from_polygon({{0, 0}, {10, 0}, {10, 10}}, false),
       0.25f, 3},
      {"closed, it adds the segment back to the start",
       BezPath::from_polygon({{0, 0}, {10, 0}, {10, 10}}, true), 0.25f, 4},
      {"one closed vertex: one segment back to itself", BezPath::from_polygon({{3, 4}}, true),
       0.25f, 2},
      {"no vertices", BezPath{}, 0.25f, 0},
  };
  for (const auto& c : cases) {
    // One path in gives one list of points out, even for a path without vertices, whose list is
    // empty; front() and back() below are therefore guarded.
    const auto flat = flatten_paths(std::span(&c.path, 1), c.tolerance);
    ASSERT_EQ(flat.size(), 1u) << c.name;
    EXPECT_EQ(flat[0].size(), c.points) << c.name;
    if (!c.path.vertices.empty()) {
      EXPECT_EQ(flat[0].front(),
                (std::pair<double, double>{c.path.vertices[0].x, c.path.vertices[0].y}))
          << c.name;
      // A closed path ends where it began, so its last point is compared with the first vertex.
      const Vec2 end = c.path.closed ? c.path.vertices.front() : c.path.vertices.back();
      // The allowance grows with the coordinate because floats get coarser: for the huge quarter's
      // end (0, 1e6) it is 0.001 across and about 1000 down.
      EXPECT_NEAR(flat[0].back().first, end.x, 1e-3 * (1 + std::abs(end.x))) << c.name;
      EXPECT_NEAR(flat[0].back().second, end.y, 1e-3 * (1 + std::abs(end.y))) << c.name;
    }
  }
  // Every point of the flattened quarter circle lies on the circle within the tolerance.
  const BezPath q = quarter(100);
  const auto flat = flatten_paths(std::span(&q, 1), 0.25f);
  // The allowance is a little over the 0.25 tolerance. Only the points are measured, not the
  // chords between them, and they lie on the cubic, which itself strays from a true circle by
  // about 0.03 at this radius.
  for (const auto& [x, y] : flat[0]) EXPECT_NEAR(std::hypot(x, y), 100, 0.3);
}

// The arguments are the number of spokes in the full turn, the radius, the first index, the index
// to stop before, and the list to append to. Index 0 points up, which is negative y, and the
// indices go clockwise.
TEST(SpokePaths, FourSpokesPointUpRightDownAndLeftFromTwelvePercentOut) {
  std::vector<BezPath> spokes{
      BezPath::from_polygon({{9, 9}}, false)};  // appended after what is there
  spoke_paths(4, 100, 0, 4, spokes);
  ASSERT_EQ(spokes.size(), 5u);
  const Vec2 ends[] = {{0, -100}, {100, 0}, {0, 100}, {-100, 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    // Index 0 is the path that was there before the call, so spoke i sits at i + 1.
    const BezPath& s = spokes[i + 1];
    ASSERT_EQ(s.vertices.size(), 2u);
    EXPECT_FALSE(s.closed);
    // Controls that coincide with their vertices make the segment a straight line.
    EXPECT_EQ(s.in_controls, s.vertices);
    EXPECT_EQ(s.out_controls, s.vertices);
    EXPECT_NEAR(s.vertices[1].x, ends[i].x, 1e-3) << i;
    EXPECT_NEAR(s.vertices[1].y, ends[i].y, 1e-3) << i;
    // The inner end lies at 12% of the radius, here 12 units from the centre, so the spokes never
    // meet in the middle.
    EXPECT_NEAR(s.vertices[0].x, ends[i].x * 0.12f, 1e-3) << i;
    EXPECT_NEAR(s.vertices[0].y, ends[i].y * 0.12f, 1e-3) << i;
  }
  std::vector<BezPath> some;
  spoke_paths(8, 10, 2, 4, some);  // only the asked-for indices
  ASSERT_EQ(some.size(), 2u);
  // Index 2 of 8 stands at 2 · 45 = 90 degrees clockwise from up, so it points right and its outer
  // end is at x = 10. The spokes keep the angles of the full set even when just a part of it is
  // asked for.
  EXPECT_NEAR(some[0].vertices[1].x, 10, 1e-4);
  // A count of zero appends nothing and leaves the two earlier spokes in the list.
  spoke_paths(0, 10, 0, 4, some);
  EXPECT_EQ(some.size(), 2u);
}

// Each point becomes (point − centre) / scale. The vertex (10, 20) gives (−1, 0) and the control
// (20, 0) gives (0, −2): controls are absolute points, so they need the shift as well as the
// division.
TEST(PathsToUnit, EveryPointMovesAboutTheCentreAndShrinksByTheScale) {
  const std::vector<BezPath> paths{
      BezPath{{{10, 20}, {30, 20}}, {{10, 20}, {20, 0}}, {{20, 40}, {30, 20}}, true}};
  const auto unit = paths_to_unit(paths, {20, 20}, 10);
  ASSERT_EQ(unit.size(), 1u);
  EXPECT_EQ(unit[0].vertices, (std::vector<Vec2>{{-1, 0}, {1, 0}}));
  EXPECT_EQ(unit[0].in_controls, (std::vector<Vec2>{{-1, 0}, {0, -2}}));
  EXPECT_EQ(unit[0].out_controls, (std::vector<Vec2>{{0, 2}, {1, 0}}));
  EXPECT_TRUE(unit[0].closed);
  EXPECT_TRUE(paths_to_unit(std::vector<BezPath>{}, {0, 0}, 1).empty());
}

// What cairo fills of some paths (non-zero, or even-odd), white on black, as one grey byte a pixel.
constexpr int kSide = 64;
std::vector<std::uint8_t> filled(const std::vector<BezPath>& paths, bool even_odd) {
  // A new image surface starts cleared, and cairo's default source is opaque black, so in this
  // alpha-only format a covered pixel reads 255 and an edge pixel its share of coverage.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kSide, kSide);
  cairo_t* cr = cairo_create(s);
  cairo_set_fill_rule(cr, even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  for (const BezPath& p : paths) {
    // Cairo closes an open subpath by itself when it fills, so open paths have to be skipped here
    // or they would add area.
    if (p.vertices.empty() || !p.closed) continue;
    cairo_move_to(cr, p.vertices[0].x, p.vertices[0].y);
    for (std::size_t k = 0; k < p.vertices.size(); ++k) {
      // The last vertex wraps round to the first, which draws the closing segment as a curve with
      // its own controls; cairo_close_path alone would add a straight line.
      const std::size_t e = (k + 1) % p.vertices.size();
      cairo_curve_to(cr, p.out_controls[k].x, p.out_controls[k].y, p.in_controls[e].x,
                     p.in_controls[e].y, p.vertices[e].x, p.vertices[e].y);
    }
    cairo_close_path(cr);
  }
  // All contours go into a single fill so that their windings add up. Filled one at a time, a
  // counter would paint over its hole instead of cutting it.
  cairo_fill(cr);
  cairo_surface_flush(s);
  std::vector<std::uint8_t> out;
  const unsigned char* d = cairo_image_surface_get_data(s);
  // Rows are stepped by the surface's stride, which cairo may pad beyond the width.
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) out.push_back(d[y * cairo_image_surface_get_stride(s) + x]);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return out;
}

int largest_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int most = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    most = std::max(most, std::abs(int(a[i]) - int(b[i])));
  return most;
}

// Contours wound alike add up and those wound apart cancel. The ring's middle has winding 1 − 1 =
// 0 and stays a hole, while the inner box of the like-wound pair reaches 2 and vanishes into its
// outline. In the crossed bowl the counter ends at x = 36 and the stem starts at 38, so the hole
// survives as a second outline.
TEST(LetterContours, OverlapsBecomeOutlinesThatFillWhatTheLetterFilled) {
  struct Case {
    const char* name;
    std::vector<BezPath> paths;
    std::size_t outlines;  // after the merge
    bool kept;  // nothing overlapped: the paths come back as they were
  } cases[] = {
      {"two squares overlapping", {box(8, 8, 30, 30), box(24, 24, 30, 30)}, 1, false},
      {"the same square twice", {box(8, 8, 40, 40), box(8, 8, 40, 40)}, 1, false},
      {"a bowl crossed by a stem, as in a 'd'", {circle(28, 38, 16), box(38, 6, 8, 50)}, 1, false},
      {"a bowl with its counter, crossed by a stem",
       {circle(28, 38, 16), circle(28, 38, 8, true), box(38, 6, 8, 50)},
       2,
       false},
      {"a ring: outline and counter wound apart",
       {circle(32, 32, 24), circle(32, 32, 12, true)},
       2,
       true},
      {"two letters' parts apart", {box(4, 4, 20, 20), circle(44, 44, 14)}, 2, true},
      {"a counter wound like its outline fills under non-zero",
       {box(6, 6, 50, 50), box(20, 20, 20, 20)},
       1,
       false},
      {"a contour crossing itself",
       {BezPath::from_polygon({{6, 6}, {58, 58}, {58, 6}, {6, 58}}, true)},
       2,
       false},
  };
  for (const auto& c : cases) {
    const auto merged = merge_contours(c.paths, 0.05f);
    EXPECT_EQ(merged.size(), c.outlines) << c.name;
    // Exact equality works both ways: input without overlaps must come back with its curves,
    // controls and order untouched, and overlapping input must not.
    EXPECT_EQ(merged == c.paths, c.kept) << c.name;
    const auto before = filled(c.paths, false);
    // The same area, and nothing left that overlaps: even-odd and non-zero fill alike. The edges
    // differ by the flattening of the curves, a fraction of a pixel.
    EXPECT_LE(largest_difference(before, filled(merged, false)), 40) << c.name;
    // Any area still covered twice would be full under non-zero and empty under even-odd, a
    // difference of 255, so the two fills have to agree exactly.
    EXPECT_LE(largest_difference(filled(merged, false), filled(merged, true)), 0) << c.name;
    // The limit of 40 above bounds the worst single pixel; this one bounds the whole picture, as
    // 38 dB is a root mean square error of about 3.2 out of 255.
    EXPECT_GE(refs::psnr(before, filled(merged, true)), 38.0) << c.name;
  }

  // An open path isn't part of the union and comes back after the outlines.
  const std::vector<BezPath> with_open{box(8, 8, 30, 30), box(24, 24, 30, 30),
                                       BezPath::from_polygon({{0, 0}, {9, 9}}, false)};
  const auto merged = merge_contours(with_open, 0.05f);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged.back(), with_open.back());
  EXPECT_TRUE(merge_contours(std::vector<BezPath>{}, 0.05f).empty());
}

// Keeps three of each pixel's four bytes, dropping the last. A file that doesn't decode gives an
// empty list, which `at` in the test below turns into −1.
std::vector<std::uint8_t> rgb_of_png(const std::filesystem::path& file) {
  const auto pic = sprite::decode_png(refs::read_file(file));
  std::vector<std::uint8_t> rgb;
  if (!pic) return rgb;
  for (std::size_t i = 0; i < pic->pixels.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c) rgb.push_back(pic->pixels[i + c]);
  return rgb;
}

// A '+' built from two crossing bars, white with a dark outline, drawn by rsvg-convert from our
// SVG and by rlottie from our Lottie file; the letter as given strokes the bars' inner edges
// across its middle.
TEST(LetterContours, RsvgAndRlottieStrokeOnlyTheEdgeOfALetterBuiltFromParts) {
  constexpr int W = 96, H = 96;
  // Both bars are centred on the origin and cross in a 16 x 16 square; the layer's position moves
  // them to the picture's middle at (48, 48).
  const std::vector<BezPath> bars{box(-30, -8, 60, 16), box(-8, -30, 16, 60)};
  const auto doc_of = [&](const std::vector<BezPath>& paths) {
    VectorDoc doc{{}, 1, W, H, 30};
    VectorLayer l;
    l.name = "letter";
    VectorPath back;
    back.geometry = RectGeometry{W, H, 0};
    back.fill = Colour{0.5f, 0.5f, 0.5f, 1};
    VectorPath letter;
    letter.geometry = PathsGeometry{paths};
    letter.fill = Colour{1, 1, 1, 1};
    letter.stroke = Colour{0, 0, 0, 1};
    letter.stroke_width = 3;
    // The grey backdrop comes first so that the letter is drawn over it. It covers the canvas,
    // matching the cairo_paint of the reference below.
    l.shapes = {back, letter};
    // The sampled values hold one entry per frame, so a layer lasting a single frame has one of
    // each.
    l.positions = {{W / 2.0f, H / 2.0f}};
    l.scales = {{100, 100}};
    l.rotations = {0};
    l.opacities = {100};
    l.draw_progress = {1};
    l.wipe_progress = {1};
    l.end = 1;
    doc.layers.push_back(l);
    return doc;
  };
  const auto by_rsvg = [&](const VectorDoc& doc, const std::string& name) {
    const auto dir = refs::work_dir();
    const auto svg = dir / (name + ".svg"), png = dir / (name + ".png");
    // The stream is a temporary that closes at the end of this statement, so the SVG is complete
    // on disk before rsvg-convert opens it.
    std::ofstream(svg) << write_svg(doc, false);
    EXPECT_TRUE(refs::run({"rsvg-convert", "-o", png.string(), svg.string()}));
    return rgb_of_png(png);
  };
  const auto by_rlottie = [&](const VectorDoc& doc) {
    const std::string text = write_lottie(doc, "letter", false);
    Lottie_Animation* anim = lottie_animation_from_data(text.c_str(), "letter", "");
    std::vector<std::uint8_t> rgb;
    if (!anim) return rgb;
    // rlottie writes 32-bit ARGB pixels. The shifts by 16, 8 and 0 below take out red, green and
    // blue, the same byte order rgb_of_png gives.
    std::vector<std::uint32_t> argb(std::size_t(W) * H);
    lottie_animation_render(anim, 0, argb.data(), W, H, W * 4);
    lottie_animation_destroy(anim);
    for (std::uint32_t px : argb)
      for (int shift : {16, 8, 0}) rgb.push_back(std::uint8_t(px >> shift));
    return rgb;
  };
  // Reads the red channel, enough for a picture of greys. A picture of the wrong size gives −1,
  // which can't pass for the 255 expected of the merged letter.
  const auto at = [&](const std::vector<std::uint8_t>& rgb, int x, int y) {
    return rgb.size() == std::size_t(W) * H * 3
               ? int(rgb[(std::size_t(y) * W + std::size_t(x)) * 3])
               : -1;
  };

  // Cairo drawing the '+' outline itself, filled and stroked alike.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
  cairo_paint(cr);
  // The twelve corners of the two bars' union, relative to the middle. With no current point yet,
  // the first cairo_line_to acts as a move.
  const double plus[][2] = {{-8, -30}, {8, -30}, {8, -8}, {30, -8}, {30, 8},   {8, 8},
                            {8, 30},   {-8, 30}, {-8, 8}, {-30, 8}, {-30, -8}, {-8, -8}};
  for (const auto& p : plus) cairo_line_to(cr, 48 + p[0], 48 + p[1]);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  // The path must outlive the fill, since the stroke below uses it again.
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 3);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  cairo_surface_flush(s);
  std::vector<std::uint8_t> ref;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(
          cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4);
      for (int shift : {16, 8, 0}) ref.push_back(std::uint8_t(p >> shift));
    }
  cairo_destroy(cr);
  cairo_surface_destroy(s);

  const VectorDoc given = doc_of(bars), merged = doc_of(merge_contours(bars, 0.05f));
  const struct {
    const char* player;
    std::vector<std::uint8_t> given, merged;
  } players[] = {{"rsvg-convert", by_rsvg(given, "plus-parts"), by_rsvg(merged, "plus-merged")},
                 {"rlottie", by_rlottie(given), by_rlottie(merged)}};
  for (const auto& p : players) {
    // The bars' own edges cross the middle of the letter as given (the fault), not once merged.
    EXPECT_LT(at(p.given, 48 - 8, 48), 100) << p.player;
    EXPECT_EQ(at(p.merged, 48 - 8, 48), 255) << p.player;
    EXPECT_EQ(at(p.merged, 48, 48 + 8), 255) << p.player;
    const double db = refs::psnr(p.merged, ref);
    EXPECT_GE(db, 30.0) << p.player;
    // Merging has to bring the picture closer to the reference, not merely keep it above the 30 dB
    // floor.
    EXPECT_LT(refs::psnr(p.given, ref), db) << p.player;
    RecordProperty(std::string(p.player) + "_psnr_db", std::to_string(db));
  }
}

}  // namespace
}  // namespace qm_engine::vector
