// Gallery walls: the board chosen for a canvas, how it is fitted, the layers each board layer
// becomes (pictures, placeholders, screens, device groups, texts, accent) and their motion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/build_recipe.hpp"
#include "commands/recipe/gallery_wall.hpp"
#include "support/clip_fixtures.hpp"

namespace recipe_cards_gallery_test {

using namespace qm_core::commands::recipe;
using namespace qm_test::clips;
using qm_core::model::animation::AnimProp;
using qm_core::model::clip::ShapeContent;

// Builds through build_recipe, so the choice of builder by Recipe::gallery_wall is tested along
// with the wall. Options and accents go in before run(); the helpers then read b.clips by
// position, where clip 0 is the backdrop.
struct Build {
  Project project = qm_test::clips::project({});
  RecipeAdd args;
  RecipeBuilder b;
  explicit Build(float aspect = 16.0f / 9, float duration = 6) {
    // b points at the project inside this same object, so a copied Build would still point into
    // the one it was copied from. Use it in place or through the references that option() and
    // run() return.
    b.project = &project;
    b.aspect = aspect;
    b.duration = duration;
    args.recipe = Recipe::gallery_wall;
  }
  Build& option(const char* key, nlohmann::json v) {
    args.options[key] = std::move(v);
    return *this;
  }
  Build& run() {
    build_recipe(Recipe::gallery_wall, b, args);
    return *this;
  }
  // Keeps clip order and repeats, so the numbering can be compared directly; a test that counts
  // screens has to remove the repeats itself.
  std::vector<std::string> picture_labels() const {
    std::vector<std::string> out;
    for (const Clip& c : b.clips)
      if (c.label && c.label->starts_with("Picture ")) out.push_back(*c.label);
    return out;
  }
  // Null is an ordinary answer, meaning the clip holds no shape, while an index past the end
  // throws from at().
  const ShapeContent* shape(std::size_t i) const {
    const auto& c = b.clips.at(i);
    return c.content ? std::get_if<ShapeContent>(&*c.content) : nullptr;
  }
  std::vector<Keyframe> keys(std::size_t i, AnimProp p) const {
    std::vector<Keyframe> out;
    for (const Keyframe& k : b.clips.at(i).keyframes)
      if (k.property == p) out.push_back(k);
    return out;
  }
};

TEST(GalleryBoards, ChosenByExactNameAndCanvasShape) {
  const auto slots = [](const WallBoard* board) {
    return std::count_if(board->layers.begin(), board->layers.end(),
                         [](const WallLayer& l) { return l.k == "i"; });
  };
  ASSERT_NE(gallery_board("diagonal_wall", 9.0f / 16), nullptr);
  EXPECT_EQ(slots(gallery_board("diagonal_wall", 9.0f / 16)), 24);
  // A square canvas gets 15 slots and not the 24 of 9:16, so it does not share the portrait board.
  EXPECT_EQ(slots(gallery_board("diagonal_wall", 1)), 15);
  for (const char* name : {"Diagonal_wall", " diagonal_wall", "diagonal_wall ", ""})
    EXPECT_EQ(gallery_board(name, 1), nullptr) << "'" << name << "'";

  struct Style {
    const char* name;
    const char* kind;
  };
  const Style styles[] = {
      {"diagonal_wall", "drift"},
      {"staggered_columns", "drift"},
      {"diamond_grid", "diamond"},
      {"diagonal_ribbons", "drift"},
      {"card_fan", "fan"},
      {"cascade_deck", "deck"},
      {"tilted_browsers", "float"},
      {"tilted_phones", "float"},
      {"diagonal_cut_hero", "hero"},
      {"bento_showcase", "pop"},
      {"salon_wall", "drop"},
      {"polaroid_scatter", "drop"},
      {"layered_screens", "float"},
      {"component_wall", "drift"},
      {"floating_dashboard", "float"},
      {"app_flow", "pop"},
      {"light_dark", "split"},
      {"style_guide_board", "pop"},
      {"icon_grid_spotlight", "pop"},
      {"app_icon_wall", "drift"},
      {"icon_orbit", "orbit"},
      {"icon_anatomy", "pop"},
      {"dock_showcase", "pop"},
      {"integration_rows", "drift"},
  };
  // Matching the sizes makes a new design fail here until it has a row in the table with its kind.
  EXPECT_EQ(qm_core::catalog::layouts::wall_designs().size(), std::size(styles));
  // The aspect 0.8 is 4:5, so each name has to give a board of the same kind on a wide and on an
  // upright canvas.
  for (const Style& s : styles)
    for (const float aspect : {16.0f / 9, 0.8f}) {
      const WallBoard* board = gallery_board(s.name, aspect);
      ASSERT_NE(board, nullptr) << s.name;
      EXPECT_EQ(board->kind, s.kind) << s.name;
      // kids are positions in the board's own layers, so each has to stay below layers.size().
      for (const auto& st : board->stacks)
        for (const auto k : st.kids) EXPECT_LT(k, board->layers.size()) << s.name;
    }
}

TEST(GalleryBoards, FitsTheCanvas) {
  struct Case {
    const char* name;
    float w, h;
    bool portrait;
    float s, ox, oy;
  };
  const Case cases[] = {
      {"16:9 shows the board exactly", 1920, 1080, false, 3, 0, 0},
      {"1:1 letterboxes a landscape board", 1080, 1080, false, 1.6875f, 0, 236.25f},
      {"4:5 fits a portrait board by height", 1080, 1350, true, 2.109375f, 160.3125f, 0},
      {"9:16 fills with a portrait board", 1080, 1920, true, 3, 0, 0},
  };
  for (const Case& c : cases) {
    // The numbers follow from a board of 640 x 360, or 360 x 640 for portrait, scaled by the
    // smaller ratio and centred. At 1:1, s = min(1080 / 640, 1080 / 360) = 1.6875, the board is
    // 607.5 px high and (1080 - 607.5) / 2 = 236.25 is left above it. At 4:5, s = 1350 / 640 =
    // 2.109375, the board is 759.375 px wide and 160.3125 is left on each side.
    const GalleryFit f = gallery_fit(c.w, c.h, c.portrait);
    EXPECT_FLOAT_EQ(f.s, c.s) << c.name;
    EXPECT_NEAR(f.ox, c.ox, 1e-3f) << c.name;
    EXPECT_NEAR(f.oy, c.oy, 1e-3f) << c.name;
  }
}

TEST(GalleryWall, FullSizeBoxesCoverTheCanvasAndTakeTheBackground) {
  // On a square canvas the wall is letterboxed, but its background still covers everything.
  Build w(1);
  w.option("background", "#123456").run();
  // 17 is the backdrop, the 15 picture slots of this board and the dimming box. Stopping here also
  // keeps front() and at(1) below within the list.
  ASSERT_GE(w.b.clips.size(), 17u);
  const auto& back = w.b.clips.front().transform;
  EXPECT_FLOAT_EQ(back.x, 0);
  EXPECT_FLOAT_EQ(back.y, 0);
  EXPECT_FLOAT_EQ(back.width, 1);
  EXPECT_FLOAT_EQ(back.height, 1);
  std::size_t recoloured = 0;
  for (std::size_t i = 0; i < w.b.clips.size(); ++i)
    if (const auto* s = w.shape(i); s && s->fill == "#123456") ++recoloured;
  EXPECT_EQ(recoloured, 2u);  // the backdrop and the dimming box
  // A picture slot is scaled by 1.6875 and pushed down by the letterbox.
  const auto& slot = w.b.clips.at(1).transform;
  // In numbers, the slot is 173.6 * 1.6875 = 292.95 px wide and its centre lies at 186.7 + 236.25
  // = 422.96 px. Unlike the backdrop it keeps the scale and offset of the fitted board.
  EXPECT_NEAR(slot.width * 1080, 173.6f * 1.6875f, 0.05f);
  EXPECT_NEAR((slot.y + slot.height / 2) * 1080, 110.64f * 1.6875f + 236.25f, 0.05f);

  Build plain(1);
  // An empty background counts as none given, so the board keeps its own colour.
  plain.option("background", "").run();
  EXPECT_EQ(plain.shape(0)->fill, "#0F1115");
}

TEST(GalleryWall, UnknownStylesBuildNothing) {
  // A style that is given but not matched leaves the clip list empty; there is no fallback to the
  // default wall for a wrong name, a wrong kind or a wrong case.
  EXPECT_TRUE(Build().option("style", "no_such_wall").run().b.clips.empty());
  EXPECT_TRUE(Build().option("style", 3).run().b.clips.empty());
  EXPECT_TRUE(Build().option("style", "Card_fan").run().b.clips.empty());
  EXPECT_FALSE(Build().run().b.clips.empty());  // no style: the diagonal wall
}

TEST(GalleryWall, PicturesTakeTurnsAndMissingOnesBecomePlaceholders) {
  Build none;
  none.run();
  std::vector<std::string> want;
  for (int i = 1; i <= 15; ++i) want.push_back("Picture " + std::to_string(i));
  EXPECT_EQ(none.picture_labels(), want);
  // Slot 0 and slot 7 (7 mod 6 = 1) placeholder cards.
  const auto* s0 = none.shape(1);
  // Clip i + 1 holds slot i, because the backdrop is clip 0. The placeholder looks repeat after
  // six, so slot 7 takes the second look and differs from slot 0.
  const auto* s7 = none.shape(8);
  ASSERT_TRUE(s0 && s7 && s0->gradient && s7->gradient);
  EXPECT_EQ(s0->fill, "#3A4256");
  EXPECT_EQ(s7->fill, "#54483F");

  // Pictures the project doesn't have still advance the count; a huge list stays bounded.
  Build missing;
  missing.option("pictures", nlohmann::json::array({"nope.png", ""})).run();
  EXPECT_EQ(missing.picture_labels(), want);
  EXPECT_EQ(missing.b.clips.size(), none.b.clips.size());
  Build many;
  // The slots of the board set the number of clips, so ten thousand names add none.
  many.option("pictures", std::vector<std::string>(10000, "x.png")).run();
  EXPECT_EQ(many.b.clips.size(), none.b.clips.size());
}

TEST(GalleryWall, CountKeepsDeviceGroupsCentred) {
  struct Case {
    nlohmann::json count;
    std::size_t screens;
  };
  const Case cases[] = {{2, 2}, {2.9, 2}, {0, 1}, {-4, 1}, {1e30, 3}, {"abc", 3}, {nullptr, 3}};
  // The count drops its fraction, so 2.9 gives 2, and is held between 1 and the 3 browsers of the
  // board. 1e30 fits no integer type, so it has to be limited before it is converted. Text and
  // null leave all three. The set is needed because clips of one screen can share a label.
  for (const Case& c : cases) {
    Build w;
    w.option("style", "tilted_browsers").option("count", c.count).run();
    const auto labels = w.picture_labels();
    EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), c.screens)
        << c.count.dump();
  }
  // Two kept browsers sit round the centre where the three stood.
  Build two;
  two.option("style", "tilted_browsers").option("count", 2).run();
  float lo = 1, hi = 0;
  for (const Clip& c : two.b.clips)
    if (c.label && c.label->starts_with("Picture ") && c.content &&
        std::get_if<ShapeContent>(&*c.content) &&
        std::get<ShapeContent>(*c.content).shape != qm_core::model::clip::ShapeKind::path) {
      lo = std::min(lo, c.transform.x);
      hi = std::max(hi, c.transform.x + c.transform.width);
    }
  // The middle of the outermost edges has to be the middle of the canvas, within 0.01 of its
  // width. Dropping the third browser without moving the other two would shift it to one side.
  EXPECT_NEAR((lo + hi) / 2, 0.5f, 0.01f);
}

