// The checklist recipe: its row step, the choice of look, the progress and side-panel counts,
// the ranked countdown, and lists that are empty or far too long.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/build_recipe.hpp"
#include "commands/recipe/checklist.hpp"
#include "support/clip_fixtures.hpp"

namespace recipe_cards_checklist_test {

using namespace qm_core::commands::recipe;
using namespace qm_test::clips;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::TextContent;

// Holds one checklist build: option() fills args, run() fills b.clips, and the readers below
// search those clips. The builder points at this object's own project, so a copy would go on using
// the project of the Build it came from.
struct Build {
  Project project = qm_test::clips::project({});
  RecipeAdd args;
  RecipeBuilder b;
  explicit Build(float aspect = 16.0f / 9, float duration = 3) {
    b.project = &project;
    b.aspect = aspect;
    b.duration = duration;
    args.recipe = Recipe::checklist;
  }
  Build& option(const char* key, nlohmann::json v) {
    args.options[key] = std::move(v);
    return *this;
  }
  Build& run() {
    build_checklist(b, args);
    return *this;
  }
  std::vector<const TextContent*> texts() const {
    std::vector<const TextContent*> out;
    for (const Clip& c : b.clips)
      if (c.content)
        if (const auto* t = std::get_if<TextContent>(&*c.content)) out.push_back(t);
    return out;
  }
  // Gives the first clip in build order whose whole text equals s, or nullptr when there is none,
  // so a repeated text shows only its first style.
  const TextContent* text(std::string_view s) const {
    for (const auto* t : texts())
      if (t->text == s) return t;
    return nullptr;
  }
  // Compares the fill as a string, so the colour must be spelled just as the recipe writes it,
  // letter case and alpha digits included.
  std::size_t filled(std::string_view colour) const {
    return std::count_if(b.clips.begin(), b.clips.end(), [&](const Clip& c) {
      const auto* s = c.content ? std::get_if<ShapeContent>(&*c.content) : nullptr;
      return s && s->fill == colour;
    });
  }
};

TEST(Checklist, RowStepSharesTheDuration) {
  struct Case {
    float duration;
    std::size_t rows;
    float step;
  };
  // Some of the duration is held back from the rows: 3 seconds over 4 rows is 0.55 each, not 0.75.
  // A long clip with a single row stops at 1.2, and zero rows gives 1.2 as well instead of
  // dividing by zero.
  const Case cases[] = {{3, 4, 0.55f}, {0.5f, 4, 0.1f}, {10, 1, 1.2f}, {3, 0, 1.2f}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(checklist_row_step(c.duration, c.rows), c.step) << c.duration << " " << c.rows;
}

TEST(Checklist, LooksByExactName) {
  const std::size_t ticking = Build().run().b.clips.size();
  ASSERT_GT(ticking, 0u);
  EXPECT_NE(Build().run().text("Charge your batteries"), nullptr);
  // Wrong case, a trailing space or an unknown word all fall back to the ticking look, recognised
  // by its first sample row. Each look has its own sample rows, which is how the checks below tell
  // them apart.
  for (const char* style : {"Ticking", "numbered ", "", "whatever"})
    EXPECT_NE(Build().option("style", style).run().text("Charge your batteries"), nullptr) << style;
  Build numbered;
  numbered.option("style", "numbered").run();
  EXPECT_NE(numbered.text("Plan the shot"), nullptr);
  EXPECT_NE(numbered.text("Know your ending first"), nullptr);
  Build timeline;
  timeline.option("style", "timeline").run();
  EXPECT_NE(timeline.text("0:00"), nullptr);
  EXPECT_NE(timeline.text("Intro"), nullptr);
}

TEST(Checklist, ProgressCountsDoneEntries) {
  struct Case {
    nlohmann::json done;
    const char* shown;
  };
  // The count is cut to a whole number and held between 0 and the four sample rows: 2.9 shows 2, 7
  // shows 4 and -3 shows 0. A string or null is not read as a number and gives the default, 2.
  const Case cases[] = {
      {7, "4 of 4"}, {2.9, "2 of 4"}, {-3, "0 of 4"}, {"3", "2 of 4"}, {nullptr, "2 of 4"}};
  for (const Case& c : cases) {
    Build w;
    w.option("style", "progress").option("done", c.done).run();
    EXPECT_NE(w.text(c.shown), nullptr) << c.done.dump();
  }
  Build empty;
  // An empty list is taken as given rather than replaced by the sample rows, and the default of 2
  // done is then held to 0.
  empty.option("style", "progress").option("items", nlohmann::json::array()).run();
  EXPECT_NE(empty.text("0 of 0"), nullptr);
}

TEST(Checklist, SidePanelHighlightsTheActiveRow) {
  struct Case {
    nlohmann::json active;
    const char* row;
  };
  // Rows count from 1, so 3 is "Results"; 0 is raised to the first row and 9 lowered to the
  // fourth. The string "2" is not parsed, or it would pick "First test"; it gives the default, row
  // 3.
  const Case cases[] = {{0, "Setup"}, {9, "Verdict"}, {3, "Results"}, {"2", "Results"}};
  for (const Case& c : cases) {
    Build w(9.0f / 16);
    w.option("style", "side_panel").option("active", c.active).run();
    for (const char* row : {"Setup", "First test", "Results", "Verdict"}) {
      const auto* t = w.text(row);
      ASSERT_NE(t, nullptr) << row;
      // Checking all four rows shows that the active one is heavy and also that no other row is.
      EXPECT_EQ(t->weight, std::string_view(row) == c.row ? 800 : 500)
          << c.active.dump() << " " << row;
    }
  }
}

// The side panel is filled with the accent; its words take the ink that reads on it: white on a
// dark accent, near-black on a light one (a light brand yellow left them at 1.5:1).
TEST(Checklist, SidePanelWordsReadOnTheirAccent) {
  struct Case {
    const char* accent;
    const char* ink;
  };
  for (const Case c : {Case{"#FFD400", "#14151A"}, Case{"#1E3A8A", "#FFFFFF"}}) {
    Build w(9.0f / 16);
    w.b.accent = c.accent;
    w.args.accent = c.accent;
    w.option("style", "side_panel").option("title", "Steps").run();
    const auto texts = w.texts();
    // One heading plus four rows of two texts each makes nine.
    ASSERT_EQ(texts.size(), 9u) << c.accent;  // the heading, then a number and a name per row
    EXPECT_EQ(w.text("STEPS")->color, c.ink) << c.accent;
    EXPECT_EQ(w.text("Results")->color, c.ink) << c.accent;  // the active row
    // Active is not set, so "Results" is the active row. "Setup" and its number "01" are inactive
    // and take the same ink with BF appended.
    EXPECT_EQ(w.text("Setup")->color, std::string(c.ink) + "BF") << c.accent;
    EXPECT_EQ(w.text("01")->color, std::string(c.ink) + "BF") << c.accent;
  }
}

TEST(Checklist, CountdownRanksDownAndHighlightsTheLast) {
  Build w;
  w.b.accent = "#FF3366";
  w.args.accent = "#FF3366";
  w.option("style", "countdown").run();
  for (const char* rank : {"5", "4", "3", "2", "1"}) EXPECT_NE(w.text(rank), nullptr) << rank;
  // Five ranks make five filled shapes: one in the accent and four in the dark fill. The accent is
  // set explicitly so that its fill can be counted by its exact string.
  EXPECT_EQ(w.filled("#FF3366"), 1u);
  EXPECT_EQ(w.filled("#0E0F14C4"), 4u);
}

TEST(Checklist, HugeListsAreCut) {
  Build many;
  many.option("items", std::vector<std::string>(10000, "x")).run();
  Build twelve;
  twelve.option("items", std::vector<std::string>(12, "x")).run();
  // Equal counts for 10000 and 12 entries mean that the list is cut at twelve or sooner.
  EXPECT_EQ(many.b.clips.size(), twelve.b.clips.size());
  Build pros;
  pros.option("style", "pros_cons").option("pros", std::vector<std::string>(10000, "p")).run();
  // Only an upper bound: it shows that the clip count does not follow the 10000 entries, and
  // leaves the look free to change its exact number.
  EXPECT_LT(pros.b.clips.size(), 60u);
}

}  // namespace recipe_cards_checklist_test
