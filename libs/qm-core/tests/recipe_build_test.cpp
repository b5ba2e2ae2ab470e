// Building recipes: every built recipe over canvases, options, texts and rects as one undo
// step of well-formed layers in one fresh group; the headline size and names; and the merge
// of lined-up layout roots, kept only when it moves nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "commands/clip/motion_tools_body.hpp"
#include "commands/recipe/build_recipe.hpp"
#include "commands/recipe/merge.hpp"
#include "qm/core/catalog/recipe_catalog.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/flex/apply.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_fixtures.hpp"

namespace recipe_build_test {

using namespace qm_test::clips;
namespace recipe = qm_core::commands::recipe;
namespace mflex = qm_core::model::flex;
using qm_core::commands::CommandCall;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::TextContent;
using qm_core::model::project::Aspect;
using recipe::Recipe;

bool colour_text(const std::string& c) {
  if (c.size() != 7 && c.size() != 9) return false;
  if (c[0] != '#') return false;
  return std::all_of(c.begin() + 1, c.end(), [](char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
  });
}

std::vector<std::string> colours_of(const Clip& c) {
  std::vector<std::string> out;
  if (!c.content) return out;
  if (const auto* t = std::get_if<TextContent>(&*c.content)) {
    out.push_back(t->color);
    for (const auto& s : t->spans)
      if (s.color) out.push_back(*s.color);
    if (t->shadow) out.push_back(t->shadow->color);
    if (t->background) out.push_back(t->background->color);
    if (t->effect)
      if (const auto* s = std::get_if<qm_core::model::clip::text_effect::Sweep>(&*t->effect))
        out.push_back(s->color);
  }
  if (const auto* s = std::get_if<ShapeContent>(&*c.content)) {
    if (s->fill) out.push_back(*s->fill);
    if (s->stroke) out.push_back(*s->stroke);
  }
  return out;
}

bool finite_frame(const Clip& c) {
  const auto& t = c.transform;
  for (const float v : {t.x, t.y, t.width, t.height, t.rotation, t.opacity})
    if (!std::isfinite(v)) return false;
  return std::all_of(c.keyframes.begin(), c.keyframes.end(),
                     [](const Keyframe& k) { return std::isfinite(k.value); });
}

// The clips with every id cleared, to compare two builds.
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

std::vector<Clip> added(const Project& before, const Project& after) {
  std::set<std::string> old;
  for (const Clip& c : before.timeline.clips) old.insert(c.id.to_string());
  std::vector<Clip> out;
  for (const Clip& c : after.timeline.clips)
    if (!old.contains(c.id.to_string())) out.push_back(c);
  return out;
}

struct Canvas {
  const char* name;
  Aspect aspect;
};
const Canvas canvases[] = {{"wide", Aspect::wide()},
                           {"tall", Aspect::tall()},
                           {"square", Aspect::square()},
                           {"portrait", Aspect::portrait()}};

std::vector<Recipe> built_recipes() {
  std::vector<Recipe> out;
  for (int i = 0; i < 143; ++i)
    if (recipe::recipe_built(static_cast<Recipe>(i))) out.push_back(static_cast<Recipe>(i));
  return out;
}

struct Shot {
  Recipe recipe;
  Canvas canvas;
};

class EveryBuiltRecipe : public ::testing::TestWithParam<Shot> {};

// The call as an agent writes it, so that "options" left out and "options": {} both come in.
CommandCall call_for(Recipe r, const std::string& options, const std::string& text, bool rect) {
  std::string args = "{\"recipe\":\"" + recipe::catalog::recipe_id_name(r) + "\",\"start\":500000";
  if (!options.empty()) args += ",\"options\":" + options;
  if (!text.empty()) args += ",\"text\":" + text;
  if (rect) args += ",\"rect\":{\"x\":0.1,\"y\":0.2,\"width\":0.6,\"height\":0.5}";
  args += "}";
  auto call =
      qm_core::rec::from_text<CommandCall>("{\"command\":\"recipe_add\",\"args\":" + args + "}");
  EXPECT_TRUE(call) << (call ? std::string() : call.error().message);
  return call ? *call : CommandCall{};
}

TEST_P(EveryBuiltRecipe, BuildsOneUndoStepOfWellFormedLayersInOneFreshGroup) {
  const Shot shot = GetParam();
  Project start = project({title(1, 0, 2)});
  start.aspect = shot.canvas.aspect;
  const std::string before = qm_core::rec::to_text(start);
  const std::string name = recipe::catalog::recipe_display_name(shot.recipe);
  const std::string long_text = "\"" + std::string(300, 'w') + "\"";
  const Time shot_start{500000};
  const Time shot_end{500000 + static_cast<std::int64_t>(
                                   std::llround(recipe::default_seconds(shot.recipe) * 1e6))};

  for (const char* options : {"", "{}", "{\"style\":\"no_such_look\"}"})
    for (const std::string& text : {std::string(), std::string("\"\""), long_text})
      for (const bool rect : {false, true}) {
        SCOPED_TRACE(std::string("options ") + options + " text " + text.substr(0, 8) +
                     (rect ? " rect" : ""));
        const CommandCall call = call_for(shot.recipe, options, text, rect);
        qm_core::edit::Document doc(start);
        auto applied = doc.apply(call);
        ASSERT_TRUE(applied) << applied.error().message();
        ASSERT_EQ(doc.undo_steps().size(), 1u);
        EXPECT_TRUE(qm_core::model::project::check_after_edit(doc.project()));

        const std::vector<Clip> built = added(start, doc.project());
        ASSERT_FALSE(built.empty());
        ASSERT_TRUE(built.front().group);
        const GroupId group = built.front().group->id;
        for (const Clip& c : built) {
          ASSERT_TRUE(c.group);
          EXPECT_EQ(c.group->id, group);
          EXPECT_EQ(c.group->name, name);
          EXPECT_TRUE(c.label.has_value());
          EXPECT_TRUE(std::is_sorted(c.keyframes.begin(), c.keyframes.end(),
                                     [](const Keyframe& a, const Keyframe& b) {
                                       return a.time < b.time;
                                     }));
          for (const Keyframe& k : c.keyframes) {
            EXPECT_GE(k.time.us, 0);
            EXPECT_LE(k.time, c.duration);
          }
          for (const std::string& colour : colours_of(c)) EXPECT_TRUE(colour_text(colour)) << colour;
          EXPECT_TRUE(finite_frame(c));
          EXPECT_GE(c.start, shot_start);
          // Layer ends are rounded to whole microseconds one by one.
          EXPECT_LE(c.start.us + c.duration.us, shot_end.us + 2);
        }

        // The same call again builds the same layers under other ids.
        qm_core::edit::Document again(start);
        ASSERT_TRUE(again.apply(call));
        const std::vector<Clip> second = added(start, again.project());
        ASSERT_EQ(second.size(), built.size());
        EXPECT_NE(second.front().group->id, group);
        EXPECT_TRUE(without_ids(second) == without_ids(built));

        ASSERT_TRUE(doc.undo());
        EXPECT_EQ(qm_core::rec::to_text(doc.project()), before);
      }
}

std::vector<Shot> shots() {
  std::vector<Shot> out;
  for (const Recipe r : built_recipes())
    for (const Canvas& c : canvases) out.push_back({r, c});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Recipes, EveryBuiltRecipe, ::testing::ValuesIn(shots()),
                         [](const ::testing::TestParamInfo<Shot>& info) {
                           return recipe::catalog::recipe_id_name(info.param.recipe) + "_" +
                                  info.param.canvas.name;
                         });

recipe::RecipeBuilder builder(float aspect, recipe::CanvasRect rect) {
  recipe::RecipeBuilder b;
  b.aspect = aspect;
  b.rect = rect;
  return b;
}

TEST(RecipeCatalogue, HeadlineSizeFollowsTheRect) {
  struct Case {
    const char* name;
    float aspect;
    recipe::CanvasRect rect;
    float want;
  };
  const Case cases[] = {
      // 1080 x 1920: 13% of 1080 beats 12% of 1920.
      {"full width on a tall canvas", 9.0f / 16, {0, 0, 1, 1}, 140.4f},
      // 12% of 1920 × 0.3 = 69.12 is less than 140.4.
      {"a short rect on a tall canvas", 9.0f / 16, {0, 0, 1, 0.3f}, 69.12f},
      {"a tiny rect", 16.0f / 9, {0, 0, 0.01f, 0.01f}, 24},
      {"a huge landscape canvas", 8, {0, 0, 1, 1}, 129.6f},
      {"a tall huge rect", 16.0f / 9, {0, 0, 1, 40}, 220},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(recipe::headline_size(builder(c.aspect, c.rect)), c.want, 1e-3f) << c.name;
}

TEST(RecipeCatalogue, NamesAndLengths) {
  struct Case {
    Recipe recipe;
    const char* name;
    float seconds;
  };
  const Case cases[] = {
      {Recipe::blur_rise, "Blur rise", 3},        {Recipe::clip_compare, "Before & After", 6},
      {Recipe::led_sign, "Led sign", 3},          {Recipe::saas_scene, "Saas scene", 4},
      {Recipe::punch_in, "Punch in", 1},          {Recipe::wipe, "Wipe", 0.8f},
      {Recipe::scroll_brake, "Scroll brake", 3.5f}, {Recipe::kicker_headline, "Kicker headline", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recipe::catalog::recipe_display_name(c.recipe), c.name);
    EXPECT_EQ(recipe::default_seconds(c.recipe), c.seconds) << c.name;
  }
}

TEST(RecipeCatalogue, EachBuildMakesAGroupOfItsOwnAndKeepsTheRecipesLabels) {
  Project p = project({});
  recipe::RecipeAdd args;
  args.recipe = Recipe::slam_in;
  const Result first = recipe::run(p, args);
  ASSERT_TRUE(first) << refusal(first);
  p = applied(p, *first);
  const Result second = recipe::run(p, args);
  ASSERT_TRUE(second) << refusal(second);
  p = applied(p, *second);
  std::set<std::string> groups, labels;
  for (const Clip& c : p.timeline.clips) {
    groups.insert(c.group->id.to_string());
    labels.insert(*c.label);
  }
  EXPECT_EQ(groups.size(), 2u);
  // The flash and ring keep their shape names; the title its text.
  EXPECT_EQ(labels, (std::set<std::string>{"Rectangle", "Ellipse", "Make it move"}));
}

// Blocks of one fixed leaf each, solved where their roots put them.
mflex::FlexRoot block_root(std::uint32_t slot, float x, float y, float w, float h) {
  mflex::FlexRoot r;
  r.node.kids.emplace_back(mflex::kid::Fixed{slot, w, h});
  r.at = {x / 1920, y / 1080};
  r.room = {0, 0, 1, 1};
  return r;
}

recipe::RecipeBuilder solved_blocks(std::vector<mflex::FlexRoot> roots) {
  recipe::RecipeBuilder b = builder(16.0f / 9, {0, 0, 1, 1});
  for (std::uint32_t i = 0; i < roots.size(); ++i) {
    Clip c = clip(static_cast<int>(i + 1), TrackKind::Shapes, 0, 2, ClipKind::Shape);
    mflex::ClipFlex f;
    f.slot = i + 1;
    c.flex = f;
    b.clips.push_back(c);
  }
  mflex::FlexLayout layout{roots};
  qm_core::flex::apply_clip_layouts(b.clips, layout, {}, 1920, 1080);
  b.roots = std::move(roots);
  return b;
}

TEST(RecipeMerge, LinedUpRootsBecomeOneOnlyWhenNothingMoves) {
  // Three blocks in a row, tops aligned, 24 px apart.
  const auto row = [] {
    return std::vector{block_root(1, 100, 200, 300, 120), block_root(2, 424, 200, 200, 80),
                       block_root(3, 648, 200, 100, 40)};
  };
  {
    recipe::RecipeBuilder b = solved_blocks(row());
    const std::vector<Clip> before = b.clips;
    recipe::merge_layout_roots(b);
    ASSERT_EQ(b.roots.size(), 1u);
    EXPECT_TRUE(b.roots[0].node.row);
    EXPECT_FLOAT_EQ(b.roots[0].node.gap, 24);
    EXPECT_EQ(b.roots[0].node.cross, qm_core::model::clip::LayoutAlign::start);
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_NEAR(b.clips[i].transform.x * 1920, before[i].transform.x * 1920, 0.5f);
      EXPECT_NEAR(b.clips[i].transform.y * 1080, before[i].transform.y * 1080, 0.5f);
    }
    EXPECT_TRUE(b.clips[0].flex->tree.has_value());
    EXPECT_FALSE(b.clips[1].flex->tree.has_value());
  }
  {
    // Two blocks stacked with centres aligned make a centred column.
    recipe::RecipeBuilder b =
        solved_blocks({block_root(1, 100, 100, 300, 100), block_root(2, 150, 230, 200, 50)});
    recipe::merge_layout_roots(b);
    ASSERT_EQ(b.roots.size(), 1u);
    EXPECT_FALSE(b.roots[0].node.row);
    EXPECT_EQ(b.roots[0].node.cross, qm_core::model::clip::LayoutAlign::center);
  }
  struct Unchanged {
    const char* name;
    std::vector<mflex::FlexRoot> roots;
  };
  std::vector<mflex::FlexRoot> rotated = row();
  rotated[1].rot = 5;
  mflex::FlexRoot padded = block_root(2, 414, 200, 200, 80);
  padded.node.pad = {0, 0, 0, 10};
  const Unchanged cases[] = {
      {"one root", {block_root(1, 100, 200, 300, 120)}},
      {"a rotated root", rotated},
      {"uneven gaps", {block_root(1, 100, 200, 300, 120), block_root(2, 424, 200, 200, 80),
                       block_root(3, 700, 200, 100, 40)}},
      {"a gap wider than any block", {block_root(1, 0, 0, 50, 50), block_root(2, 400, 0, 50, 50)}},
      // The second block's padding lies outside its layer's box: in one row it would push
      // that layer 10 px on.
      {"a padded block", {block_root(1, 100, 200, 300, 120), padded}},
  };
  for (const Unchanged& c : cases) {
    recipe::RecipeBuilder b = solved_blocks(c.roots);
    const std::vector<Clip> clips = b.clips;
    const std::vector<mflex::FlexRoot> roots = b.roots;
    recipe::merge_layout_roots(b);
    EXPECT_TRUE(b.clips == clips) << c.name;
    EXPECT_TRUE(b.roots == roots) << c.name;
  }
  {
    // A root whose slot no layer holds stops the merge.
    recipe::RecipeBuilder b = solved_blocks(row());
    b.roots.push_back(block_root(9, 772, 200, 50, 50));
    const auto roots = b.roots;
    recipe::merge_layout_roots(b);
    EXPECT_TRUE(b.roots == roots);
  }
}

}  // namespace recipe_build_test
