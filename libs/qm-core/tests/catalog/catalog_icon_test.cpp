// The built-in icon set, its search and the shapes its paths were made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/icons.hpp"
#include "qm/core/model/path_geom.hpp"

namespace {

using qm_core::catalog::Icon;
using qm_core::catalog::icon_set;
using qm_core::catalog::IconSet;
namespace pg = qm_core::model::path_geom;

// A path that can't be opened gives an empty text, which then shows as a count of zero icons.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Icons counted by their lines in the source, apart from the JSON reader.
std::size_t icon_lines(const std::string& text) {
  // This depends on the layout of the source: each icon on its own line, indented by four spaces,
  // with "d" as its first key. Reformatting the JSON would change the count though the icons
  // stayed the same.
  const std::regex row("\n    \"[^\"]+\": \\{\"d\":");
  return std::size_t(
      std::distance(std::sregex_iterator(text.begin(), text.end(), row), std::sregex_iterator()));
}

TEST(IconSet, BuiltInReadsWhole) {
  const std::string text =
      read_file(std::string(QM_TEST_SOURCE_DIR) + "/../catalog/data/icons/icons.json");
  const IconSet& set = icon_set();
  EXPECT_EQ(set.icons.size(), icon_lines(text));
  // The source lists the names in byte order, and they are the set's names.
  std::vector<std::string> listed;
  const std::regex row("\n    \"([^\"]+)\": \\{\"d\":");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator();
       ++it)
    listed.push_back((*it)[1]);
  EXPECT_TRUE(std::ranges::is_sorted(listed));
  std::vector<std::string> names;
  for (const auto& [name, icon] : set.icons) names.push_back(name);
  // The set hands its names out in sorted order, so this also fails if the source has a name twice
  // or out of place.
  EXPECT_EQ(names, listed);
  // A floor for the size, since an empty source and an empty set would agree with each other in
  // the checks above.
  EXPECT_GT(set.icons.size(), 1000u);
  EXPECT_EQ(set.version, "1.61.0");
  // Lower-case letters and digits in parts joined by single hyphens: "arrow-up-right" fits, while
  // "Arrow", "a--b" and "a-" don't.
  const std::regex kebab("[a-z0-9]+(-[a-z0-9]+)*");
  for (const auto& [name, icon] : set.icons) EXPECT_TRUE(std::regex_match(name, kebab)) << name;
}

