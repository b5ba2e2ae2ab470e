// Recipes drawn from catalogue designs: board designs and their recolouring, the conversion of
// design and widget nodes, chips, and the comment, audio card and small element scenes. Every
// icon a design names is in the icon set, and every text a design names takes its option.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/build_recipe.hpp"
#include "commands/recipe/chips.hpp"
#include "commands/recipe/design_board.hpp"
#include "commands/recipe/design_nodes.hpp"
#include "commands/recipe/explainer.hpp"
#include "commands/recipe/layout_nodes.hpp"
#include "qm/core/catalog/icons.hpp"
#include "qm/core/catalog/layouts.hpp"
#include "support/clip_fixtures.hpp"

namespace recipe_design_test {

using namespace qm_test::clips;
namespace recipe = qm_core::commands::recipe;
namespace lo = qm_core::catalog::layouts;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::TextContent;
using recipe::Recipe;

// Builders keep a pointer to the project and are returned by value from build(), so the project
// has to outlive them. A static one does, and being const it can be shared by all tests.
const Project& empty_project() {
  static const Project p = project({});
  return p;
}

// Builds a 4 s recipe with a builder accent that differs from the catalogues' #2F6BFF, so a test
// can tell which of the two a layer took.
recipe::RecipeBuilder build(Recipe r, const recipe::RecipeAdd& args, float aspect = 16.0f / 9) {
  recipe::RecipeBuilder b;
  b.project = &empty_project();
  b.aspect = aspect;
  b.duration = 4;
  b.accent = "#E7226C";
  recipe::build_recipe(r, b, args);
  return b;
}

recipe::RecipeAdd args_with(nlohmann::json options) {
  recipe::RecipeAdd a;
  // Every top-level key of the object becomes one option. Fields outside the options, such as the
  // accent and text, are set by the caller afterwards.
  for (auto& [k, v] : options.items()) a.options[k] = qm_core::rec::JsonValue(v);
  return a;
}

// The layers with their ids cleared, to compare two builds.
std::vector<Clip> layers(const recipe::RecipeBuilder& b) {
  // Ids differ from build to build, so both the clip's and its groups' ids have to be cleared or
  // no two builds would compare equal. The work is done on a copy, so the builder keeps its ids.
  std::vector<Clip> out = b.clips;
  for (Clip& c : out) {
    c.id = ClipId{};
    if (c.group) {
      c.group->id = GroupId{};
      for (auto& p : c.group->parts) p.id = GroupId{};
    }
  }
  return out;
}

// Texts come in layer order with repeats kept, so tests can count how often a text is shown.
std::vector<std::string> texts(const recipe::RecipeBuilder& b) {
  std::vector<std::string> out;
  for (const Clip& c : b.clips)
    if (c.content)
      if (const auto* t = std::get_if<TextContent>(&*c.content)) out.push_back(t->text);
  return out;
}

// Every colour a layer is drawn with, text colours apart.
std::vector<std::string> paint_colours(const Clip& c) {
  // Colours are returned as written, with any alpha digits, so callers looking for a base colour
  // must compare by prefix. A text layer gives an empty list.
  std::vector<std::string> out;
  if (!c.content) return out;
  if (const auto* s = std::get_if<ShapeContent>(&*c.content)) {
    if (s->fill) out.push_back(*s->fill);
    if (s->stroke) out.push_back(*s->stroke);
    if (s->gradient) {
      out.push_back(s->gradient->from);
      out.push_back(s->gradient->to);
    }
  }
  return out;
}

// Compares without regard to case, so "#2f6bff14" starts with "#2F6BFF". The casts are needed
// because toupper is undefined for negative char values.
bool starts_with_ci(const std::string& c, std::string_view prefix) {
  if (c.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(c[i])) !=
        std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// Each catalogue design as the call that builds it.
struct DesignCall {
  // One entry holds all that is needed to build a design, plus a name for the failure trace.
  Recipe recipe;
  nlohmann::json options;
  std::string name;
};

// Walks the catalogues themselves, so a newly added design is tested without touching this file.
// Boards need style "board" plus a design option; the others use their id as the style. Twin
// layouts are listed twice, once per clip direction.
std::vector<DesignCall> design_calls() {
  std::vector<DesignCall> out;
  for (const auto& [id, _] : lo::board_designs())
    out.push_back({Recipe::saas_scene, {{"style", "board"}, {"design", id}}, "board " + id});
  for (const auto& [id, _] : lo::twin_layouts())
    for (const char* clips : {"vertical", "horizontal"})
      out.push_back(
          {Recipe::clip_compare, {{"style", id}, {"clips", clips}}, "compare " + id + " " + clips});
  for (const auto& [id, _] : lo::comment_overlay_styles())
    out.push_back({Recipe::comment_reply, {{"style", id}}, "comment " + id});
  for (const auto& [id, _] : lo::audio_player_styles())
    out.push_back({Recipe::audio_card, {{"style", id}}, "audio " + id});
  for (const auto& [id, _] : lo::ticker_styles())
    out.push_back({Recipe::small_element, {{"style", id}}, "small " + id});
  return out;
}

// Appends to both lists, a node before its kids, and doesn't clear what is already there, so
// several trees can be gathered in one pair of lists.
void scene_fields(const lo::SceneNode& n, std::vector<std::string>& fields,
                  std::vector<std::string>& icons) {
  if (n.field) fields.push_back(*n.field);
  if (n.icon) icons.push_back(*n.icon);
  for (const auto& k : n.kids) scene_fields(k, fields, icons);
}

// Widget nodes are a variant, so each kind is tested in turn. Box and Layered hold kids and are
// walked further; a new kind with kids would need its own branch here or its names would go
// unchecked.
void widget_fields(const lo::WidgetNode& n, std::vector<std::string>& fields,
                   std::vector<std::string>& icons) {
  namespace w = lo::widget;
  if (const auto* t = std::get_if<w::Text>(&n); t && t->field) fields.push_back(*t->field);
  if (const auto* i = std::get_if<w::Ic>(&n)) icons.push_back(i->name);
  if (const auto* b = std::get_if<w::Box>(&n))
    for (const auto& k : b->kids) widget_fields(k, fields, icons);
  if (const auto* l = std::get_if<w::Layered>(&n))
    for (const auto& k : l->kids) widget_fields(*k.n, fields, icons);
}

void style_fields(const lo::WidgetStyle& s, std::vector<std::string>& fields,
                  std::vector<std::string>& icons) {
  for (const auto& r : s.roots) widget_fields(r.node, fields, icons);
}

// After named_in the fields are sorted and unique, while icons may repeat.
struct Named {
  std::vector<std::string> fields, icons;
};

// Finds the design behind a call and gathers the names from all its forms. Lookups use at(), which
// throws on an unknown id, so this is meant for entries from design_calls().
Named named_in(const DesignCall& d) {
  Named out;
  // A board's id is in the design option, because its style just says "board". For the rest the
  // style is the id.
  const std::string id = d.options.contains("design") ? d.options["design"].get<std::string>()
                                                      : d.options["style"].get<std::string>();
  if (d.recipe == Recipe::saas_scene) {
    const auto& design = lo::board_designs().at(id);
    scene_fields(design.wide, out.fields, out.icons);
    // The tall form is optional. When present its names count too, even if they differ from the
    // wide form's.
    if (design.tall) scene_fields(*design.tall, out.fields, out.icons);
  } else if (d.recipe == Recipe::clip_compare) {
    const auto& layout = lo::twin_layouts().at(id);
    // A twin layout has four boards: wide and tall, each for vertical and horizontal clips. Icons
    // can sit in a layer's widget tree or be named on the layer itself.
    for (const auto* board : {&layout.wide.vertical, &layout.wide.horizontal, &layout.tall.vertical,
                              &layout.tall.horizontal})
      for (const auto& l : board->layers) {
        if (l.node) widget_fields(*l.node, out.fields, out.icons);
        if (l.name) out.icons.push_back(*l.name);
      }
  } else if (d.recipe == Recipe::comment_reply) {
    style_fields(lo::comment_overlay_styles().at(id), out.fields, out.icons);
  } else {
    const auto& all =
        d.recipe == Recipe::audio_card ? lo::audio_player_styles() : lo::ticker_styles();
    const auto& shapes = all.at(id);
    // Either shape may be missing from a design, so each is tested before it is read.
    if (shapes.h) style_fields(*shapes.h, out.fields, out.icons);
    if (shapes.v) style_fields(*shapes.v, out.fields, out.icons);
  }
  // unique() removes only neighbouring repeats, so the sort must come first. It spares the field
  // test from building the same field twice.
  std::sort(out.fields.begin(), out.fields.end());
  out.fields.erase(std::unique(out.fields.begin(), out.fields.end()), out.fields.end());
  return out;
}

// The first check guards the loop below: with an empty catalogue the loop would pass without
// having built any of that recipe's designs.
TEST(DesignCatalogues, EveryDesignBuildsAndEveryIconItNamesIsInTheIconSet) {
  const auto calls = design_calls();
  // Each catalogue the recipes here draw from ships designs.
  for (const Recipe r : {Recipe::saas_scene, Recipe::clip_compare, Recipe::comment_reply,
                         Recipe::audio_card, Recipe::small_element})
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [&](const DesignCall& d) { return d.recipe == r; }));
  for (const DesignCall& d : calls) {
    SCOPED_TRACE(d.name);
    for (const std::string& icon : named_in(d).icons)
      EXPECT_NE(qm_core::catalog::icon_by_name(icon), nullptr) << icon;
    // Wide, tall and square canvases are all built, since the design may pick a different form for
    // each and none may come out empty.
    for (const float aspect : {16.0f / 9, 9.0f / 16, 1.0f})
      EXPECT_FALSE(build(d.recipe, args_with(d.options), aspect).clips.empty()) << aspect;
  }
}

