// The caption look inference (which style and tweaks a caption clip was made with) and the fit
// of a caption into a platform's safe zone.
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "logic/caption_look.hpp"
#include "qm/core/logic/caption_style.hpp"
#include "qm/core/rec/api.hpp"
#include "support/logic_fixtures.hpp"

namespace logic_caption_look_test {

using namespace qm_test::logic;
using model::brand::SafeZone;
using model::clip::TextContent;
using model::project::Aspect;
using model::project::Project;
using nlohmann::json;
using qm_core::logic::BuiltCaption;
using qm_core::logic::CaptionLook;
using qm_core::logic::CaptionStyle;
using qm_core::logic::CaptionWord;
using S = CaptionStyle;
namespace logic = qm_core::logic;
namespace rec = qm_core::rec;

// The length captions are built for and also the default clip duration, so the two agree unless a
// test passes its own.
const Time two_s = s(2);
// Word times as speech gives them, not evenly spread.
const std::vector<CaptionWord> spoken{
    {"we", ms(0)}, {"ship", ms(130)}, {"it", ms(910)}, {"today", ms(1350)}};

// Sets nothing but the aspect, so the presentation keeps its default safe zone until a test writes
// one.
Project project_of(Aspect aspect) {
  Project p;
  p.aspect = aspect;
  return p;
}

// Copies the built transform and content and nothing that names the style, so the inference has to
// find the style from the look itself.
Clip caption_clip(const BuiltCaption& built, Time duration = two_s) {
  Clip c = clip_on(TrackKind::Captions, 0, s(1), duration);
  c.transform = built.transform;
  c.content = built.content;
  return c;
}

// The caption is built for the canvas of the given aspect. A test that infers against a project of
// another aspect gets a size ratio other than 1, and with it a scale.
Clip made_with(S style, CaptionLook look = {}, Aspect aspect = Aspect::wide()) {
  const auto [w, h] = project_of(aspect).canvas_size();
  return caption_clip(logic::build_caption_with_overrides(style, look, spoken, two_s, w, h));
}

// Returns a reference into the clip, so edits made through it change the clip itself. The content
// must be set and hold text; std::get throws on another kind.
TextContent& text_of(Clip& clip) { return std::get<TextContent>(*clip.content); }

// A look without overrides reads as an empty object, so rows with and without expected overrides
// go through one comparison.
json overrides_of(const CaptionLook& look) {
  return look.overrides ? look.overrides->get() : json::object();
}

TEST(LogicCaptionLook, EveryStyleIsFoundFromItsOwnCaption) {
  const Project wide = project_of(Aspect::wide());
  // Walks the styles by number from 0 up to and including lockup. A new style is covered only if
  // its value falls in that range.
  for (int i = 0; i <= static_cast<int>(S::lockup); ++i) {
    const auto style = static_cast<S>(i);
    const auto found = logic::infer_caption_look(wide, made_with(style));
    ASSERT_TRUE(found) << rec::to_text(style);
    EXPECT_EQ(rec::to_text(found->first), rec::to_text(style));
    // Finding the right style is not enough: an untouched caption must also come back with a
    // default look, without any tweak.
    EXPECT_EQ(found->second, CaptionLook{})
        << rec::to_text(style) << " " << rec::to_text(found->second);
  }
}

TEST(LogicCaptionLook, DifferencesBecomeOverrides) {
  const Project wide = project_of(Aspect::wide());
  struct Row {
    const char* name;
    void (*change)(TextContent&);
    S style;
    const char* overrides;  // null: none
  };
  // The animator override is compared value by value. The 500 ms duration appears as 500000
  // because times are written in microseconds, and the opacity is the float 0.35 widened to a
  // double, hence 0.3499999940395355.
  const Row rows[] = {
      // The style has a shadow the clip lacks: null removes it when the look is used again.
      {"no shadow", [](TextContent& c) { c.shadow.reset(); }, S::highlight, R"({"shadow":null})"},
      {"heavier", [](TextContent& c) { c.weight = 900; }, S::highlight, R"({"weight":900})"},
      // The animator is compared without its word times, and kept without them.
      {"slower", [](TextContent& c) { c.animator->duration = ms(500); }, S::highlight,
       R"({"animator":{"blur":0.0,"delay":0,"duration":500000,"easing":"ease_out","opacity":0.3499999940395355,"order":"forward","rotation":0.0,"scale":1.0,"stagger":120000,"unit":"word","x":0.0,"y":0.0}})"},
      // Every style but plain has one difference more: the earliest of equals wins.
      {"no animator", [](TextContent& c) { c.animator.reset(); }, S::highlight,
       R"({"animator":null})"},
      // Spans, text and size are never compared.
      {"new words", [](TextContent& c) { c.text = "other words here"; }, S::highlight, nullptr},
  };
  for (const Row& r : rows) {
    // Each row starts from a highlight caption. The style column is what the inference should find
    // after the change, which need not be the style the clip was built with.
    Clip clip = made_with(S::highlight);
    r.change(text_of(clip));
    const auto found = logic::infer_caption_look(wide, clip);
    ASSERT_TRUE(found) << r.name;
    EXPECT_EQ(found->first, r.style) << r.name;
    // Both sides are compared as parsed JSON, so key order and spacing in the expected text do not
    // matter.
    EXPECT_EQ(overrides_of(found->second), r.overrides ? json::parse(r.overrides) : json::object())
        << r.name;
    // A changed text property belongs in overrides alone; the look's own fields must stay unset,
    // or the same difference would be recorded twice.
    EXPECT_FALSE(found->second.scale || found->second.color || found->second.accent) << r.name;
    EXPECT_FALSE(found->second.font || found->second.position || found->second.lines) << r.name;
  }
}

TEST(LogicCaptionLook, ScaleFromTheSizeRatio) {
  const Project wide = project_of(Aspect::wide());
  struct Row {
    float factor;
    std::optional<float> scale;
  };
  // A ratio close to 1 gives no scale: 1.005 and 0.996 are dropped while 1.02 is kept, so the
  // cutoff lies between 0.5 and 2 percent.
  const Row rows[] = {{1.5f, 1.5f}, {1.005f, {}}, {1.02f, 1.02f}, {0.5f, 0.5f}, {0.996f, {}}};
  for (const Row& r : rows) {
    Clip clip = made_with(S::highlight);
    text_of(clip).size *= r.factor;
    const auto found = logic::infer_caption_look(wide, clip);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, S::highlight);
    // The scale can be compared exactly because the ratio comes back rounded to hundredths, as the
    // 1.33 in the aspect test below shows.
    EXPECT_EQ(found->second.scale, r.scale) << r.factor;
  }
}