TEST(IconSet, FirstUseFromTwoThreadsGivesOneObject) {
  const IconSet* seen[2] = {};
  std::jthread a([&] { seen[0] = &icon_set(); });
  std::jthread b([&] { seen[1] = &icon_set(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
}

TEST(IconSet, EveryPathReadsToItsEnd) {
  // The path reader stops quietly at what it cannot read: a segment appended after the icon's
  // path is read only when the whole path was.
  const pg::FlatPath tail{{{0, 0}, {1, 1}}, false};
  // What " M0 0L1 1" must read to at scale 1: one open path of two points.
  for (const auto& [name, icon] : icon_set().icons) {
    const auto alone = pg::parse_svg_path(icon.d, 1, 1, 0.05f);
    auto with_tail = pg::parse_svg_path(icon.d + " M0 0L1 1", 1, 1, 0.05f);
    ASSERT_FALSE(alone.empty()) << name;
    ASSERT_FALSE(with_tail.empty()) << name;
    EXPECT_EQ(with_tail.back(), tail) << name << ": " << icon.d;
    // With the tail taken off, the rest must equal the icon read by itself, so the added segment
    // hasn't changed the paths before it.
    with_tail.pop_back();
    EXPECT_EQ(with_tail, alone) << name;
  }
}

// A shape of the source drawings, as a dense run of points along its outline.
std::vector<pg::Point> outline(const nlohmann::json& shape) {
  const std::string element = shape["element"];
  const auto& a = shape["attrs"];
  // The attributes are held as text, as in SVG, so they are converted here. A missing one counts
  // as the fallback.
  auto num = [&](const char* key, float fallback = 0) {
    return a.contains(key) ? std::stof(a[key].get<std::string>()) : fallback;
  };
  std::vector<pg::Point> out;
  // Angles are in radians and both ends are included, so n steps give n + 1 points. With y growing
  // downwards, -pi / 2 is the top and increasing angles run clockwise.
  auto arc = [&](float cx, float cy, float rx, float ry, float from, float to, int n) {
    for (int i = 0; i <= n; ++i) {
      const float t = from + (to - from) * float(i) / float(n);
      out.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
    }
  };
  auto line = [&](pg::Point p, pg::Point q, int n) {
    for (int i = 0; i <= n; ++i) {
      const float t = float(i) / float(n);
      out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
    }
  };
  constexpr float pi = std::numbers::pi_v<float>;
  if (shape.contains("arc")) {
    const auto& e = shape["arc"];
    const float tilt = e["tilt"].get<float>() * pi / 180;
    const float from = e["from"].get<float>() * pi / 180, to = e["to"].get<float>() * pi / 180;
    const float cx = e["cx"], cy = e["cy"], rx = e["rx"], ry = e["ry"];
    for (int i = 0; i <= 8000; ++i) {
      const float t = from + (to - from) * float(i) / 8000;
      const float x = rx * std::cos(t), y = ry * std::sin(t);
      // The point is found on the untilted ellipse, turned by the tilt and then moved to the
      // centre. At a tilt of 90 degrees the point (rx, 0) lands at (cx, cy + rx).
      out.push_back({cx + x * std::cos(tilt) - y * std::sin(tilt),
                     cy + x * std::sin(tilt) + y * std::cos(tilt)});
    }
  } else if (element == "circle") {
    arc(num("cx"), num("cy"), num("r"), num("r"), 0, 2 * pi, 8000);
  } else if (element == "ellipse") {
    arc(num("cx"), num("cy"), num("rx"), num("ry"), 0, 2 * pi, 8000);
  } else if (element == "rect") {
    const float x = num("x"), y = num("y"), w = num("width"), h = num("height");
    // As in SVG, a radius that is given alone serves for both directions, and with neither given
    // the corners are square.
    float rx = a.contains("rx") ? num("rx") : num("ry");
    float ry = a.contains("ry") ? num("ry") : rx;
    // The radii are limited separately, and only after one has been copied to the other. With rx 5
    // alone on a rect 4 wide and 20 high, rx becomes 2 while ry stays 5.
    rx = std::min(rx, w / 2), ry = std::min(ry, h / 2);
    // The sides and corners follow clockwise from the end of the top left corner and finish where
    // they began. For x 3, y 3, width 18 and rx 2 this first side runs from (5, 3) to (19, 3).
    line({x + rx, y}, {x + w - rx, y}, 2000);
    arc(x + w - rx, y + ry, rx, ry, -pi / 2, 0, 2000);
    line({x + w, y + ry}, {x + w, y + h - ry}, 2000);
    arc(x + w - rx, y + h - ry, rx, ry, 0, pi / 2, 2000);
    line({x + w - rx, y + h}, {x + rx, y + h}, 2000);
    arc(x + rx, y + h - ry, rx, ry, pi / 2, pi, 2000);
    line({x, y + h - ry}, {x, y + ry}, 2000);
    arc(x + rx, y + ry, rx, ry, pi, 1.5f * pi, 2000);
  }
  return out;
}

// Projects p on the line through a and b and limits the result to the segment. For p (4, 4), a (0,
// 0) and b (1, 0), t is 4, limited to 1, and the distance from (1, 0) is 5. When a and b coincide,
// t is 0 and the distance is that to a.
float distance_to_segment(pg::Point p, pg::Point a, pg::Point b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  float t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// A closed path doesn't store its last side, so the segment from the last point back to the first
// is added here. An open path with fewer than two points gives infinity, which fails any limit.
float distance_to_path(pg::Point p, const pg::FlatPath& path) {
  float best = INFINITY;
  const auto& pts = path.points;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i)
    best = std::min(best, distance_to_segment(p, pts[i], pts[i + 1]));
  if (path.closed) best = std::min(best, distance_to_segment(p, pts.back(), pts.front()));
  return best;
}

TEST(IconConverter, CurvedShapesFollowTheirSource) {
  std::ifstream in(std::string(QM_TEST_SOURCE_DIR) + "/fixtures/catalog/icon_shapes.json");
  const nlohmann::json shapes = nlohmann::json::parse(in);
  ASSERT_GE(shapes.size(), 13u);
  for (const auto& shape : shapes) {
    const std::string d = shape["d"];
    SCOPED_TRACE(shape.dump());
    const auto paths = pg::parse_svg_path(d, 1, 1, 0.05f);
    ASSERT_EQ(paths.size(), 1u);
    // Only the arc shapes are open; circles, ellipses and rects must come back closed.
    EXPECT_EQ(paths[0].closed, !shape.contains("arc"));
    const std::vector<pg::Point> source = outline(shape);
    ASSERT_FALSE(source.empty());
    // Both ways: the path passes every point of the shape, and has no point away from it.
    float worst = 0;
    // Every seventh point is enough for this direction and keeps the work down: 8,001 points give
    // 1,143 checks against the whole path.
    for (std::size_t i = 0; i < source.size(); i += 7)
      worst = std::max(worst, distance_to_path(source[i], paths[0]));
    EXPECT_LE(worst, 0.01f);
    float stray = 0;
    for (const pg::Point& p : paths[0].points) {
      float best = INFINITY;
      // This measures to points, not to segments, so it relies on the outline being dense. On a
      // circle of radius 10 the points lie about 0.008 apart, so a spot on the outline is at most
      // about 0.004 from one, well within the limit of 0.01.
      for (const pg::Point& q : source) best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
      stray = std::max(stray, best);
    }
    EXPECT_LE(stray, 0.01f);
  }
  // The set's own circle was made by the same converter.
  EXPECT_EQ(icon_set().icons.at("circle").d, shapes[0]["d"].get<std::string>());
}

// The expected lists fix both the matches and their order. For "arrow up" the exact name comes
// first, then the name that starts with it, then the one that contains it, then the one with the
// words in another order. Tags match too, and each word must be found, so "up zebra" finds
// nothing. An empty query lists names from the start, up to the limit.
TEST(IconSet, SearchRanking) {
  IconSet set;
  set.icons = {{"arrow-up", {"M0 0", {"direction"}}},    {"arrow-up-right", {"M0 0", {}}},
               {"long-arrow-up", {"M0 0", {}}},          {"up-arrow", {"M0 0", {}}},
               {"check", {"M0 0", {"done", "tick"}}},    {"circle-check", {"M0 0", {"done"}}},
               {"rocket", {"M0 0", {"launch", "space"}}}};
  struct Case {
    const char* query;
    std::size_t limit;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"arrow up", 10, {"arrow-up", "arrow-up-right", "long-arrow-up", "up-arrow"}},
      {"  Arrow Up ", 10, {"arrow-up", "arrow-up-right", "long-arrow-up", "up-arrow"}},
      {"arrow up", 2, {"arrow-up", "arrow-up-right"}},
      {"check", 10, {"check", "circle-check"}},
      {"done", 10, {"check", "circle-check"}},
      {"Tick", 10, {"check"}},
      {"space launch", 10, {"rocket"}},
      {"Rocket", 10, {"rocket"}},
      {"", 3, {"arrow-up", "arrow-up-right", "check"}},
      {"zebra", 10, {}},
      {"up zebra", 10, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(set.search(c.query, c.limit), c.found) << '"' << c.query << '"';
}

// Lookup ignores blanks around the name but not its case, unlike search, which finds "Rocket".
TEST(IconSet, LookupByName) {
  EXPECT_NE(icon_set().find("rocket"), nullptr);
  EXPECT_EQ(icon_set().find(" rocket\t"), icon_set().find("rocket"));
  EXPECT_EQ(icon_set().find("Rocket"), nullptr);
  EXPECT_EQ(icon_set().find("no-such-icon"), nullptr);
  const auto found = icon_set().search("arrow up", 3);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front(), "arrow-up");
}

TEST(IconSet, UnreadableTextIsAnEmptySet) {
  std::string why;
  for (const char* text : {"", "{\"version\": \"1\"}", "{\"version\": \"1\", \"icons\": {}} x",
                           "{\"version\": \"1\", \"icons\": {\"a\": {\"d\": 1, \"tags\": []}}}"}) {
    // Cleared for each text, or the message left by the one before would pass for a message about
    // this one.
    why.clear();
    EXPECT_EQ(qm_core::catalog::read_icon_set(text, &why), IconSet{}) << text;
    EXPECT_FALSE(why.empty()) << text;
  }
  // The names are written as b, then a, to show that the set orders them itself. The message
  // argument can be left out.
  const IconSet read = qm_core::catalog::read_icon_set(
      R"({"version": "9", "icons": {"b": {"d": "M1 1", "tags": ["x"]}, "a": {"d": "M0 0", "tags": []}}})");
  EXPECT_EQ(read.version, "9");
  ASSERT_EQ(read.icons.size(), 2u);
  EXPECT_EQ(read.icons.begin()->first, "a");
}

}  // namespace
