// The promotional scene: the check schedule and chapter starts, and each look's timing as a
// viewer sees it (keys read back in seconds from the build's start), with bad options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/saas_scene.hpp"
#include "support/clip_fixtures.hpp"
#include "support/recipe_build.hpp"

namespace recipe_cards_saas_test {

using namespace qm_core::commands::recipe;
using namespace qm_test::clips;
using qm_core::model::animation::AnimProp;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::ShapeKind;
using qm_core::model::clip::TextContent;
namespace saas = qm_core::commands::recipe::saas;

using Times = std::vector<std::optional<float>>;

// Each row gives check_schedule a comma-separated list, an item count and a build length in
// seconds, and expects one optional time per item, with nullopt for an item that stays unchecked.
TEST(SaasScene, CheckSchedule) {
  struct Case {
    const char* name;
    const char* checks;
    std::size_t n;
    float duration;
    Times want;
  };
  // An empty or blank list asks for the even schedule, while a list with any pieces is taken as
  // written and its gaps stay unchecked. On the 6 s build five items start at 0.8 s and step by
  // 0.92 s. On the 1 s build the 0.2 s minimum step wins, so the last check falls at 1.2 s, past
  // the build's end.
  const Case cases[] = {
      {"pieces that aren't times at least 0 leave items unchecked",
       "1, x, -2, 3.5",
       5,
       4,
       {1.0f, std::nullopt, std::nullopt, 3.5f, std::nullopt}},
      {"an even schedule on a 6 s build", "", 5, 6, {0.8f, 1.72f, 2.64f, 3.56f, 4.48f}},
      {"a short build's step is at least 0.2 s", "  ", 3, 1, {0.8f, 1.0f, 1.2f}},
      {"pieces past the items are ignored, missing ones uncheck",
       "2,3",
       3,
       4,
       {2.0f, 3.0f, std::nullopt}},
      {"endless and not-a-number times never check",
       "inf, nan, 1e50",
       3,
       4,
       {std::nullopt, std::nullopt, std::nullopt}},
      {"no items", "", 0, 4, {}},
  };
  for (const Case& c : cases) {
    const Times got = saas::check_schedule(c.checks, c.n, c.duration);
    // The sizes must agree before the loop, which walks got but also indexes want.
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      // Asserting that both sides agree on having a time lets the value check below test only got
      // before it dereferences both.
      ASSERT_EQ(got[i].has_value(), c.want[i].has_value()) << c.name << " " << i;
      if (got[i]) {
        EXPECT_NEAR(*got[i], *c.want[i], 1e-5f) << c.name << " " << i;
      }
    }
  }
}

// Starts come back in order and inside the build. With "0, 3, x" for four chapters on 8 s, the
// unreadable third piece and the missing fourth both become 8, so those chapters have no length.
// The first piece is the exception: unreadable there means 0, not the end.
TEST(SaasScene, ChapterStartsNeverGoBack) {
  struct Case {
    const char* name;
    const char* starts;
    std::size_t n;
    float duration;
    std::vector<float> want;
  };
  const Case cases[] = {
      {"evenly spaced", "", 4, 8, {0, 2, 4, 6}},
      {"an unreadable or missing piece is the end", "0, 3, x", 4, 8, {0, 3, 8, 8}},
      {"a later start before an earlier one waits for it", "5, 2", 2, 10, {5, 5}},
      {"a first piece that doesn't read is 0, negatives are 0", "x, -4", 2, 10, {0, 0}},
  };
  // Exact comparison of float vectors works here because each expected start is a whole number.
  for (const Case& c : cases)
    EXPECT_EQ(saas::chapter_starts(c.starts, c.n, c.duration), c.want) << c.name;
}

