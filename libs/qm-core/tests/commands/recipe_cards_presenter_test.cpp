// The presenter card: its role line and initials, the look chosen by name, and options that
// are not text.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/presenter_card.hpp"
#include "support/clip_fixtures.hpp"

namespace recipe_cards_presenter_test {

using namespace qm_core::commands::recipe;
using namespace qm_test::clips;
using qm_core::model::clip::TextContent;

// Calls build_presenter_card directly. b points at the project member beside it, so use a Build in
// place and do not copy it.
struct Build {
  Project project = qm_test::clips::project({});
  RecipeAdd args;
  RecipeBuilder b;
  Build() {
    b.project = &project;
    b.duration = 3;
    args.recipe = Recipe::presenter_card;
  }
  Build& option(const char* key, nlohmann::json v) {
    args.options[key] = std::move(v);
    return *this;
  }
  Build& run() {
    build_presenter_card(b, args);
    return *this;
  }
  // Returns copies in clip order, so the list outlives a temporary Build and two looks can be
  // compared as whole lists.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Clip& c : b.clips)
      if (c.content)
        if (const auto* t = std::get_if<TextContent>(&*c.content)) out.push_back(t->text);
    return out;
  }
};

TEST(PresenterCard, RoleLineAndInitials) {
  struct Role {
    const char* designation;
    const char* company;
    const char* line;
  };
  // The dot joins the two parts only when both have something in them. Two spaces count as
  // nothing, so "  " with "Acme" gives "Acme" and no stray dot.
  const Role roles[] = {{"Head of Product", "Quillmont", "Head of Product \u00B7 Quillmont"},
                        {"  ", "Acme", "Acme"},
                        {"CTO", "", "CTO"},
                        {"", "", ""}};
  for (const Role& r : roles)
    EXPECT_EQ(presenter_role_line(r.designation, r.company), r.line) << r.designation;
  struct Name {
    const char* name;
    const char* initials;
  };
  // Initials are the capitals of the first two words, so "jean luc picard" gives JL and not JP,
  // and outer spaces are skipped. The last row starts with a letter of two bytes in UTF-8, so
  // taking the first byte would cut it in half.
  const Name names[] = {{"ada lovelace", "AL"},
                        {"Plato", "P"},
                        {"", ""},
                        {"  jean luc picard ", "JL"},
                        {"\u00E9mile zola", "\u00C9Z"}};
  for (const Name& n : names) EXPECT_EQ(presenter_initials(n.name), n.initials) << n.name;
}

TEST(PresenterCard, LooksAndOddOptions) {
  // The texts without any options are the yardstick: a wrong case, a space for the underscore and
  // a number must all give this same list.
  const auto pill = Build().run().texts();
  EXPECT_NE(std::find(pill.begin(), pill.end(), "Head of Product \u00B7 Quillmont"), pill.end());
  for (const nlohmann::json& style :
       {nlohmann::json("Split_card"), nlohmann::json("split card"), nlohmann::json(3)})
    EXPECT_EQ(Build().option("style", style).run().texts(), pill) << style.dump();
  const auto split = Build().option("style", "split_card").run().texts();
  // The split card sets the company in capitals, which shows that the exact name did choose
  // another look.
  EXPECT_NE(std::find(split.begin(), split.end(), "QUILLMONT"), split.end());

  // A name that isn't text is empty, not the default; the block keeps the rest.
  const auto nameless = Build().option("name", 12).run().texts();
  EXPECT_EQ(std::find(nameless.begin(), nameless.end(), "Maya Lindqvist"), nameless.end());
  EXPECT_NE(std::find(nameless.begin(), nameless.end(), "Head of Product \u00B7 Quillmont"),
            nameless.end());

  // An empty company leaves the badge's third line empty rather than "@ ".
  const auto badge = Build().option("style", "mono_id_badge").option("company", "").run().texts();
  EXPECT_EQ(std::find(badge.begin(), badge.end(), "@ "), badge.end());
  // A three-word name in the colour block is three lines.
  const auto block = Build().option("style", "color_block").option("name", "a b c").run().texts();
  for (const char* w : {"a", "b", "c"})
    EXPECT_NE(std::find(block.begin(), block.end(), w), block.end()) << w;
}

}  // namespace recipe_cards_presenter_test