TEST(LogicCaptionLook, SpanColoursBecomeTheLooksColours) {
  const Project wide = project_of(Aspect::wide());
  struct Row {
    std::optional<std::string> top, key;  // new colours of the stacked spans
    std::optional<std::string> color, accent;
  };
  // The first span's colour comes back as color and the second's as accent, each only when it
  // differs from what the style builds. An unset top or key leaves the built colour in place.
  const Row rows[] = {
      {{}, "#FF0000", {}, "#FF0000"},
      {"#00FF00", {}, "#00FF00", {}},
      {"#00FF00", "#FF0000", "#00FF00", "#FF0000"},
      {"#ffffff", "#ffd60a", {}, {}},  // the same colours, case aside
  };
  for (const Row& r : rows) {
    Clip clip = made_with(S::stacked);
    auto& spans = text_of(clip).spans;
    // The spans are indexed next, so a stacked caption with another number of them must end the
    // test here.
    ASSERT_EQ(spans.size(), 2u);
    if (r.top) spans[0].color = r.top;
    if (r.key) spans[1].color = r.key;
    const auto found = logic::infer_caption_look(wide, clip);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, S::stacked);
    EXPECT_EQ(found->second.color, r.color);
    EXPECT_EQ(found->second.accent, r.accent);
    EXPECT_FALSE(found->second.overrides);  // a colour is no override
  }
  // The composed styles differ only in spans and sizes; tweaks break the tie.
  CaptionLook red;
  red.accent = "#FF0000";
  // Only the accent is tweaked, so the caption must be recognised as tucked with red as its
  // accent, not as a sibling style with other differences.
  const auto tucked = logic::infer_caption_look(wide, made_with(S::tucked, red));
  ASSERT_TRUE(tucked);
  EXPECT_EQ(tucked->first, S::tucked);
  EXPECT_EQ(tucked->second.accent, "#FF0000");
}

