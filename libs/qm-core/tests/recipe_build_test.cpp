// Building recipes: every built recipe over canvases, options, texts and rects as one undo
// step of well-formed layers in one fresh group; the headline size and names; and the merge
// of lined-up layout roots, kept only when it moves nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe_add_body.hpp"
#include "commands/recipe/build_recipe.hpp"
#include "commands/recipe/end_card.hpp"
#include "commands/recipe/feature_display.hpp"
#include "commands/recipe/merge.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/title_styles.hpp"
#include "qm/core/catalog/layouts.hpp"
#include "qm/core/catalog/recipe_catalog.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/flex/apply.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_fixtures.hpp"
#include "support/recipe_media.hpp"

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

// The clips with every id cleared (a parent link names its parent's place in the list), to
// compare two builds.
std::vector<Clip> without_ids(std::vector<Clip> clips) {
  for (Clip& c : clips)
    if (c.parent) {
      const auto at = std::find_if(clips.begin(), clips.end(),
                                   [&](const Clip& p) { return p.id == *c.parent; });
      c.parent = id_of<ClipId>(static_cast<int>(at - clips.begin()) + 1);
    }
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

void PrintTo(const Shot& s, std::ostream* os) {
  *os << recipe::catalog::recipe_id_name(s.recipe) << " on " << s.canvas.name;
}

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

// The scratch project: a title, a video with its person cut out and faces found, and a
// picture, so that the recipes that sit on footage build too.
Project scratch_on(const Canvas& canvas) {
  static const std::optional<Project> scratch = qm_test::recipe_media::scratch_project();
  EXPECT_TRUE(scratch) << "ffmpeg or ffprobe could not make the fixture media";
  Project p = scratch ? *scratch : project({title(1, 0, 2)});
  p.aspect = canvas.aspect;
  qm_test::recipe_media::give_person(p);
  return p;
}

// One call checked as every recipe build must come out: applied as one undo step that undo
// takes back byte for byte, at least one well-formed layer, all in one fresh group named after
// the recipe inside the recipe's span, and the same layers again from a second build.
void expect_sound_build(const Project& start, Recipe recipe, const CommandCall& call) {
  const std::string before = qm_core::rec::to_text(start);
  const std::string name = recipe::catalog::recipe_display_name(recipe);
  const Time shot_start{500000};
  const Time shot_end{
      500000 + static_cast<std::int64_t>(std::llround(recipe::default_seconds(recipe) * 1e6))};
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
    EXPECT_TRUE(
        std::is_sorted(c.keyframes.begin(), c.keyframes.end(),
                       [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; }));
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

TEST_P(EveryBuiltRecipe, BuildsOneUndoStepOfWellFormedLayersInOneFreshGroup) {
  const Shot shot = GetParam();
  const Project start = scratch_on(shot.canvas);
  const std::string long_text = "\"" + std::string(300, 'w') + "\"";
  for (const char* options : {"", "{}", "{\"style\":\"no_such_look\"}"})
    for (const std::string& text : {std::string(), std::string("\"\""), long_text})
      for (const bool rect : {false, true}) {
        if (shot.recipe == Recipe::gallery_wall &&
            std::string(options).find("no_such") != std::string::npos)
          continue;  // an unknown wall builds nothing
        // Scenes drawn from a catalogue design build nothing without one: they are given one.
        const char* design = shot.recipe == Recipe::comment_reply   ? "reply_bubble"
                             : shot.recipe == Recipe::audio_card    ? "podcast_card"
                             : shot.recipe == Recipe::small_element ? "news_ticker"
                                                                    : nullptr;
        // An end card refuses a look it doesn't have
        // (EndCard.AnUnknownLookIsRefusedWithTheLooksItHas).
        if ((design || shot.recipe == Recipe::clip_compare || shot.recipe == Recipe::end_cta) &&
            std::string(options).find("no_such") != std::string::npos)
          continue;
        const std::string given = design ? std::string("{\"style\":\"") + design + "\"}" : options;
        SCOPED_TRACE(std::string("options ") + given + " text " + text.substr(0, 8) +
                     (rect ? " rect" : ""));
        expect_sound_build(start, shot.recipe, call_for(shot.recipe, given, text, rect));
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

// Each look of the card recipes, with its options as written, every declared option given the
// wrong JSON kind or an absurd value, and lists far too long.
struct Look {
  Recipe recipe;
  std::string style;  // empty: the recipe has no looks; "board/NAME": the board design NAME
};

void PrintTo(const Look& l, std::ostream* os) {
  *os << recipe::catalog::recipe_id_name(l.recipe) << " " << l.style;
}

class EveryLook : public ::testing::TestWithParam<Look> {};

// Options that hold the wrong kinds or absurd values, for the recipe's declared options.
std::vector<nlohmann::json> bad_options(Recipe r) {
  using nlohmann::json;
  const json long_list = std::vector<std::string>(10000, "Item");
  if (r == Recipe::saas_scene)
    return {json{{"title", 7},
                 {"items", {{"a", 1}}},
                 {"checks", json::array({1})},
                 {"color", "abc"},
                 {"ink", 5},
                 {"size", "big"},
                 {"steps", -5},
                 {"background", 3},
                 {"avatars", {{"x", 1}}},
                 {"handle", false},
                 {"comment", nullptr},
                 {"core", "#12"},
                 {"value", json::array()},
                 {"label", json::object()},
                 {"points", -3},
                 {"map", 7},
                 {"from", 1},
                 {"to", 2},
                 {"time", 3},
                 {"distance", 4},
                 {"button", 5},
                 {"chapters", {{"x", 1}}},
                 {"starts", "-1, 1e30, nan"}},
            json{{"items", long_list},
                 {"chapters", long_list},
                 {"steps", 1e9},
                 {"checks", "0,1e30,inf,-0,0.0001"},
                 {"points", 1e30},
                 {"size", 1e30},
                 {"title", ""},
                 {"value", "abc"}}};
  if (r == Recipe::feature_display)
    return {json{{"heading", ""},
                 {"description", 5},
                 {"icon", "no-such-icon"},
                 {"app_icon", 7},
                 {"stat", json::array()},
                 {"number", {{"n", 1}}},
                 {"tag", 3},
                 {"size", -2}},
            json{{"heading", std::string(300, 'W')},
                 {"description", std::string(2000, 'd')},
                 {"app_icon", json::array({"nowhere.png"})},
                 {"stat", std::string(200, '9')},
                 {"number", std::string(200, '1')},
                 {"tag", std::string(300, 't')},
                 {"size", 1e30}}};
  if (r != Recipe::tier_list) {
    // The options the card family reads, each of the wrong kind, then absurd.
    json wrong = json::object(), absurd = json::object();
    for (const char* key : {"active",
                            "app_name",
                            "brand",
                            "button",
                            "button_2",
                            "code",
                            "company",
                            "cons",
                            "designation",
                            "discount",
                            "discount_label",
                            "done",
                            "ends_in",
                            "handle",
                            "heading",
                            "index",
                            "items",
                            "keyword",
                            "lines",
                            "model",
                            "name",
                            "number",
                            "price",
                            "product_name",
                            "product_type",
                            "pros",
                            "qr_url",
                            "rating",
                            "rating_text",
                            "title",
                            "unit",
                            "url",
                            "was_price",
                            "x",
                            "y",
                            "size",
                            "background",
                            "store_1",
                            "store_2"})
      wrong[key] = json{{"k", 1}};
    absurd = {{"items", long_list},
              {"pros", long_list},
              {"cons", long_list},
              {"lines", long_list},
              {"price", "abc"},
              {"was_price", "-1e30"},
              {"done", -5},
              {"active", -5},
              {"count", -3},
              {"rating", 1e30},
              {"index", -7},
              {"ends_in", "99999999999:99:99"},
              {"title", ""},
              {"heading", ""},
              {"name", ""},
              {"size", 1e30},
              {"x", 1e30},
              {"y", -1e30},
              {"qr_url", std::string(100000, 'q')}};
    return {wrong, absurd};
  }
  return {
      json{{"tiers", "S"}, {"words", {{"a", 1}}}},
      json{{"tiers", std::vector<json>(10000, json{{"name", "T"},
                                                   {"items", json::array({{{"text", "x"}}, 5})}})}},
      json{{"tiers",
            json::array({json{{"name", "S"},
                              {"items", std::vector<json>(10000, json{{"text", "Item"}})}}})}},
      json{{"words", long_list}}};
}

TEST_P(EveryLook, BuildsSoundlyWithGoodAndBadOptions) {
  const Look look = GetParam();
  std::vector<nlohmann::json> forms{nlohmann::json::object()};
  for (nlohmann::json& bad : bad_options(look.recipe)) forms.push_back(std::move(bad));
  for (const Canvas& canvas : canvases) {
    const Project start = scratch_on(canvas);
    for (nlohmann::json options : forms) {
      if (look.style.starts_with("board/")) {
        options["style"] = "board";
        options["design"] = look.style.substr(6);
      } else if (!look.style.empty()) {
        options["style"] = look.style;
      }
      const std::string text = options.dump();
      SCOPED_TRACE(std::string(canvas.name) + " " + text.substr(0, 120));
      expect_sound_build(start, look.recipe, call_for(look.recipe, text, "", false));
      // However long the lists, a card stays a card.
      qm_core::edit::Document doc(start);
      ASSERT_TRUE(doc.apply(call_for(look.recipe, text, "", false)));
      EXPECT_LE(added(start, doc.project()).size(), 200u);
    }
  }
}

std::vector<Look> looks() {
  std::vector<Look> out{{Recipe::tier_list, ""}};
  for (const char* s : {"task_checklist", "stepper", "comment_wall", "money_back_seal",
                        "directions_route", "chapter_progress"})
    out.push_back({Recipe::saas_scene, s});
  namespace lo = qm_core::catalog::layouts;
  for (const auto& [name, _] : lo::board_designs())
    out.push_back({Recipe::saas_scene, "board/" + name});
  for (const auto& [name, _] : lo::twin_layouts()) out.push_back({Recipe::clip_compare, name});
  for (const auto& [name, _] : lo::comment_overlay_styles())
    out.push_back({Recipe::comment_reply, name});
  for (const auto& [name, _] : lo::audio_player_styles()) out.push_back({Recipe::audio_card, name});
  for (const auto& [name, _] : lo::ticker_styles()) out.push_back({Recipe::small_element, name});
  for (const char* s : {"single", "label", "icon_only", "dot", "tag", "menu", "selected", "remove",
                        "button", "count", "split", "person"})
    out.push_back({Recipe::chip_set, s});
  for (const std::string_view s : recipe::feature_display_layouts())
    out.push_back({Recipe::feature_display, std::string(s)});
  for (const std::string_view s : recipe::end_card_layouts())
    out.push_back({Recipe::end_cta, std::string(s)});
  const std::pair<Recipe, std::vector<const char*>> families[] = {
      {Recipe::checklist,
       {"ticking", "side_panel", "countdown", "pros_cons", "staggered", "numbered", "timeline",
        "progress"}},
      {Recipe::callout, {"arrow_label", "circle", "spotlight", "pins", "tooltip", "pointer"}},
      {Recipe::product_title,
       {"classic_stack",  "accent_bar",       "heavy_display",   "highlighter",
        "index_number",   "editorial_italic", "spec_label",      "white_card",
        "mono_terminal",  "neon_glow",        "gradient_model",  "icon_spec_line",
        "pill_divider",   "staircase",        "tab_lower_third", "frosted_glass",
        "condensed_bold", "right_aligned",    "centered_serif",  "luxury_hairline"}},
      {Recipe::moment_title,
       {"big_quote", "photo_filled_text", "big_stat", "hook_question", "pros_and_cons",
        "numbered_steps", "full_bleed_bands", "strikethrough_correction", "how_it_works",
        "icon_step", "recap_row"}},
      {Recipe::presenter_card,
       {"pill_lower_third", "split_card", "overlap_bar", "color_block", "photo_poster",
        "portrait_card"}},
  };
  for (const auto& [recipe, styles] : families)
    for (const char* s : styles) out.push_back({recipe, s});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Looks, EveryLook, ::testing::ValuesIn(looks()),
                         [](const ::testing::TestParamInfo<Look>& info) {
                           std::string name =
                               recipe::catalog::recipe_id_name(info.param.recipe) +
                               (info.param.style.empty() ? "" : "_" + info.param.style);
                           std::replace(name.begin(), name.end(), '/', '_');
                           return name;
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
      // At least 24 px, except that a rect shorter than 36 px holds 1.5 × S at most.
      {"a tiny rect", 16.0f / 9, {0, 0, 0.01f, 0.01f}, 7.2f},
      {"a thin strip", 16.0f / 9, {0, 0, 1, 0.02f}, 14.4f},
      {"a strip 43 px tall", 16.0f / 9, {0, 0, 1, 0.04f}, 24},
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
      {Recipe::blur_rise, "Blur rise", 3},
      {Recipe::clip_compare, "Before & After", 6},
      {Recipe::led_sign, "Led sign", 3},
      {Recipe::saas_scene, "Saas scene", 4},
      {Recipe::punch_in, "Punch in", 1},
      {Recipe::wipe, "Wipe", 0.8f},
      {Recipe::scroll_brake, "Scroll brake", 3.5f},
      {Recipe::kicker_headline, "Kicker headline", 3},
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

// A board that names no design the catalogue holds is refused with the name, not added empty;
// a design it holds is added.
TEST(RecipeCatalogue, ABoardNamingNoKnownDesignIsRefused) {
  const Project p = project({});
  struct Case {
    nlohmann::json design;  // null: not given
    std::string refusal;  // empty: added
  };
  const Case cases[] = {
      {"no_such_design", "no board design \"no_such_design\""},
      {"Typed_Prompt", "no board design \"Typed_Prompt\""},
      {nullptr, "the board needs a design"},
      {7, "the board needs a design"},
      {"", "the board needs a design"},
      {"typed_prompt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.design.dump());
    recipe::RecipeAdd args;
    args.recipe = Recipe::saas_scene;
    args.options["style"] = qm_core::rec::JsonValue(nlohmann::json("board"));
    if (!c.design.is_null()) args.options["design"] = qm_core::rec::JsonValue(c.design);
    const Result r = recipe::run(p, args);
    if (c.refusal.empty()) {
      ASSERT_TRUE(r) << refusal(r);
      EXPECT_FALSE(r->empty());
    } else {
      ASSERT_FALSE(r);
      EXPECT_TRUE(r.error().message().starts_with(c.refusal)) << r.error().message();
    }
  }
  // Other scenes of the recipe don't name a design.
  recipe::RecipeAdd plain;
  plain.recipe = Recipe::saas_scene;
  EXPECT_TRUE(recipe::run(p, plain));
}

// One recipe built straight into a builder over the whole 16:9 canvas.
recipe::RecipeBuilder built(Recipe r, const recipe::RecipeAdd& args, float seconds = 3,
                            recipe::CanvasRect rect = {0, 0, 1, 1}) {
  recipe::RecipeBuilder b = builder(16.0f / 9, rect);
  b.duration = seconds;
  recipe::build_recipe(r, b, args);
  return b;
}

const TextContent& text_at(const recipe::RecipeBuilder& b, std::size_t i) {
  return std::get<TextContent>(*b.clips.at(i).content);
}

recipe::RecipeAdd with_text(std::optional<std::string> text, std::vector<std::string> words = {},
                            std::vector<float> values = {}) {
  recipe::RecipeAdd a;
  a.text = std::move(text);
  a.words = std::move(words);
  a.values = std::move(values);
  return a;
}

template <class T>
const T& effect_of(const recipe::RecipeBuilder& b, std::size_t i) {
  return std::get<T>(*text_at(b, i).effect);
}

TEST(TitleRecipes, TimingRulesAtTheirLimits) {
  namespace fx = qm_core::model::clip::text_effect;
  // Typing speed: characters over 55% of the shot, held to 6..40 a second.
  EXPECT_EQ(effect_of<fx::Typewriter>(built(Recipe::typewriter, with_text("ab")), 0).speed, 6);
  EXPECT_EQ(
      effect_of<fx::Typewriter>(built(Recipe::typewriter, with_text(std::string(300, 'x'))), 0)
          .speed,
      40);
  EXPECT_NEAR(
      effect_of<fx::Typewriter>(built(Recipe::typewriter, with_text(std::string(33, 'x'))), 0)
          .speed,
      20, 1e-4);

  // A word cycle too short for its words still holds and changes for 0.1 s each.
  const auto one = built(Recipe::word_cycle, with_text(std::nullopt, {"now"}), 0.4f);
  EXPECT_EQ(effect_of<fx::Cycle>(one, 1).hold, Time{100000});
  EXPECT_EQ(effect_of<fx::Cycle>(one, 1).change, Time{100000});
  const auto plain = built(Recipe::word_cycle, with_text(std::nullopt));
  EXPECT_EQ(text_at(plain, 0).text, "Edit");
  EXPECT_EQ(effect_of<fx::Cycle>(plain, 1).words,
            (std::vector<std::string>{"fast", "smart", "yours"}));
  EXPECT_EQ(text_at(plain, 1).text, "fast");

  // A counter shows a decimal only for a fractional target, and a label only for a text.
  const auto half = built(Recipe::counter, with_text(std::nullopt, {}, {2.5f}));
  EXPECT_EQ(effect_of<fx::Counter>(half, 0).to, 2.5);
  EXPECT_EQ(effect_of<fx::Counter>(half, 0).decimals, 1);
  EXPECT_EQ(half.clips.size(), 1u);
  const auto thousand = built(Recipe::counter, with_text("signups"));
  EXPECT_EQ(effect_of<fx::Counter>(thousand, 0).to, 1000);
  EXPECT_EQ(effect_of<fx::Counter>(thousand, 0).decimals, 0);
  EXPECT_EQ(thousand.clips.size(), 2u);

  // The glitch's last keys stay past a short shot; the command pulls them onto its end.
  Project p = project({});
  recipe::RecipeAdd glitch = with_text(std::nullopt);
  glitch.recipe = Recipe::glitch_title;
  glitch.duration = Time{500000};
  const auto raw = built(Recipe::glitch_title, glitch, 0.5f);
  EXPECT_EQ(raw.clips[0].keyframes.back().time, Time{700000});
  const Result r = recipe::run(p, glitch);
  ASSERT_TRUE(r) << refusal(r);
  const Project after = applied(p, *r);
  EXPECT_EQ(after.timeline.clips.at(0).keyframes.back().time, Time{500000});
}

TEST(TitleRecipes, TextIsSplitIntoRunsLinesAndWords) {
  const auto single = built(Recipe::editorial, with_text("Bold"));
  ASSERT_EQ(text_at(single, 0).spans.size(), 2u);
  EXPECT_EQ(text_at(single, 0).spans[0].text, "");
  EXPECT_EQ(text_at(single, 0).spans[1].text, "Bold");
  EXPECT_EQ(text_at(single, 0).spans[1].font, "Georgia");
  const auto two = built(Recipe::editorial, with_text("Make  it move"));
  EXPECT_EQ(text_at(two, 0).spans[0].text, "Make it ");
  EXPECT_EQ(text_at(two, 0).spans[1].text, "move");

  struct Lines {
    const char* text;
    std::vector<std::string> want;
  };
  const Lines cases[] = {
      {"a\nmuch longer middle line\nc", {"a", "much longer middle line", "c"}},
      {"four five nine tree lamp bird", {"four", "five", "nine", "tree lamp bird"}},
      {"one two six ten red bed", {"one two", "six ten", "red bed"}},
      {"", {""}},
  };
  for (const Lines& c : cases) {
    const auto b = built(Recipe::line_reveal, with_text(c.text));
    std::vector<std::string> got;
    for (std::size_t i = 0; i < b.clips.size(); ++i) got.push_back(text_at(b, i).text);
    EXPECT_EQ(got, c.want) << c.text;
    EXPECT_EQ(text_at(b, b.clips.size() - 1).color, b.accent) << "the last line is accented";
  }
  EXPECT_TRUE(recipe::balance_lines("   ", 3).empty());
  EXPECT_EQ(recipe::balance_lines("aa bb cc", 1), (std::vector<std::string>{"aa bb cc"}));

  // Of equally long words the last is the highlighted one.
  const auto stack = built(Recipe::kinetic_stack, with_text(std::nullopt, {"abc", "def", "ghi"}));
  const auto& spans = text_at(stack, 0).spans;
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].text, "abc\n");
  EXPECT_FALSE(spans[1].color);
  EXPECT_EQ(spans[2].color, stack.accent);
  EXPECT_EQ(spans[2].weight, 900);
  EXPECT_EQ(spans[1].weight, 600);
}

TEST(TitleRecipes, QuoteAndLowerThirdLayers) {
  EXPECT_EQ(built(Recipe::quote, with_text("Less is more")).clips.size(), 2u);
  recipe::RecipeAdd signed_quote = with_text("Less is more");
  signed_quote.subtitle = "Ada";
  const auto q = built(Recipe::quote, signed_quote);
  ASSERT_EQ(q.clips.size(), 3u);
  EXPECT_EQ(text_at(q, 2).text, "\u2014 Ada");
  // The stacked column is centred on the rect, the attribution below the quote.
  EXPECT_LT(q.clips[0].transform.y, q.clips[1].transform.y);
  EXPECT_LT(q.clips[1].transform.y, q.clips[2].transform.y);

  // A small rect's lower third keeps its name at 28 px.
  const auto small = built(Recipe::lower_third, with_text("Ada"), 3, {0, 0, 0.1f, 0.1f});
  EXPECT_EQ(text_at(small, 1).size, 28);
  EXPECT_EQ(text_at(small, 2).text, "Founder");
  EXPECT_EQ(text_at(small, 2).size, 0.62f * 28);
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
      {"uneven gaps",
       {block_root(1, 100, 200, 300, 120), block_root(2, 424, 200, 200, 80),
        block_root(3, 700, 200, 100, 40)}},
      {"a gap wider than any block", {block_root(1, 0, 0, 50, 50), block_root(2, 400, 0, 50, 50)}},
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
    // A block's frame takes in its padding: the padded block lines up 14 px after the first,
    // and in one row its layer stays where it was.
    recipe::RecipeBuilder b = solved_blocks({block_root(1, 100, 200, 300, 120), padded});
    const std::vector<Clip> before = b.clips;
    recipe::merge_layout_roots(b);
    ASSERT_EQ(b.roots.size(), 1u);
    EXPECT_FLOAT_EQ(b.roots[0].node.gap, 14);
    for (std::size_t i = 0; i < before.size(); ++i)
      EXPECT_NEAR(b.clips[i].transform.x * 1920, before[i].transform.x * 1920, 0.5f) << i;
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

using nlohmann::json;

// The inputs the recipe_add schema documents, each with a base value and another one.
struct Input {
  const char* key;
  json base, other;
};
const Input inputs[] = {
    {"text", "Plan the launch", "Ship it"},
    {"subtitle", "Every Friday", "Free for teams"},
    {"words", json::array({"fast", "clear", "yours"}),
     json::array({"alpha", "beta", "gamma", "delta"})},
    {"values", json::array({0.3, 0.6}), json::array({0.9, 0.1, 0.5})},
    {"color", "#FFFFFF", "#12AB34"},
    {"accent", "#FF3366", "#3355FF"},
    {"rect", json{{"x", 0.0}, {"y", 0.0}, {"width", 1.0}, {"height", 1.0}},
     json{{"x", 0.1}, {"y", 0.2}, {"width", 0.6}, {"height", 0.5}}},
};

std::vector<Clip> build(const Project& start, Recipe r, const json& args) {
  json a = args;
  a["recipe"] = recipe::catalog::recipe_id_name(r);
  a["start"] = 500000;
  auto call =
      qm_core::rec::from_text<CommandCall>(json{{"command", "recipe_add"}, {"args", a}}.dump());
  EXPECT_TRUE(call) << (call ? std::string() : call.error().message);
  if (!call) return {};
  qm_core::edit::Document doc(start);
  if (!doc.apply(*call)) return {};
  return without_ids(added(start, doc.project()));
}

// The inputs a recipe's own description names (`text`, `subtitle`, ...).
std::set<std::string> named_inputs(Recipe r) {
  const auto& desc = describe(static_cast<const Recipe*>(nullptr));
  const std::string text(desc.values[static_cast<std::size_t>(r)].description);
  std::set<std::string> out;
  for (const Input& in : inputs)
    if (text.find(std::string("`") + in.key + "`") != std::string::npos) out.insert(in.key);
  return out;
}

// Every recipe, every input its description names reaches its layers: another value of it
// builds other layers, given alone (so an input that stands in for another, like `text` for
// `words`, counts) or with all the others (so one that only shows beside another does).
TEST(RecipeInputs, EveryInputARecipeNamesChangesItsLayers) {
  const Project start = scratch_on(canvases[0]);
  json all = json::object();
  for (const Input& in : inputs) all[in.key] = in.base;
  for (const Recipe r : built_recipes()) {
    const std::string name = recipe::catalog::recipe_id_name(r);
    SCOPED_TRACE(name);
    if (build(start, r, json::object()).empty()) continue;  // needs a design or footage of its own
    const auto with_all = build(start, r, all);
    std::string reads;
    for (const Input& in : inputs) {
      json other = all;
      other[in.key] = in.other;
      const bool alone =
          !(build(start, r, json{{in.key, in.base}}) == build(start, r, json{{in.key, in.other}}));
      if (alone || !(build(start, r, other) == with_all))
        reads += std::string(reads.empty() ? "" : ",") + in.key;
    }
    std::printf("[recipe inputs] %s: %s\n", name.c_str(), reads.c_str());
    for (const std::string& key : named_inputs(r))
      EXPECT_NE(("," + reads + ",").find("," + key + ","), std::string::npos)
          << name << " names `" << key << "` but ignores it";
  }
}

// The checklist shows the items it is given as `words`; the logo reveal shows the logo it is
// given, above the name, and its name and subtitle are centred on one line down the middle.
TEST(RecipeInputs, TheChecklistAndTheLogoRevealShowWhatTheyAreGiven) {
  const Project start = scratch_on(canvases[0]);
  const auto texts = [](const std::vector<Clip>& clips) {
    std::string all;
    for (const Clip& c : clips)
      if (const auto* t = c.content ? std::get_if<TextContent>(&*c.content) : nullptr)
        all += t->text + "|";
    return all;
  };
  const auto list =
      build(start, Recipe::checklist, json{{"words", {"Plan the week", "Ship on Friday"}}});
  EXPECT_NE(texts(list).find("Plan the week"), std::string::npos) << texts(list);
  EXPECT_EQ(texts(list).find("Charge your batteries"), std::string::npos) << texts(list);

  const auto picture = std::find_if(start.media.begin(), start.media.end(), [](const auto& m) {
    return m.kind == qm_core::model::media::MediaKind::image;
  });
  ASSERT_NE(picture, start.media.end());
  const auto reveal = build(
      start, Recipe::logo_reveal,
      json{{"text", "TASKLIGHT"}, {"subtitle", "Out now"}, {"media", {picture->id.to_string()}}});
  const auto logo = std::find_if(reveal.begin(), reveal.end(),
                                 [&](const Clip& c) { return c.media_id == picture->id; });
  ASSERT_NE(logo, reveal.end()) << "the logo given is shown";
  std::vector<float> centres;
  for (const Clip& c : reveal)
    if (c.content && std::holds_alternative<TextContent>(*c.content))
      centres.push_back(c.transform.x + c.transform.width / 2);
  ASSERT_EQ(centres.size(), 2u);
  EXPECT_NEAR(centres[0], 0.5f, 1.0f / 1920) << "the name's box is centred";
  EXPECT_NEAR(centres[1], 0.5f, 1.0f / 1920) << "the subtitle's box is centred";
  EXPECT_NEAR(logo->transform.x + logo->transform.width / 2, 0.5f, 1.0f / 1920);
  EXPECT_LT(logo->transform.y + logo->transform.height, reveal.front().transform.y + 1e-3f);
}

// The letters and digits of every value the layers hold, in lower case and in layer order:
// words split into letters or words across layers, or held by a code layer, still read whole.
std::string shown_letters(const std::vector<Clip>& clips) {
  std::string out;
  for (const Clip& c : clips) {
    if (!c.content) continue;
    for (const char ch : qm_core::rec::to_tree(*c.content).dump())
      if (std::isalnum(static_cast<unsigned char>(ch)))
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  return out;
}

std::vector<std::string> unshown(const Project& start, Recipe r, const json& args) {
  json a = args;
  a["recipe"] = recipe::catalog::recipe_id_name(r);
  a["start"] = 500000;
  auto call =
      qm_core::rec::from_text<CommandCall>(json{{"command", "recipe_add"}, {"args", a}}.dump());
  if (!call || !call->args_if<recipe::RecipeAdd>()) return {"(unread)"};
  return recipe::unshown_inputs(start, *call->args_if<recipe::RecipeAdd>());
}

bool names(const std::vector<std::string>& list, const std::string& key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

// Every recipe given a text and a subtitle shows each, or says by name that it left it out:
// none drops words without a word.
TEST(RecipeInputs, EveryRecipeShowsTheWordsItIsGivenOrNamesThem) {
  const Project start = scratch_on(canvases[0]);
  const json given{{"text", "Quokka harbour"}, {"subtitle", "Mango vista"}};
  for (const Recipe r : built_recipes()) {
    const std::string name = recipe::catalog::recipe_id_name(r);
    SCOPED_TRACE(name);
    const auto clips = build(start, r, given);
    if (clips.empty()) continue;  // needs a design or footage of its own
    const std::string letters = shown_letters(clips);
    const auto left = unshown(start, r, given);
    const bool text_shown =
        letters.find("quokka") != std::string::npos && letters.find("harbour") != std::string::npos;
    const bool subtitle_shown =
        letters.find("mango") != std::string::npos && letters.find("vista") != std::string::npos;
    EXPECT_TRUE(text_shown || names(left, "text")) << letters;
    EXPECT_TRUE(subtitle_shown || names(left, "subtitle")) << letters;
    // A value said to be left out is truly absent.
    EXPECT_FALSE(text_shown && names(left, "text"));
    EXPECT_FALSE(subtitle_shown && names(left, "subtitle"));
  }
}

// The end card and the checklist show the words they are given where their look has a place
// for them, and name what their look leaves out.
TEST(RecipeInputs, TheEndCardAndTheChecklistUseTheirWordsOrNameThem) {
  const Project start = scratch_on(canvases[0]);
  struct Row {
    const char* name;
    Recipe recipe;
    json args;
    std::vector<std::string> shown;  // lower-case letters that must show
    std::vector<std::string> left;  // what it must name as left out
  };
  const json end_words{{"text", "Tasklight"}, {"subtitle", "Plan less"}};
  const auto with = [](json args, json options) {
    args["options"] = std::move(options);
    return args;
  };
  const Row rows[] = {
      {"end card, heading layout",
       Recipe::end_cta,
       with(end_words, {{"style", "thanks_watching"}}),
       {"tasklight", "planless"},
       {}},
      {"end card, app layout",
       Recipe::end_cta,
       with(end_words, {{"style", "app_listing"}}),
       {"tasklight", "planless"},
       {}},
      {"end card, its own heading wins",
       Recipe::end_cta,
       with(end_words, {{"style", "thanks_watching"}, {"heading", "Bye now"}}),
       {"byenow"},
       {"text"}},
      {"end card, store badges", Recipe::end_cta, end_words, {}, {"text", "subtitle"}},
      {"checklist, progress title",
       Recipe::checklist,
       with(json{{"words", {"Sign up", "Invite"}}}, {{"style", "progress"}, {"title", "Onboard"}}),
       {"onboard", "signup", "invite"},
       {}},
      {"checklist, text as the title",
       Recipe::checklist,
       json{{"text", "Onboard"}, {"options", {{"style", "side_panel"}}}},
       {"onboard"},
       {}},
      {"checklist, ticking has no title",
       Recipe::checklist,
       json{{"text", "Onboard"}, {"options", {{"title", "Steps"}}}},
       {},
       {"text", "options.title"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string letters = shown_letters(build(start, row.recipe, row.args));
    for (const std::string& w : row.shown) EXPECT_NE(letters.find(w), std::string::npos) << w;
    const auto left = unshown(start, row.recipe, row.args);
    EXPECT_EQ(left, row.left);
  }
}

// A headline given a box too small for the usual smallest size is drawn at a size the box
// holds: every text of the title recipes stays inside the rect, its letters no taller than
// its own box.
TEST(RecipeInputs, TitlesStayInsideASmallRect) {
  const Project start = scratch_on(canvases[0]);  // 1920 x 1080
  const recipe::CanvasRect rects[] = {
      {0.05f, 0.05f, 0.06f, 0.02f}, {0.55f, 0.05f, 0.3f, 0.05f}, {0.3f, 0.45f, 0.4f, 0.08f}};
  // Designs of several stacked texts, or texts sized apart from the headline, that need more
  // room than these rects.
  const std::set<std::string> taller = {
      "big_stat",          "chapter_numeral", "counter",     "double_outline",
      "glass_lower_third", "kicker_headline", "lower_third", "magazine_cover",
      "picture_in_type",   "poster_block",    "quote",       "split_lower_third",
      "swiss_grid",        "terminal"};
  for (const Recipe r : built_recipes()) {
    if (!(r <= Recipe::slam_in || (r >= Recipe::kicker_headline && r <= Recipe::lower_third) ||
          recipe::is_title_style(r)))
      continue;
    const std::string name = recipe::catalog::recipe_id_name(r);
    if (taller.contains(name)) continue;
    for (const auto& rect : rects) {
      SCOPED_TRACE(name + " in " + std::to_string(rect.width * 1920) + " x " +
                   std::to_string(rect.height * 1080) + " px");
      const json given = {
          {"text", "Tasklight"},
          {"subtitle", "Plan less"},
          {"rect", {{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}}}};
      for (const Clip& c : build(start, r, given)) {
        const auto* t = c.content ? std::get_if<TextContent>(&*c.content) : nullptr;
        if (!t) continue;
        const auto& b = c.transform;
        const float px = 1.0f / 1080;
        EXPECT_GE(b.y, rect.y - px) << t->text;
        EXPECT_LE(b.y + b.height, rect.y + rect.height + px) << t->text;
        EXPECT_GE(b.x, rect.x - px) << t->text;
        EXPECT_LE(b.x + b.width, rect.x + rect.width + px) << t->text;
        EXPECT_LE(t->size, b.height * 1080 + 0.5f) << t->text << " at " << t->size << " px";
      }
    }
  }
}

// The `options.KEY` names a text holds, and its other words in backticks or double quotes
// (the values it names).
std::pair<std::set<std::string>, std::set<std::string>> backticked(std::string_view text) {
  std::set<std::string> keys, words;
  for (const char mark : {'`', '"'})
    for (std::size_t at = text.find(mark); at != std::string_view::npos;) {
      const std::size_t end = text.find(mark, at + 1);
      if (end == std::string_view::npos) break;
      const std::string word(text.substr(at + 1, end - at - 1));
      if (word.starts_with("options."))
        keys.insert(word.substr(8));
      else
        words.insert(word);
      at = text.find(mark, end + 1);
    }
  return {keys, words};
}

// Every option a recipe looks up when built as it comes is named, with what it does, in the
// recipe's own description (the keys every title style or every card recipe shares: in the
// description of `options`); and every option a description names is one the recipe looks up,
// as it comes or in one of the looks the description names.
TEST(RecipeInputs, EveryOptionARecipeReadsIsDescribed) {
  const Project start = scratch_on(canvases[0]);
  std::string shared;
  for (const auto& f : describe(static_cast<const recipe::RecipeAdd*>(nullptr)).fields)
    if (f.key == "options") shared = f.description;
  const auto shared_keys = backticked(shared).first;
  ASSERT_FALSE(shared_keys.empty());
  const auto& recipes = describe(static_cast<const Recipe*>(nullptr));
  for (const Recipe r : built_recipes()) {
    const std::string name = recipe::catalog::recipe_id_name(r);
    SCOPED_TRACE(name);
    const auto [named, words] = backticked(recipes.values[static_cast<std::size_t>(r)].description);
    std::set<std::string> heard;
    {
      recipe::HeardOptionKeys as_it_comes;
      build(start, r, json::object());
      heard = as_it_comes.keys();
    }
    for (const std::string& key : heard)
      EXPECT_TRUE(named.contains(key) || shared_keys.contains(key))
          << "reads options." << key << " undescribed";
    for (const std::string& look : words)
      for (const char* key : {"style", "look"}) {
        recipe::HeardOptionKeys in_a_look;
        build(start, r, json{{"options", {{key, look}}}});
        heard.insert(in_a_look.keys().begin(), in_a_look.keys().end());
      }
    for (const std::string& key : named)
      EXPECT_TRUE(heard.contains(key)) << "names options." << key << " but never reads it";
  }
}

}  // namespace recipe_build_test