// Each named field is set by itself, in both shapes, so a field that exists in the wide form has
// to work in the tall one as well.
TEST(DesignCatalogues, EveryFieldChangesTheBuiltTextWhenItsOptionIsGiven) {
  for (const DesignCall& d : design_calls())
    for (const std::string& field : named_in(d).fields)
      for (const float aspect : {16.0f / 9, 9.0f / 16}) {
        SCOPED_TRACE(d.name + " field " + field);
        // The plain build must not contain the marker text, or finding it in the second build
        // would prove nothing.
        const auto plain = texts(build(d.recipe, args_with(d.options), aspect));
        nlohmann::json options = d.options;
        options[field] = "Zebra quartz";
        // The whole layer text has to equal the marker, so a field that split it or added words
        // around it would fail.
        const auto given = texts(build(d.recipe, args_with(options), aspect));
        EXPECT_EQ(std::count(plain.begin(), plain.end(), "Zebra quartz"), 0);
        EXPECT_GE(std::count(given.begin(), given.end(), "Zebra quartz"), 1);
      }
}

// These recipes have no default design: a missing, unknown or numeric name builds nothing. Names
// are matched with case, so "Reply_bubble" isn't reply_bubble.
TEST(DesignCatalogues, UnknownOrMissingDesignsBuildNothing) {
  const std::pair<Recipe, nlohmann::json> cases[] = {
      {Recipe::saas_scene, {{"style", "board"}}},
      {Recipe::saas_scene, {{"style", "board"}, {"design", "no_such_design"}}},
      {Recipe::saas_scene, {{"style", "board"}, {"design", 7}}},
      {Recipe::comment_reply, nlohmann::json::object()},
      {Recipe::comment_reply, {{"style", "Reply_bubble"}}},
      {Recipe::audio_card, {{"style", "nope"}}},
      {Recipe::small_element, {{"style", 3}}},
  };
  for (const auto& [r, options] : cases)
    EXPECT_TRUE(build(r, args_with(options)).clips.empty()) << options.dump();
}