TEST(LogicCaptionLook, CanvasComesFromTheProjectsAspect) {
  const Clip tall_caption = made_with(S::highlight, {}, Aspect::tall());
  const auto on_tall = logic::infer_caption_look(project_of(Aspect::tall()), tall_caption);
  ASSERT_TRUE(on_tall);
  EXPECT_EQ(on_tall->first, S::highlight);
  EXPECT_EQ(on_tall->second, CaptionLook{});
  // B is 64.8 px on 1080 × 1920 and 48.6 px on 1920 × 1080.
  const auto on_wide = logic::infer_caption_look(project_of(Aspect::wide()), tall_caption);
  ASSERT_TRUE(on_wide);
  // The caption was sized for the tall canvas, so against the wide one the ratio is 64.8 / 48.6 =
  // 1.3333, which is rounded to 1.33.
  EXPECT_EQ(on_wide->second.scale, 1.33f);
}

TEST(LogicCaptionLook, NothingToInfer) {
  const Project wide = project_of(Aspect::wide());
  // Three ways to have no caption text: a text of nothing but whitespace, content of another kind,
  // and no content at all. Each gives an empty result, not a default style.
  Clip blank = made_with(S::highlight);
  text_of(blank).text = " \t\n ";
  Clip shape = made_with(S::highlight);
  shape.content = model::clip::ClipContent{model::clip::ShapeContent{}};
  Clip bare = made_with(S::highlight);
  bare.content.reset();
  for (const Clip* c : {&blank, &shape, &bare}) EXPECT_FALSE(logic::infer_caption_look(wide, *c));
}

TEST(LogicCaptionLook, LongestClipStillSpreadsItsWords) {
  // The largest 64-bit time makes a product such as span × index overflow unless it is worked out
  // in a wider type.
  const Time longest{std::numeric_limits<std::int64_t>::max()};
  const auto [w, h] = project_of(Aspect::wide()).canvas_size();
  const Clip clip =
      caption_clip(logic::build_caption(S::highlight, {}, spoken, longest, w, h), longest);
  const auto found = logic::infer_caption_look(project_of(Aspect::wide()), clip);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, S::highlight);

  const std::vector<std::string_view> texts{"a", "b", "c"};
  struct Row {
    Time span;
    std::vector<Time> starts;
  };
  const std::int64_t top = std::numeric_limits<std::int64_t>::max();
  // Start i is span × i / 3, rounded down, so 1000 gives 0, 333 and 666. A zero span puts all
  // three words at 0. For the largest span, top × 2 does not fit in 64 bits, so the expected value
  // is computed in 128.
  const Row rows[] = {
      {us(1000), {us(0), us(333), us(666)}},
      {us(0), {us(0), us(0), us(0)}},
      {us(top),
       {us(0), us(top / 3), us(static_cast<std::int64_t>(static_cast<__int128>(top) * 2 / 3))}},
  };
  for (const Row& r : rows) {
    const std::vector<CaptionWord> words = logic::words_spread_evenly(texts, r.span);
    ASSERT_EQ(words.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(words[i].text, texts[i]);
      EXPECT_EQ(words[i].start, r.starts[i]) << i;
    }
  }
}

