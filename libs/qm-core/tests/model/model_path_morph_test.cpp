// The in-between outline of two path keys, and the point lists it and the shape code share.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "qm/core/model/geometry_lists.hpp"
#include "qm/core/model/path_geom.hpp"
#include "qm/core/model/path_morph.hpp"

namespace model_path_morph_test {

namespace pm = qm_core::model::path_morph;
namespace pg = qm_core::model::path_geom;
namespace geo = qm_core::model::geometry;

TEST(PathMorph, EndsGiveTheInputsExactly) {
  // The second text has an exponent and a stray tail on purpose: parsing and rewriting it would
  // change it, so equality proves that the input string is returned as it is.
  const std::string a = "M0 0 L10 10", b = "M 1e1 10 L20 30 # not path data";
  for (float t : {0.0f, -1.0f, NAN}) EXPECT_EQ(pm::morph(a, b, t), a) << t;
  for (float t : {1.0f, 7.0f}) EXPECT_EQ(pm::morph(a, b, t), b) << t;
  // Two identical texts are returned untouched at any t tried here, even halfway and although this
  // one does not tokenise.
  EXPECT_EQ(pm::morph(b, b, 0.5f), b);
}

TEST(PathMorph, SameStructureInterpolatesNumberByNumber) {
  struct Row {
    const char* from;
    const char* to;
    float t;
    const char* want;
  };
  // Numbers are paired by position and commands kept, with output separated by spaces and rounded
  // to three decimals without trailing zeros. In the second row 10 to 20 at 0.25 gives 12.5. In
  // the arc row both flags agree and pass through as 1 0, while the radius 5 to 15 gives 10 and
  // the rotation 0 to 30 gives 15.
  const Row rows[] = {
      {"M 0 0 L 10 10", "M 10 10 L 20 30", 0.5f, "M 5 5 L 15 20"},
      {"M0,0C10,0 10,10 0,10z", "M0,0C20,0 20,20 0,20z", 0.25f,
       "M 0 0 C 12.5 0 12.5 12.5 0 12.5 z"},
      {"M-1.5.5 L0 0", "M-0.5 1.5 L0 1", 0.5f, "M -1 1 L 0 0.5"},
      {"M0 0 L1 1", "M0 0 L2 2", 1.0f / 3, "M 0 0 L 1.333 1.333"},
      {"M0 0 A5 5 0 1 0 10 0", "M0 0 A15 5 30 1 0 20 0", 0.5f, "M 0 0 A 10 5 15 1 0 15 0"},
  };
  for (const Row& row : rows) EXPECT_EQ(pm::morph(row.from, row.to, row.t), row.want) << row.from;
}

TEST(PathMorph, TokensSplitCommandsAndNumbers) {
  // A second decimal point or a sign starts a new number without any separator, so `1.5.5-2e1`
  // holds 1.5, 0.5 and -20.
  const auto t = pm::tokens("M1.5.5-2e1,+3 Z");
  ASSERT_TRUE(t);
  // A token has either a letter and the value 0, or letter 0 and a number.
  const std::vector<pm::Token> want = {{'M', 0}, {0, 1.5f}, {0, 0.5f}, {0, -20}, {0, 3}, {'Z', 0}};
  EXPECT_EQ(*t, want);
  // One bad piece refuses the whole text, even when what comes before it is readable.
  for (const char* bad : {"M0 0 # 1", "M 1e", "M +", "M 1 ~ 2"})
    EXPECT_FALSE(pm::tokens(bad)) << bad;
  // Empty text is no refusal; it gives a list with no tokens.
  EXPECT_EQ(pm::tokens("")->size(), 0u);
}

// The contours of a result, each of which must read back.
std::vector<pg::FlatPath> contours(const std::string& path) {
  // The token check is needed because parse_svg_path keeps whatever it read before a fault, so a
  // damaged tail would otherwise go unnoticed.
  EXPECT_TRUE(pm::tokens(path)) << path;
  return pg::parse_svg_path(path, 1, 1, 0.25f);
}

TEST(PathMorph, DifferentStructuresMorphAsRings) {
  // Different letters, different counts, differing arc flags and a stray character all take
  // the ring form.
  const char* square = "M0 0 L100 0 L100 100 L0 100 Z";
  const char* others[] = {"M0 0 H100 V100 H0 Z", "M0 0 L100 0 L100 100 Z",
                          "M0 0 A5 5 0 0 1 100 100 L0 100 Z", "M0 0 L100 0 L100 100 L0 100 Z #"};
  for (const char* other : others) {
    const std::string out = pm::morph(square, other, 0.5f);
    EXPECT_TRUE(out.starts_with("M")) << other;
    const auto c = contours(out);
    ASSERT_EQ(c.size(), 1u) << other << ": " << out;
    // A ring has 64 points however many corners the inputs have.
    EXPECT_EQ(c[0].points.size(), 64u) << other;
  }
  // Closed as `from` is before halfway, as `to` is after.
  EXPECT_NE(pm::morph("M0 0 L1 1 L2 0 Z", "M0 0 L3 3", 0.25f).find('Z'), std::string::npos);
  EXPECT_EQ(pm::morph("M0 0 L1 1 L2 0 Z", "M0 0 L3 3", 0.75f).find('Z'), std::string::npos);
}

TEST(PathMorph, ASquareStartedAtAnotherCornerTurnsOntoItself) {
  // The same square from its opposite corner (written with other commands, so the numbers
  // cannot simply be paired): the best fit lines every point up, so the in-between outline is
  // the square itself rather than a twisted one.
  const std::string out = pm::morph("M0 0 L100 0 L100 100 L0 100 Z", "M100 100 H0 V0 H100 Z", 0.5f);
  const auto c = contours(out);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_TRUE(c[0].closed);
  for (const pg::Point& p : c[0].points) {
    // The tolerance matches the three decimals in the written path.
    const bool on_edge = std::abs(p.x) < 1e-3 || std::abs(p.x - 100) < 1e-3 ||
                         std::abs(p.y) < 1e-3 || std::abs(p.y - 100) < 1e-3;
    EXPECT_TRUE(on_edge) << p.x << ", " << p.y;
  }
  // The ring starts where `from` starts.
  EXPECT_TRUE(out.starts_with("M0.000 0.000 L6.250 0.000")) << out;
}

TEST(PathMorph, ContoursPairUpAndUndrawablePathsSwitchHalfway) {
  // Two contours against one: the unpaired contour is not dropped, and the result still has two.
  const auto c =
      contours(pm::morph("M0 0 L10 0 L10 10 Z M20 20 L30 20 L30 30 Z", "M0 0 L10 0 L0 10 Z", 0.5f));
  EXPECT_EQ(c.size(), 2u);
  EXPECT_EQ(pm::morph("M0 0 L1 1", "nothing", 0.49f), "M0 0 L1 1");
  // Halfway itself already belongs to the second path.
  EXPECT_EQ(pm::morph("M0 0 L1 1", "nothing", 0.5f), "nothing");
}

TEST(PathMorph, ResampleSpacesPointsEvenly) {
  const pg::FlatPath open{{{0, 0}, {63, 0}}, false};
  // An open path includes both ends, so 64 points leave 63 gaps. Over a length of 63 the step is 1
  // and index equals x.
  const auto r = pm::resample(open);
  ASSERT_EQ(r.size(), 64u);
  EXPECT_FLOAT_EQ(r[10].x, 10);
  EXPECT_EQ(r.back(), (pg::Point{63, 0}));
  const pg::FlatPath ring{{{0, 0}, {16, 0}, {16, 16}, {0, 16}}, true};
  // A closed ring has 64 gaps, the last one leading back to the start. With a perimeter of 64 the
  // step is again 1, and point 63 stops one short of the start without repeating it.
  const auto s = pm::resample(ring);
  EXPECT_EQ(s[16], (pg::Point{16, 0}));
  EXPECT_EQ(s[63], (pg::Point{0, 1}));
  // Callers can count on 64 points even here: an empty path gives them all at the origin, a single
  // point gives 64 copies.
  EXPECT_EQ(pm::resample({}), std::vector<pg::Point>(64));
  EXPECT_EQ(pm::resample({{{3, 4}}, false}), std::vector<pg::Point>(64, pg::Point{3, 4}));
}

TEST(GeometryLists, PolygonArcAndRing) {
  // The last two arguments are a half-open index range. Vertices start at the top and go clockwise
  // with y pointing down.
  const auto square = geo::polygon_vertices(4, false, 0, 100, 100, 0, 4);
  const geo::BoxPoint want[] = {{50, 0}, {100, 50}, {50, 100}, {0, 50}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(square[i].x, want[i].x, 1e-9);
    EXPECT_NEAR(square[i].y, want[i].y, 1e-9);
  }
  // Vertex 1 of the star is an inner one, a tenth of a turn from the top. The inner ratio is held
  // to 0.05..1, so 0.02 counts as 0.05 here and 3 counts as 1 below.
  EXPECT_NEAR(geo::polygon_vertices(10, true, 0.02, 100, 100, 1, 2)[0].y,
              50 - 0.05 * 50 * std::cos(std::numbers::pi / 5), 1e-9);
  EXPECT_NEAR(geo::polygon_vertices(10, true, 3, 100, 100, 1, 2)[0].x,
              50 + 50 * std::sin(std::numbers::pi / 5), 1e-9);

  const float pi = std::numbers::pi_v<float>;
  // Four steps over a full turn are a quarter turn each. The range ends before index 4, which
  // would be the bottom point again.
  const auto arc = geo::arc_points(pi / 2, 5 * pi / 2, 4, 0, 0, 1, 1, 0, 4);
  const pg::Point around[] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};  // bottom, left, top, right
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(arc[i].x, around[i].x, 1e-6);
    EXPECT_NEAR(arc[i].y, around[i].y, 1e-6);
  }

  const std::vector<pg::Point> ring = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  EXPECT_EQ(geo::ring_points(ring, 1, false, 0, 4),
            (std::vector<pg::Point>{ring[1], ring[2], ring[3], ring[0]}));
  // Walking backwards from index 1 wraps below zero: 1, 0, 3, 2.
  EXPECT_EQ(geo::ring_points(ring, 1, true, 0, 4),
            (std::vector<pg::Point>{ring[1], ring[0], ring[3], ring[2]}));
  EXPECT_TRUE(geo::ring_points({}, 3, true, 0, 0).empty());
  EXPECT_TRUE(geo::segment_lengths(std::vector<pg::Point>{{1, 1}}).empty());
  // These are separate lengths for each segment, not running totals.
  EXPECT_EQ(geo::segment_lengths(std::vector<pg::Point>{{0, 0}, {3, 4}}), std::vector<float>{5});
}