// A six-digit replacement swaps the first seven characters and keeps the alpha, so #2F6BFF14
// becomes #FF000014. An eight-digit one brings its own alpha and replaces the whole colour. A
// three-digit replacement or a colour too short to match leaves the text as it was and returns
// false.
TEST(DesignBoard, ColourPrefixSwaps) {
  struct Case {
    std::string colour, from, to, want;
    bool swapped;
  };
  const Case cases[] = {
      {"#2F6BFF14", "#2F6BFF", "#FF0000", "#FF000014", true},
      {"#2F6BFF", "#2F6BFF", "#FF0000", "#FF0000", true},
      {"#2f6bff14", "#2F6BFF", "#FF000080", "#FF000080", true},
      {"#2F6BFF", "#2F6BFF", "#FF000080", "#FF000080", true},
      {"#FFFFFF2E", "#FFFFFF", "#112233", "#1122332E", true},
      {"#2F6BFF", "#2F6BFF", "#F00", "#2F6BFF", false},
      {"#2F6BF0", "#2F6BFF", "#FF0000", "#2F6BF0", false},
      {"#2F6", "#2F6BFF", "#FF0000", "#2F6", false},
  };
  for (const Case& c : cases) {
    // The function edits its argument in place, so each case works on a copy and the original
    // stays available for the failure message.
    std::string colour = c.colour;
    EXPECT_EQ(recipe::replace_colour_prefix(colour, {c.from, c.to}), c.swapped) << c.colour;
    EXPECT_EQ(colour, c.want) << c.colour << " under " << c.to;
  }
  // Seven characters are compared without regard to case, and alpha digits are ignored. Two equal
  // strings of six characters still don't match, since a full #RRGGBB is required on both sides.
  EXPECT_TRUE(recipe::colour_prefix_eq("#2f6bff", "#2F6BFF99"));
  EXPECT_FALSE(recipe::colour_prefix_eq("#2F6BF", "#2F6BF"));
}

TEST(DesignBoard, TitleSizedTextsTakeTheTitleRuleAndTheRestTheAccent) {
  lo::SceneNode root;
  root.k = "box";
  root.f = "#2F6BFF";
  lo::SceneNode big, small, path;
  big.k = small.k = "text";
  big.c = small.c = "#FFFFFF";
  // 14.4 sits exactly on the limit and counts as title-sized, while 14 falls just below it.
  big.sz = 14.4f;
  small.sz = 14;
  path.k = "path";
  path.stroke = "#2F6BFF80";
  // The kids are copied into the root here, so the fields must be set before this line, and the
  // results are read from root.kids rather than from big, small and path.
  root.kids = {big, small, path};
  const recipe::ColourRule title{"#FFFFFF", "#111111"}, accent{"#2F6BFF", "#FF0000"};
  // A title size of 24 makes 14.4 (0.6 × 24) the smallest title-sized text.
  recipe::recolour_design_tree(root, &title, &accent, 14.4f);
  // Boxes and paths follow the accent rule. The small text does too, but its white doesn't match
  // #2F6BFF, so it stays white.
  EXPECT_EQ(*root.f, "#FF0000");
  EXPECT_EQ(*root.kids[0].c, "#111111");
  EXPECT_EQ(*root.kids[1].c, "#FFFFFF");
  // The stroke's alpha of 80 survives the swap.
  EXPECT_EQ(*root.kids[2].stroke, "#FF000080");
}