// On 1080 × 1920, as shares of the frame: tiktok leaves 120 px each side, 240 on top and 660
// below; shorts 48 left and 192 right.
TEST(LogicCaptionSafeZone, MovesTheCaptionIntoTheClearArea) {
  // The first fields are written into the clip and the want fields are read back after the fit.
  // There is no wanted height, because the fit must leave the height as it was.
  struct Row {
    SafeZone zone;
    std::size_t chars;
    float size, y, height;
    float want_x, want_width, want_size, want_y;
    bool left;
  };
  // The lowest y at which a caption 0.1 high still ends above the bottom margin: 1 - 0.34375 - 0.1
  // = 0.55625.
  const float tiktok_y_max = 1 - 660.0f / 1920 - 0.1f;
  // The symmetric room takes the larger side margin on both sides, which keeps the caption
  // centred: shorts has 48 and 192, so x is 192 / 1080 and the width 1 - 384 / 1080. Vertically,
  // tiktok's clear area runs from 0.125 to 0.65625. A y of 0.05 moves down to 0.125, and a caption
  // 0.7 high, more than the 0.53125 available, is set against the top.
  const Row rows[] = {
      // need 10 × 64.8 × 0.55 / 1080 = 0.33 fits the symmetric room
      {SafeZone::tiktok, 10, 64.8f, 0.3f, 0.1f, 120.0f / 1080, 1 - 240.0f / 1080, 64.8f, 0.3f,
       false},
      {SafeZone::reels, 10, 64.8f, 0.3f, 0.1f, 65.0f / 1080, 1 - 130.0f / 1080, 64.8f, 0.3f, false},
      {SafeZone::facebook, 10, 64.8f, 0.3f, 0.1f, 65.0f / 1080, 1 - 130.0f / 1080, 64.8f, 0.3f,
       false},
      {SafeZone::all, 10, 64.8f, 0.3f, 0.1f, 192.0f / 1080, 1 - 384.0f / 1080, 64.8f, 0.3f, false},
      // need 0.7 is over 0.6444: the whole width between the margins, left-aligned, same size
      {SafeZone::shorts, 20, 0.7f * 1080 / (20 * 0.55f), 0.3f, 0.1f, 48.0f / 1080,
       1 - 240.0f / 1080, 0.7f * 1080 / (20 * 0.55f), 0.3f, true},
      // need 2 is over twice 0.7778: the size falls by 2 × 0.7778 / 2
      {SafeZone::tiktok, 40, 2 * 1080 / (40 * 0.55f), 0.3f, 0.1f, 120.0f / 1080, 1 - 240.0f / 1080,
       2 * 1080 / (40 * 0.55f) * (1 - 240.0f / 1080), 0.3f, true},
      // need 10: never below half
      {SafeZone::tiktok, 40, 10 * 1080 / (40 * 0.55f), 0.3f, 0.1f, 120.0f / 1080, 1 - 240.0f / 1080,
       5 * 1080 / (40 * 0.55f), 0.3f, true},
      // above the clear area, below it, and taller than it
      {SafeZone::tiktok, 10, 64.8f, 0.05f, 0.1f, 120.0f / 1080, 1 - 240.0f / 1080, 64.8f,
       240.0f / 1920, false},
      {SafeZone::tiktok, 10, 64.8f, 0.8f, 0.1f, 120.0f / 1080, 1 - 240.0f / 1080, 64.8f,
       tiktok_y_max, false},
      {SafeZone::tiktok, 10, 64.8f, 0.3f, 0.7f, 120.0f / 1080, 1 - 240.0f / 1080, 64.8f,
       240.0f / 1920, false},
      {SafeZone::shorts, 10, 64.8f, 0.9f, 0.1f, 192.0f / 1080, 1 - 384.0f / 1080, 64.8f,
       1 - 672.0f / 1920 - 0.1f, false},
  };
  for (const Row& r : rows) {
    Project p = project_of(Aspect::tall());
    p.presentation.safe_zone = r.zone;
    // Only the tall aspect is used here, as the expected shares are all worked out from 1080 ×
    // 1920.
    Clip clip = made_with(S::highlight, {}, Aspect::tall());
    TextContent& c = text_of(clip);
    // The width needed is estimated as characters × size × 0.55 / 1080, so a run of one letter
    // serves as well as real words.
    c.text = std::string(r.chars, 'x');
    c.size = r.size;
    clip.transform.y = r.y;
    clip.transform.height = r.height;
    logic::fit_caption_to_safe_zone(p, clip);
    SCOPED_TRACE(rec::to_text(r.zone) + " " + std::to_string(r.chars) + " " + std::to_string(r.y));
    EXPECT_NEAR(clip.transform.x, r.want_x, 1e-6);
    EXPECT_NEAR(clip.transform.width, r.want_width, 1e-6);
    // Sizes are in pixels and reach about 245 here, where neighbouring floats lie some 0.000015
    // apart, so the 1e-6 used for the shares would be too strict.
    EXPECT_NEAR(c.size, r.want_size, 1e-4);
    EXPECT_NEAR(clip.transform.y, r.want_y, 1e-6);
    EXPECT_FLOAT_EQ(clip.transform.height, r.height);
    // Left alignment goes with the uneven margins: once the caption takes the whole width between
    // them, it is no longer centred on the frame.
    EXPECT_EQ(c.align, r.left ? model::clip::TextAlign::left : model::clip::TextAlign::center);
  }
  // Confirms the rounded 0.7778 that the row comments above calculate with.
  EXPECT_NEAR(1 - 240.0f / 1080, 0.7778f, 1e-4);
}

