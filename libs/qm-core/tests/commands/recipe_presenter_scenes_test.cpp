// Presenter scenes and the recipes played on a person's footage: what they refuse without
// footage or a cut-out person, the small readers and sizes they share, and the layers each
// builds from its options.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/build_recipe.hpp"
#include "commands/recipe/presenter_scenes.hpp"
#include "qm/core/catalog/recipe_catalog.hpp"
#include "support/clip_fixtures.hpp"
#include "support/recipe_media.hpp"

namespace recipe_presenter_scenes_test {

using namespace qm_test::clips;
namespace recipe = qm_core::commands::recipe;
using qm_core::model::clip::CameraContent;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::TextContent;
using recipe::Recipe;

// Compared in full against the refusal, so a change of wording in the recipes has to be made here
// as well.
const std::string no_video =
    "this effect works on a video: put the playhead over one, or give `target`";
const std::string no_person =
    "this effect needs the person cut out: run person_prepare on the video first";

// The media is made once per process and shared by the tests. If that fails, the expectation
// reports it on every call, and a project with a single title stands in, so that callers can go on
// without reading an empty optional.
const Project& footage() {
  static const std::optional<Project> p = qm_test::recipe_media::scratch_project();
  EXPECT_TRUE(p) << "ffmpeg or ffprobe could not make the fixture media";
  static const Project empty = project({title(1, 0, 2)});
  return p ? *p : empty;
}

// Works on a copy, because the shared footage must stay without a person for the tests of the
// refusal.
Project person() {
  Project p = footage();
  qm_test::recipe_media::give_person(p);
  return p;
}

TEST(PresenterScenes, RefuseWithoutFootageOrACutOutPerson) {
  // What each scene needs: a cut-out person, the footage alone, or nothing at all.
  enum Need { person_cut_out, footage_only, nothing };
  struct Case {
    Recipe recipe;
    Need need;
  };
  // Moving a recipe between the three groups changes which refusals it must give. A recipe that
  // needs the person has to be refused twice, with a different message each time: without a video,
  // and with a video whose person is not cut out.
  const Case cases[] = {
      {Recipe::versus, person_cut_out},        {Recipe::reel_carousel, person_cut_out},
      {Recipe::phone_fan, person_cut_out},     {Recipe::tile_arc, person_cut_out},
      {Recipe::reel_wall, person_cut_out},     {Recipe::grid_inset, footage_only},
      {Recipe::word_behind, person_cut_out},   {Recipe::head_orbit, person_cut_out},
      {Recipe::reel_pile, person_cut_out},     {Recipe::lights_down, person_cut_out},
      {Recipe::face_lock, footage_only},       {Recipe::led_sign, person_cut_out},
      {Recipe::key_rain, person_cut_out},      {Recipe::tunnel_behind, person_cut_out},
      {Recipe::headline_wall, person_cut_out}, {Recipe::page_match_cut, person_cut_out},
      {Recipe::receipt, person_cut_out},       {Recipe::marker_doodles, person_cut_out},
      {Recipe::cover_star, person_cut_out},    {Recipe::melt_push, person_cut_out},
      {Recipe::punch_in, footage_only},        {Recipe::corner_push, footage_only},
      {Recipe::pause_point, footage_only},     {Recipe::reel_card, footage_only},
      {Recipe::headline_split, footage_only},  {Recipe::split_sticker, footage_only},
      {Recipe::film_timeline, footage_only},   {Recipe::before_after, footage_only},
      {Recipe::task_card, footage_only},       {Recipe::glass_widgets, footage_only},
      {Recipe::glass_graph, footage_only},     {Recipe::flip_countdown, footage_only},
      {Recipe::switch_list, footage_only},     {Recipe::message_stack, footage_only},
      {Recipe::comment_bar, footage_only},     {Recipe::follow_tap, footage_only},
      {Recipe::tier_list, footage_only},       {Recipe::red_collage, person_cut_out},
      {Recipe::pastel_room, person_cut_out},   {Recipe::pinned_pills, person_cut_out},
      {Recipe::dot_reveal, nothing},           {Recipe::glitch_bar, nothing},
      {Recipe::headline_box, nothing},         {Recipe::stamp, nothing},
  };
  // One title and no media, so there is nothing a recipe could take as its video.
  const Project bare = project({title(1, 0, 2)});
  const Project video = footage();
  const Project cut_out = person();
  for (const Case& c : cases) {
    // Names the recipe in any failure below, since the checks themselves look the same for each
    // row.
    SCOPED_TRACE(recipe::catalog::recipe_id_name(c.recipe));
    // Made anew for each row, so nothing carries over from the recipe before.
    recipe::RecipeAdd args;
    args.recipe = c.recipe;
    args.start = Time{500000};
    const Result on_bare = recipe::run(bare, args);
    // The ASSERT matters before the result is read: a refused result holds no edits to look at.
    if (c.need == nothing) {
      ASSERT_TRUE(on_bare) << refusal(on_bare);
      EXPECT_FALSE(on_bare->empty());
    } else {
      EXPECT_EQ(refusal(on_bare), no_video);
    }
    const Result on_video = recipe::run(video, args);
    if (c.need == person_cut_out) {
      EXPECT_EQ(refusal(on_video), no_person);
    } else {
      ASSERT_TRUE(on_video) << refusal(on_video);
      EXPECT_FALSE(on_video->empty());
    }
    // With the person cut out no need is left open, so each recipe in the table must build
    // something, including those that ask for less.
    const Result on_person = recipe::run(cut_out, args);
    ASSERT_TRUE(on_person) << refusal(on_person);
    EXPECT_FALSE(on_person->empty());
  }
}

TEST(PresenterTools, CountsWordsAndSizes) {
  recipe::RecipeAdd args;
  // The number of media stands in for the count, bounded by the maximum of 14. It has to be
  // cleared before the options are tried, because media takes precedence over a count.
  args.media.assign(20, "x");
  EXPECT_EQ(recipe::item_count(args, 8, 14), 14u);
  args.media.clear();
  struct CountCase {
    nlohmann::json count;
    std::size_t want;
  };
  // Numbers are cut to whole ones and held between 1 and 14: 3.9 gives 3, and 0 and −3 give 1.
  // Text and null are not numbers and give the default of 8. 1e30 has to be bounded before it
  // becomes an integer, since it fits no integer type.
  const CountCase counts[] = {{0, 1}, {"5", 8}, {-3, 1}, {3.9, 3}, {1e30, 14}, {nullptr, 8}};
  for (const CountCase& c : counts) {
    args.options["count"] = c.count;
    EXPECT_EQ(recipe::item_count(args, 8, 14), c.want) << c.count.dump();
  }
  EXPECT_EQ(recipe::words_or(args, {"a", "b"}), (std::vector<std::string>{"a", "b"}));
  args.words = {"x"};
  EXPECT_EQ(recipe::words_or(args, {"a", "b"}), (std::vector<std::string>{"x"}));

  namespace p = recipe::presenter;
  // 1920·0.96 / (0.92·4) is above the cap on a wide canvas.
  EXPECT_NEAR(p::giant_word_size("CALM", 16.0f / 9).first, 390.096f, 1e-3f);
  // 9:16: the cap is 1920·0.42·0.86 = 693.504, the width gives 1036.8 / (0.92·10) = 112.696.
  const auto [tall, cap] = p::giant_word_size("ABCDEFGHIJ", 9.0f / 16);
  EXPECT_NEAR(cap, 693.504f, 1e-2f);
  EXPECT_NEAR(tall, 112.696f, 1e-2f);
  // Counts characters, not bytes: these two take five bytes in UTF-8, and counting those would
  // make such words too small.
  EXPECT_EQ(p::char_count("é✓"), 2u);
  recipe::RecipeBuilder b;
  b.aspect = 16.0f / 9;
  // An empty text counts one character: by height 0.5·1080·0.86 beats by width 0.5·1920 / 0.6.
  EXPECT_NEAR(p::fit_size(b, "", 0.5f, 0.5f, 0.6f), 464.4f, 1e-3f);
  // Ten characters give 960 / (0.6 · 10) = 160 by width, which is now the smaller limit.
  EXPECT_NEAR(p::fit_size(b, "ABCDEFGHIJ", 0.5f, 0.5f, 0.6f), 160.0f, 1e-3f);
}

// One recipe built into a builder over the cut-out footage on a 16:9 canvas.
struct Built {
  // Declared before the builder, which keeps a pointer to it, so a Built must not be copied or
  // moved after construction.
  Project project = person();
  recipe::RecipeBuilder b;
  // Calls build_recipe directly instead of run, so the layers can be read from the builder without
  // applying any edits. Options passed as {} are null JSON: the loop finds nothing to walk, and
  // contains() is false.
  Built(Recipe r, const nlohmann::json& options, std::vector<std::string> words = {},
        std::vector<std::string> media = {}, float seconds = 4) {
    recipe::RecipeAdd args;
    args.recipe = r;
    args.start = Time{500000};
    for (auto it = options.begin(); it != options.end(); ++it) args.options[it.key()] = *it;
    args.words = std::move(words);
    args.media = std::move(media);
    // The text is set just when the option is there, so that an empty text can be told from none
    // at all. The word_behind cases depend on that difference.
    if (options.contains("text")) args.text = options["text"].get<std::string>();
    // The builder has to be filled in before the recipe runs, since canvas size, start and length
    // are read from it.
    b.project = &project;
    b.start = args.start;
    b.duration = seconds;
    b.aspect = 16.0f / 9;
    recipe::build_recipe(r, b, args);
  }
  std::size_t labelled(const char* label) const {
    return static_cast<std::size_t>(std::count_if(b.clips.begin(), b.clips.end(),
                                                  [&](const Clip& c) { return c.label == label; }));
  }
  // The pointers lead into b.clips, so they hold as long as this object lives and its clips do not
  // change. The order is that of the layers.
  std::vector<const TextContent*> texts() const {
    std::vector<const TextContent*> out;
    for (const Clip& c : b.clips)
      if (c.content)
        if (const auto* t = std::get_if<TextContent>(&*c.content)) out.push_back(t);
    return out;
  }
  // Some clip must carry the label, because the search result is used as it comes.
  const Clip& first(const char* label) const {
    return *std::find_if(b.clips.begin(), b.clips.end(),
                         [&](const Clip& c) { return c.label == label; });
  }
  // Values come in the order of the clip's keys, without their times.
  std::vector<float> values(const Clip& c, AnimProp prop) const {
    std::vector<float> out;
    for (const auto& k : c.keyframes)
      if (k.property == prop) out.push_back(k.value);
    return out;
  }
};

TEST(PresenterScenes, CardCountsFollowMediaAndOptions) {
  const std::string pic = qm_test::clips::mid(qm_test::recipe_media::picture_media).to_string();
  struct Case {
    const char* name;
    Recipe recipe;
    nlohmann::json options;
    std::vector<std::string> media;
    std::size_t edges;
  };
  // Three media win over a count of 8: 3 · 2 = 6 edges. A count of 20 is held at 14, which gives
  // 28. The orbit stops at 12 cards, so twenty media give 24, and a count of 0 still leaves one
  // card, built twice.
  const Case cases[] = {
      // Every ring card is built twice, behind and in front of the person.
      {"ring of three media", Recipe::reel_carousel, {{"count", 8}}, {pic, pic, pic}, 6},
      {"ring count clamped", Recipe::reel_carousel, {{"count", 20}}, {}, 28},
      {"orbit of twenty media", Recipe::head_orbit, {}, std::vector<std::string>(20, pic), 24},
      {"orbit count 0", Recipe::head_orbit, {{"count", 0}}, {}, 2},
      {"fan default", Recipe::phone_fan, {}, {}, 5},
      {"pile default", Recipe::reel_pile, {}, {}, 12},
      {"versus", Recipe::versus, {}, {}, 2},
  };
  for (const Case& c : cases) {
    const Built built(c.recipe, c.options, {}, c.media);
    EXPECT_EQ(built.labelled("Card edge"), c.edges) << c.name;
    // However many cards there are, the person is drawn once, between those behind and those in
    // front.
    EXPECT_EQ(built.labelled("Person"), 1u) << c.name;
  }
}

TEST(PresenterScenes, WallPiecesKeepToTheirBounds) {
  // Keys: 40 asked, 32 built; four words repeat every fourth key.
  const Built rain(Recipe::key_rain, {{"count", 40}}, {"A", "B", "C", "D"});
  const auto keys = rain.texts();
  // Stops the test before the indexes below could reach past a shorter list.
  ASSERT_EQ(keys.size(), 32u);
  // Key 4 is 4 mod 4 = 0 and starts the words again, and key 7 is the fourth word.
  EXPECT_EQ(keys[4]->text, "A");
  EXPECT_EQ(keys[7]->text, "D");
  // Frames: 2 asked, 3 built (the backdrop is the fourth rectangle).
  EXPECT_EQ(Built(Recipe::tunnel_behind, {{"count", 2}}).labelled("Rectangle"), 4u);
  // Long lines shrink the receipt's text; the paper stays at least 0.3 wide.
  const Built receipt(Recipe::receipt, {}, {std::string(60, 'x')});
  const Clip& paper = receipt.first("Rectangle");
  EXPECT_GE(paper.transform.width, 0.3f - 1e-6f);
  const float size = receipt.texts()[0]->size;
  // The paper's width less 0.05 is left for the text, with each character taking 0.6 of the size.
  // At the least width of 0.3 the 60 characters would get 1920 · 0.25 / 36 = 13.3 px.
  EXPECT_NEAR(size, 1920 * (paper.transform.width - 0.05f) / (0.6f * 60), 1e-3f);
  // Two headlines stay behind the person, the rest cover it.
  const Built wall(Recipe::headline_wall, {});
  // Later layers are drawn over earlier ones, so the person's place in the list separates what is
  // behind from what is in front.
  const auto person = std::find_if(wall.b.clips.begin(), wall.b.clips.end(),
                                   [](const Clip& c) { return c.label == "Person"; });
  EXPECT_EQ(std::count_if(wall.b.clips.begin(), person,
                          [](const Clip& c) {
                            return c.content && std::holds_alternative<TextContent>(*c.content);
                          }),
            2);
}

TEST(PresenterScenes, WordsLabelsAndCounters) {
  // One word labels the left side only.
  const Built versus(Recipe::versus, {}, {"Old"});
  const auto labels = versus.texts();
  ASSERT_EQ(labels.size(), 2u);  // the label and the badge
  EXPECT_EQ(labels[0]->text, "Old");
  // The badge comes after the labels, and its word does not depend on the words given.
  EXPECT_EQ(labels[1]->text, "vs");
  EXPECT_EQ(labels[1]->font, "Instrument Serif");

  EXPECT_TRUE(Built(Recipe::reel_wall, {}).texts().empty());

  // One tile stands straight above the face.
  const Built arc(Recipe::tile_arc, {}, {"Solo"});
  const Clip& tile = arc.first("Rectangle");
  const Clip& anchor = arc.first("Face anchor");
  // A fan of several tiles would lean them, but a single one sits in the middle and has nothing to
  // lean away from.
  EXPECT_EQ(tile.transform.rotation, 0);
  EXPECT_NEAR(tile.transform.x + tile.transform.width / 2, anchor.transform.x + 0.01f, 1e-5f);
  // y grows downwards, so the smaller value is the higher one.
  EXPECT_LT(tile.transform.y, anchor.transform.y);

  struct WordCase {
    nlohmann::json options;
    std::string want;
  };
  // Without the option the built-in word is used, and given text is put in capitals. An empty text
  // is a choice of its own: the layer is still made, and it stays empty instead of going back to
  // the default.
  const WordCase words[] = {
      {nlohmann::json::object(), "SHIP"}, {{{"text", "hello"}}, "HELLO"}, {{{"text", ""}}, ""}};
  for (const WordCase& w : words) {
    const Built built(Recipe::word_behind, w.options);
    ASSERT_EQ(built.texts().size(), 1u);
    EXPECT_EQ(built.texts()[0]->text, w.want);
  }
}

TEST(PresenterScenes, LightsAndCameraLeans) {
  struct Case {
    const char* style;
    float strength;
    float darkest;
    std::size_t pools;
  };
  // "flat" dims to the strength itself. "pool" dims to 0.62 of it, 0.5 · 0.62 = 0.31, and adds one
  // radial gradient as the pool of light.
  for (const Case& c : {Case{"flat", 0.5f, 0.5f, 0}, Case{"pool", 0.5f, 0.31f, 1}}) {
    const Built built(Recipe::lights_down, {{"style", c.style}, {"strength", c.strength}});
    // The dimming layer is the first one. It fades, so its darkest moment is the largest of its
    // opacity values, not the first or the last.
    const auto dim = built.values(built.b.clips.front(), AnimProp::Opacity);
    EXPECT_NEAR(*std::max_element(dim.begin(), dim.end()), c.darkest, 1e-5f) << c.style;
    const auto pools = std::count_if(built.b.clips.begin(), built.b.clips.end(), [](const Clip& l) {
      const auto* s = l.content ? std::get_if<ShapeContent>(&*l.content) : nullptr;
      return s && s->gradient && s->gradient->kind == qm_core::model::clip::GradientKind::radial;
    });
    EXPECT_EQ(static_cast<std::size_t>(pools), c.pools) << c.style;
  }
  // A 0.3 s lean still gets three camera keys; a zoom of 1 keeps the camera still.
  const Built brief(Recipe::lights_down, {}, {}, {}, 0.3f);
  // The length is shorter than a lean in, hold and lean out would normally have, yet the keys must
  // not merge or drop out.
  EXPECT_EQ(brief.values(brief.first("Camera"), AnimProp::Scale).size(), 3u);
  const Built still(Recipe::face_lock, {{"zoom", 1}});
  const Clip& camera = still.first("Camera");
  // Scale rests at 1 and the two offsets at 0; any other value would show as a drift of the
  // picture.
  for (const AnimProp p : {AnimProp::Scale, AnimProp::X, AnimProp::Y})
    for (const float v : still.values(camera, p)) EXPECT_FLOAT_EQ(v, p == AnimProp::Scale ? 1 : 0);
  // The brackets start 0.03 s apart; the top left one is drawn up then right.
  std::vector<const Clip*> brackets;
  // The brackets are the shapes drawn from a path, which sets them apart from the tag's shapes
  // without relying on labels.
  for (const Clip& c : still.b.clips)
    if (c.content)
      if (const auto* s = std::get_if<ShapeContent>(&*c.content); s && s->path)
        brackets.push_back(&c);
  ASSERT_EQ(brackets.size(), 4u);
  EXPECT_EQ(std::get<ShapeContent>(*brackets[0]->content).path, "M 0 100 V 0 H 100");
  // Four brackets have three gaps between them: 3 · 30000 µs.
  EXPECT_EQ(brackets[3]->start.us - brackets[0]->start.us, 90000);
}

TEST(PresenterScenes, AccentReplacesOnlyWhatItColours) {
  // Built with a brand accent: the accent brackets and gradient words take it; the tag and its
  // text stay as written.
  Project p = person();
  qm_core::model::brand::Brand brand;
  brand.accent = "#12AB34";
  p.presentation.brand = brand;
  recipe::RecipeAdd args;
  args.recipe = Recipe::face_lock;
  args.start = Time{500000};
  args.options["style"] = nlohmann::json("accent");
  // Goes through run and applies the result, so the checks read the colours as they end up on the
  // timeline.
  const Result r = recipe::run(p, args);
  ASSERT_TRUE(r) << refusal(r);
  const Project after = applied(p, *r);
  std::size_t accented = 0;
  for (const Clip& c : after.timeline.clips)
    if (c.content)
      if (const auto* s = std::get_if<ShapeContent>(&*c.content)) {
        // Having a path marks a bracket, as in the test above; the accent shows in its stroke, not
        // in its fill.
        if (s->path) {
          EXPECT_EQ(s->stroke, "#12AB34");
          ++accented;
        }
        EXPECT_NE(s->fill, "#2F6BFF");
      }
  // Without this count the loop would pass even if no bracket had been built.
  EXPECT_EQ(accented, 4u);
}

}  // namespace recipe_presenter_scenes_test
