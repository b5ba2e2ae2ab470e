// Presenter scenes on, beside and round the person, reframed footage, designed sets and the
// overlays without footage: where their pieces go and when, what the options change, and the
// brand accent taking the place of the placeholder accent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/build_recipe.hpp"
#include "commands/recipe/presenter_scenes.hpp"
#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/catalog/recipe_catalog.hpp"
#include "support/clip_fixtures.hpp"
#include "support/recipe_media.hpp"

namespace recipe_presenter_sets_test {

using namespace qm_test::clips;
namespace recipe = qm_core::commands::recipe;
namespace presenter = recipe::presenter;
using qm_core::model::clip::GeneratorContent;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::TextContent;
using recipe::Recipe;

// Aspect is width over height, so a canvas-height share divided by it becomes a share of the
// width; many expected widths below are built that way.
constexpr float wide = 16.0f / 9, tall = 9.0f / 16;

// Makes the fixture media once, on the first call, and hands out the same project afterwards. The
// check sits outside the one-time initialiser, so each test that asks for footage fails with the
// ffmpeg message when the media could not be made. The shared project is const: a test that needs
// changes takes a copy.
const Project& footage() {
  static const std::optional<Project> p = [] {
    auto made = qm_test::recipe_media::scratch_project();
    if (made) qm_test::recipe_media::give_person(*made);
    return made;
  }();
  EXPECT_TRUE(p) << "ffmpeg or ffprobe could not make the fixture media";
  // Stands in when the media could not be made, so that there is still a project to return by
  // reference and the failure is reported by the check above rather than by dereferencing an empty
  // optional.
  static const Project empty = project({title(1, 0, 2)});
  return p ? *p : empty;
}

// One call as a test writes it.
struct Call {
  // The tests fill this struct with designated initialisers, which must follow declaration order.
  // Swapping two fields therefore breaks calls that name both, while a new field with a default
  // can go in anywhere.
  Recipe recipe;
  nlohmann::json options = nlohmann::json::object();
  std::vector<std::string> words = {};
  // No value and an empty string are different inputs:
  // EmptyTextShowsTheSampleCopyAndShortShotsStayWhole passes "" on purpose.
  std::optional<std::string> text = std::nullopt;
  float seconds = 4;
  float aspect = wide;
  std::optional<std::string> color = std::nullopt;
  std::optional<float> face_x = std::nullopt;  // every face sample moved across to there
  std::optional<std::string> subtitle = std::nullopt;
  std::optional<std::string> font = std::nullopt;
};

// The layers one call builds over the cut-out footage.
struct Built {
  // A private copy, because face_x rewrites its face samples. The builder keeps a pointer to this
  // member, so a Built has to be used where it was constructed; a copied one would still point at
  // the source's project.
  Project project = footage();
  recipe::RecipeAdd args;
  recipe::RecipeBuilder b;

  explicit Built(const Call& c) {
    // The faces must move before build_recipe runs, and since face_at reads the same project, its
    // points include the move.
    if (c.face_x)
      for (auto& m : project.media)
        for (auto& f : m.faces) f.x = *c.face_x;
    args.recipe = c.recipe;
    // The shot starts half a second into the timeline, not at zero, so a layer placed without
    // adding the start shows up as a negative time in start_of.
    args.start = Time{500000};
    for (auto it = c.options.begin(); it != c.options.end(); ++it) args.options[it.key()] = *it;
    args.words = c.words;
    args.text = c.text;
    args.subtitle = c.subtitle;
    args.color = c.color;
    args.font = c.font;
    b.project = &project;
    b.start = args.start;
    b.duration = c.seconds;
    b.aspect = c.aspect;
    // As the command hands them over: the call's colour when given.
    if (c.color) b.color = *c.color;
    // Tests read the layers straight from b.clips. Nothing here goes through recipe::run, unlike
    // the last two tests, which need its result or its refusal.
    recipe::build_recipe(c.recipe, b, args);
  }

  // Returns pointers into b.clips in the order the layers were built, so front() and fixed indexes
  // in the tests depend on that order. The pointers last as long as this Built; with a temporary
  // Built they may only be used within the same full expression.
  std::vector<const Clip*> labelled(std::string_view label) const {
    std::vector<const Clip*> out;
    for (const Clip& c : b.clips)
      if (c.label == label) out.push_back(&c);
    return out;
  }
  // A clip matches when the name occurs at any level of its group path, so a clip in a nested
  // group is also counted for the groups around it.
  std::vector<const Clip*> in_group(std::string_view name) const {
    std::vector<const Clip*> out;
    for (const Clip& c : b.clips)
      if (c.group && std::any_of(c.group->parts.begin(), c.group->parts.end(),
                                 [&](const auto& p) { return p.name == name; }))
        out.push_back(&c);
    return out;
  }
  // Compares the whole text and returns the first match, or null when there is none. "Follow"
  // therefore doesn't find "Following".
  const Clip* with_text(std::string_view text) const {
    for (const Clip& c : b.clips)
      if (const TextContent* t = text_of(c); t && t->text == text) return &c;
    return nullptr;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Clip& c : b.clips)
      if (const TextContent* t = text_of(c)) out.push_back(t->text);
    return out;
  }
  // Null both for a clip without content, such as footage, and for content of another kind, so
  // callers can filter with one test.
  static const TextContent* text_of(const Clip& c) {
    return c.content ? std::get_if<TextContent>(&*c.content) : nullptr;
  }
  static const ShapeContent* shape_of(const Clip& c) {
    return c.content ? std::get_if<ShapeContent>(&*c.content) : nullptr;
  }
  // Seconds from the shot's start.
  float start_of(const Clip& c) const { return static_cast<float>(c.start.us - b.start.us) / 1e6f; }
  float end_of(const Clip& c) const {
    return start_of(c) + static_cast<float>(c.duration.us) / 1e6f;
  }
  // Takes seconds from the shot's start and adds the start back on, because the face is looked up
  // by timeline time.
  presenter::FacePoint face_at(float seconds) const {
    const auto subject = recipe::recipe_subject(project, args, b.start);
    EXPECT_TRUE(subject);
    return presenter::face_point(*subject, Time{b.start.us + recipe::seconds_to_time(seconds).us});
  }
};