TEST(GalleryWall, AccentReplacesOnlyThePlaceholderColour) {
  Build w;
  w.args.accent = "#FF0000";
  w.b.accent = "#FF0000";
  w.option("style", "icon_grid_spotlight").run();
  std::size_t accented = 0;
  for (std::size_t i = 0; i < w.b.clips.size(); ++i)
    if (const auto* s = w.shape(i)) {
      EXPECT_NE(s->fill, "#2F6BFF");
      EXPECT_NE(s->stroke, "#2F6BFF");
      if (s->stroke == "#FF0000") ++accented;
    }
  // Without this count the test would also pass on a wall that draws no accent at all.
  EXPECT_GT(accented, 0u);
}

TEST(GalleryWall, TextsTakeOptionsAndKnownFonts) {
  // A plain (unstacked) heading of only spaces is left out; other texts stay.
  Build blank;
  blank.option("style", "style_guide_board").option("heading", "   ").run();
  Build set;
  set.option("style", "style_guide_board").option("heading", "Type").run();
  // Exactly one clip more: filling in the heading adds its text and changes the number of no other
  // layer.
  EXPECT_EQ(set.b.clips.size(), blank.b.clips.size() + 1);
  bool found = false;
  for (const Clip& c : set.b.clips)
    if (c.content)
      if (const auto* t = std::get_if<qm_core::model::clip::TextContent>(&*c.content);
          t && t->text == "Type") {
        found = true;
        EXPECT_EQ(t->font, "Playfair Display");
      }
  EXPECT_TRUE(found);
}