// For each board with an accent, no painted layer may keep it, at any alpha, and at least one must
// now be red. Without the second check a build that lost its accent layers would pass.
TEST(DesignBoard, AccentColourReplacesThePlaceholderAccentEverywhere) {
  for (const auto& [id, design] : lo::board_designs()) {
    // Boards that declare no accent have nothing to replace.
    if (!design.accent) continue;
    for (const float aspect : {16.0f / 9, 9.0f / 16}) {
      SCOPED_TRACE(id);
      const auto b = build(
          Recipe::saas_scene,
          args_with({{"style", "board"}, {"design", id}, {"accent_colour", "#FF0000"}}), aspect);
      bool red = false;
      for (const Clip& c : b.clips)
        for (const std::string& colour : paint_colours(c)) {
          EXPECT_FALSE(starts_with_ci(colour, *design.accent)) << colour;
          red = red || starts_with_ci(colour, "#FF0000");
        }
      EXPECT_TRUE(red);
      // The same accent in other letters changes nothing.
      std::string lower = *design.accent;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      const auto same =
          build(Recipe::saas_scene,
                args_with({{"style", "board"}, {"design", id}, {"accent_colour", lower}}), aspect);
      const auto plain =
          build(Recipe::saas_scene, args_with({{"style", "board"}, {"design", id}}), aspect);
      // Equal sizes are asserted first because the loop indexes both lists.
      ASSERT_EQ(same.clips.size(), plain.clips.size());
      for (std::size_t i = 0; i < same.clips.size(); ++i)
        EXPECT_EQ(paint_colours(same.clips[i]), paint_colours(plain.clips[i]));
    }
  }
}

TEST(DesignBoard, ElementsPopInAndScenesStaggerTheirGroups) {
  using qm_core::model::animation::AnimProp;
  // Reports whether a clip animates a property at all, whatever the key times and values.
  const auto has_keys = [](const Clip& c, AnimProp p) {
    return std::any_of(c.keyframes.begin(), c.keyframes.end(),
                       [&](const auto& k) { return k.property == p; });
  };
  const auto seal =
      build(Recipe::saas_scene, args_with({{"style", "board"}, {"design", "sale_seal"}}));
  ASSERT_FALSE(seal.clips.empty());
  for (const Clip& c : seal.clips) EXPECT_TRUE(has_keys(c, AnimProp::Scale));
  // The seal's ring is a stroke without fill: it draws on.
  EXPECT_TRUE(std::any_of(seal.clips.begin(), seal.clips.end(),
                          [&](const Clip& c) { return has_keys(c, AnimProp::Progress); }));

  const auto scene =
      build(Recipe::saas_scene, args_with({{"style", "board"}, {"design", "typed_prompt"}}));
  // Collects the instants on the timeline where an opacity key is 0. A clip's start is added
  // because key times count from it, and the set merges layers that share an instant.
  std::set<std::int64_t> starts;
  for (const Clip& c : scene.clips) {
    EXPECT_TRUE(has_keys(c, AnimProp::Y));
    for (const auto& k : c.keyframes)
      if (k.property == AnimProp::Opacity && k.value == 0) starts.insert(c.start.us + k.time.us);
  }
  // Heading, prompt and button come in 0.08 s apart.
  EXPECT_GE(starts.size(), 3u);
}

TEST(LayoutNodes, ConversionOfTaggedNodes) {
  namespace w = lo::widget;
  // The option values cover a number where text is expected and the different ways a share can be
  // written.
  recipe::RecipeAdd args = args_with({{"comment", 5},
                                      {"share", "72%"},
                                      {"zero", "0"},
                                      {"big", "250"},
                                      {"point", "7.5"},
                                      {"none", "abc"}});
  recipe::LayoutContext ctx;
  // The context holds a pointer, so args must stay alive for as long as ctx is used.
  ctx.args = &args;
  ctx.accent = "#FF0000";
  ctx.avatars = {"a", "b", "c"};

  w::Text t;
  t.tx = "catalogue words";
  t.field = "comment";
  // "anton" isn't a font the conversion accepts, so Inter takes its place, whereas Playfair
  // Display below is kept.
  t.fn = "anton";
  const auto text =
      std::get<recipe::RecipeText>(recipe::recipe_node_from_layout(lo::WidgetNode{t}, ctx, 0));
  EXPECT_EQ(text.text, "");  // a number under the field reads as empty text
  EXPECT_EQ(text.font, "Inter");
  EXPECT_EQ(text.max_lines, 2);
  // Without an option under the field's name the catalogue's own words stay.
  t.field = "absent";
  t.fn = "Playfair Display";
  t.c = "#2F6BFF";
  const auto kept =
      std::get<recipe::RecipeText>(recipe::recipe_node_from_layout(lo::WidgetNode{t}, ctx, 0));
  EXPECT_EQ(kept.text, "catalogue words");
  EXPECT_EQ(kept.font, "Playfair Display");
  EXPECT_EQ(kept.color, "#FF0000");
  // Unlike the boards' prefix swap, the accent here is matched exactly, so the lower-case spelling
  // keeps its colour.
  t.c = "#2f6bff";
  EXPECT_EQ(std::get<recipe::RecipeText>(recipe::recipe_node_from_layout(lo::WidgetNode{t}, ctx, 0))
                .color,
            "#2f6bff");

  struct Share {
    const char* key;
    float width;
  };
  // The share is of 100 units, so each width reads as a percentage. "72%" gives 72, "0" is raised
  // to the minimum of 2 and "250" is held at 100. "7.5" gives 75 because the digits are read
  // without the point. "abc" has no digits, so the box keeps its own width of 33.
  for (const Share s : {Share{"share", 72}, Share{"zero", 2}, Share{"big", 100}, Share{"point", 75},
                        Share{"none", 33}}) {
    w::Box b;
    b.pct = s.key;
    b.of = 100;
    b.w = 33;
    const auto box =
        std::get<recipe::RecipeStack>(recipe::recipe_node_from_layout(lo::WidgetNode{b}, ctx, 0));
    // A box without a width reads as -1 here, which can't match any expected value.
    EXPECT_NEAR(box.w.value_or(-1), s.width, 1e-4) << s.key;
  }

  w::Avatar a;
  // Numbers past the list wrap round: 7 modulo 3 pictures is 1, which is "b".
  a.n = 7;
  const auto avatar =
      std::get<recipe::node::Avatar>(recipe::recipe_node_from_layout(lo::WidgetNode{a}, ctx, 0));
  EXPECT_EQ(avatar.media, "b");
  EXPECT_EQ(avatar.color_a, "#7CA59A");
  EXPECT_EQ(avatar.color_b, "#4C6B62");

  w::Box live;
  live.live = 1;
  live.f = "#E5484D";
  live.kids = {lo::WidgetNode{w::Text{}}};
  EXPECT_FALSE(
      std::get<recipe::RecipeStack>(recipe::recipe_node_from_layout(lo::WidgetNode{live}, ctx, 0))
          .kids.empty());
  // With the live mark switched off, the box still converts to a stack but loses its kids and its
  // fill, so nothing is drawn while the parent keeps the same number of kids.
  ctx.show_live = false;
  const auto dropped =
      std::get<recipe::RecipeStack>(recipe::recipe_node_from_layout(lo::WidgetNode{live}, ctx, 0));
  EXPECT_TRUE(dropped.kids.empty());
  EXPECT_FALSE(dropped.fill);

  w::Box outline;
  // A border colour without a border width gives no border.
  outline.bc = "#FFFFFF";
  EXPECT_FALSE(std::get<recipe::RecipeStack>(
                   recipe::recipe_node_from_layout(lo::WidgetNode{outline}, ctx, 0))
                   .border);
}