struct TimedValue {
  float time;
  float value;
};

// Key times count from the clip's own start, not the shot's; add start_of(clip) to compare them
// with shot times. Keys come in stored order and are not sorted here.
std::vector<TimedValue> keys(const Clip& c, AnimProp prop) {
  std::vector<TimedValue> out;
  for (const auto& k : c.keyframes)
    if (k.property == prop) out.push_back({static_cast<float>(k.time.us) / 1e6f, k.value});
  return out;
}

// For checks where only the run of values matters; use keys when the times count too.
std::vector<float> values(const Clip& c, AnimProp prop) {
  std::vector<float> out;
  for (const TimedValue& k : keys(c, prop)) out.push_back(k.value);
  return out;
}

TEST(PresenterOnThePerson, PunchCentresOnTheFaceWithinItsZoomBounds) {
  struct Case {
    nlohmann::json zoom;
    float used;
  };
  // A zoom of 3 is held to 2 and a zoom of 1 is raised to 1.05. A left-out zoom and the string "2"
  // both give the default 1.45, so text isn't converted to a number.
  for (const Case& c : {Case{3, 2}, Case{1, 1.05f}, Case{nullptr, 1.45f}, Case{"2", 1.45f}}) {
    nlohmann::json options = nlohmann::json::object();
    // Null in the table means the option is left out altogether, not passed as null.
    if (!c.zoom.is_null()) options["zoom"] = c.zoom;
    const Built built({.recipe = Recipe::punch_in, .options = options, .seconds = 1});
    const auto cams = built.labelled("Camera");
    ASSERT_EQ(cams.size(), 1u) << c.zoom.dump();
    // Four keys: at rest, zoomed in, held, and back at rest. The indexes below follow this, with 1
    // and 2 as the held pair and 0 and 3 as the rests.
    EXPECT_EQ(values(*cams[0], AnimProp::Scale), (std::vector<float>{1, c.used, c.used, 1}))
        << c.zoom.dump();
    // Halfway through the one-second shot.
    const presenter::FacePoint m = built.face_at(0.5f);
    const auto x = values(*cams[0], AnimProp::X), y = values(*cams[0], AnimProp::Y);
    ASSERT_EQ(x.size(), 4u);
    // Scaling by z about the centre carries a point at m to 0.5 + (m − 0.5)z, a shift of (m −
    // 0.5)(z − 1), and the expected offset is that amount. A face at 0.7 with zoom 1.45 gives 0.2
    // × 0.45 = 0.09. At scale 1 the shift is zero, hence the exact zeros for the outer keys.
    EXPECT_NEAR(x[1], (m.x - 0.5f) * (c.used - 1), 1e-6f);
    EXPECT_NEAR(y[2], (m.y - 0.5f) * (c.used - 1), 1e-6f);
    EXPECT_EQ(x[0], 0);
    EXPECT_EQ(x[3], 0);
  }
}

TEST(PresenterOnThePerson, MeltVeilBlursAsSoftAsAskedAndThePersonPushesIn) {
  struct Case {
    nlohmann::json softness;
    float amount;
  };
  // A negative softness is held at 0, while a value that isn't a number falls back to 30. Zero is
  // a real choice and must not be taken for a left-out option.
  for (const Case& c : {Case{0, 0}, Case{12, 12}, Case{-5, 0}, Case{"soft", 30}}) {
    const Built built(
        {.recipe = Recipe::melt_push, .options = {{"softness", c.softness}, {"zoom", 1.3}}});
    // The veil has to be the first layer built; the test finds it by position, not by label.
    const Clip& veil = built.b.clips.front();
    const ShapeContent* s = Built::shape_of(veil);
    ASSERT_TRUE(s && s->privacy) << c.softness.dump();
    EXPECT_EQ(s->privacy->amount, c.amount) << c.softness.dump();
    // With a fill the shape would paint over the picture instead of only blurring it.
    EXPECT_FALSE(s->fill);
    const auto person = built.labelled("Person");
    ASSERT_EQ(person.size(), 1u);
    EXPECT_FLOAT_EQ(values(*person[0], AnimProp::Scale).back(), 1.3f);
  }
}