TEST(LogicCaptionSafeZone, LeavesOtherClipsAndProjectsAlone) {
  // The wide and square projects have a zone set and are still skipped, so a zone alone does not
  // bring the fit into play. tall_plain is the reverse: the right aspect with no zone chosen.
  Project tall_zoned = project_of(Aspect::tall());
  tall_zoned.presentation.safe_zone = SafeZone::tiktok;
  Project wide_zoned = project_of(Aspect::wide());
  wide_zoned.presentation.safe_zone = SafeZone::tiktok;
  Project square_zoned = project_of(Aspect::square());
  square_zoned.presentation.safe_zone = SafeZone::all;
  const Project tall_plain = project_of(Aspect::tall());
  // The same proportions as the tall preset, but given as a custom ratio, and the fit leaves it
  // alone.
  Project custom_tall = project_of(*Aspect::parse("1080:1920"));
  custom_tall.presentation.safe_zone = SafeZone::tiktok;

  const Clip caption = made_with(S::highlight, {}, Aspect::tall());
  // Differs from the caption only in its content, and is paired below with the project that does
  // get fitted, so the kind of content alone decides.
  Clip shape = caption;
  shape.content = model::clip::ClipContent{model::clip::ShapeContent{}};
  struct Row {
    const Project* project;
    const Clip* clip;
  };
  const Row rows[] = {{&wide_zoned, &caption},
                      {&square_zoned, &caption},
                      {&tall_plain, &caption},
                      {&custom_tall, &caption},
                      {&tall_zoned, &shape}};
  for (const Row& r : rows) {
    Clip copy = *r.clip;
    logic::fit_caption_to_safe_zone(*r.project, copy);
    // Compares the whole clip, so a change to the size, alignment or box would show as well.
    EXPECT_EQ(copy, *r.clip);
  }
  // The same caption does change in the tall project with a zone, so the rows above cannot pass
  // merely because the fit does nothing to it.
  Clip moved = caption;
  logic::fit_caption_to_safe_zone(tall_zoned, moved);
  EXPECT_NE(moved, caption);
}

}  // namespace logic_caption_look_test
