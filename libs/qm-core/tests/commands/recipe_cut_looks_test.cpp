// The wipe's looks over a cut and the counter as an odometer: each look covers the whole rect
// at the cut and uncovers it after; the odometer puts each digit of the target on a tile that
// rolls through the digits before it and stops on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/build_recipe.hpp"
#include "commands/recipe/odometer.hpp"
#include "support/clip_fixtures.hpp"

namespace recipe_cut_looks_test {

using namespace qm_core::commands::recipe;
using namespace qm_test::clips;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::TextContent;
namespace fx = qm_core::model::clip::text_effect;

struct Built {
  Project project = qm_test::clips::project({});
  RecipeBuilder b;
};

Built build(Recipe r, RecipeAdd args, float duration) {
  Built out;
  out.b.project = &out.project;
  out.b.duration = duration;
  out.b.aspect = 16.0f / 9;
  out.b.accent = "#E7226C";
  args.recipe = r;
  build_recipe(r, out.b, args);
  return out;
}

RecipeAdd styled(const char* style) {
  RecipeAdd a;
  a.options["style"] = qm_core::rec::JsonValue(nlohmann::json(style));
  return a;
}

double secs(Time t) { return static_cast<double>(t.us) / 1e6; }

// The property's value at `t` seconds into the clip when the keys hold it still around `t`:
// two neighbouring keys with one value on either side.
std::optional<float> held_at(const Clip& c, AnimProp p, double t) {
  std::vector<std::pair<double, float>> k;
  for (const auto& key : c.keyframes)
    if (key.property == p) k.push_back({secs(key.time), key.value});
  for (std::size_t i = 0; i + 1 < k.size(); ++i)
    if (k[i].first <= t && t <= k[i + 1].first && k[i].second == k[i + 1].second)
      return k[i].second;
  return std::nullopt;
}

bool covers_rect(const Clip& c) {
  const auto& t = c.transform;
  return t.x <= 0.001f && t.y <= 0.001f && t.x + t.width >= 0.999f && t.y + t.height >= 0.999f;
}

TEST(CutLooks, EachCoversTheRectAtTheCutAndLeavesIt) {
  const float D = 1.2f;
  for (const char* style : {"panel_sweep", "glass_wipe", "celluloid_wipe"}) {
    SCOPED_TRACE(style);
    const Built x = build(Recipe::wipe, styled(style), D);
    // A layer over the whole rect rests in place across the cut and is off it at both ends.
    bool held = false;
    for (const Clip& c : x.b.clips) {
      if (!covers_rect(c) || !c.content || !std::holds_alternative<ShapeContent>(*c.content))
        continue;
      const auto at_cut = held_at(c, AnimProp::X, D / 2);
      if (!at_cut || std::abs(*at_cut - c.transform.x) > 1e-4f) continue;
      held = true;
      std::vector<std::pair<double, float>> x_keys;
      for (const auto& k : c.keyframes)
        if (k.property == AnimProp::X) x_keys.push_back({secs(k.time), k.value});
      std::sort(x_keys.begin(), x_keys.end());
      const float first = x_keys.front().second, last = x_keys.back().second;
      EXPECT_LE(first, c.transform.x - 1) << "starts off the rect's left";
      EXPECT_GE(last, c.transform.x + 1) << "ends off the rect's right";
    }
    EXPECT_TRUE(held);
  }
  // The ink is drawn on in full before the cut and wiped away after it.
  const Built ink = build(Recipe::wipe, styled("ink_scrawl"), D);
  ASSERT_EQ(ink.b.clips.size(), 1u);
  const Clip& stroke = ink.b.clips[0];
  const auto* shape = std::get_if<ShapeContent>(&*stroke.content);
  ASSERT_NE(shape, nullptr);
  EXPECT_TRUE(shape->path.has_value());
  ASSERT_TRUE(stroke.reveal.has_value());
  double drawn = 1e9, wiped = -1;
  for (const auto& k : stroke.keyframes) {
    if (k.property == AnimProp::Progress && k.value == 1) drawn = std::min(drawn, secs(k.time));
    if (k.property == AnimProp::Reveal && k.value == 0) wiped = std::max(wiped, secs(k.time));
  }
  EXPECT_LT(drawn, D / 2);
  EXPECT_GT(wiped, D / 2);
  // Any other look is the plain wipe.
  EXPECT_EQ(build(Recipe::wipe, styled("nope"), D).b.clips.size(),
            build(Recipe::wipe, {}, D).b.clips.size());
}

TEST(Odometer, DigitsOfTheTarget) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},          {7, "7"},      {1000, "1,000"}, {1234567, "1,234,567"},
      {-4200, "-4,200"}, {99.6, "100"}, {1e16, "0"},     {std::nan(""), "0"},
  };
  for (const auto& [target, want] : cases) EXPECT_EQ(odometer_digits(target), want) << target;
}

TEST(Odometer, EachDigitRollsOnItsTileAndStopsOnItself) {
  RecipeAdd a = styled("odometer");
  a.values = {2409};
  const Built x = build(Recipe::counter, a, 3);
  std::vector<const TextContent*> texts;
  std::size_t tiles = 0;
  for (const Clip& c : x.b.clips) {
    if (!c.content) continue;
    if (const auto* t = std::get_if<TextContent>(&*c.content)) texts.push_back(t);
    if (std::holds_alternative<ShapeContent>(*c.content)) ++tiles;
  }
  ASSERT_EQ(texts.size(), 5u);  // 2 , 4 0 9
  EXPECT_EQ(tiles, 4u);
  EXPECT_EQ(texts[1]->text, ",");
  EXPECT_FALSE(texts[1]->effect.has_value());
  std::size_t previous = 0;
  for (const std::size_t i : {0u, 2u, 3u, 4u}) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(texts[i]->effect.has_value());
    const auto& roll = std::get<fx::Cycle>(*texts[i]->effect);
    EXPECT_EQ(roll.style, qm_core::model::clip::CycleStyle::roll);
    EXPECT_EQ(roll.words.back(), std::string(1, "2,409"[i]));
    // Digits rise by one each step.
    for (std::size_t w = 1; w < roll.words.size(); ++w)
      EXPECT_EQ((roll.words[w - 1][0] - '0' + 1) % 10, roll.words[w][0] - '0');
    // Further right, further rolled; every roll ends inside the shot.
    EXPECT_GT(roll.words.size(), previous);
    previous = roll.words.size();
    const double ends =
        secs(roll.delay) + (secs(roll.hold) + secs(roll.change)) * double(roll.words.size() - 1);
    EXPECT_LE(ends, 3.0);
  }
}

}  // namespace recipe_cut_looks_test