TEST(PresenterOnThePerson, CoverLinesDoodlesAndThePointer) {
  // No words: the two sample lines; more lines step down by 0.075.
  const Built plain({.recipe = Recipe::cover_star, .words = {}});
  EXPECT_TRUE(plain.with_text("The launch issue") && plain.with_text("How teams ship calm"));
  const Built four({.recipe = Recipe::cover_star, .words = {"a", "b", "c", "d"}, .font = "Oswald"});
  for (int i = 0; i < 4; ++i) {
    const Clip* line = four.with_text(std::string(1, static_cast<char>('a' + i)));
    ASSERT_TRUE(line);
    // The last Y key is where the line comes to rest: 0.76, 0.835, 0.91 and 0.985 for the four
    // lines.
    EXPECT_NEAR(values(*line, AnimProp::Y).back(), 0.76f + 0.075f * static_cast<float>(i), 1e-6f);
    // These lines keep their own font although the call passes Oswald, which goes to the masthead
    // alone.
    EXPECT_EQ(Built::text_of(*line)->font, "Instrument Serif");
  }
  // The masthead fills its band and sits under the person; the font argument replaces Anton.
  const Clip* mast = four.with_text("QUILLMONT");
  ASSERT_TRUE(mast);
  EXPECT_EQ(Built::text_of(*mast)->font, "Oswald");
  const auto person = four.labelled("Person");
  ASSERT_EQ(person.size(), 1u);
  // Both pointers lie in the same vector, so the differences are layer indexes, and the lower
  // index is the lower layer.
  EXPECT_LT(mast - four.b.clips.data(), person[0] - four.b.clips.data());
  EXPECT_NEAR(Built::text_of(*mast)->size,
              presenter::fit_size(four.b, "QUILLMONT", 0.94f, mast->transform.height, 0.5f), 1e-4f);

  // Doodles: four strokes a quarter second apart, as wide on 9:16 as their height over the aspect.
  for (const float aspect : {wide, tall}) {
    const Built doodles({.recipe = Recipe::marker_doodles, .aspect = aspect});
    const auto strokes = doodles.in_group("Doodles");
    ASSERT_EQ(strokes.size(), 4u);
    // Stroke heights as shares of the canvas height. The first, 0.28, becomes 0.28 × 9 / 16 =
    // 0.1575 of the width on 16:9 and about 0.498 on 9:16, which keeps its shape the same on both.
    const float sizes[] = {0.28f, 0.19f, 0.22f, 0.18f};
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(doodles.start_of(*strokes[k]), 0.25f * static_cast<float>(k), 1e-6f);
      EXPECT_NEAR(strokes[k]->transform.width, sizes[k] / aspect, 1e-6f);
      // The yellow applies only without a colour argument; the red call below shows the argument
      // replacing it.
      EXPECT_EQ(Built::shape_of(*strokes[k])->stroke, "#FFE14A");
      EXPECT_TRUE(strokes[k]->parent);
    }
  }
  const Built red({.recipe = Recipe::marker_doodles, .color = "#FF0000"});
  EXPECT_EQ(Built::shape_of(*red.in_group("Doodles")[0])->stroke, "#FF0000");

  // The pointer holds the frame under it.
  const Built pause({.recipe = Recipe::pause_point});
  ASSERT_EQ(pause.labelled("Video").size(), 1u);
  EXPECT_EQ(pause.labelled("Video")[0]->kind, ClipKind::FreezeFrame);
  const Clip* label = pause.with_text("this part");
  ASSERT_TRUE(label);
  EXPECT_EQ(Built::text_of(*label)->font, "Caveat");
  EXPECT_EQ(Built::text_of(*label)->color, "#FFE14A");
}

TEST(PresenterOnThePerson, CornerPushGraphsStayInTheShot) {
  const Built built({.recipe = Recipe::corner_push, .seconds = 4});
  const auto charts = built.labelled("LineChart");
  ASSERT_EQ(charts.size(), 2u);
  // The graphs start 2 s apart but both stay until the shot ends, so the second chart is 2 s
  // shorter than the first.
  EXPECT_NEAR(built.start_of(*charts[0]), 0.55f, 1e-6f);
  EXPECT_NEAR(built.start_of(*charts[1]), 2.55f, 1e-6f);
  for (const Clip* c : charts) {
    EXPECT_NEAR(built.end_of(*c), 4, 1e-6f);
    // Compared with the builder's own accent rather than a literal, so a change of the default
    // accent doesn't break this check.
    EXPECT_EQ(std::get<GeneratorContent>(*c->content).color, built.b.accent);
  }
  EXPECT_EQ(built.in_group("Graph 2").size(), 3u);  // blur, tint and chart
}