// The ticker gets one text for each second begun: 2.5 s of counting from 0 gives 0:00, 0:01 and
// 0:02. The total of 65 s is written 1:05.
TEST(LayoutNodes, LiveCountersShowOneTextPerSecond) {
  namespace w = lo::widget;
  recipe::LayoutContext ctx;
  ctx.base = 0;
  ctx.total = 65;
  ctx.counter = 2.5f;
  w::Text t;
  t.time = "pair";
  const auto pair =
      std::get<recipe::node::Ticker>(recipe::recipe_node_from_layout(lo::WidgetNode{t}, ctx, 0));
  EXPECT_EQ(pair.items, (std::vector<std::string>{"0:00 / 1:05", "0:01 / 1:05", "0:02 / 1:05"}));
  // With nothing to count, a single text shows the base time, here 65 s as 1:05.
  ctx.counter = 0;
  t.time = "cur";
  ctx.base = 65;
  EXPECT_EQ(
      std::get<recipe::node::Ticker>(recipe::recipe_node_from_layout(lo::WidgetNode{t}, ctx, 0))
          .items,
      (std::vector<std::string>{"1:05"}));
  // The total doesn't change while the clip plays, so it is plain text and not a ticker.
  t.time = "total";
  EXPECT_EQ(
      std::get<recipe::RecipeText>(recipe::recipe_node_from_layout(lo::WidgetNode{t}, ctx, 0)).text,
      "1:05");
}

TEST(DesignNodes, ConversionOfDesignNodes) {
  // The four options are an empty text, a number, a blank text and a usable media id.
  recipe::RecipeAdd args =
      args_with({{"heading", ""}, {"count", 3}, {"avatar", "   "}, {"shot", "media-7"}});
  // This list is passed to every call below and grows with each, which the group value and the
  // final size depend on.
  recipe::DesignPath path;
  lo::SceneNode text;
  text.k = "text";
  text.tx = "Catalogue";
  text.font = "Comic Sans";
  text.field = "heading";
  // Each converted node comes wrapped in a group. The result is a reference into that group, so it
  // must be used or copied before the converted node goes away.
  const auto unwrap = [](const recipe::RecipeNode& n) -> const recipe::RecipeNode& {
    return *std::get<recipe::node::Group>(n).inner;
  };
  auto got = recipe::design_node_to_layout(text, args, path);
  // An empty string is a valid answer and blanks the catalogue text, while a number under the
  // field, tested next, is ignored. Widget texts differ: there a number reads as empty.
  EXPECT_EQ(std::get<recipe::RecipeText>(unwrap(got)).text, "");
  EXPECT_EQ(std::get<recipe::RecipeText>(unwrap(got)).font, "Inter");
  text.field = "count";
  text.font = "JetBrains Mono";
  got = recipe::design_node_to_layout(text, args, path);
  EXPECT_EQ(std::get<recipe::RecipeText>(unwrap(got)).text, "Catalogue");
  EXPECT_EQ(std::get<recipe::RecipeText>(unwrap(got)).font, "JetBrains Mono");
  // The group's value is the node's index in the path list. This is the second node converted, so
  // it is 1.
  EXPECT_EQ(std::get<recipe::node::Group>(got).value, 1);

  lo::SceneNode slot;
  slot.k = "box";
  slot.slot = "avatar";
  slot.w = slot.h = 40;
  // A blank media name counts as none, so the slot keeps an avatar without a picture.
  EXPECT_FALSE(
      std::get<recipe::node::Avatar>(unwrap(recipe::design_node_to_layout(slot, args, path)))
          .media);
  slot.slot = "shot";
  EXPECT_EQ(
      std::get<recipe::node::Avatar>(unwrap(recipe::design_node_to_layout(slot, args, path))).media,
      "media-7");

  lo::SceneNode flex;
  flex.k = "box";
  flex.flex = lo::Flex{};
  flex.w = 100;
  // "hug" sizes the box to its contents, which is why the width of 100 is gone from the stack.
  flex.wm = "hug";
  // Sides of different widths become one border of the largest width, 1 here, in the side colour.
  flex.side = std::vector<float>{0, 1, 1, 0};
  flex.sidec = "#E7E9ED";
  flex.kids = {text};
  const auto stack =
      std::get<recipe::RecipeStack>(unwrap(recipe::design_node_to_layout(flex, args, path)));
  EXPECT_FALSE(stack.w);
  EXPECT_EQ(stack.border, (std::pair<std::string, float>{"#E7E9ED", 1}));
  // With its kid marked abs and all four sides at 0, the same flex box converts to a panel instead
  // of a stack.
  flex.kids[0].abs = 1;
  flex.side = std::vector<float>{0, 0, 0, 0};
  EXPECT_TRUE(std::holds_alternative<recipe::node::Panel>(
      unwrap(recipe::design_node_to_layout(flex, args, path))));

  // The path list holds every node visited, a node before its kids.
  EXPECT_EQ(path.size(), 8u);
  EXPECT_TRUE(recipe::design_tree_has_kind("text", flex));
  EXPECT_FALSE(recipe::design_tree_has_kind("path", flex));
  // Spaces round an icon name are trimmed, and an unknown name gives an empty result.
  EXPECT_TRUE(recipe::icon_node_exact("  check ", "#FFFFFF", 12));
  EXPECT_FALSE(recipe::icon_node_exact("no-such-icon", "#FFFFFF", 12));
}