// The wall is a brick pattern built as path text. Each bar is 150 wide (10 + 130 + 10) and 34
// tall, so steps of 164 and 46 leave gaps of 14 and 12 between neighbours.
TEST(SaasScene, CommentWallPathsTileTheSquare) {
  const auto [bars, dots] = saas::comment_wall_paths(100);
  // Rows at 0 and 46 (and 92): three rows; x from 0 or -82 in steps of 164.
  EXPECT_EQ(bars.rfind("M10 0h130a10 10 0 0 1 10 10v14a10 10 0 0 1-10 10h-130a10 10 0 0 "
                       "1-10-10v-14a10 10 0 0 1 10-10z",
                       0),
            0u);
  // The second row is shifted by half a step: its first bar starts at x -82, and the path begins
  // after the 10-unit corner, at -72.
  EXPECT_NE(bars.find("M-72 46h130"), std::string::npos);
  // A dot is a circle of radius 8 drawn as two half arcs from its left edge at (19, 17), so its
  // centre is at (27, 17) in its place.
  EXPECT_NE(dots.find("M19 17a8 8 0 1 0 16 0a8 8 0 1 0-16 0z"), std::string::npos);
  // The same dot in the shifted row: 19 - 82 = -63 across and 17 + 46 = 63 down.
  EXPECT_NE(dots.find("M-63 63a8"), std::string::npos);
  std::size_t n = 0;
  // Every dot opens with one capital M, so counting that letter counts the dots.
  for (std::size_t at = dots.find('M'); at != std::string::npos; at = dots.find('M', at + 1)) ++n;
  EXPECT_EQ(n, 4u);  // rows 0, 46, 92: one, two and one places (x < 100)
}

// After a closing z the pen is back at that rectangle's corner, and the lower-case m that follows
// is measured from there. Changing one rectangle's position in the path therefore moves all those
// after it.
TEST(SaasScene, CityBlocksAreRelativeRectanglesInColumns) {
  for (const bool portrait : {false, true}) {
    const auto [blocks, parks] = saas::city_block_paths(portrait ? 845 : 782, portrait);
    EXPECT_EQ(blocks.rfind("M0 0h40.2v39.8h-40.2z m", 0), 0u);
    EXPECT_EQ(parks.front(), 'M');
    std::size_t n = 0;
    // Each park closes with one z, so the sum is the number of parks: 16 on the wide map and 18 on
    // the portrait one.
    for (const char c : parks) n += c == 'z';
    EXPECT_EQ(n, portrait ? 18u : 16u);
  }
}

// Passing itself to the base lets option() hand back a Build, so calls can be chained into run().
// Set the options first, call run() once, then read the clips from b.
struct Build : qm_test::recipes::RecipeBuild<Build> {
  explicit Build(float duration = 4, float aspect = 16.0f / 9)
      : RecipeBuild(Recipe::saas_scene, aspect, duration) {
    // Starting at 1,000,000 µs rather than 0 means a key or clip placed without the build's start
    // would read 1 s early in these tests.
    b.start = Time{1000000};
  }
  // Options given after this call don't reach the clips already built.
  Build& run() {
    saas::build(b, args);
    return *this;
  }
  // Seconds from the build's start.
  double from(const Clip& c) const { return static_cast<double>(c.start.us - b.start.us) / 1e6; }
  double length(const Clip& c) const { return static_cast<double>(c.duration.us) / 1e6; }
  // The property's keys as (seconds from the build's start, value).
  std::vector<std::pair<double, float>> keys(const Clip& c, AnimProp p) const {
    // Keyframe times count from their own clip's start, so the clip's offset is added: a key at
    // 0.35 s in a clip that starts at 1 s reads as 1.35 s.
    std::vector<std::pair<double, float>> out;
    for (const auto& k : c.keyframes)
      if (k.property == p)
        out.emplace_back(from(c) + static_cast<double>(k.time.us) / 1e6, k.value);
    return out;
  }
};

// The first n keys: the tail fade adds its own after them.
std::vector<std::pair<double, float>> head(std::vector<std::pair<double, float>> keys,
                                           std::size_t n) {
  // Cuts but doesn't pad: resizing a shorter list would add zero keys, and a missing key could
  // then pass as a real one.
  if (keys.size() > n) keys.resize(n);
  return keys;
}

// Compares times and values within 1e-4. The assertion on the sizes leaves only this helper when
// it fails, so the calling test carries on.
void expect_keys(const std::vector<std::pair<double, float>>& got,
                 const std::vector<std::pair<double, float>>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].first, want[i].first, 1e-4) << what << " key " << i;
    EXPECT_NEAR(got[i].second, want[i].second, 1e-4f) << what << " key " << i;
  }
}

// Style names are matched exactly. An absent, empty or numeric style and the capitalised "Stepper"
// all end up as the checklist with its five sample items.
TEST(SaasScene, UnknownLooksBuildTheTaskChecklist) {
  for (const nlohmann::json& style :
       {nlohmann::json(), nlohmann::json(""), nlohmann::json(3), nlohmann::json("Stepper")}) {
    Build f;
    // The null entry stands for a build that isn't given the option at all.
    if (!style.is_null()) f.option("style", style);
    f.run();
    EXPECT_TRUE(f.text("Launch checklist")) << style.dump();
    EXPECT_TRUE(f.text("0 of 5")) << style.dump();
  }
}