TEST(PresenterReframed, CardSplitStripAndSlider) {
  const Built card({.recipe = Recipe::reel_card, .color = "#223344"});
  EXPECT_TRUE(card.with_text("@quillmont"));
  // The colour argument goes to the backdrop, which is the first layer; without it the backdrop is
  // the near-black checked at the end of this block.
  EXPECT_EQ(Built::shape_of(card.b.clips.front())->fill, "#223344");
  const Clip& video = *card.labelled("Video")[0];
  ASSERT_TRUE(video.frame);
  EXPECT_EQ(video.frame->corner_radius, 36);
  EXPECT_EQ(video.frame->padding, 0);
  EXPECT_FALSE(video.frame->device);
  // The footage begins at full canvas width and shrinks to 0.6 of it.
  EXPECT_EQ(values(video, AnimProp::Width), (std::vector<float>{1, 0.6f}));
  EXPECT_EQ(Built::shape_of(Built({.recipe = Recipe::reel_card}).b.clips.front())->fill, "#101114");

  // However short, the strip moves by 0.4 over the whole length.
  const Built strip({.recipe = Recipe::film_timeline, .seconds = 0.3f});
  const auto frames = strip.labelled("Video");
  ASSERT_EQ(frames.size(), 7u);
  for (std::size_t k = 0; k < 7; ++k) {
    const auto xs = keys(*frames[k], AnimProp::X);
    ASSERT_EQ(xs.size(), 2u);
    // Frames sit 0.2 apart. The first travels from −0.02 to −0.42 and the seventh from 1.18 to
    // 0.78, so a frame that begins past the right edge has come into view by the end.
    EXPECT_NEAR(xs[0].value, 0.2f * static_cast<float>(k) - 0.02f, 1e-6f);
    EXPECT_NEAR(xs[1].value, xs[0].value - 0.4f, 1e-6f);
    // The second key falls on the shot's end, so a shorter shot makes the strip faster, not its
    // path shorter.
    EXPECT_NEAR(xs[1].time, 0.3f, 1e-6f);
  }
  EXPECT_EQ(strip.labelled("Rectangle").size(), 1u + 56u + 1u);  // panel, sprockets, playhead

  // One word: only the right-hand tag.
  const Built slider({.recipe = Recipe::before_after, .words = {"Raw"}});
  // The look used when the option is left out; the mono call below shows the option replacing it.
  EXPECT_EQ(slider.labelled("Video")[0]->grade->look, "teal-orange");
  const Clip* tag = slider.with_text("Raw");
  ASSERT_TRUE(tag);
  EXPECT_NEAR(tag->transform.x, 0.72f, 1e-6f);
  EXPECT_EQ(slider.texts().size(), 2u);  // the knob's label and the tag
  // The knob keeps centred on the divider at every key.
  const Clip& divider = *slider.labelled("Rectangle").front();
  const Clip& knob = *slider.labelled("Ellipse").front();
  const auto d = keys(divider, AnimProp::X), k = keys(knob, AnimProp::X);
  ASSERT_EQ(d.size(), k.size());
  for (std::size_t i = 0; i < d.size(); ++i) {
    EXPECT_NEAR(k[i].time, d[i].time, 1e-6f);
    // X keys hold left edges, and the two shapes differ in width, so half of each width is added
    // before comparing. Matching key times matter too: with different times the two would drift
    // apart between keys even if their values agreed.
    EXPECT_NEAR(k[i].value + knob.transform.width / 2, d[i].value + divider.transform.width / 2,
                1e-6f);
  }
  // The temporary Built lives to the end of this full expression, so the pointer from labelled is
  // still good when the look is read.
  EXPECT_EQ(Built({.recipe = Recipe::before_after, .options = {{"look", "mono"}}})
                .labelled("Video")[0]
                ->grade->look,
            "mono");

  const Built split({.recipe = Recipe::headline_split, .color = "#ABCDEF"});
  EXPECT_TRUE(split.with_text("The launch that ran itself"));
  // Asks only that some shape takes the colour, leaving open which layer it is.
  EXPECT_TRUE(std::any_of(split.b.clips.begin(), split.b.clips.end(), [](const Clip& c) {
    const ShapeContent* s = Built::shape_of(c);
    return s && s->fill == "#ABCDEF";
  }));
}

TEST(PresenterBeside, TaskCardPlacesItselfAndTicksWhenTold) {
  // Beside the face unless that would leave the canvas; then under the chin.
  struct Case {
    float face_x;
    const char* position;
    float x, width;
  };
  // Both cases end in the same centred card, 0.18 + 0.64 + 0.18 = 1. The first asks for "beside",
  // but a face at 0.9 leaves no room: 0.9 + 0.36 is already past the 0.99 limit. The second has
  // room and is under the chin because it was told to be.
  for (const Case& c : {Case{0.9f, "beside", 0.18f, 0.64f}, Case{0.3f, "under", 0.18f, 0.64f}}) {
    const Built built(
        {.recipe = Recipe::task_card, .options = {{"position", c.position}}, .face_x = c.face_x});
    // The panel is the second layer of the group, so a layer added before it would shift this
    // index.
    const Clip& panel = *built.in_group("Card")[1];
    EXPECT_NEAR(panel.transform.x, c.x, 1e-6f) << c.face_x;
    EXPECT_NEAR(panel.transform.width, c.width, 1e-6f) << c.face_x;
  }
  const Built beside({.recipe = Recipe::task_card, .face_x = 0.0f});
  const presenter::FacePoint m = beside.face_at(2);
  // Makes sure the fixture's face really leaves room, since otherwise the card would move under
  // the chin and the two checks below would fail for the wrong reason. The 0.36 is the 0.02 gap
  // plus the 0.34 card width.
  ASSERT_LT(m.x + 0.39f * m.size / wide + 0.36f, 0.99f);
  const Clip& panel = *beside.in_group("Card")[1];
  // The card's left edge is the face centre, plus 0.39 of the face size turned into canvas widths,
  // plus the gap.
  EXPECT_NEAR(panel.transform.x, m.x + 0.39f * m.size / wide + 0.02f, 1e-5f);
  EXPECT_NEAR(panel.transform.width, 0.34f, 1e-6f);

  // Ticks from the option until a piece is no number; the rest spread out.
  const auto dots = [](const Built& built) {
    // The dots are known only by their green fill, and come back in build order, which the tests
    // take as the order of the tasks.
    std::vector<const Clip*> out;
    for (const Clip& c : built.b.clips)
      if (const ShapeContent* s = Built::shape_of(c); s && s->fill == "#31B57B") out.push_back(&c);
    return out;
  };
  const Built ticked(
      {.recipe = Recipe::task_card, .options = {{"ticks", "1.2, 2, soon, 3"}}, .seconds = 4});
  const auto ticks = dots(ticked);
  // Three ticks for the three sample tasks. Reading stops at "soon", so the 3 after it is dropped
  // and the third tick takes its place in the even spread: 3.2 × 3 / 4 + 0.5 = 2.9 s.
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_NEAR(ticked.start_of(*ticks[0]), 1.2f, 1e-6f);
  EXPECT_NEAR(ticked.start_of(*ticks[1]), 2, 1e-6f);
  EXPECT_NEAR(ticked.start_of(*ticks[2]), 3.2f * 3 / 4 + 0.5f, 1e-6f);
  // Each dot pops in as it shows, whenever that is.
  for (const Clip* c : ticks) {
    // Time 0 here is the dot's own start, so the fade-in travels with the dot to whatever time its
    // tick has.
    EXPECT_EQ(keys(*c, AnimProp::Opacity).front().time, 0);
    EXPECT_EQ(keys(*c, AnimProp::Opacity).front().value, 0);
  }
  // A tick past the shot is held inside it; a list that isn't text is no list.
  const Built late({.recipe = Recipe::task_card, .options = {{"ticks", "99"}}, .seconds = 4});
  for (const Clip* c : dots(late)) EXPECT_LE(late.end_of(*c), 4 + 1e-5f);
  const Built listed({.recipe = Recipe::task_card, .options = {{"ticks", {1, 2}}}, .seconds = 4});
  // The first tick is at 3.2 / 4 + 0.5 = 1.3 s, the spread's value, and not at the 1 s the array
  // holds.
  EXPECT_NEAR(listed.start_of(*dots(listed)[0]), 3.2f / 4 + 0.5f, 1e-6f);
}

