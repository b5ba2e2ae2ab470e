// End cards: every layout builds its card by name, the background and cursor layers that only
// some layouts add, the clock reader and the colour on the accent, and options that don't read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/build_recipe.hpp"
#include "commands/recipe/end_card.hpp"
#include "qm/core/commands/recipe.hpp"
#include "support/clip_fixtures.hpp"

namespace recipe_cards_end_card_test {

using namespace qm_core::commands::recipe;
using namespace qm_test::clips;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::TextContent;

// Holds one end card build. Options go into args, run() hands them to build_end_cta, and the
// readers below look through the clips it leaves in b. The duration is in seconds while clip times
// are in microseconds. The builder points at this object's own project, so a copied Build would
// still use the project of the one it was copied from.
struct Build {
  Project project = qm_test::clips::project({});
  RecipeAdd args;
  RecipeBuilder b;
  explicit Build(float aspect = 16.0f / 9, float duration = 4) {
    b.project = &project;
    b.aspect = aspect;
    b.duration = duration;
    args.recipe = Recipe::end_cta;
  }
  Build& option(const char* key, nlohmann::json v) {
    args.options[key] = std::move(v);
    return *this;
  }
  Build& run() {
    build_end_cta(b, args);
    return *this;
  }
  // Returns copies of the strings, so the result stays valid after the Build is gone.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Clip& c : b.clips)
      if (c.content)
        if (const auto* t = std::get_if<TextContent>(&*c.content)) out.push_back(t->text);
    return out;
  }
  // Labels are optional, and a clip without one is never counted.
  std::size_t labelled(std::string_view label) const {
    return std::count_if(b.clips.begin(), b.clips.end(),
                         [&](const Clip& c) { return c.label && *c.label == label; });
  }
  bool has_text(std::string_view s) const {
    const auto t = texts();
    return std::find(t.begin(), t.end(), s) != t.end();
  }
};

// Blanks the ids of the clips, their groups and the group's parts, so that comparing two builds
// with == looks at everything else. It works on its own copy and leaves the caller's clips as they
// were.
std::vector<Clip> without_ids(std::vector<Clip> clips) {
  for (Clip& c : clips) {
    c.id = ClipId{};
    if (c.group) {
      c.group->id = GroupId{};
      for (auto& p : c.group->parts) p.id = GroupId{};
    }
  }
  return clips;
}

TEST(EndCard, EveryLayoutBuildsItsOwnCard) {
  // Each layout's sample copy shows, and no two layouts build the same card.
  struct Case {
    const char* layout;
    const char* text;
  };
  // One sample text for each layout, matched in full against a clip's text. A wording change in a
  // layout's sample copy has to be repeated here.
  const Case cases[] = {
      {"store_badges", "Your store"},
      {"download_button", "Download Free"},
      {"start_free_trial", "Start free trial"},
      {"badges_rating", "0.0 · 00K ratings"},
      {"app_listing", "Video editor for creators"},
      {"install_banner", "Free · 0.0 rating"},
      {"platform_chips", "Free on phone and tablet"},
      {"phone_end_card", "Edit on the go."},
      {"qr_scan", "Scan to download"},
      {"shop_now", "Your product"},
      {"price_offer", "/month"},
      {"promo_code", "CODE00"},
      {"limited_time", "OFFER ENDS IN"},
      {"feature_ticks", "Start now"},
      {"dual_buttons", "Watch demo"},
      {"book_demo", "Book a 15-minute demo"},
      {"url_cursor", "example.com/start"},
      {"logo_end_card", "Make videos people finish."},
      {"social_handles", "Find us everywhere"},
      {"follow_card", "Follow for more tips"},
      {"like_share_save", "Found this useful?"},
      {"subscribe_bell", "Subscribe"},
      {"thanks_watching", "Thanks for watching"},
      {"watch_next", "WATCH NEXT"},
      {"comment_link", "and I'll DM it to you"},
      {"link_in_bio", "Link in bio"},
      {"swipe_up", "SWIPE UP"},
      {"social_proof", "Join 00,000+ teams"},
  };
  // A layout added to end_card_layouts() without a row here stops the test, so no layout can go
  // unchecked.
  ASSERT_EQ(std::size(cases), end_card_layouts().size());
  for (const float aspect : {16.0f / 9, 1.0f, 9.0f / 16}) {
    // Starts empty for each aspect, so a layout is compared only with the others built at the same
    // shape of frame.
    std::vector<std::vector<Clip>> seen;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.layout) + " at " + std::to_string(aspect));
      Build w(aspect);
      w.option("style", c.layout).run();
      ASSERT_FALSE(w.b.clips.empty());
      EXPECT_TRUE(w.has_text(c.text));
      for (const Clip& clip : w.b.clips) {
        // Left and right edges are shares of the frame width, and each may pass the frame by up to
        // 0.01.
        EXPECT_GE(clip.transform.x, -0.01f);
        EXPECT_LE(clip.transform.x + clip.transform.width, 1.01f);
      }
      const auto clips = without_ids(w.b.clips);
      // Has to run before the push_back below, or every card would find itself in the list.
      EXPECT_EQ(std::count(seen.begin(), seen.end(), clips), 0);
      seen.push_back(clips);
    }
  }
}

