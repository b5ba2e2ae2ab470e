// Title styles (their sizes, capitals, the layers each look adds) and the shared picture-card,
// orbit, tail-fade and subject helpers of the recipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/build_recipe.hpp"
#include "commands/recipe/cards.hpp"
#include "commands/recipe/subject.hpp"
#include "commands/recipe/title_styles.hpp"
#include "support/clip_fixtures.hpp"

namespace recipe_styles_test {

using namespace qm_core::commands::recipe;
using namespace qm_test::clips;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::TextContent;

// Holds the project, arguments and builder that a title style needs. `b.project` points at this
// object's own `project`, so a copied or moved Build would leave the pointer on the old one. Tests
// may assign a new value to `project` after construction, because assignment keeps its address.
struct Build {
  Project project = qm_test::clips::project({});
  RecipeAdd args;
  RecipeBuilder b;
  explicit Build(float aspect = 16.0f / 9, float duration = 3) {
    b.project = &project;
    b.aspect = aspect;
    b.duration = duration;
  }
  // The pointers lead into `b.clips` rather than to copies, so collect them once the layers are in
  // place. Layers without content and layers holding another content, such as shapes, are skipped,
  // so an index here is not an index into the clips.
  std::vector<const TextContent*> texts() const {
    std::vector<const TextContent*> out;
    for (const Clip& c : b.clips)
      if (c.content)
        if (const auto* t = std::get_if<TextContent>(&*c.content)) out.push_back(t);
    return out;
  }
  void style(Recipe r) { title_style(r, b, args); }
};

TEST(TitleStyles, BaseSizeFollowsTheCanvasAndFrame) {
  struct Case {
    float aspect;
    CanvasRect rect;
    float want;
  };
  // 129.6 is 0.12 of 1080 and 140.4 is 0.13 of 1080, the wide and the tall canvas with a full
  // frame. The tiny frame ends at the floor of 24 and the oversized one at the ceiling of 220.
  for (const Case c :
       {Case{16.0f / 9, {0, 0, 1, 1}, 129.6f}, Case{9.0f / 16, {0, 0, 1, 1}, 140.4f},
        Case{16.0f / 9, {0, 0, 0.05f, 0.05f}, 24}, Case{16.0f / 9, {0, 0, 4, 4}, 220}}) {
    Build t(c.aspect);
    t.b.rect = c.rect;
    EXPECT_NEAR(headline_size(t.b), c.want, 1e-3);
  }
}

TEST(TitleStyles, EachLooksWords) {
  struct Case {
    Recipe recipe;
    std::vector<std::string> texts;  // the text layers' words, in the order added
  };
  const Case cases[] = {
      {Recipe::chrome, {"MAKE ME"}},
      {Recipe::gold_foil, {"Make me"}},
      {Recipe::retro_extrude, {"MAKE ME"}},
      {Recipe::double_outline, {"MAKE ME", "MAKE ME", "MAKE ME"}},
      {Recipe::picture_in_type, {"MAKE ME"}},
      {Recipe::magazine_cover, {"MAKE ME", "ISSUE 4", "the sub"}},
      {Recipe::terminal, {"$ Make me", "\u2713 the sub"}},
      {Recipe::big_stat, {"", "Make me"}},
      {Recipe::cinematic_wide, {"MAKE ME"}},
  };
  // Every look gets the same text, subtitle and kicker, so the table also shows which look leaves
  // which out: just the cover uses the kicker, and just the cover and the terminal use the
  // subtitle. The empty first text of the stat is the layer that carries the counter effect.
  for (const Case& c : cases) {
    Build t;
    t.args.text = "Make me";
    t.args.subtitle = "the sub";
    t.args.options["kicker"] = nlohmann::json("issue 4");
    t.style(c.recipe);
    std::vector<std::string> got;
    for (const auto* x : t.texts()) got.push_back(x->text);
    // Comparing whole lists checks the number and order of the text layers as well as their words.
    // The recipe's enum number identifies the row when it fails.
    EXPECT_EQ(got, c.texts) << static_cast<int>(c.recipe);
  }
}

TEST(TitleStyles, LooksAtTheirEdges) {
  // A poster of three lines: three titles, the second in the accent.
  Build poster;
  poster.args.text = "One\nTwo\nThree";
  poster.b.accent = "#00FF00";
  poster.style(Recipe::poster_block);
  const auto lines = poster.texts();
  // Stops here on a wrong count, since the lines below index all three layers.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1]->color, "#00FF00");
  EXPECT_NE(lines[0]->color, "#00FF00");
  // Stacked round the middle, top to bottom.
  EXPECT_LT(poster.b.clips[0].transform.y, poster.b.clips[1].transform.y);
  EXPECT_LT(poster.b.clips[1].transform.y, poster.b.clips[2].transform.y);

  // A blank text: only the bars; a 1 s shot moves them in over 0.3 s.
  Build bars(16.0f / 9, 1);
  // White space alone counts as no text, so the title layer is left out and two bars remain.
  bars.args.text = "  ";
  bars.style(Recipe::cinematic_wide);
  ASSERT_EQ(bars.b.clips.size(), 2u);
  const auto& keys = bars.b.clips[0].keyframes;
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[1].time.us, 300000);
  EXPECT_FLOAT_EQ(keys[0].value, -0.14f);