// The checks are the list from the first row of CheckSchedule, so items 1 and 4 tick at 1 s and
// 3.5 s and the other three don't tick.
TEST(SaasScene, TaskChecklistTicksItemsAtTheirTimes) {
  Build f(4);
  f.option("checks", "1, x, -2, 3.5").option("color", "#E0457B").run();
  // The bar fill rises a fifth at each check.
  const auto fills = f.shapes("#E0457B");
  // The bar fill and the tick boxes share the accent colour. The reveal tells the bar apart.
  const auto bar =
      std::find_if(fills.begin(), fills.end(), [](const Clip* c) { return c->reveal.has_value(); });
  ASSERT_NE(bar, fills.end());
  // Each check adds a key holding the old value at the check and one with the new value 0.35 s
  // later. Without the holding key at 3.5 s the bar would creep from 0.2 to 0.4 over the whole
  // wait.
  expect_keys(f.keys(**bar, AnimProp::Reveal),
              {{f.from(**bar), 0}, {1, 0}, {1.35, 0.2f}, {3.5, 0.2f}, {3.85, 0.4f}}, "bar");
  // The counter shows 0 of 5, then 1 of 5 from 1 s and 2 of 5 from 3.5 s to the end.
  struct Shown {
    const char* text;
    double from, length;
  };
  // The counter is one text clip per count, and the windows meet without a gap: 0 to 1, 1 to 3.5,
  // and 3.5 to 4 s.
  for (const Shown& s :
       {Shown{"0 of 5", 0, 1}, Shown{"1 of 5", 1, 2.5}, Shown{"2 of 5", 3.5, 0.5}}) {
    const Clip* c = f.text(s.text);
    ASSERT_TRUE(c) << s.text;
    EXPECT_NEAR(f.from(*c), s.from, 1e-6) << s.text;
    EXPECT_NEAR(f.length(*c), s.length, 1e-6) << s.text;
  }
  EXPECT_FALSE(f.text("3 of 5"));
  EXPECT_FALSE(f.text("5 of 5"));
  qm_test::recipes::expect_layout_fixed_point(f.b);
  // The boxes of checked items pop in; unchecked ones stay hidden; outlines stay grey.
  std::size_t hidden = 0, shown = 0;
  for (const Clip* c : fills) {
    if (c == *bar) continue;
    const auto k = f.keys(*c, AnimProp::Opacity);
    ASSERT_FALSE(k.empty());
    // Any key near full opacity counts as seen. The last key wouldn't do, since the tail fade can
    // bring a shown box down again.
    const bool seen =
        std::any_of(k.begin(), k.end(), [](const auto& key) { return key.second > 0.99f; });
    (seen ? shown : hidden) += 1;
  }
  // Two of the five pieces are usable times, which leaves three boxes hidden.
  EXPECT_EQ(shown, 2u);
  EXPECT_EQ(hidden, 3u);
  std::size_t outlined = 0;
  // The grey stroke picks the outlines out from other white shapes. There is one per item, ticked
  // or not.
  for (const Clip* c : f.shapes("#FFFFFF"))
    outlined += std::get<ShapeContent>(*c->content).stroke == "#CDD1D8";
  EXPECT_EQ(outlined, 5u);
  // A checked item's words dim after the tick.
  const auto words = f.keys(*f.text("Connect your domain"), AnimProp::Opacity);
  // The check at 1 s plus 0.25 s gives the key at 1.25 s where the words reach 0.45. The key
  // before it, at 1 s, marks where the dimming starts.
  const auto dim = std::find_if(words.begin(), words.end(),
                                [](const auto& k) { return std::abs(k.first - 1.25) < 1e-4; });
  ASSERT_NE(dim, words.end());
  EXPECT_NEAR(dim->second, 0.45f, 1e-6f);
  EXPECT_NEAR((dim - 1)->first, 1, 1e-4);
}