// The pointer leads into the builder's clips, so the builder must outlive it. Null means there is
// no shape layer.
const Clip* first_shape(const recipe::RecipeBuilder& b) {
  for (const Clip& c : b.clips)
    if (c.content && std::holds_alternative<ShapeContent>(*c.content)) return &c;
  return nullptr;
}

TEST(Chips, DefaultChipAndItsVariants) {
  const auto plain = build(Recipe::chip_set, {});
  const Clip* pill = first_shape(plain);
  ASSERT_NE(pill, nullptr);
  // The chip stays #2F6BFF although build() sets the builder's accent. The accent on the
  // arguments, tested further down, is what recolours it.
  EXPECT_EQ(std::get<ShapeContent>(*pill->content).fill, "#2F6BFF");
  EXPECT_EQ(texts(plain), std::vector<std::string>{"New"});
  // Bottom left 24 k from the canvas edges, k = 1920 / 472.
  const float k = 1920.0f / 472;
  // 24 k is about 98 px, taken from the left edge and, on the next line, from the bottom.
  EXPECT_NEAR(pill->transform.x * 1920, 24 * k, 1.0);
  EXPECT_NEAR((pill->transform.y + pill->transform.height) * 1080, 1080 - 24 * k, 1.0);
  const auto tall = build(Recipe::chip_set, {}, 9.0f / 16);
  const Clip* tall_pill = first_shape(tall);
  ASSERT_NE(tall_pill, nullptr);
  // On a tall canvas the left margin is 48 px and the chip's bottom lies at 485/640 of the height,
  // which is 1455 px.
  EXPECT_NEAR(tall_pill->transform.x * 1080, 48, 1.0);
  EXPECT_NEAR((tall_pill->transform.y + tall_pill->transform.height) * 1920, 1920 * 485.0 / 640,
              1.0);

  recipe::RecipeAdd with_accent;
  with_accent.accent = "#E7226C";
  EXPECT_EQ(
      std::get<ShapeContent>(*first_shape(build(Recipe::chip_set, with_accent))->content).fill,
      "#E7226C");

  // An unknown chip size builds nothing, unlike a numeric size out of range, which is held at 1.8.
  EXPECT_TRUE(build(Recipe::chip_set, args_with({{"chip_size", "huge"}})).clips.empty());
  EXPECT_EQ(layers(build(Recipe::chip_set, args_with({{"size", 5}}))),
            layers(build(Recipe::chip_set, args_with({{"size", 1.8}}))));
  // A size given as text isn't read as a number, so the default chip results.
  EXPECT_EQ(layers(build(Recipe::chip_set, args_with({{"size", "2"}}))), layers(plain));

  recipe::RecipeAdd tag = args_with({{"style", "tag"}});
  // Leading hash signs are taken off the words and a single one is drawn as its own text, so two
  // of them don't show up twice.
  tag.text = "##howto";
  EXPECT_EQ(texts(build(Recipe::chip_set, tag)), (std::vector<std::string>{"#", "howto"}));
  // The tint is the first seven characters plus the new alpha, so an alpha already there is
  // replaced. A shorter colour just gets the two digits added, as #FFF4D shows.
  EXPECT_EQ(recipe::chip_tint("#FFFFFF", 0x33), "#FFFFFF33");
  EXPECT_EQ(recipe::chip_tint("#FFFFFFCC", 0x99), "#FFFFFF99");
  EXPECT_EQ(recipe::chip_tint("#FFF", 0x4D), "#FFF4D");

  const auto outline = build(Recipe::chip_set, args_with({{"look", "outline"}}));
  const auto& o = std::get<ShapeContent>(*first_shape(outline)->content);
  EXPECT_EQ(o.stroke, "#FFFFFF");
  // The capitalised variant name is the single chip, not the count chip.
  EXPECT_EQ(layers(build(Recipe::chip_set, args_with({{"style", "Count"}}))), layers(plain));
}