TEST(PresenterBeside, WidgetsClocksSwitchesAndTheGraphCard) {
  // Five words make four widgets; a square canvas takes the landscape widths.
  const Built widgets({.recipe = Recipe::glass_widgets,
                       .words = {"Tasks 128", "Done 94%", "Solo", "Next: Ship", "Fifth 5"},
                       .aspect = 1});
  EXPECT_EQ(widgets.in_group("Widget 4").size(), 4u);  // blur, tint, caption and value
  EXPECT_TRUE(widgets.in_group("Widget 5").empty());
  EXPECT_EQ(widgets.in_group("Widget 3").size(), 3u);  // a word without a space is the value alone
  // A word is divided at its space into caption and value: "Tasks 128" gives "Tasks" and "128".
  EXPECT_TRUE(widgets.with_text("Tasks") && widgets.with_text("128") && widgets.with_text("Ship"));
  EXPECT_NEAR(widgets.in_group("Widget 1")[0]->transform.width, 0.14f, 1e-6f);

  struct Clock {
    nlohmann::json from;
    std::vector<std::string> digits;
  };
  // The start number is held between 1 and 9, so 12 counts from 9 and 0 shows a single 1.
  // Fractions are cut off: 3.7 counts from 3.
  for (const Clock& c : {Clock{12, {"9", "8", "7", "6", "5", "4", "3", "2", "1"}}, Clock{0, {"1"}},
                         Clock{3.7, {"3", "2", "1"}}}) {
    const Built clock(
        {.recipe = Recipe::flip_countdown, .options = {{"from", c.from}}, .seconds = 3});
    EXPECT_EQ(clock.texts(), c.digits) << c.from.dump();
    const Clip* first = clock.with_text(c.digits.front());
    // The digits share the shot equally: a third of a second each for nine, one second each for
    // three, and the full 3 s for one.
    EXPECT_NEAR(clock.end_of(*first), 3.0f / static_cast<float>(c.digits.size()), 1e-5f);
    EXPECT_EQ(values(*first, AnimProp::RotateX), (std::vector<float>{-80, 0}));
  }

  // Each knob slides to its track's far end at its switch time.
  const Built switches({.recipe = Recipe::switch_list, .seconds = 4});
  for (int i = 0; i < 3; ++i) {
    const auto row = switches.in_group(
        "Row · " + std::vector<std::string>{"Auto-assign", "Daily digest", "Ship alerts"}[i]);
    ASSERT_EQ(row.size(), 4u);
    // Relies on the row's build order: track, then the "on" colour over it, then the knob on top.
    const Clip &track = *row[1], &on = *row[2], &knob = *row[3];
    // The three switches flip at 0.5, 1.5 and 2.5 s.
    const float flip = 3.0f * static_cast<float>(i) / 3 + 0.5f;
    EXPECT_NEAR(switches.start_of(on), flip, 1e-6f);
    EXPECT_EQ(Built::shape_of(on)->fill, switches.b.accent);
    const auto xs = keys(knob, AnimProp::X);
    ASSERT_EQ(xs.size(), 2u);
    // The key time counts from the knob's own start, so that start is added. The slide must begin
    // at the moment the "on" colour appears.
    EXPECT_NEAR(switches.start_of(knob) + xs[0].time, flip, 1e-5f);
    const float inset = 0.0024f / wide;
    // At its far end the knob's right edge stops one inset short of the track's right edge, and at
    // rest its left edge keeps the same inset. The inset is 0.0024 of the height turned into a
    // share of the width.
    EXPECT_NEAR(xs[1].value + knob.transform.width + inset,
                track.transform.x + track.transform.width, 1e-6f);
    EXPECT_NEAR(xs[0].value - inset, track.transform.x, 1e-6f);
  }

  const Built graph(
      {.recipe = Recipe::glass_graph, .options = {{"number", 5000}}, .subtitle = "tasks"});
  // The clip's own text is empty because the Counter effect supplies the number, so the clip is
  // found by its empty text.
  const Clip* counter = graph.with_text("");
  ASSERT_TRUE(counter);
  const auto& effect =
      std::get<qm_core::model::clip::text_effect::Counter>(*Built::text_of(*counter)->effect);
  EXPECT_EQ(effect.to, 5000);
  EXPECT_EQ(effect.suffix, "tasks");
  const auto charts = graph.labelled("LineChart");
  ASSERT_EQ(charts.size(), 1u);
  EXPECT_EQ(std::get<GeneratorContent>(*charts[0]->content).values,
            (std::vector<float>{0.2f, 0.3f, 0.28f, 0.55f, 0.8f}));
}