TEST(GalleryMotion, DriftRowsMoveOppositeWaysAlongTheTilt) {
  Build w;
  w.run();
  EXPECT_TRUE(w.keys(0, AnimProp::X).empty());  // the backdrop doesn't move
  const auto travel = [&](std::size_t i) {
    const auto x = w.keys(i, AnimProp::X), y = w.keys(i, AnimProp::Y);
    EXPECT_EQ(x.size(), 2u);
    return std::pair{x.back().value - x.front().value, y.back().value - y.front().value};
  };
  const auto [x0, y0] = travel(1);  // row 0
  // Clip 0 is the backdrop and a row has five pictures, so clip 1 opens row 0 and clip 6 opens row
  // 1.
  const auto [x1, y1] = travel(6);  // row 1
  EXPECT_GT(x0, 0);
  EXPECT_LT(x1, 0);
  // Along -12 degrees: 22 design px × 3 on a 1920-wide canvas.
  EXPECT_NEAR(x0 * 1920, 66 * std::cos(0.20944f), 0.05f);
  // The travel is 66 px along the tilt, and 0.20944 is 12 degrees in radians: 66 * cos = 64.56 px
  // to the right and 66 * sin = 13.72 px up. Y grows downwards, hence the minus sign.
  EXPECT_NEAR(y0 * 1080, -66 * std::sin(0.20944f), 0.05f);
  // An equal ratio with opposite signs of x means both rows slide along the same line, one
  // forwards and one back.
  EXPECT_NEAR(y1 / x1, y0 / x0, 1e-4f);
}