// The live mark is switched off by false and by the text "false". Other text such as "no" leaves
// it on.
TEST(Comments, ShowLiveAndBackdrop) {
  const auto count_live = [](const recipe::RecipeBuilder& b) {
    const auto all = texts(b);
    return std::count(all.begin(), all.end(), "LIVE");
  };
  const auto on = build(Recipe::audio_card, args_with({{"style", "podcast_card"}}));
  EXPECT_EQ(count_live(on), 1);
  EXPECT_EQ(count_live(build(Recipe::audio_card,
                             args_with({{"style", "podcast_card"}, {"show_live", "false"}}))),
            0);
  EXPECT_EQ(count_live(build(Recipe::audio_card,
                             args_with({{"style", "podcast_card"}, {"show_live", false}}))),
            0);
  EXPECT_EQ(count_live(build(Recipe::audio_card,
                             args_with({{"style", "podcast_card"}, {"show_live", "no"}}))),
            1);

  // No pictures: the brown gradient backdrop, blurred, under a dark scrim.
  const auto vinyl = build(Recipe::audio_card, args_with({{"style", "vinyl_record"}}));
  ASSERT_GE(vinyl.clips.size(), 2u);
  const auto& back = std::get<ShapeContent>(*vinyl.clips[0].content);
  ASSERT_TRUE(back.gradient);
  EXPECT_EQ(back.gradient->from, "#B5602A");
  EXPECT_EQ(back.gradient->to, "#3A2418");
  // The alpha 59 is 89 of 255, a black layer of about 35%.
  EXPECT_EQ(std::get<ShapeContent>(*vinyl.clips[1].content).fill, "#00000059");

  // A background option on a design without a background adds none.
  EXPECT_EQ(build(Recipe::comment_reply,
                  args_with({{"style", "reply_bubble"}, {"background", "#112233"}}))
                .clips.size(),
            build(Recipe::comment_reply, args_with({{"style", "reply_bubble"}})).clips.size());
  // Sizes above 1.8 are held at 1.8 here as well, so both builds must match layer for layer.
  EXPECT_EQ(
      layers(build(Recipe::comment_reply, args_with({{"style", "reply_bubble"}, {"size", 3}}))),
      layers(build(Recipe::comment_reply, args_with({{"style", "reply_bubble"}, {"size", 1.8}}))));

  // The wall's texts take the comments in turn.
  const auto wall = texts(build(
      Recipe::comment_reply, args_with({{"style", "comment_wall"}, {"comments", {"One", "Two"}}})));
  // Five places take the two comments in rotation, One, Two, One, Two, One, which gives three and
  // two.
  EXPECT_EQ(std::count(wall.begin(), wall.end(), "One"), 3);
  EXPECT_EQ(std::count(wall.begin(), wall.end(), "Two"), 2);
}

TEST(Comments, AccentReplacesThePlaceholderAccent) {
  for (const DesignCall& d : design_calls()) {
    // Boards take their accent from the accent_colour option and are covered by the DesignBoard
    // tests.
    if (d.recipe == Recipe::saas_scene) continue;
    recipe::RecipeAdd args = args_with(d.options);
    args.accent = "#E7226C";
    // The loop reads a member of the temporary builder, and binding to it keeps the whole builder
    // alive until the loop ends.
    for (const Clip& c : build(d.recipe, args).clips)
      for (const std::string& colour : paint_colours(c)) EXPECT_NE(colour, "#2F6BFF") << d.name;
  }
}