TEST(PresenterBeside, CommentsButtonsAndMessages) {
  struct Post {
    std::string comment;
    float at;
  };
  // Typing runs at 12 characters a second with 0.5 s added: the nine characters of "love this" put
  // Post at 0.75 + 0.5 = 1.25 s. Sixty characters would need 5.5 s in a 3 s shot, so Post is held
  // at 2.6 s.
  for (const Post& p : {Post{std::string(60, 'c'), 2.6f}, Post{"love this", 9.0f / 12 + 0.5f}}) {
    const Built bar({.recipe = Recipe::comment_bar, .text = p.comment, .seconds = 3});
    const Clip* post = bar.with_text("Post");
    ASSERT_TRUE(post);
    EXPECT_NEAR(bar.start_of(*post), p.at, 1e-5f) << p.comment;
  }

  // A tap asked for past the end comes 0.3 s before it, and its ripple ends with the shot.
  const Built tap({.recipe = Recipe::follow_tap, .options = {{"at", 99}}, .seconds = 3});
  const Clip* second = tap.with_text("Following");
  ASSERT_TRUE(second);
  EXPECT_NEAR(tap.start_of(*second), 2.7f, 1e-5f);
  for (const Clip& c : tap.b.clips) EXPECT_LE(tap.end_of(c), 3 + 1e-5f);
  // The first label ends exactly where the second begins, so the two never show together.
  EXPECT_NEAR(tap.end_of(*tap.with_text("Follow")), 2.7f, 1e-5f);

  const Built samples({.recipe = Recipe::message_stack, .seconds = 4});
  for (const char* m : {"Build passed", "Jo approved the release", "Launch is live"})
    EXPECT_TRUE(samples.with_text(m)) << m;
  const Built two({.recipe = Recipe::message_stack, .words = {"One", "Two"}, .seconds = 4.4f});
  ASSERT_TRUE(two.with_text("One") && two.with_text("Two"));
  // (4.4 − 0.4) / 2 s apart, and the placer's small stagger.
  const float gap = two.start_of(*two.with_text("Two")) - two.start_of(*two.with_text("One"));
  EXPECT_GE(gap, 2 - 1e-4f);
  EXPECT_LE(gap, 2 + 1.0f / 3);
  // Given words replace the samples as a whole; they are not topped up from them.
  EXPECT_FALSE(two.with_text("Build passed"));
}

TEST(PresenterFullScenes, CollageRoomAndPinnedPills) {
  const std::string long_word(40, 'W');
  const Built collage({.recipe = Recipe::red_collage, .text = long_word});
  const Clip* giant = collage.with_text(long_word);
  ASSERT_TRUE(giant);
  // The long word fits its band, smaller than the sample word.
  const float fitted =
      presenter::fit_size(collage.b, long_word, 0.96f, giant->transform.height, 0.5f);
  EXPECT_NEAR(Built::text_of(*giant)->size, fitted, 1e-3f);
  // The width decides here: 1920 × 0.96 is the room, 0.5 the letter width per unit of size and 40
  // the letters, giving 92.16.
  EXPECT_NEAR(fitted, 1920 * 0.96f / (0.5f * 40), 1e-3f);
  EXPECT_LT(fitted,
            Built::text_of(*Built({.recipe = Recipe::red_collage}).with_text("SHIP"))->size);
  EXPECT_EQ(collage.labelled("Person")[0]->grade->look, "mono");
  EXPECT_EQ(Built::shape_of(collage.b.clips.front())->fill, "#D7261E");
  for (const char* line : {"No meetings.", "No spreadsheets.", "Just ship."})
    EXPECT_TRUE(collage.with_text(line));
  EXPECT_EQ(collage.with_text("No meetings.")->transform.rotation, -1.5f);
  EXPECT_EQ(collage.with_text("No spreadsheets.")->transform.rotation, 1.5f);

  const Built room({.recipe = Recipe::pastel_room, .aspect = tall});
  const Clip* calm = room.with_text("CALM");
  ASSERT_TRUE(calm);
  // The same sum on a canvas 1080 wide: 1080 × 0.96 = 1036.8, over 0.92 for each of four letters,
  // about 281.7. The letter width is 0.92 rather than 0.5 for this much wider font.
  EXPECT_NEAR(Built::text_of(*calm)->size, 1036.8f / (0.92f * 4), 1e-3f);
  EXPECT_EQ(Built::text_of(*calm)->font, "Archivo Black");
  EXPECT_TRUE(room.with_text("@quillmont") && room.with_text("Follow"));
  EXPECT_EQ(room.in_group("Profile card").size(), 4u);

  const Built four({.recipe = Recipe::pinned_pills, .words = {"a", "b", "c", "d"}});
  EXPECT_NEAR(four.with_text("d")->transform.x, 0.94f, 1e-6f);
  const Built two({.recipe = Recipe::pinned_pills, .words = {"a", "b"}});
  // Two words give two pills and no sample text, yet the four cards below are still built, so
  // cards don't depend on the word count.
  EXPECT_EQ(two.texts(), (std::vector<std::string>{"a", "b"}));
  for (int k = 1; k <= 4; ++k) {
    const auto card = two.in_group("Card " + std::to_string(k));
    ASSERT_EQ(card.size(), 1u);
    EXPECT_EQ(card[0]->transform.rotation, k % 2 == 1 ? -3.0f : 3.0f);
    EXPECT_NEAR(card[0]->transform.width, 0.182f / wide, 1e-6f);
  }
}