  // Over a video that plays at the start there is no backdrop.
  Build over;
  // The builder still sees this project, because its pointer is to the member being assigned. The
  // look then adds the masked title alone, while the empty project below gets a second layer.
  over.project = qm_test::clips::project({with_media(clip(1, TrackKind::Screen, 0, 10), 1)},
                                         {media(1, MediaKind::video, 10.0)});
  over.style(Recipe::picture_in_type);
  EXPECT_EQ(over.b.clips.size(), 1u);
  EXPECT_TRUE(over.b.clips[0].mask);
  Build bare;
  bare.style(Recipe::picture_in_type);
  EXPECT_EQ(bare.b.clips.size(), 2u);

  // A stat without values counts to 3.
  Build stat;
  stat.style(Recipe::big_stat);
  // `std::get` throws when the first text's effect is not a counter, which fails the test instead
  // of reading a wrong value.
  const auto& counter =
      std::get<qm_core::model::clip::text_effect::Counter>(*stat.texts()[0]->effect);
  EXPECT_EQ(counter.to, 3);

  // The terminal's answer starts no later than 0.6 of the shot and lasts at least 0.2 s.
  Build term(16.0f / 9, 1);
  // The long command is there to press against the limit: the shot lasts 1 s, so the answer must
  // start by 600000 µs however many characters come before it.
  term.args.text = std::string(200, 'x');
  term.style(Recipe::terminal);
  // Layers come in the order window, command, answer, so index 2 is the answer and index 0 the
  // window.
  const Clip& out = term.b.clips[2];
  EXPECT_LE(out.start.us, 600000);
  EXPECT_GE(out.duration.us, 200000);
  // The window wraps the two lines.
  const auto& w = term.b.clips[0].transform;
  EXPECT_LT(w.y, term.b.clips[1].transform.y);
  // The window ends below the answer by 0.32 of the headline size, turned into a share of a canvas
  // 1080 high. With a headline of 129.6 that is 41.472 / 1080 = 0.0384.
  EXPECT_NEAR(w.y + w.height,
              out.transform.y + out.transform.height + 0.32f * headline_size(term.b) / 1080, 1e-5);
}

TEST(TitleStyles, StackFitShrinksRoundByRoundAndStops) {
  Build t(16.0f / 9);
  std::vector<std::size_t> layers;
  for (int i = 0; i < 3; ++i)
    layers.push_back(build::title(t.b, "Tall", {0, 0, 1, 0.1f}, 700, "#FFFFFF", 0, 3, 2000));
  // One gap fewer than layers: each value lies between two neighbours.
  const float gaps[] = {10, 10};
  build::stack_fit(t.b, layers, gaps, 0.5f);
  const float size = t.texts()[0]->size;
  // Eight rounds of at most 50% each, and never below what 8 halvings give.
  EXPECT_LT(size, 2000);
  // 2000 / 256 is 7.8125, the smallest size eight halvings can reach; the small allowance absorbs
  // float rounding.
  EXPECT_GE(size, 2000 / 256.0f - 1e-3);
  float top = 0;
  // Each layer must begin at or below the end of the one before it. Starting `top` at 0 also keeps
  // the first layer from rising above the canvas.
  for (const std::size_t i : layers) {
    EXPECT_GE(t.b.clips[i].transform.y, top - 1e-6);
    top = t.b.clips[i].transform.y + t.b.clips[i].transform.height;
  }
}