// A known icon name wins, after trimming. Otherwise key words in the step's text decide, and if
// none fits the step's index picks a general icon.
TEST(Explainer, StepIconsFromNamesKeyWordsAndFallbacks) {
  struct Case {
    std::optional<std::string> name;
    const char* text;
    std::size_t index;
    const char* want;
  };
  // The two "Qq zz" rows differ only in their index, 7 and 3, and get different fallbacks. The
  // last row shows that an unknown name falls through to the text, where "The page loads" gives
  // app-window.
  const Case cases[] = {
      {std::nullopt, "DNS looks up the name", 0, "search"},
      {std::nullopt, "encrypting your files", 0, "file-text"},
      {std::nullopt, "Qq zz", 7, "sparkles"},
      {std::nullopt, "Qq zz", 3, "circle-check"},
      {std::string(" wifi "), "The page loads", 0, "wifi"},
      {std::string("no-such-icon"), "The page loads", 0, "app-window"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(recipe::explainer::step_icon(c.name, c.text, c.index), c.want) << c.text;
  // Every icon the key words give is in the icon set.
  for (const char* word :
       {"type", "dns", "server", "ip", "address", "browser", "password", "money", "cache", "bits",
        "chip", "ship", "wifi", "speed", "again", "voice", "cart", "fire"})
    EXPECT_NE(qm_core::catalog::icon_by_name(recipe::explainer::step_icon(std::nullopt, word, 0)),
              nullptr)
        << word;
}

TEST(Explainer, LooksOfTheMomentTitle) {
  // Returns the first text that starts with "STEP ", or an empty string, so a missing label fails
  // the comparison instead of reading past the end.
  const auto step_label = [](nlohmann::json options) {
    const auto all = texts(build(Recipe::moment_title, args_with(std::move(options))));
    return std::find_if(all.begin(), all.end(),
                        [](const std::string& t) { return t.rfind("STEP ", 0) == 0; }) == all.end()
               ? std::string()
               : *std::find_if(all.begin(), all.end(),
                               [](const std::string& t) { return t.rfind("STEP ", 0) == 0; });
  };
  // The defaults are step 2 of 4. A place beyond the total raises the total to it (7 of 4 becomes
  // 7 of 7), 0 is raised to 1, and both numbers stop at 9.
  EXPECT_EQ(step_label({{"style", "icon_step"}}), "STEP 2 OF 4");
  EXPECT_EQ(step_label({{"style", "icon_step"}, {"place", 7}, {"of", 4}}), "STEP 7 OF 7");
  EXPECT_EQ(step_label({{"style", "icon_step"}, {"place", 0}}), "STEP 1 OF 4");
  EXPECT_EQ(step_label({{"style", "icon_step"}, {"place", 12}, {"of", 20}}), "STEP 9 OF 9");

  // Five steps fit this look, so the sixth is left out.
  const std::vector<std::string> six{"one", "two", "three", "four", "five", "six"};
  const auto how =
      texts(build(Recipe::moment_title, args_with({{"style", "how_it_works"}, {"steps", six}})));
  EXPECT_EQ(std::count(how.begin(), how.end(), "five"), 1);
  EXPECT_EQ(std::count(how.begin(), how.end(), "six"), 0);
  const auto recap = texts(build(Recipe::moment_title, args_with({{"style", "recap_row"}})));
  EXPECT_EQ(std::count(recap.begin(), recap.end(), "A name becomes an address, then a page"), 1);
  // The capitalised name is the big quote.
  const auto quote = texts(build(Recipe::moment_title, args_with({{"style", "How_it_works"}})));
  EXPECT_EQ(std::count(quote.begin(), quote.end(), "Make it simple."), 1);

  // Boxes are x, y, width and height. The line between them keeps a gap of 6 at both ends: it
  // leaves the first at 0 + 100 + 6 = 106 and reaches the second at 300 - 6 = 294, at half their
  // height.
  const auto connected =
      recipe::explainer::connect_steps({{0, 0, 100, 100}, {300, 0, 100, 100}}, 6);
  ASSERT_EQ(connected.size(), 2u);
  EXPECT_NEAR(connected[0][0], 106, 1e-3);
  EXPECT_NEAR(connected[1][0], 294, 1e-3);
  EXPECT_NEAR(connected[0][1], 50, 1e-3);
}

TEST(BeforeAfter, SlotsPlaceholdersAndTheSlider) {
  // A clip without a label still adds an empty entry, so an index in this list is also the index
  // of its clip.
  const auto labels = [](const recipe::RecipeBuilder& b) {
    std::vector<std::string> out;
    for (const Clip& c : b.clips) out.push_back(c.label.value_or(""));
    return out;
  };
  EXPECT_TRUE(build(Recipe::clip_compare, args_with({{"style", "no_such"}})).clips.empty());
  // No media: a grey "Before" and a blue "After".
  const auto plain = build(Recipe::clip_compare, {});
  const auto names = labels(plain);
  for (const char* want : {"Before", "After"}) {
    const auto at = std::find(names.begin(), names.end(), want);
    // This must stop the test when the label is missing, since the position found is used as an
    // index next.
    ASSERT_NE(at, names.end()) << want;
    const auto& g =
        std::get<ShapeContent>(*plain.clips[static_cast<std::size_t>(at - names.begin())].content)
            .gradient;
    ASSERT_TRUE(g);
    EXPECT_EQ(g->from, std::string(want) == "Before" ? "#6A6E78" : "#5C7CD6");
  }
  // The third layer after two slots starts 0.30 s late, the one after the first 0.14 s.
  // A non-empty background replaces the board's and drops its gradient.
  const auto slider = build(Recipe::clip_compare, args_with({{"style", "slider"}}));
  // The first clip is the board's background, and its gradient has to be there at first for the
  // check on its removal to mean anything.
  ASSERT_TRUE(std::get<ShapeContent>(*slider.clips[0].content).gradient);
  const auto flat =
      build(Recipe::clip_compare, args_with({{"style", "slider"}, {"background", "#223344"}}));
  EXPECT_FALSE(std::get<ShapeContent>(*flat.clips[0].content).gradient);
  EXPECT_EQ(std::get<ShapeContent>(*flat.clips[0].content).fill, "#223344");
  // The slider's before slot is wiped open from 0.72 back to 0.5.
  bool wiped = false;
  // The label singles out the before slot, so a reveal on some other layer doesn't count.
  for (const Clip& c : slider.clips)
    if (c.label == "Before" && c.reveal) wiped = true;
  EXPECT_TRUE(wiped);
  // "clips" is read exactly: a capital letter keeps the vertical board.
  EXPECT_EQ(layers(build(Recipe::clip_compare, args_with({{"clips", "Horizontal"}}))),
            layers(plain));
  // The exact lower-case word must change the build, otherwise the comparison above would hold for
  // any value of the option.
  EXPECT_NE(layers(build(Recipe::clip_compare, args_with({{"clips", "horizontal"}}))),
            layers(plain));
}

}  // namespace recipe_design_test