TEST(GalleryMotion, FloatingScreensBobUntilTheEnd) {
  Build w(16.0f / 9, 5);
  w.option("style", "tilted_browsers").run();
  std::size_t screen = 0;
  while (screen < w.b.clips.size() &&
         !(w.b.clips[screen].label && *w.b.clips[screen].label == "Picture 1"))
    ++screen;
  // Stops the test if no clip has the label, as keys() would then be asked for an index past the
  // end.
  ASSERT_LT(screen, w.b.clips.size());
  std::vector<std::int64_t> times;
  for (const Keyframe& k : w.keys(screen, AnimProp::Y)) times.push_back(k.time.us);
  // The first key after the start comes at 0.8 s and the next ones 1.6 s apart. Another would fall
  // at 5.6 s, past the end of this 5 s recipe, so the list stops at 4 s.
  EXPECT_EQ(times, (std::vector<std::int64_t>{0, 800000, 2400000, 4000000}));

  // Every key stays inside a short recipe.
  Build shorter(16.0f / 9, 0.3f);
  // 0.3 s is short enough that motion with fixed times would run over; key times count from the
  // start of the clip, so its duration is their limit.
  shorter.option("style", "card_fan").run();
  for (const Clip& c : shorter.b.clips)
    for (const Keyframe& k : c.keyframes) EXPECT_LE(k.time, c.duration) << c.label.value_or("");
}

}  // namespace recipe_cards_gallery_test