TEST(SharedRecipeHelpers, CardsPicturesAndSwatches) {
  Build t(16.0f / 9, 3);
  const CardStyle style{"#FFFFFF", 0.006f, 0.05f};
  const auto [edge, pic] =
      recipe_picture_card(t.b, {}, {}, 7, {0.1f, 0.1f, 0.3f, 0.3f}, style, 0, 3);
  const auto& e = std::get<ShapeContent>(*t.b.clips[edge].content);
  // The radius is a share of the box's height in pixels: 0.05 × 0.3 × 1080 = 16.2. On the tall
  // canvas below the same box is 0.3 × 1920 = 576 high, which gives 28.8.
  EXPECT_NEAR(e.corner_radius, 16.2f, 1e-4);
  EXPECT_EQ(e.shadow->blur, 36);
  EXPECT_EQ(t.b.clips[edge].label, "Card edge");
  const auto& p = std::get<ShapeContent>(*t.b.clips[pic].content);
  EXPECT_EQ(p.fill, "#FF6F91");  // palette colour 7 mod 6
  // The border is 0.006 × 0.3 × 1080 = 1.944 px, and the picture's corner is the card's less that
  // border: 16.2 − 1.944 = 14.256.
  EXPECT_NEAR(p.corner_radius, 14.256f, 1e-3);
  // The inset of 0.0018 is a share of the height, so across it is divided by the aspect to give
  // the same number of pixels on both axes.
  EXPECT_NEAR(t.b.clips[pic].transform.x, 0.1f + 0.0018f / (16.0f / 9), 1e-6);
  EXPECT_NEAR(t.b.clips[pic].transform.y, 0.1018f, 1e-6);

  Build tall(9.0f / 16, 3);
  const auto [tall_edge, tall_pic] =
      recipe_picture_card(tall.b, {}, {}, 0, {0, 0, 0.3f, 0.3f}, style, 0, 3);
  (void)tall_pic;
  EXPECT_NEAR(std::get<ShapeContent>(*tall.b.clips[tall_edge].content).corner_radius, 28.8f, 1e-4);

  // The media list wraps; a picture of the project is placed as itself.
  Build pics;
  pics.project = qm_test::clips::project(
      {}, {media(1, MediaKind::image, std::nullopt), media(2, MediaKind::image, std::nullopt)});
  const std::vector<std::string> list = {mid(1).to_string(), mid(9).to_string(), mid(2).to_string(),
                                         "nope"};
  EXPECT_EQ(pics.b.clips.size(), 0u);
  // Six wraps to 6 mod 4 = 2, the third entry, whose image is in the project.
  const auto at6 = recipe_media_or_swatch(pics.b, list, 6, {0, 0, 0.5f, 0.5f}, 0, 3, 0);
  EXPECT_EQ(pics.b.clips[at6].media_id, mid(2));
  // Five wraps to entry 1, an id the project does not hold.
  const auto at5 = recipe_media_or_swatch(pics.b, list, 5, {0, 0, 0.5f, 0.5f}, 0, 3, 0);
  EXPECT_FALSE(pics.b.clips[at5].media_id);  // no item 9: a swatch
}

TEST(SharedRecipeHelpers, OrbitKeyCountsAndHalves) {
  struct Case {
    float duration;
    std::size_t keys;
  };
  // Three seconds take 30 steps of a tenth plus the closing key, 31 in all; 20.5 steps become 21,
  // so 22 keys. Half a second would need just 6, but 8 steps are the least, hence 9.
  for (const Case c : {Case{0.5f, 9}, Case{2.05f, 22}, Case{3, 31}}) {
    Build t(16.0f / 9, c.duration);
    const auto i = build::shape(t.b, qm_core::model::clip::ShapeKind::rectangle, {0, 0, 0.1f, 0.1f},
                                std::string("#FFFFFF"), 0, c.duration, 0);
    recipe_orbit_keys(t.b, i, true, 0, 1, 0.5f, 0.5f, 0.3f, 0.2f);
    for (const auto prop :
         {AnimProp::X, AnimProp::Y, AnimProp::Scale, AnimProp::Rotation, AnimProp::Opacity})
      EXPECT_EQ(std::count_if(t.b.clips[i].keyframes.begin(), t.b.clips[i].keyframes.end(),
                              [&](const auto& k) { return k.property == prop; }),
                static_cast<std::ptrdiff_t>(c.keys))
          << c.duration;
    // It starts and ends at the centre, unseen.
    for (const auto& k : t.b.clips[i].keyframes) {
      if (k.time.us != 0) continue;
      if (k.property == AnimProp::X) {
        // The layer's left edge sits half its width before the centre: 0.5 − 0.1 / 2 = 0.45.
        EXPECT_NEAR(k.value, 0.45f, 1e-6);
      } else if (k.property == AnimProp::Opacity) {
        EXPECT_EQ(k.value, 0);
      }
    }
  }
}