TEST(EndCard, NamesMatchExactlyElseStoreBadges) {
  // The card built with no style at all is the baseline for every fallback below.
  const auto badges = without_ids(Build().run().b.clips);
  for (const char* style :
       {"Download_button", "download_button ", "", "no_such_card", "store_badges"})
    EXPECT_EQ(without_ids(Build().option("style", style).run().b.clips), badges) << style;
  // A style that isn't text counts as no style. The builder itself never refuses a name; that
  // happens in run(), tested at the end.
  EXPECT_EQ(without_ids(Build().option("style", 7).run().b.clips), badges);
}

TEST(EndCard, StoreBadgesDropBlankStores) {
  Build one;
  // A name made only of spaces counts as blank and its badge is dropped. The second store was not
  // set, so its sample name still shows.
  one.option("store_1", "  ").run();
  EXPECT_FALSE(one.has_text("Your store"));
  EXPECT_TRUE(one.has_text("Second store"));
  // With every store blank the card would place nothing: the sample stores stand in.
  Build none;
  none.option("store_1", "").option("store_2", " ").run();
  EXPECT_TRUE(none.has_text("Your store"));
  EXPECT_TRUE(none.has_text("Second store"));
  // Two sample badges against the single one left above, so the card must have more clips.
  EXPECT_GT(none.b.clips.size(), one.b.clips.size());
}

TEST(EndCard, BackgroundSitsUnderTheGroupAndFadesIn) {
  Build w;
  w.option("style", "social_handles").option("background", "#224466").run();
  ASSERT_EQ(w.labelled("Background"), 1u);
  // The background has to be the first clip, since that order is what puts it beneath the rest.
  const Clip& back = w.b.clips.front();
  EXPECT_EQ(back.label, "Background");
  EXPECT_EQ(std::get<ShapeContent>(*back.content).fill, "#224466");
  // It stays outside the card's group, so whatever is done to the group leaves the background
  // alone.
  EXPECT_FALSE(back.group.has_value());
  EXPECT_FLOAT_EQ(back.transform.width, 1);
  ASSERT_GE(back.keyframes.size(), 2u);
  EXPECT_EQ(back.keyframes[0].value, 0);
  // The fade starts from 0, and its second key falls at 250000 microseconds, a quarter of a second
  // in.
  EXPECT_EQ(back.keyframes[1].time.us, 250000);
  // Starts at 1 to pass over the background; every other clip must belong to the "End CTA" group.
  for (std::size_t i = 1; i < w.b.clips.size(); ++i) {
    ASSERT_TRUE(w.b.clips[i].group);
    ASSERT_FALSE(w.b.clips[i].group->parts.empty());
    EXPECT_EQ(w.b.clips[i].group->parts.front().name, "End CTA");
  }
  // An empty or non-text background keeps the layout's own colour.
  for (const nlohmann::json& v : {nlohmann::json(""), nlohmann::json(5)}) {
    Build e;
    e.option("style", "social_handles").option("background", v).run();
    EXPECT_EQ(std::get<ShapeContent>(*e.b.clips.front().content).fill, "#0F1115") << v.dump();
  }
  // Layouts without a default background add none; the two accent ones do.
  for (const char* style : {"store_badges", "shop_now", "url_cursor"})
    EXPECT_EQ(Build().option("style", style).run().labelled("Background"), 0u) << style;
  for (const char* style : {"phone_end_card", "logo_end_card", "watch_next"})
    EXPECT_EQ(Build().option("style", style).run().labelled("Background"), 1u) << style;
}