TEST(PresenterOverlays, CoverStampAndHeadlineSizes) {
  // 0.2 s is shorter than the dissolve's 0.3 s: the cover is still mostly there at the end.
  const Built brief({.recipe = Recipe::dot_reveal, .seconds = 0.2f});
  EXPECT_GT(values(brief.b.clips.front(), AnimProp::Opacity).back(), 0.5f);
  const Built full({.recipe = Recipe::dot_reveal, .seconds = 4});
  const auto dots = full.labelled("DotGrid");
  ASSERT_EQ(dots.size(), 1u);
  const auto fade = keys(*dots[0], AnimProp::Opacity);
  // The dissolve is over at 2.6 s, well before the four-second shot ends, leaving the footage
  // clear from there.
  EXPECT_NEAR(fade.back().time, 2.6f, 1e-6f);
  EXPECT_EQ(fade.back().value, 0);
  EXPECT_EQ(values(*dots[0], AnimProp::Blur), (std::vector<float>{0, 30}));

  struct Stamp {
    float aspect;
    nlohmann::json options;
    // What each stamp should come out as, not what the call asks for.
    float top, rotation, size;
  };
  // The frame's top lies 0.09 above the asked y, so 0.1 gives 0.01. The tall size is a width fit
  // for eight letters, 734.4 / 7.36, about 99.8. The same sum at 1920 wide would give about 177,
  // so the wide case's 130.032 is set by something other than that width. An angle of 60 is taken
  // as given, and −12 is the default.
  const Stamp stamps[] = {
      {wide, {{"y", 0.1}}, 0.01f, -12, 130.032f},
      {tall, {{"angle", 60}}, 0.41f, 60, 1080 * 0.68f / (0.92f * 8)},
  };
  for (const Stamp& s : stamps) {
    const Built built(
        {.recipe = Recipe::stamp, .options = s.options, .seconds = 1.5f, .aspect = s.aspect});
    const Clip& frame = built.b.clips.front();
    EXPECT_NEAR(frame.transform.y, s.top, 1e-6f);
    EXPECT_EQ(frame.transform.rotation, s.rotation);
    const Clip* word = built.with_text("REJECTED");
    ASSERT_TRUE(word);
    EXPECT_NEAR(Built::text_of(*word)->size, s.size, 1e-3f);
    // The word lands from 2.6 times its size and then holds at 1.
    EXPECT_EQ(values(*word, AnimProp::Scale), (std::vector<float>{2.6f, 1, 1}));
  }

  struct Box {
    float aspect;
    float size;
  };
  for (const Box& c : {Box{wide, 81}, Box{tall, 0.98f * 140.4f}}) {
    const Built built({.recipe = Recipe::headline_box, .text = "One line", .aspect = c.aspect});
    const Clip* head = built.with_text("One line");
    ASSERT_TRUE(head);
    EXPECT_NEAR(Built::text_of(*head)->size, c.size, 1e-3f);
    // One line gives the same box height on both canvas shapes, although the text sizes differ.
    EXPECT_NEAR(built.labelled("Rectangle")[0]->transform.height, 0.2f, 1e-6f);
  }

  const Built bar({.recipe = Recipe::glitch_bar, .seconds = 2});
  const auto fill = std::find_if(bar.b.clips.begin(), bar.b.clips.end(), [&](const Clip& c) {
    const ShapeContent* s = Built::shape_of(c);
    return s && s->fill == bar.b.accent;
  });
  // Must stop the test here, because the iterator is dereferenced next.
  ASSERT_NE(fill, bar.b.clips.end());
  const auto width = keys(*fill, AnimProp::Width);
  ASSERT_EQ(width.size(), 2u);
  // The bar is full 0.3 s before the two-second shot ends, so the finished state can be seen.
  EXPECT_NEAR(width[1].time, 1.7f, 1e-6f);
  EXPECT_NEAR(width[1].value, 0.72f, 1e-6f);
}