TEST(GeometryLists, OutlinesAndMasks) {
  const std::vector<geo::OutlineVertex> outline = {{std::nullopt, {11, 10}},
                                                   {pg::Point{12, 9}, {10, 10}}};
  EXPECT_EQ(geo::outline_vertices_transformed(outline, 1, 10, 10, 0), outline);
  // The stretch multiplies x from zero and leaves y alone: 11 becomes 22 and the handle's 12
  // becomes 24. Stretching about x = 10 would have given 12 and 14.
  const auto stretched = geo::outline_vertices_transformed(outline, 2, 10, 10, 0);
  EXPECT_EQ(stretched[0].point, (pg::Point{22, 10}));
  EXPECT_FALSE(stretched[0].handle);
  ASSERT_TRUE(stretched[1].handle);
  EXPECT_EQ(*stretched[1].handle, (pg::Point{24, 9}));
  // Subtracts the corner (10, 8) and divides by the size 2 by 4: the handle (12, 9) becomes (1,
  // 0.25).
  const auto unit = geo::outline_vertices_normalised(outline, 10, 8, 2, 4);
  EXPECT_EQ(unit[1].point, (pg::Point{0, 0.5f}));
  EXPECT_EQ(*unit[1].handle, (pg::Point{1, 0.25f}));

  using qm_core::model::mask::MaskPoint;
  const std::vector<MaskPoint> a = {{0, 0, 1, 1, 2, 2}, {1, 1, 0, 0, 0, 0}, {2, 2, 0, 0, 0, 0}};
  const std::vector<MaskPoint> b = {{4, 4, 3, 3, 2, 0},
                                    {1, 1, 0, 0, 0, 0},
                                    {2, 2, 0, 0, 0, 0},
                                    {9, 9, 9, 9, 9, 9},
                                    {9, 9, 9, 9, 9, 9}};
  EXPECT_EQ(geo::mask_vertices_lerp(a, b, 0), a);
  // The two surplus vertices of b are left out even at t = 1, so the result keeps three.
  EXPECT_EQ(geo::mask_vertices_lerp(a, b, 1), std::vector<MaskPoint>(b.begin(), b.begin() + 3));
  // All six numbers are averaged on their own; the last two are 2 with 2 and 2 with 0, giving 2
  // and 1.
  EXPECT_EQ(geo::mask_vertices_lerp(a, b, 0.5f)[0], (MaskPoint{2, 2, 2, 2, 2, 1}));
}

}  // namespace model_path_morph_test