TEST(SaasScene, TaskChecklistOptionsOfTheWrongKindOrSize) {
  // A white fill colour is still the bar, not the card; bad colours fall back.
  Build white(4);
  // The white accent matches the card's own fill, so colour can't tell the two apart here, and
  // "abc" is no colour, so the ink falls back to #22252B.
  white.option("color", "#FFFFFF").option("ink", "abc").run();
  // Exactly one clip may carry a reveal, and it must not be the first one, which is the card.
  const auto revealed = std::count_if(white.b.clips.begin(), white.b.clips.end(),
                                      [](const Clip& c) { return c.reveal.has_value(); });
  EXPECT_EQ(revealed, 1);
  EXPECT_FALSE(white.b.clips.front().reveal);
  EXPECT_EQ(std::get<TextContent>(*white.text("Invite the team")->content).color, "#22252B");
  // A huge list is cut; an empty one gives "0 of 0" and a bar that never fills.
  Build huge(4);
  // 10,000 items must still give at most 80 clips, so the list is cut before it is laid out.
  huge.option("items", std::vector<std::string>(10000, "Item")).run();
  EXPECT_LE(huge.b.clips.size(), 80u);
  Build empty(4);
  // An empty array isn't the same as a missing option, which would bring the five sample items.
  empty.option("items", nlohmann::json::array()).run();
  EXPECT_TRUE(empty.text("0 of 0"));
  for (const Clip& c : empty.b.clips)
    if (c.reveal) {
      expect_keys(empty.keys(c, AnimProp::Reveal), {{empty.from(c), 0}}, "empty bar");
    }
}

// The step count is cut to a whole number and held between 2 and 12: 1 gives 2, 40 gives 12 and
// 3.9 gives 3. The string "7" isn't read as a number, so the default of 5 stands.
TEST(SaasScene, StepperCountsAndTimes) {
  struct Case {
    nlohmann::json steps;
    std::size_t want;
  };
  for (const Case& c : {Case{1, 2}, Case{40, 12}, Case{3.9, 3}, Case{"7", 5}}) {
    Build f(4);
    f.option("style", "stepper").option("steps", c.steps).run();
    // One #3A3F4B shape is drawn per step, so their number is the step count. The text check below
    // then looks for the last step's number.
    EXPECT_EQ(f.shapes("#3A3F4B").size(), c.want) << c.steps.dump();
    EXPECT_TRUE(f.text(std::to_string(c.want))) << c.steps.dump();
  }
  // Step 1 completes at 2 s, step 2 becomes active then and never completes.
  Build f(4);
  f.option("style", "stepper").option("checks", "2").run();
  const auto discs = f.shapes("#2F6BFF");
  ASSERT_EQ(discs.size(), 5u + 4u);  // five discs, four bar fills
  // Discs and bar fills alternate in the list, so step s (from 0) has its disc at 2 * s and the
  // fill after it at 2 * s + 1. Reordering the clips would break this indexing.
  const auto active = [&](std::size_t step) { return f.keys(*discs[2 * step], AnimProp::Opacity); };
  const auto entrance = [&](std::size_t step) { return head(active(step), 2); };
  // Step 1 lights up from its clip's start, while step 2 waits for step 1's check at 2 s. Both
  // take 0.15 s.
  expect_keys(entrance(0), {{f.from(*discs[0]), 0}, {0.15, 1}}, "step 1");
  expect_keys(entrance(1), {{2, 0}, {2.15, 1}}, "step 2");
  // Step 3 waits past the build's end: it stays dark to the end.
  for (std::size_t s : {2, 3, 4}) EXPECT_EQ(active(s).back().second, 0) << s;
  // Index 1 is the first bar fill. Its key 0 is the empty start, key 1 holds until the check at 2
  // s and key 2 is full 0.3 s later.
  const auto bar = f.keys(*discs[1], AnimProp::Reveal);
  EXPECT_NEAR(bar[1].first, 2, 1e-4);
  EXPECT_NEAR(bar[2].first, 2.3, 1e-4);
  EXPECT_NEAR(bar[2].second, 1, 1e-6);
  // Two-digit numbers are centred by their measured size.
  Build twelve(4);
  twelve.option("style", "stepper").option("steps", 12).run();
  const Clip* ten = twelve.text("10");
  ASSERT_TRUE(ten);
  EXPECT_EQ(std::get<TextContent>(*ten->content).size,
            std::get<TextContent>(*twelve.text("1")->content).size);
}