TEST(SharedRecipeHelpers, TailFadeFollowsTheLayersOwnClock) {
  Build t(16.0f / 9, 3);
  t.project = qm_test::clips::project({}, {media(1, MediaKind::video, 10.0)});
  const auto title = build::title(t.b, "x", {0, 0, 1, 1}, 400, "#FFFFFF", 1, 2, 20);
  const auto video = build::add_layer(t.b, ClipKind::Broll, TrackKind::Broll, {0, 0, 1, 1}, 0, 3);
  t.b.clips[video].media_id = mid(1);
  const auto stray = build::add_layer(t.b, ClipKind::Broll, TrackKind::Broll, {0, 0, 1, 1}, 0, 3);
  // The project holds media 1 only, so this layer names media that cannot be found and is faded
  // like a drawn one, unlike the video above.
  t.b.clips[stray].media_id = mid(5);
  const auto cam = build::camera(t.b, 0, 3);
  const auto named = build::shape(t.b, qm_core::model::clip::ShapeKind::rectangle, {0, 0, 1, 1},
                                  std::string("#000000"), 0, 3, 0);
  // The label alone must not exempt a layer: this shape is called Camera and still fades, while
  // the real camera layer gets no opacity keys.
  t.b.clips[named].label = "Camera";
  build::fade_out_recipe_tail(t.b);
  const auto times = [&](std::size_t i) {
    std::vector<std::int64_t> out;
    for (const auto& k : t.b.clips[i].keyframes)
      if (k.property == AnimProp::Opacity) out.push_back(k.time.us);
    return out;
  };
  // The title starts at 1 s and lasts 2 s, so keys at 1.8 s and 2 s of its own time fall at 2.8 s
  // and 3 s of the shot.
  EXPECT_EQ(times(title), (std::vector<std::int64_t>{1800000, 2000000}));
  EXPECT_TRUE(times(video).empty());
  EXPECT_EQ(times(stray).size(), 2u);
  EXPECT_TRUE(times(cam).empty());
  EXPECT_EQ(times(named).size(), 2u);

  // A layer of 0.4 s is too short for a tail and gets no keys at all.
  Build brief(16.0f / 9, 0.4f);
  const auto short_layer = build::shape(brief.b, qm_core::model::clip::ShapeKind::rectangle,
                                        {0, 0, 1, 1}, std::string("#000000"), 0, 0.4f, 0);
  build::fade_out_recipe_tail(brief.b);
  EXPECT_TRUE(brief.b.clips[short_layer].keyframes.empty());
}

TEST(SharedRecipeHelpers, SubjectCropShares) {
  // A 16:9 picture in a square box on a 16:9 canvas: the box shows 9/16... of its width.
  Clip c = with_media(clip(1, TrackKind::Screen, 0, 10), 1);
  c.transform.width = 0.5625f;  // 1080 × 1080 px
  auto m = media(1, MediaKind::video, 10.0);
  m.width = 1920;
  m.height = 1080;
  const Project p = qm_test::clips::project({c}, {m});
  RecipeAdd args;
  const auto s = recipe_subject(p, args, secs(1));
  ASSERT_TRUE(s);
  // The picture fills the square box by height, so the visible share of its width is 1 / (16 / 9)
  // = 0.5625 and the full height shows.
  EXPECT_NEAR(s->crop.first, 0.5625f, 1e-5);
  EXPECT_FLOAT_EQ(s->crop.second, 1);
  EXPECT_FALSE(recipe_subject(p, args, secs(11)));
  // A target that does not exist gives no subject, even though a clip is showing at 1 s.
  args.target = cid(99);
  EXPECT_FALSE(recipe_subject(p, args, secs(1)));
}

}  // namespace recipe_styles_test