// Every scene with sample copy shows it for an empty text; a shot shorter than the built-in
// delays still gives layers of at least 0.05 s and no tail fades.
TEST(PresenterScenesShared, EmptyTextShowsTheSampleCopyAndShortShotsStayWhole) {
  struct Case {
    Recipe recipe;
    const char* sample;
  };
  const Case cases[] = {
      {Recipe::led_sign, "NOW SHIPPING"},
      {Recipe::cover_star, "QUILLMONT"},
      {Recipe::pause_point, "this part"},
      {Recipe::reel_card, "@quillmont"},
      {Recipe::headline_split, "The launch that ran itself"},
      {Recipe::split_sticker, "$12"},
      {Recipe::task_card, "Today"},
      {Recipe::glass_graph, "Tasks shipped"},
      {Recipe::comment_bar, "love this"},
      {Recipe::follow_tap, "Follow"},
      {Recipe::red_collage, "SHIP"},
      {Recipe::pastel_room, "CALM"},
      {Recipe::glitch_bar, "Removing busywork…"},
      {Recipe::headline_box, "The launch\nthat ran itself"},
      {Recipe::stamp, "REJECTED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(recipe::catalog::recipe_id_name(c.recipe));
    for (const float aspect : {wide, tall, 1.0f}) {
      // An empty text must behave like no text at all, on wide, tall and square canvases alike.
      const Built empty({.recipe = c.recipe, .text = "", .aspect = aspect});
      EXPECT_TRUE(empty.with_text(c.sample));
    }
    const Built brief({.recipe = c.recipe, .seconds = 0.1f});
    // Without any layers the loop below would pass having checked nothing.
    ASSERT_FALSE(brief.b.clips.empty());
    for (const Clip& layer : brief.b.clips) {
      EXPECT_GE(layer.duration.us, 50000);
      // A key past its clip's end would never be reached, leaving an animation cut off partway.
      for (const auto& k : layer.keyframes) EXPECT_LE(k.time, layer.duration);
    }
  }
}

// Looks at the first seven characters only and ignores case, so the accent is also caught with an
// alpha pair after it, as in "#2f6bff80".
bool placeholder(std::string_view colour) {
  std::string up(colour.substr(0, 7));
  // Going through unsigned char matters because toupper is undefined for negative char values.
  for (char& ch : up) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return up == "#2F6BFF";
}

// Built with a brand accent, scenes that colour things in the accent take the brand's, and the
// placeholder accent shows nowhere, in fills, strokes, texts, shadows or generators.
TEST(PresenterScenesShared, BrandAccentReplacesThePlaceholder) {
  Project p = footage();
  qm_core::model::brand::Brand brand;
  brand.accent = "#12AB34";
  p.presentation.brand = brand;
  // The check at the end of the loop works both ways: a scene listed here must show the brand
  // accent, and one not listed must not. A scene that starts or stops using the accent has to be
  // changed here as well.
  const Recipe accented[] = {Recipe::led_sign,    Recipe::tunnel_behind, Recipe::corner_push,
                             Recipe::glass_graph, Recipe::switch_list,   Recipe::comment_bar,
                             Recipe::follow_tap,  Recipe::glitch_bar,    Recipe::message_stack,
                             Recipe::tier_list,   Recipe::face_lock};
  // Walks the recipes by number, 0 to 142, and the preset test below uses the same bound. A recipe
  // numbered 143 or higher isn't reached until both are raised.
  for (int id = 0; id < 143; ++id) {
    const auto r = static_cast<Recipe>(id);
    if (!recipe::is_presenter_scene(r) && !recipe::is_subject_recipe(r) && r != Recipe::tier_list)
      continue;
    SCOPED_TRACE(recipe::catalog::recipe_id_name(r));
    recipe::RecipeAdd args;
    args.recipe = r;
    args.start = Time{500000};
    // Face lock counts as accented in this test with its accent style, so that style is asked for.
    if (r == Recipe::face_lock) args.options["style"] = nlohmann::json("accent");
    // Runs the whole command, since the brand sits on the project; the result is then applied to
    // get the clips to inspect.
    const Result built = recipe::run(p, args);
    ASSERT_TRUE(built) << refusal(built);
    const Project after = applied(p, *built);
    std::vector<std::string> colours;
    for (const Clip& c : after.timeline.clips) {
      // Clips without content, such as footage, carry no colours of their own.
      if (!c.content) continue;
      if (const auto* t = std::get_if<TextContent>(&*c.content)) {
        colours.push_back(t->color);
        if (t->shadow) colours.push_back(t->shadow->color);
        if (t->stroke) colours.push_back(*t->stroke);
      } else if (const auto* s = std::get_if<ShapeContent>(&*c.content)) {
        if (s->fill) colours.push_back(*s->fill);
        if (s->stroke) colours.push_back(*s->stroke);
        if (s->gradient) {
          colours.push_back(s->gradient->from);
          colours.push_back(s->gradient->to);
        }
      } else if (const auto* g = std::get_if<GeneratorContent>(&*c.content)) {
        colours.push_back(g->color);
        if (g->accent) colours.push_back(*g->accent);
      }
    }
    for (const std::string& colour : colours) EXPECT_FALSE(placeholder(colour)) << colour;
    const bool wants = std::find(std::begin(accented), std::end(accented), r) != std::end(accented);
    // A prefix match, so the accent also counts when an alpha pair follows it.
    const bool has = std::any_of(colours.begin(), colours.end(),
                                 [](const std::string& c) { return c.starts_with("#12AB34"); });
    EXPECT_EQ(has, wants);
  }
}

// What the Add panel says each presenter item needs of the video is what the recipe asks for:
// "person" items refuse a video without its person cut out, the others build on any video.
TEST(PresenterScenesShared, PresetItemsSayWhatTheyNeed) {
  namespace pr = qm_core::catalog::presets;
  Project video = footage();
  // With the mattes gone the person is no longer cut out, which is what separates the two kinds of
  // item below.
  for (auto& m : video.media) m.matte.reset();
  std::size_t items = 0;
  for (const pr::PresetEntry& e : pr::all()) {
    if (e.section != "presenter") continue;
    ++items;
    SCOPED_TRACE(e.id);
    const auto* how = std::get_if<pr::how::Recipe>(&e.how);
    ASSERT_TRUE(how);
    std::optional<Recipe> r;
    // Finds the recipe by comparing names over the whole range, so a preset naming an unknown
    // recipe leaves r empty and stops the test at the check below.
    for (int id = 0; id < 143; ++id)
      if (recipe::catalog::recipe_id_name(static_cast<Recipe>(id)) == how->recipe)
        r = static_cast<Recipe>(id);
    ASSERT_TRUE(r);
    EXPECT_EQ(e.id, "presenter." + how->recipe);
    recipe::RecipeAdd args;
    args.recipe = *r;
    args.start = Time{500000};
    const Result built = recipe::run(video, args);
    if (e.needs == "person") {
      // The exact wording is checked, so a refusal for some other reason doesn't pass as the
      // expected one.
      EXPECT_EQ(refusal(built),
                "this effect needs the person cut out: run person_prepare on the video first");
    } else {
      EXPECT_TRUE(built) << refusal(built);
    }
  }
  // Also catches the section being renamed, when the loop would skip everything and check nothing.
  // Adding or removing a presenter preset means changing this number.
  EXPECT_EQ(items, 37u);
}

}  // namespace recipe_presenter_sets_test