TEST(SaasScene, CommentWallPictureOrWall) {
  // The drawn wall is recognised by exactly one backdrop shape and one shape holding all the bars.
  const auto wall = [](Build& f) {
    return f.shapes("#0B0C10").size() == 1 && f.shapes("#2E2F33").size() == 1;
  };
  Build missing;
  // A background that doesn't name a picture falls back to the drawn wall.
  missing.option("style", "comment_wall").option("background", "nowhere.png").run();
  EXPECT_TRUE(wall(missing));
  Build pictured;
  // A media id written as text puts a picture layer first, in place of the wall, and it fades in
  // over 0.25 s.
  pictured.option("style", "comment_wall").option("background", mid(7).to_string()).run();
  EXPECT_FALSE(wall(pictured));
  ASSERT_TRUE(pictured.b.clips.front().media_id);
  expect_keys(head(pictured.keys(pictured.b.clips.front(), AnimProp::Opacity), 2),
              {{0, 0}, {0.25, 1}}, "picture");
  // Portrait: a 1024-unit wall and the card's corner at (16, 296) units.
  Build tall(4, 9.0f / 16);
  tall.option("style", "comment_wall").run();
  const auto& bars = std::get<ShapeContent>(*tall.shapes("#2E2F33").front()->content);
  EXPECT_EQ(bars.view_box, (std::array<float, 4>{0, 0, 1024, 1024}));
  EXPECT_EQ(tall.shapes("#2E2F33").front()->transform.rotation, 8);
  const float s = 3;  // min(1080 / 360, 1920 / 640)
  const Clip& card = *tall.shapes("#FFFFFF").front();
  // Transforms are fractions of the canvas, so they are scaled back to pixels: the corner is
  // expected at x 16 × 3 = 48 and y 296 × 3 = 888.
  EXPECT_NEAR(card.transform.x * 1080, 16 * s, 0.5);
  EXPECT_NEAR(card.transform.y * 1920, 296 * s, 0.5);
}

TEST(SaasScene, MoneyBackSealPopsAndTurns) {
  struct Case {
    nlohmann::json points;
    int sides;
  };
  for (const Case& c : {Case{2, 3}, Case{40, 32}, Case{12.7, 12}, Case{"x", 18}}) {
    Build f(5);
    f.option("style", "money_back_seal").option("points", c.points).run();
    const auto seals = f.shapes("#F5B700");
    ASSERT_EQ(seals.size(), 1u);
    const auto& shape = std::get<ShapeContent>(*seals[0]->content);
    EXPECT_EQ(shape.shape, ShapeKind::scallop);
    EXPECT_EQ(shape.sides, c.sides) << c.points.dump();
  }
  Build f(5);
  f.option("style", "money_back_seal").run();
  // Every layer shares the start and the scale keys, so the seal pops as one piece: down from 1.5,
  // slightly past to 0.97, then to 1. A layer with its own timing would come apart from the rest.
  for (const Clip& c : f.b.clips) {
    EXPECT_EQ(c.start, f.b.start);
    expect_keys(f.keys(c, AnimProp::Scale), {{0, 1.5f}, {0.28, 0.97f}, {0.42, 1}}, "scale");
    const auto o = f.keys(c, AnimProp::Opacity);
    ASSERT_GE(o.size(), 2u);
    EXPECT_EQ(o[0], (std::pair<double, float>{0, 0}));
    EXPECT_NEAR(o[1].first, 0.12, 1e-6);
  }
  // The turn spans the whole 5 s build, from 0 to 16, and is checked on the seal shape itself.
  expect_keys(f.keys(*f.shapes("#F5B700")[0], AnimProp::Rotation), {{0, 0}, {5, 16}}, "turn");
}