TEST(EndCard, OnlyTheUrlCardHasACursorAndItRunsToTheEnd) {
  for (const std::string_view layout : end_card_layouts()) {
    Build w;
    w.option("style", std::string(layout)).run();
    // Going through every layout checks both sides: one cursor on the url card and none on the
    // others.
    EXPECT_EQ(w.labelled("Cursor"), layout == "url_cursor" ? 1u : 0u) << layout;
  }
  // The short case, 0.2 seconds, checks that the cursor's movement is fitted into a card with
  // little time for it.
  for (const float d : {4.0f, 0.2f}) {
    Build w(16.0f / 9, d);
    w.option("style", "url_cursor").run();
    const auto it = std::find_if(w.b.clips.begin(), w.b.clips.end(),
                                 [](const Clip& c) { return c.label == "Cursor"; });
    ASSERT_NE(it, w.b.clips.end());
    // Start plus duration must reach the card's end: 4000000 microseconds for 4 seconds and 200000
    // for 0.2. The margin of 2 allows for rounding from float seconds to whole microseconds.
    EXPECT_NEAR(static_cast<double>(it->start.us + it->duration.us), d * 1e6, 2);
    // Key times count from the clip's own start, so they are held against its duration and not
    // against its end on the timeline.
    for (const Keyframe& k : it->keyframes) EXPECT_LE(k.time, it->duration);
  }
}

TEST(EndCard, ClockTextAndAccentContrast) {
  struct Clock {
    const char* text;
    std::int64_t seconds;
  };
  // Each field adds to 60 times the total so far: "00:14:32" is 14 * 60 + 32 = 872. Spaces around
  // a number are ignored, and a field that doesn't read counts as 0 but keeps its place, so
  // "1:x:3" is 3600 + 0 + 3. A minus sign belongs to its own field, making "-1:30" -60 + 30 = -30.
  // A number too big to hold also counts as 0, which leaves 1 in the last case.
  const Clock clocks[] = {{"01:00:00", 3600},
                          {"00:14:32", 872},
                          {" 2 : 5 ", 125},
                          {"abc", 0},
                          {"", 0},
                          {"1:x:3", 3603},
                          {"-1:30", -30},
                          {"99999999999999999999:1", 1}};
  for (const Clock& c : clocks) EXPECT_EQ(parse_clock_seconds(c.text), c.seconds) << c.text;
  // Absurd inputs saturate rather than overflow.
  EXPECT_GT(parse_clock_seconds("9999999:9999999:9999999:9999999:99"), 0);

  struct Colour {
    const char* colour;
    const char* text;
  };
  // Light accents such as "#FFE600" take the near-black ink and dark ones take white. A colour
  // that can't be read gives white too.
  const Colour colours[] = {{"#2F6BFF", "#FFFFFF"}, {"#FFE600", "#14151A"},  {"#FFFFFF", "#14151A"},
                            {"#000000", "#FFFFFF"}, {"nonsense", "#FFFFFF"}, {"", "#FFFFFF"}};
  for (const Colour& c : colours) EXPECT_EQ(on_accent_text_color(c.colour), c.text) << c.colour;
}

