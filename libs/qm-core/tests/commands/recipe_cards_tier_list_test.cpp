// The tier list: where its tiers come from, the item chips, and where the card goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/tier_list.hpp"
#include "support/clip_fixtures.hpp"
#include "support/recipe_build.hpp"

namespace recipe_cards_tier_list_test {

using namespace qm_core::commands::recipe;
using namespace qm_test::clips;
namespace tl = qm_core::commands::recipe::tier_list;

// Sets a single option. Tests that need a second one add it to the returned value.
RecipeAdd with(const char* key, nlohmann::json v) {
  RecipeAdd a;
  a.options[key] = std::move(v);
  return a;
}

// The order of sources is a tiers array, then words, then the built-in samples.
TEST(TierList, TiersFromTiersThenWordsThenSamples) {
  EXPECT_EQ(tl::read_tiers(RecipeAdd{}), tl::sample_tiers());
  // An object or a string is not a tiers array: the words decide.
  const auto words = std::vector<std::string>{"a", "b", "c", "d", "e", "f"};
  // Six words over four tiers go one each to the first three, and the last tier takes the
  // remaining three, ending with "f".
  for (const nlohmann::json& tiers : {nlohmann::json::object(), nlohmann::json("S")}) {
    RecipeAdd a = with("words", words);
    a.options["tiers"] = tiers;
    const auto t = tl::read_tiers(a);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].items.size(), 1u);
    EXPECT_EQ(t[1].items.size(), 1u);
    EXPECT_EQ(t[2].items.size(), 1u);
    EXPECT_EQ(t[3].items.size(), 3u);
    EXPECT_EQ(t[3].items[2].text, "f");
  }
  // A blank item without an icon and the number 7 are dropped, but a tier isn't: a name that isn't
  // text becomes empty, and even "junk" keeps its place, which makes three tiers.
  const auto read = tl::read_tiers(with(
      "tiers",
      nlohmann::json::parse(
          R"([{"name":"X","items":[{"text":"one","icon":"mail"},{"text":" ","icon":""},7]},{"name":3},"junk"])")));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].name, "X");
  ASSERT_EQ(read[0].items.size(), 1u);
  EXPECT_EQ(read[0].items[0], (tl::Item{"one", "mail"}));
  EXPECT_EQ(read[1].name, "");
  // An empty array counts as an answer and doesn't bring the samples back.
  EXPECT_TRUE(tl::read_tiers(with("tiers", nlohmann::json::array())).empty());
  // Far too many tiers or words are cut.
  EXPECT_LE(tl::read_tiers(
                with("tiers", nlohmann::json(std::vector<nlohmann::json>(10000, {{"name", "T"}}))))
                .size(),
            8u);
  std::size_t items = 0;
  for (const auto& t : tl::read_tiers(with("words", std::vector<std::string>(10000, "w"))))
    items += t.items.size();
  EXPECT_LE(items, 32u);
}

TEST(TierList, ChipsHoldKnownIconsAndLabels) {
  const auto size = [](const RecipeNode& n) { return recipe_node_size(n); };
  // With blank text and an unknown icon nothing is left inside, so 13 by 28 is the size of the
  // bare chip.
  const RecipeNode empty = tl::pill_node(" ", "no-such-icon", 0.25f);
  EXPECT_EQ(size(empty), (NodeSize{13, 28}));
  const RecipeNode chip = tl::pill_node("Email", "mail", 0.5f);
  const auto& both = std::get<RecipeStack>(chip);
  // The icon comes before the label. An unknown icon name leaves the label alone, without a gap
  // node.
  ASSERT_EQ(both.kids.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<node::Icon>(both.kids[0]));
  EXPECT_FLOAT_EQ(both.delay, 0.5f);
  const RecipeNode label_only = tl::pill_node("Email", "nope", 0);
  EXPECT_EQ(std::get<RecipeStack>(label_only).kids.size(), 1u);
}

TEST(TierList, CardSitsLeftOnWideAndTopOnTall) {
  for (const float aspect : {16.0f / 9, 9.0f / 16}) {
    Project p = qm_test::clips::project({});
    RecipeBuilder b;
    b.project = &p;
    b.aspect = aspect;
    b.duration = 4;
    tl::build(b, RecipeAdd{});
    ASSERT_FALSE(b.clips.empty());
    // The card is the first clip. On wide canvases its left edge is at 3% of the width; on tall
    // ones its top is at 8% of the height and it is centred across.
    const auto& card = b.clips.front().transform;
    if (aspect > 1) {
      EXPECT_NEAR(card.x, 0.03f, 0.005f);
    } else {
      EXPECT_NEAR(card.y, 0.08f, 0.005f);
      EXPECT_NEAR(card.x + card.width / 2, 0.5f, 0.01f);
    }
    qm_test::recipes::expect_layout_fixed_point(b);
  }
}

TEST(TierList, LongChartsStillShowEveryChipInsideTheBuild) {
  // 32 words: the chips close up so the last one comes in by 60% of the build.
  Project p = qm_test::clips::project({});
  RecipeBuilder b;
  b.project = &p;
  b.duration = 4;
  RecipeAdd args;
  // The 100 words are cut to 32 by read_tiers before any chip is timed.
  args.options["words"] = nlohmann::json(std::vector<std::string>(100, "w"));
  tl::build(b, args);
  float latest = 0;
  for (const Clip& c : b.clips) {
    latest =
        std::max(latest, static_cast<float>(static_cast<double>(c.start.us - b.start.us) / 1e6));
    // The build is 4,000,000 µs long, so this allows 2 µs of rounding past the end.
    EXPECT_LE(c.start.us + c.duration.us, b.start.us + 4000002);  // ends rounded one by one
  }
  // The last clip may start by 0.6 × 4 + 0.35 = 2.75 s.
  EXPECT_LE(latest, 0.6f * 4 + 0.35f + 1e-4f);
  // The sample chart keeps its 0.12 s rhythm.
  EXPECT_FLOAT_EQ(std::get<RecipeStack>(tl::pill_node("x", "", 0.25f + 0.12f * 5)).delay, 0.85f);
}

}  // namespace recipe_cards_tier_list_test