// The route starts drawing at 0.2 s, and the pin begins to fall before the drawing ends: at 5 s
// against 5.5 s on a 10 s build, and at 0.6 s against 1 s on a 1 s build.
TEST(SaasScene, DirectionsRouteDrawsThenDropsThePin) {
  struct Case {
    float duration;
    double drawn, drop;
  };
  for (const Case& c : {Case{10, 5.5, 5}, Case{1, 1, 0.6}}) {
    Build f(c.duration);
    f.option("style", "directions_route").run();
    std::size_t routes = 0;
    for (const Clip& clip : f.b.clips) {
      const auto p = f.keys(clip, AnimProp::Progress);
      // Clips without progress keys aren't drawn on and are skipped. Two must remain.
      if (p.empty()) continue;
      ++routes;
      EXPECT_NEAR(p.front().first, 0.2, 1e-6);
      EXPECT_NEAR(p.back().first, c.drawn, 1e-5);
      EXPECT_EQ(p.back().second, 1);
    }
    EXPECT_EQ(routes, 2u);
    const Clip& pin = *f.shapes("#EA4335").front();
    const auto y = f.keys(pin, AnimProp::Y);
    ASSERT_FALSE(y.empty());
    EXPECT_NEAR(y.front().first, c.drop, 1e-5);
    // Y grows downwards, so a smaller first value means the pin starts above its resting place.
    EXPECT_LT(y.front().second, pin.transform.y);
  }
  Build wide;
  wide.option("style", "directions_route").run();
  EXPECT_FALSE(wide.text("Start"));
  const Clip& travel = *wide.shapes("#2F6BFF").back();
  // The route's right edge sits 20 units from the canvas edge. One unit is 1080 / 333, about 3.24
  // px, so the margin is about 65 px of 1920 and the edge lies near 0.966.
  EXPECT_NEAR(travel.transform.x + travel.transform.width, 1 - 20.0f * (1080.0f / 333) / 1920,
              0.01);
  Build tall(4, 9.0f / 16);
  tall.option("style", "directions_route").run();
  EXPECT_TRUE(tall.text("Start"));
  EXPECT_EQ(tall.shapes("#171A20").size(), 1u);
}

// Four chapters on 8 s get 2 s each. Each title lives for just its chapter's window, and the
// fourth segment fills from 6 to 8 s.
TEST(SaasScene, ChapterProgressWindows) {
  Build f(8);
  f.option("style", "chapter_progress").run();
  const char* names[] = {"Intro", "The setup", "The build", "The result"};
  for (int i = 0; i < 4; ++i) {
    const Clip* t = f.text(std::string("Chapter ") + std::to_string(i + 1) + " \u00B7 " + names[i]);
    ASSERT_TRUE(t) << i;
    EXPECT_NEAR(f.from(*t), 2 * i, 1e-6);
    EXPECT_NEAR(f.length(*t), 2, 1e-6);
  }
  std::vector<const Clip*> fills;
  for (const Clip& c : f.b.clips)
    if (c.reveal) fills.push_back(&c);
  ASSERT_EQ(fills.size(), 4u);
  const auto last = f.keys(*fills[3], AnimProp::Reveal);
  EXPECT_NEAR(last[1].first, 6, 1e-5);
  EXPECT_NEAR(last[2].first, 8, 1e-5);

  Build gaps(8);
  // The starts resolve to 0, 3, 8 and 8, so chapters 3 and 4 have no time left and get no title.
  gaps.option("style", "chapter_progress").option("starts", "0, 3, x").run();
  EXPECT_TRUE(gaps.text("Chapter 2 \u00B7 The setup"));
  EXPECT_FALSE(gaps.text("Chapter 3 \u00B7 The build"));
  EXPECT_FALSE(gaps.text("Chapter 4 \u00B7 The result"));
  // The layout of the titles that are left still holds them where they are.
  qm_test::recipes::expect_layout_fixed_point(gaps.b);

  // Six chapters: segments of (440 - 20) / 6 = 70 units.
  Build six(8);
  // Chapters are given as one comma-separated string here. Each segment is expected to be 70
  // units, about 227 px wide.
  six.option("style", "chapter_progress").option("chapters", "a,b,c,d,e,f").run();
  const float s = 1080.0f / 333;
  EXPECT_NEAR(six.shapes("#FFFFFF59").front()->transform.width * 1920, 70 * s, 0.5);
  // No chapters: one segment.
  Build none(8);
  none.option("style", "chapter_progress").option("chapters", "").run();
  EXPECT_EQ(none.shapes("#FFFFFF59").size(), 1u);
}

TEST(SaasScene, EveryLookStaysWhereItsLayoutPutsIt) {
  // Six looks in two shapes make twelve builds, and the trace names the look and shape that
  // failed.
  for (const char* style : {"task_checklist", "stepper", "comment_wall", "money_back_seal",
                            "directions_route", "chapter_progress"})
    for (const float aspect : {16.0f / 9, 9.0f / 16}) {
      SCOPED_TRACE(std::string(style) + (aspect < 1 ? " tall" : " wide"));
      Build f(4, aspect);
      f.option("style", style).run();
      EXPECT_FALSE(f.b.roots.empty());
      qm_test::recipes::expect_layout_fixed_point(f.b);
    }
}

}  // namespace recipe_cards_saas_test