TEST(EndCard, OddOptionsGiveTextOrDefaultsAndStayBounded) {
  Build price;
  // A price that isn't a number is shown as it was written, not replaced by the sample.
  price.option("style", "price_offer").option("price", "abc").run();
  EXPECT_TRUE(price.has_text("abc"));

  // A huge list builds no more than a short one cut to the same length.
  Build many;
  many.option("style", "feature_ticks")
      .option("ticks", std::vector<std::string>(10000, "tick"))
      .run();
  Build eight;
  eight.option("style", "feature_ticks").option("ticks", std::vector<std::string>(8, "tick")).run();
  // Equal counts mean that the list is cut at eight ticks or sooner.
  EXPECT_EQ(many.b.clips.size(), eight.b.clips.size());

  // A heading that isn't text reads as empty; the rest of the card stays.
  Build number;
  // Unlike a style of the wrong type, which falls back to the default, a heading of the wrong type
  // leaves its place empty and the sample heading does not return.
  number.option("style", "swipe_up").option("heading", 12).run();
  EXPECT_FALSE(number.has_text("SWIPE UP"));
  EXPECT_TRUE(number.has_text("to see the full story"));

  Build icons;
  // An empty icon list is valid: the heading and the handle are still built without any icons.
  icons.option("style", "social_handles").option("icons", nlohmann::json::array()).run();
  EXPECT_TRUE(icons.has_text("Find us everywhere"));
  EXPECT_TRUE(icons.has_text("@yourbrand"));
}

}  // namespace recipe_cards_end_card_test

namespace recipe_cards_end_card_test {

// recipe_add refuses a look the end card doesn't have, naming every one it has; the recipe's
// entry in the list agents read names them all too. A known look and no look still build.
TEST(EndCard, AnUnknownLookIsRefusedWithTheLooksItHas) {
  const Project project = qm_test::clips::project({});
  RecipeAdd args;
  args.recipe = Recipe::end_cta;
  args.options["style"] = nlohmann::json("no_such_look");
  // Goes through the whole recipe command rather than build_end_cta, because the name is refused
  // here while the builder would quietly fall back to the store badges.
  const auto refused = run(project, args);
  // The error can be read only when the result failed, so the test stops here if the name was
  // accepted.
  ASSERT_FALSE(refused);
  const std::string message = refused.error().message();
  EXPECT_NE(message.find("\"no_such_look\""), std::string::npos) << message;
  for (const std::string_view look : end_card_layouts())
    EXPECT_NE(message.find(std::string(look)), std::string::npos) << look << ": " << message;
  // The number 7 passes because a style that isn't text counts as no style, just as it does in the
  // builder.
  for (const nlohmann::json& fine : {nlohmann::json("social_proof"), nlohmann::json(7)}) {
    args.options["style"] = fine;
    EXPECT_TRUE(run(project, args)) << fine.dump();
  }
  args.options.erase("style");
  EXPECT_TRUE(run(project, args));

  // The null pointer carries only the Recipe type, which selects the matching describe().
  const auto& recipes = catalog::describe(static_cast<const Recipe*>(nullptr));
  const auto entry = std::find_if(recipes.values.begin(), recipes.values.end(),
                                  [](const auto& v) { return v.name == "end_cta"; });
  ASSERT_NE(entry, recipes.values.end());
  // The names are looked for with their quotes, so a look can't pass merely because its words turn
  // up elsewhere in the description. A new layout therefore has to be added to that description
  // too.
  for (const std::string_view look : end_card_layouts())
    EXPECT_NE(entry->description.find("\"" + std::string(look) + "\""), std::string_view::npos)
        << look;
}

}  // namespace recipe_cards_end_card_test
