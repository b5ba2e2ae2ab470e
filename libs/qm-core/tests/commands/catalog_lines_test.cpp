// The carried line catalogue: its entries, their view boxes against the path geometry, its
// reader, its single build, and the line command looking designs up in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qm/core/catalog/lines.hpp"
#include "qm/core/commands/clip/sticker_layer.hpp"
#include "support/clip_fixtures.hpp"

namespace catalog_lines_test {

namespace cat = qm_core::catalog;
namespace rec = qm_core::rec;
using qm_core::commands::clip::sticker_layer::ClipAddLine;

// Checks the line catalogue from three sides: against its JSON source read from disk, against
// tables written out by hand, and against the geometry of each path. The geometry check splits
// path data into tokens, walks them to get exact bounds and compares those, widened for the
// stroke, with the stored view box. The readers are fed small JSON texts and judged by the start
// of their error message. The line command comes last and must give the same ids, in the same
// order, as the catalogue.
std::string source_text(const std::string& relative) {
  std::ifstream in(std::string(QM_TEST_SOURCE_DIR) + "/../" + relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Restarting one character after each hit means overlapping matches count too: "aa" is found twice
// in "aaa".
std::size_t occurrences(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(CatalogLines, CarriesEveryEntryOfItsSourceInGroupOrder) {
  const std::string source = source_text("catalog/data/lines/lines.json");
  ASSERT_FALSE(source.empty());
  EXPECT_EQ(cat::lines_text(), source);
  const auto lines = cat::builtin_lines();
  // The needle includes the opening quote, so a longer key that merely ends in id is not counted.
  EXPECT_EQ(lines.size(), occurrences(source, "\"id\":"));

  const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
      {"Directional arrows",
       {"right", "left", "up", "down", "up-right", "down-right", "horizontal-span", "vertical-span",
        "solid-right", "fine-right"}},
      {"Curved & routed arrows",
       {"arc-down-right", "arc-down-left", "swoop-up-right", "swoop-up-left", "elbow-right",
        "elbow-down", "u-turn", "circular", "s-curve", "loop"}},
      {"Highlights & emphasis",
       {"oval", "double-oval", "open-circle", "bracket-underline", "double-underline",
        "swoosh-underline", "marker-highlight", "emphasis-rays", "attention-ticks", "outline-box"}},
      {"Connectors & callouts",
       {"leader-right", "leader-left", "dot-connector", "dotted-arrow", "dashed-curve", "branch",
        "merge", "width-bracket", "height-bracket", "three-stop-path"}},
      {"Framing & focus",
       {"corner-frame", "rounded-corners", "side-brackets", "crosshair", "focus-rings", "baseline",
        "chevrons", "motion-streaks", "click-cursor", "opposite-corners"}},
  };
  // One index runs across all the groups, so an entry moved, added or dropped in one group shifts
  // every later comparison.
  std::size_t i = 0;
  for (const auto& [group, ids] : groups) {
    for (const std::string& id : ids) {
      // This has to stop the test, because the next statement indexes lines with i.
      ASSERT_LT(i, lines.size());
      const cat::Line& line = lines[i++];
      EXPECT_EQ(line.id, id);
      EXPECT_EQ(line.group, group) << id;
      std::string name = id;
      // The expected name is derived from the id: dashes become spaces and the first letter alone
      // is raised, so "up-right" gives "Up right" and "u-turn" gives "U turn".
      std::ranges::replace(name, '-', ' ');
      name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
      EXPECT_EQ(line.name, name);
      // Stroke colours and widths follow the group; the two filled designs have no stroke.
      if (!line.stroke) {
        EXPECT_EQ(line.stroke_width, 0) << id;
        EXPECT_TRUE(line.fill) << id;
        // The colour checks below dereference line.stroke, which is empty for a filled design.
        continue;
      }
      EXPECT_FALSE(line.fill) << id;
      const bool highlight = group == "Highlights & emphasis";
      const bool thin = group == "Connectors & callouts" || group == "Framing & focus";
      EXPECT_EQ(*line.stroke, highlight ? "#FFD400" : "#F5F5F2") << id;
      EXPECT_EQ(line.stroke_width, thin ? 6 : 7) << id;
      EXPECT_TRUE(line.join == "round" || line.join == "miter") << id;
    }
  }
  // The loop only proves that the catalogue starts with the table; this catches entries after its
  // end.
  EXPECT_EQ(i, lines.size());
}

TEST(CatalogLines, PublishedDesignsAreCarriedAsGiven) {
  struct Row {
    const char* id;
    const char* path;
    // Left, top, width and height. The path of "right" spans 0 to 200 by 0 to 70, and its 7 wide
    // stroke grows that by 4.5 on each side, which gives -4.5, -4.5, 209 and 79.
    std::array<float, 4> box;
    std::optional<std::string> stroke;
    float width;
    std::optional<std::string> fill;
    const char* join;
  };
  const Row rows[] = {
      {"right",
       "M0 35L200 35M200 35L165 0M200 35L165 70",
       {-4.5f, -4.5f, 209, 79},
       "#F5F5F2",
       7,
       std::nullopt,
       "round"},
      {"solid-right",
       "M0 25L80 25L80 0L150 45L80 90L80 65L0 65L0 25Z",
       {-1, -1, 152, 92},
       std::nullopt,
       0,
       "#F5F5F2",
       "miter"},
      {"marker-highlight",
       "M1 2L41 0L89 2L138 0L183 2L220 1L214 13L219 21L214 30L218 42L213 52L177 54L131 52L85 "
       "54L38 52L0 54L5 42L0 33L6 23L2 13L1 2Z",
       {-1, -1, 222, 56},
       std::nullopt,
       0,
       "#FFD40066",
       "miter"},
  };
  for (const Row& row : rows) {
    const cat::Line* line = cat::find_line(row.id);
    ASSERT_NE(line, nullptr) << row.id;
    EXPECT_EQ(line->path, row.path);
    // Exact comparison works here because whole numbers and halves of this size have exact float
    // values.
    EXPECT_EQ(line->view_box, row.box) << row.id;
    EXPECT_EQ(line->stroke, row.stroke) << row.id;
    EXPECT_EQ(line->stroke_width, row.width) << row.id;
    EXPECT_EQ(line->fill, row.fill) << row.id;
    EXPECT_EQ(line->join, row.join) << row.id;
  }
}

// Exact bounds of M/L/C/Z path data, cubic extrema included.
struct Bounds {
  // Empty bounds are inside out, so the first point added sets all four sides without a special
  // case.
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  void add(double x, double y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
};

// A curve can bulge past its end points only where its slope is zero. For 0, 1, 1, 0 the
// coefficients are a = 0, b = -2 and c = 1, so the one root is t = 0.5.
std::vector<double> cubic_stationary(double p0, double p1, double p2, double p3) {
  // Roots in (0, 1) of the derivative 3(a t^2 + b t + c).
  const double a = -p0 + 3 * p1 - 3 * p2 + p3, b = 2 * (p0 - 2 * p1 + p2), c = p1 - p0;
  std::vector<double> roots;
  // With no square term the quadratic formula would divide by zero, so the linear equation is
  // solved instead. If b vanishes as well, the slope is constant and there is no turning point to
  // report.
  if (std::abs(a) < 1e-12) {
    if (std::abs(b) > 1e-12) roots.push_back(-c / b);
  } else if (const double d = b * b - 4 * a * c; d >= 0) {
    roots.push_back((-b + std::sqrt(d)) / (2 * a));
    roots.push_back((-b - std::sqrt(d)) / (2 * a));
  }
  // The ends are left out because path_bounds adds them itself, and roots outside the range lie on
  // no drawn part of the curve.
  std::erase_if(roots, [](double t) { return t <= 0 || t >= 1; });
  return roots;
}

double cubic_at(double p0, double p1, double p2, double p3, double t) {
  const double u = 1 - t;
  return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// Works in two passes, first splitting the text into letters and numbers, then following the
// commands with a current point. Coordinates are taken as absolute, and a command other than M, L,
// C or Z, lower case included, fails the test.
Bounds path_bounds(const std::string& path) {
  std::vector<std::variant<char, double>> tokens;
  std::string number;
  auto flush = [&] {
    if (!number.empty()) tokens.emplace_back(std::stod(number));
    number.clear();
  };
  for (char ch : path) {
    if (std::isalpha(static_cast<unsigned char>(ch))) {
      flush();
      tokens.emplace_back(ch);
    } else if (ch == ' ' || ch == ',') {
      // A minus sign also separates numbers, so "10-5" reads as 10 and -5. With no number under
      // way it falls to the last branch and simply starts one.
      flush();
    } else if (ch == '-' && !number.empty()) {
      flush();
      number = "-";
    } else {
      number += ch;
    }
  }
  // A path may end in a digit, with no separator after it to push the last number out.
  flush();

  Bounds b;
  char command = 'M';
  double cx = 0, cy = 0;
  std::size_t i = 0;
  // Malformed data throws instead of giving wrong bounds: at() when the tokens run out, std::get
  // when a letter stands where a number is due.
  auto next = [&] { return std::get<double>(tokens.at(i++)); };
  while (i < tokens.size()) {
    // Without a new letter the previous command repeats, as path data allows. Numbers directly
    // after Z reach the failure branch, which returns, so the loop can't stall.
    if (const char* c = std::get_if<char>(&tokens[i])) {
      command = *c;
      ++i;
      if (command == 'Z') continue;
    }
    if (command == 'M' || command == 'L') {
      cx = next();
      cy = next();
      b.add(cx, cy);
    } else if (command == 'C') {
      // Declarators are initialised from left to right, so the calls take the coordinates in path
      // order. As arguments of one function call their order would not be fixed.
      const double x1 = next(), y1 = next(), x2 = next(), y2 = next(), x3 = next(), y3 = next();
      b.add(x3, y3);
      // Each axis is solved alone. The other coordinate passed is the current point's, which is
      // already inside the bounds, so it can't widen them. The current point must stay at the
      // curve's start until both loops are done.
      for (double t : cubic_stationary(cx, x1, x2, x3)) b.add(cubic_at(cx, x1, x2, x3, t), cy);
      for (double t : cubic_stationary(cy, y1, y2, y3)) b.add(cx, cubic_at(cy, y1, y2, y3, t));
      cx = x3;
      cy = y3;
    } else {
      ADD_FAILURE() << "command " << command << " in " << path;
      return b;
    }
  }
  return b;
}

TEST(CatalogLines, ViewBoxIsThePathBoundsGrownSoStrokesAreNotClipped) {
  const auto lines = cat::builtin_lines();
  ASSERT_FALSE(lines.empty());
  for (const cat::Line& line : lines) {
    const Bounds b = path_bounds(line.path);
    // Half the stroke lies outside the path, and one more unit is left as margin: 7 wide grows by
    // 4.5, 6 wide by 4, a filled shape by 1.
    const double grow = line.stroke ? line.stroke_width / 2.0 + 1 : 1;
    EXPECT_NEAR(line.view_box[0], b.x0 - grow, 1e-3) << line.id;
    EXPECT_NEAR(line.view_box[1], b.y0 - grow, 1e-3) << line.id;
    // The margin counts twice in the size, once for each side: 200 + 2 * 4.5 = 209.
    EXPECT_NEAR(line.view_box[2], b.x1 - b.x0 + 2 * grow, 1e-3) << line.id;
    EXPECT_NEAR(line.view_box[3], b.y1 - b.y0 + 2 * grow, 1e-3) << line.id;
  }
}

TEST(CatalogLines, FirstUseFromTwoThreadsBuildsOneCatalogue) {
  const cat::Line* seen[2] = {};
  std::jthread a([&] { seen[0] = cat::builtin_lines().data(); });
  std::jthread b([&] { seen[1] = cat::builtin_lines().data(); });
  // Both joins must come before the reads below, since each thread writes its own slot without a
  // lock.
  a.join();
  b.join();
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], cat::builtin_lines().data());
}

TEST(CatalogLines, LookupTrimsAndComparesExactly) {
  ASSERT_NE(cat::find_line(" \tu-turn\n"), nullptr);
  EXPECT_EQ(cat::find_line(" \tu-turn\n")->id, "u-turn");
  EXPECT_EQ(cat::find_line("U-turn"), nullptr);
  EXPECT_EQ(cat::find_line(""), nullptr);
}

// Leaves out the braces, stroke_width and join, so each use can append its own ending.
constexpr const char* kEntry =
    R"("id":"a","name":"A","group":"G","path":"M0 0L1 1","view_box":[0,0,1,1])";

TEST(CatalogLines, EntryReader) {
  struct Row {
    std::string text;
    std::string message;  // empty: reads
  };
  const std::string e = kEntry;
  // An entry reads as an object or as an array in field order. Unknown keys such as "cap" are
  // passed over, and stroke and fill may be null or absent, while join is required. A view box
  // must have exactly four numbers, and one too few is worded differently from one too many.
  const Row rows[] = {
      {"{" + e +
           R"(,"stroke":"#F5F5F2","stroke_width":7,"fill":null,"join":"round","cap":"round"})",
       ""},
      {"{" + e + R"(,"stroke_width":0,"join":"miter"})", ""},
      {"{" + e + R"(,"stroke":null,"stroke_width":0,"fill":null})", "missing field `join`"},
      {R"(["a","A","G","M0 0",[0,0,1,1],null,7,null,"round"])", ""},
      {R"(["a","A","G","M0 0",[0,0,1,1],null,7,null])",
       "invalid length 8, expected struct Line with 9 elements"},
      {R"({"id":"a","name":"A","group":"G","path":"M0","view_box":[0,0,1],"stroke_width":1,"join":"round"})",
       "invalid length 3, expected an array of length 4"},
      {R"({"id":"a","name":"A","group":"G","path":"M0","view_box":[0,0,1,1,1],"stroke_width":1,"join":"round"})",
       "trailing characters"},
      {R"({"id":"a","name":"A","group":"G","path":"M0","viewBox":[0,0,1,1],"stroke_width":1,"join":"round"})",
       "missing field `view_box`"},
  };
  for (const Row& row : rows) {
    auto read = rec::from_text<cat::Line>(row.text);
    if (row.message.empty()) {
      // The error is streamed only when the expectation fails, so it is not touched on a
      // successful read.
      EXPECT_TRUE(read) << row.text << ": " << read.error().message;
    } else {
      ASSERT_FALSE(read) << row.text;
      EXPECT_TRUE(read.error().message.starts_with(row.message))
          << row.text << ": " << read.error().message;
    }
  }
  const auto full = rec::from_text<cat::Line>(rows[0].text);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->stroke, "#F5F5F2");
  EXPECT_EQ(full->stroke_width, 7.0f);
  EXPECT_EQ(full->fill, std::nullopt);
}

TEST(CatalogLines, DocumentReader) {
  const std::string entry = std::string("{") + kEntry + R"(,"stroke_width":1,"join":"round"})";
  EXPECT_TRUE(rec::from_text<cat::Lines>(R"({"lines":[)" + entry + R"(],"other":1})"));
  EXPECT_TRUE(rec::from_text<cat::Lines>(R"({"lines":[]})"
                                         " \r\n\t"));
  // Refused in turn: no "lines" key, the key given twice, and text after the closing brace.
  for (const std::string& bad :
       {std::string(R"({"other":[]})"), std::string(R"({"lines":[],"lines":[]})"),
        std::string(R"({"lines":[]} x)")})
    EXPECT_FALSE(rec::from_text<cat::Lines>(bad)) << bad;
}

TEST(CatalogLines, LineCommandNamesEveryIdForAnUnknownOne) {
  ClipAddLine args;
  args.line = "Right";
  const auto r = run(qm_test::clips::Project{}, args);
  ASSERT_FALSE(r);
  std::string ids;
  for (const cat::Line& line : cat::builtin_lines()) ids += (ids.empty() ? "" : ", ") + line.id;
  EXPECT_EQ(r.error().message(), "no line called \"Right\"; there are: " + ids);
  // The expected list is built from the catalogue itself, so this fixed ending is what pins the
  // order in the message.
  EXPECT_TRUE(ids.ends_with("click-cursor, opposite-corners"));

  // Spaces around the id don't matter to the command, though the capital letter above did.
  args.line = " loop ";
  const auto added = run(qm_test::clips::Project{}, args);
  ASSERT_TRUE(added) << added.error().message();
}

}  // namespace catalog_lines_test
