// The caption style builder: every style's look and motion, the placement and size rules, the
// styles with extra steps, the composed key-word layouts and the overrides laid over a look.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "logic/caption_layouts.hpp"
#include "qm/core/logic/caption_style.hpp"
#include "qm/core/rec/api.hpp"

namespace logic_caption_style_test {

using namespace qm_core;
using logic::BuiltCaption;
using logic::CaptionLook;
using logic::CaptionPosition;
using logic::CaptionStyle;
using logic::CaptionWord;
using model::clip::RowAlign;
using model::clip::RowEdge;
using model::clip::TextContent;
using model::clip::TextSpan;
using nlohmann::json;
using S = CaptionStyle;

// The default canvas. Its caption box is 0.84 of 1920, or 1612.8 px wide, which is the width the
// long-word and line-count expectations below divide by.
constexpr float wide_w = 1920, wide_h = 1080;
// Time counts microseconds, so this is the 2 s caption length that the sweep and typewriter
// durations are worked out from.
const Time two_s{2000000};

// Gives each word a start time but no end: the first starts at 0 and each later one step_ms after
// the word before it. With the default step, three words start at 0, 400 and 800 ms.
std::vector<CaptionWord> words_of(std::initializer_list<const char*> texts,
                                  std::int64_t step_ms = 400) {
  std::vector<CaptionWord> out;
  std::int64_t at = 0;
  for (const char* t : texts) {
    out.push_back({t, Time::from_ms(at)});
    at += step_ms;
  }
  return out;
}

// The longest word stands in the middle on purpose, so a layout that pulls it out has to join the
// words around it and reorder their times. Joined with spaces the phrase is 10 characters, a count
// the typewriter and placement numbers rest on.
const std::vector<CaptionWord> ship_it = words_of({"we", "ship", "it"});

// Calls the builder without laying overrides over the result. Tests that need the merged form call
// build_caption_with_overrides instead, and compare it with what this returns.
BuiltCaption build(S style, const std::vector<CaptionWord>& words = ship_it, CaptionLook look = {},
                   float w = wide_w, float h = wide_h, Time duration = two_s) {
  return logic::build_caption(style, look, words, duration, w, h);
}

// The reference points into the caption passed in, so it must not outlive it. When the caption is
// a temporary, the tests copy the result into a TextContent value; a reference is kept only where
// a named BuiltCaption stays in scope. std::get throws if the content holds another alternative,
// which fails the test.
const TextContent& text_of(const BuiltCaption& b) { return std::get<TextContent>(b.content); }

// json::parse throws on malformed text, so the inputs must be valid JSON. Arrays and null are
// valid too, and they reach the builder as overrides that are not objects.
CaptionLook look_with_overrides(const char* overrides) {
  CaptionLook look;
  look.overrides = rec::JsonValue(json::parse(overrides));
  return look;
}

// Where `got` falls short of `want`: each key of a wanted object must hold a like value (numbers
// within a relative 1e-5) and a wanted null asks for the key to be absent; arrays match whole.
std::string mismatch(const json& want, const json& got, const std::string& at = "") {
  // The comparison runs one way: keys that the built object has and the wanted one leaves out are
  // ignored, so a table row can name just the fields it cares about.
  if (want.is_object()) {
    if (!got.is_object()) return at + ": " + got.dump() + " is not an object";
    for (const auto& [key, value] : want.items()) {
      const auto it = got.find(key);
      // A key that is present with a JSON null still counts as present and is reported. Absent
      // means the key was not written at all.
      if (value.is_null()) {
        if (it != got.end()) return at + "/" + key + ": " + it->dump() + " should be absent";
        continue;
      }
      if (it == got.end()) return at + "/" + key + ": missing";
      // Stops at the first difference and returns its path, for example "/animator/active/scale",
      // since each level adds its key to `at`.
      if (std::string m = mismatch(value, *it, at + "/" + key); !m.empty()) return m;
    }
    return "";
  }
  if (want.is_array()) {
    // The length is compared first so that got[i] below stays in range. Elements are compared by
    // recursion, so objects inside an array may still carry extra keys.
    if (!got.is_array() || got.size() != want.size())
      return at + ": " + got.dump() + " is not " + want.dump();
    for (std::size_t i = 0; i < want.size(); ++i)
      if (std::string m = mismatch(want[i], got[i], at + "/" + std::to_string(i)); !m.empty())
        return m;
    return "";
  }
  // Both sides are read as doubles, so an integer 700 matches 700.0 and a float 82.62 matches its
  // decimal text. Below 1 the tolerance is an absolute 1e-5; at 1800000 it is 18.
  if (want.is_number() && got.is_number()) {
    const double a = want.get<double>(), b = got.get<double>();
    if (std::fabs(a - b) <= 1e-5 * std::max(1.0, std::fabs(a))) return "";
  } else if (want == got) {
    return "";
  }
  // Values of different kinds, such as a wanted number against a string, also end here.
  return at + ": " + got.dump() + " is not " + want.dump();
}

// On 1920 × 1080 with no tweaks: B = 48.6, U = 3.6, D = 3; the words "we ship it" start at 0,
// 0.4 s and 0.8 s of a 2 s caption.
TEST(LogicCaptionStyle, EveryStyleLooksAndMovesAsItsRowSays) {
  // The same offsets and blur are expected at size 48.6 and at 158.4, so this shadow does not
  // scale with the text.
  const char* standard = R"({"color":"#000000","opacity":0.55,"blur":18,"x":0,"y":4})";
  const std::string standard_shadow = std::string(R"("shadow":)") + standard;
  // The word starts in microseconds, as the animator serialises them.
  const char* times = R"("times":[0,400000,800000])";
  // Fragments are written without outer braces so that they can be joined with commas; the braces
  // are added once, here.
  const auto row = [](std::string body) { return json::parse("{" + body + "}"); };
  // Builds the animator fragment. A null in it asks for the key to be absent, so "leave",
  // "rotate_x", an untimed "times" and the default "active" must not be serialised. In the table,
  // word animators are timed and line animators are not. The stagger is expected even where times
  // are given.
  const auto anim = [&](const char* unit, int duration, const char* ease, double opacity, double y,
                        double scale, double blur, bool timed, const char* active = "null") {
    return std::string(R"("animator":{"unit":")") + unit + R"(","duration":)" +
           std::to_string(duration) + R"(,"easing":")" + ease + R"(","opacity":)" +
           std::to_string(opacity) + R"(,"y":)" + std::to_string(y) + R"(,"scale":)" +
           std::to_string(scale) + R"(,"blur":)" + std::to_string(blur) +
           R"(,"delay":0,"stagger":120000,"order":"forward","x":0,"rotation":0,"rotate_x":null,"leave":null,)" +
           (timed ? times : R"("times":null)") + R"(,"active":)" + active + "}";
  };
  const std::string bar = R"("background":{"color":"#000000B3","radius":8,"mode":"lines"})";
  // Requires that no background is written, rather than leaving it unchecked. Rows that use
  // neither fragment nor a background of their own do not test it.
  const std::string no_bar = R"("background":null)";
  // The tilt belongs to the transform and not to the content, so it cannot be part of the JSON and
  // is compared on its own.
  struct Row {
    S style;
    json want;
    float rotation = 0;
  };
  // Sizes are multiples of B or U. pop_word is 1.7 × 48.6 = 82.62 and minimal 0.8 × 48.6 = 38.88,
  // while strip_bars is 19 × 3.6 = 68.4 and marker_hand 44 × 3.6 = 158.4. Other values follow the
  // size: strip_bars pads 0.4 × 68.4 = 27.36 by 0.18 × 68.4 = 12.312, and the comic_pop shadow is
  // offset by 0.07 × 158.4 = 11.088. The styles built from several sized spans or rows have tests
  // of their own further down.
  const Row rows[] = {
      {S::highlight,
       row(R"("size":48.6,"font":null,"weight":700,"color":"#FFFFFF","caps":null,"italic":null,"line_height":1.15,"box_color":"",)" +
           standard_shadow + "," + bar + "," +
           anim("word", 120000, "ease_out", 0.35, 0, 1, 0, true))},
      {S::karaoke, row(R"("size":48.6,"weight":700,)" + standard_shadow + "," + bar + "," +
                       anim("word", 160000, "back_out", 0, 12, 0.8, 0, true))},
      {S::pop, row(R"("size":48.6,"weight":700,)" + standard_shadow + "," + bar + "," +
                   anim("line", 220000, "back_out", 0, 0, 0.7, 0, false))},
      {S::bounce, row(R"("size":48.6,"weight":700,)" + standard_shadow + "," + bar + "," +
                      anim("word", 280000, "back_out", 0, 28, 1, 0, true))},
      {S::plain,
       row(R"("size":48.6,"weight":700,"shadow":null,"animator":null,"effect":null,)" + bar)},
      {S::pop_word,
       row(R"("size":82.62,"weight":900,"caps":true,"shadow":{"color":"#000000","opacity":0.8,"blur":10,"x":0,"y":6},)" +
           no_bar + "," +
           anim(
               "word", 200000, "back_out", 0, 0, 0.4, 0, true,
               R"({"color":"#FFD60A","box_radius":14,"scale":1,"box_color":null,"outline":null,"rest_blur":null,"rest_opacity":null,"rest_reach":null})"))},
      {S::active_box,
       row(R"("size":58.32,"weight":900,"caps":true,)" + standard_shadow + "," + no_bar + "," +
           anim("word", 0, "expo_out", 1, 0, 1, 0, true,
                R"({"color":"#111111","box_color":"#FFD60A","box_radius":16,"scale":1})"))},
      {S::active_color,
       row(R"("size":53.46,"weight":800,)" + standard_shadow + "," + no_bar + "," +
           anim("word", 100000, "expo_out", 0.45, 0, 1, 0, true,
                R"({"color":"#FFD60A","scale":1.05,"box_radius":14,"box_color":null})"))},
      {S::blur_in,
       row(R"("size":48.6,"weight":600,"shadow":{"color":"#000000","opacity":0.45,"blur":24,"x":0,"y":0},)" +
           no_bar + "," + anim("word", 420000, "expo_out", 0, 24, 1, 28, true))},
      {S::cinematic,
       row(R"("size":48.6,"font":"Georgia","weight":400,"italic":true,"tracking":0.03,"shadow":{"color":"#000000","opacity":0.5,"blur":20,"x":0,"y":0},)" +
           no_bar + "," + anim("word", 500000, "ease_out", 0, 0, 1, 12, true))},
      {S::neon,
       row(R"("size":53.46,"weight":800,"shadow":{"color":"#FFD60A","opacity":0.9,"blur":28,"x":0,"y":0},)" +
           no_bar + "," +
           anim("word", 120000, "expo_out", 0.3, 0, 1, 0, true,
                R"({"color":"#FFD60A","scale":1.05,"box_radius":14})"))},
      {S::karaoke_fill,
       row(R"("size":53.46,"weight":800,"color":"#8A8A94","animator":null,)" + standard_shadow +
           "," + no_bar +
           R"(,"effect":{"type":"sweep","color":"#FFD60A","delay":0,"duration":1800000,"width":0.12,"keep":true,"repeat":false})")},
      {S::minimal,
       row(R"("size":38.88,"weight":500,"shadow":{"color":"#000000","opacity":0.5,"blur":14,"x":0,"y":0},)" +
           no_bar + "," + anim("line", 220000, "ease_out", 0, 0, 1, 0, false))},
      {S::typewriter,
       row(R"("size":43.74,"font":"JetBrains Mono","weight":600,"animator":null,)" +
           standard_shadow +
           R"(,"effect":{"type":"typewriter","delay":0,"speed":6.25,"cursor":false})")},
      {S::strip_bars,
       row(R"("size":68.4,"weight":600,"shadow":null,"background":{"color":"#000000D9","radius":0,"mode":"lines","pad_x":27.36,"pad_y":12.312},)" +
           anim("word", 90000, "expo_out", 0.55, 0, 1, 0, true,
                R"({"color":"#FFD60A","box_radius":0,"scale":1,"box_color":null})"))},
      {S::tilted_stickers,
       row(R"("size":108,"font":"Archivo Black","weight":400,"color":"#0E0F14",)" +
           standard_shadow + R"(,"background":{"color":"#FFD60A","radius":0,"mode":"lines"},)" +
           anim("line", 240000, "back_out", 0, 0, 0.75, 0, false)),
       -4},
      {S::marker_hand,
       row(R"("size":158.4,"font":"Caveat","weight":700,"color":"#FFD60A",)" + standard_shadow +
           "," + no_bar + "," + anim("word", 180000, "expo_out", 0, 10, 1, 0, true))},
      {S::speech_bubble,
       row(R"("size":79.2,"weight":700,"color":"#0E0F14","shadow":null,"background":{"color":"#FFFFFF","radius":18,"mode":"lines"},)" +
           anim("line", 240000, "back_out", 0, 22, 0.92, 0, false))},
      {S::gradient_word,
       row(R"("size":136.8,"weight":800,"paint":{"gradient":{"angle":0,"stops":[{"at":0,"color":"#FFFFFF"},{"at":1,"color":"#FFD60A"}],"center":null,"size":null},"outlines":null,"extrude":null},)" +
           standard_shadow + "," + anim("word", 220000, "expo_out", 0, 16, 1, 0, true))},
      {S::comic_pop,
       row(R"("size":158.4,"font":"Archivo Black","weight":400,"color":"#FFD60A","caps":true,"shadow":{"color":"#E0115F","opacity":1,"blur":0,"x":11.088,"y":11.088},)" +
           no_bar + "," + anim("word", 220000, "back_out", 0, 0, 0.3, 0, true)),
       -3},
      {S::retro_offset,
       row(R"("size":129.6,"font":"Archivo Black","weight":400,"color":"#FFFFFF","caps":true,"tracking":0.01,"shadow":{"color":"#E2500F","opacity":1,"blur":0,"x":11.664,"y":11.664},)" +
           no_bar + "," + anim("word", 200000, "expo_out", 0, 20, 1, 0, true))},
      {S::chat_dialogue,
       row(R"("size":61.2,"weight":700,"color":"#0E0F14","shadow":null,"background":{"color":"#FFD60A","radius":18,"mode":"lines"},)" +
           anim("line", 240000, "back_out", 0, 22, 0.92, 0, false))},
      {S::cinema_subtitle,
       row(R"("size":82.8,"weight":500,"color":"#FFEE58",)" + standard_shadow + "," + no_bar + "," +
           anim("line", 180000, "expo_out", 0, 0, 1, 0, false))},
      {S::keycap_words,
       row(R"("size":100.8,"weight":700,"color":"#16171A","shadow":null,"background":{"color":"#F5F5F0","radius":8,"mode":"lines"},)" +
           anim("word", 0, "expo_out", 1, 0, 1, 0, true,
                R"({"color":"#FF5A1F","box_radius":0,"scale":1})"))},
      {S::emoji_reaction,
       row(R"("size":108,"weight":800,"text":"we ship it \uD83D\uDD25",)" + standard_shadow + "," +
           anim("line", 200000, "back_out", 0, 0, 0.8, 0, false))},
      {S::bilingual,
       row(R"("size":93.6,"weight":700,"spans":[{"text":"we ship it","color":"#FFFFFF","size":93.6,"weight":700}],)" +
           standard_shadow + "," + anim("line", 180000, "expo_out", 0, 0, 1, 0, false))},
      {S::speaker_colours, row(R"("size":75.6,"weight":600,"color":"#FFD60A",)" + standard_shadow +
                               "," + anim("word", 100000, "expo_out", 0.45, 0, 1, 0, true))},
      {S::focus_pull,
       row(R"("size":90,"font":"Inter","weight":800,"tracking":-0.01,)" + standard_shadow + "," +
           no_bar + "," +
           anim(
               "word", 0, "expo_out", 1, 0, 1, 0, true,
               R"({"color":null,"box_color":null,"scale":1.18,"box_radius":0,"rest_blur":18,"rest_opacity":0.55,"rest_reach":330})"))},
  };
  for (const Row& r : rows) {
    const BuiltCaption b = build(r.style);
    // Comparing the serialised form also checks which optional fields are left out, which the
    // table expresses with null.
    const json got = rec::to_tree(b.content);
    EXPECT_EQ(mismatch(r.want, got), "") << rec::to_text(r.style) << "\n" << got.dump();
    // Exact comparison works because the tilts are small whole numbers, which a float holds
    // without rounding.
    EXPECT_EQ(b.transform.rotation, r.rotation) << rec::to_text(r.style);
  }
}

TEST(LogicCaptionStyle, TransformOfEveryStyleIsTheBox) {
  // Walks the enum by number, so it relies on the values running without gaps from 0 to lockup. A
  // style added after lockup is not visited until this bound moves.
  for (int i = 0; i <= static_cast<int>(S::lockup); ++i) {
    const auto style = static_cast<S>(i);
    const BuiltCaption b = build(style);
    SCOPED_TRACE(rec::to_text(style));
    // On the wide canvas the box is centred: 0.08 on the left, 0.84 wide, which leaves 0.08 on the
    // right.
    EXPECT_FLOAT_EQ(b.transform.x, 0.08f);
    EXPECT_FLOAT_EQ(b.transform.width, 0.84f);
    EXPECT_EQ(b.transform.opacity, 1);
    EXPECT_EQ(b.transform.z, 0);
    EXPECT_EQ(b.transform.focus_x, 0.5f);
    EXPECT_FALSE(b.transform.flip_h);
    const TextContent& c = text_of(b);
    EXPECT_EQ(c.box_color, "");
    EXPECT_EQ(c.align, model::clip::TextAlign::center);
    EXPECT_EQ(c.sizing, model::clip::TextSizing::fixed);
    EXPECT_TRUE(c.fill);
    EXPECT_FALSE(c.stroke);
    // The padding follows the final text size. At 48.6 it is 19.44 px across and 8.748 px down, so
    // changing a style's size changes its background too.
    if (c.background) {
      EXPECT_FLOAT_EQ(c.background->pad_x, 0.4f * c.size);
      EXPECT_FLOAT_EQ(c.background->pad_y, 0.18f * c.size);
      EXPECT_EQ(c.background->mode, model::clip::TextBackgroundMode::lines);
    }
    // The stagger is the same 120 ms for word and line animators, and no style animates its words
    // out.
    if (c.animator) {
      EXPECT_EQ(c.animator->stagger, Time::from_ms(120));
      EXPECT_FALSE(c.animator->leave);
    }
  }
}

// "we ship it" is 10 characters: one line at every canvas here.
TEST(LogicCaptionStyle, PlacementByCanvasAndPosition) {
  // An empty position stands for a look that does not choose one; the first rows show that it
  // gives the same place as bottom.
  struct Row {
    float w, h;
    std::optional<CaptionPosition> position;
    float y, width, height;
  };
  // Height is half the text size plus 1.35 sizes a line, as a share of the canvas height. One line
  // at 48.6 px gives (24.3 + 65.61) / 1080 = 0.08325.
  const float wide_height = (0.5f * 48.6f + 1.35f * 48.6f) / 1080;
  // On 1080 × 1920 the base size is 64.8 px, so one line gives (32.4 + 87.48) / 1920 = 0.0624.
  const float tall_height = (0.5f * 64.8f + 1.35f * 64.8f) / 1920;
  // Bottom fixes the lower edge, so y moves up as the caption grows: 0.86 − 0.08325 = 0.77675. Top
  // fixes the upper edge and middle the centre. The tall canvas has its own edges, 0.74 and 0.14,
  // and a narrower box. The square canvas takes the wide values.
  const Row rows[] = {
      {1920, 1080, {}, 0.86f - wide_height, 0.84f, wide_height},
      {1920, 1080, CaptionPosition::bottom, 0.86f - wide_height, 0.84f, wide_height},
      {1920, 1080, CaptionPosition::middle, 0.5f - wide_height / 2, 0.84f, wide_height},
      {1920, 1080, CaptionPosition::top, 0.10f, 0.84f, wide_height},
      {1080, 1080, CaptionPosition::top, 0.10f, 0.84f, wide_height},
      {1080, 1920, {}, 0.74f - tall_height, 0.76f, tall_height},
      {1080, 1920, CaptionPosition::middle, 0.5f - tall_height / 2, 0.76f, tall_height},
      {1080, 1920, CaptionPosition::top, 0.14f, 0.76f, tall_height},
  };
  // Checks the formula above against a number worked out by hand, so the table does not rest on
  // the formula alone.
  EXPECT_NEAR(wide_height, 0.0833f, 1e-4);
  for (const Row& r : rows) {
    CaptionLook look;
    look.position = r.position;
    const BuiltCaption b = build(S::highlight, ship_it, look, r.w, r.h);
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
    EXPECT_NEAR(b.transform.y, r.y, 1e-6);
    // The left edge stays at 0.08 on the tall canvas as well, where the box is 0.76 wide, so the
    // room left over there is on the right.
    EXPECT_FLOAT_EQ(b.transform.x, 0.08f);
    EXPECT_FLOAT_EQ(b.transform.width, r.width);
    EXPECT_NEAR(b.transform.height, r.height, 1e-6);
  }
}

TEST(LogicCaptionStyle, ScaleAndLineCapAreClamped) {
  std::vector<CaptionWord> many;
  // 60 four-letter words make 299 characters with their spaces. Even at the smallest size tested
  // that is 299 × 19.44 × 0.6 / 1612.8 = 2.16, so more than two lines, and the line cap decides
  // the height in each row.
  for (int i = 0; i < 60; ++i) many.push_back({"word", Time::from_ms(i * 100)});
  // The height is itself capped at 0.6 of the canvas. Three lines at 145.8 px would take (72.9 +
  // 590.49) / 1080 = 0.614, so that row expects 0.6; two lines at that size come to 0.432 and stay
  // under the cap.
  const auto height = [](float size, float lines) {
    return std::min((0.5f * size + lines * size * 1.35f) / 1080, 0.6f);
  };
  struct Row {
    std::optional<float> scale;
    std::optional<std::uint8_t> lines;
    float size, height;
  };
  // The scale is held between 0.4 and 3: a scale of 10 gives 3 × 48.6 = 145.8 and 0.1 gives 0.4 ×
  // 48.6 = 19.44. The line cap is held between 2 and 3 and is 2 when unset, so 1 acts as 2 and 255
  // as 3.
  const Row rows[] = {
      {{}, {}, 48.6f, height(48.6f, 2)},
      {{}, 1, 48.6f, height(48.6f, 2)},
      {{}, 2, 48.6f, height(48.6f, 2)},
      {{}, 3, 48.6f, height(48.6f, 3)},
      {{}, 255, 48.6f, height(48.6f, 3)},
      {10, {}, 145.8f, height(145.8f, 2)},
      {10, 3, 145.8f, 0.6f},
      {0.1f, {}, 19.44f, height(19.44f, 2)},
      {1.5f, {}, 72.9f, height(72.9f, 2)},
  };
  for (const Row& r : rows) {
    CaptionLook look;
    look.scale = r.scale;
    look.lines = r.lines;
    const BuiltCaption b = build(S::highlight, many, look);
    // An unset scale shows as -1 and an unset line cap as 0 in the failure trace, values that no
    // row sets.
    SCOPED_TRACE(std::to_string(r.scale.value_or(-1)) + " " + std::to_string(r.lines.value_or(0)));
    EXPECT_NEAR(text_of(b).size, r.size, 1e-4);
    EXPECT_NEAR(b.transform.height, r.height, 1e-6);
  }
}

TEST(LogicCaptionStyle, LongWordShrinksTheText) {
  const std::string forty(40, 'a');
  const std::string sixty(60, 'a');
  const std::string two_hundred(200, 'a');
  struct Row {
    S style;
    std::string word;
    float size;
  };
  // 0.95 of the 1612.8 px box, which is 1532.16 px.
  const float box = 0.95f * 1612.8f;
  // 40 capitals at 82.62 would be 2313 px wide, so the scale is 1532.16 / 2313 = 0.66. 200
  // capitals would need 0.13, which is raised to 0.4. Without capitals, 40 letters at 48.6 take
  // 1205 px and stay as they are, while 60 take 1808 px and shrink by 0.85.
  const Row rows[] = {
      // caps: 40 × 82.62 × 0.70 is over 0.95 of the 1612.8 px box
      {S::pop_word, forty, 82.62f * box / (40 * 82.62f * 0.70f)},
      {S::pop_word, two_hundred, 82.62f * 0.4f},
      {S::highlight, forty, 48.6f},  // 40 × 48.6 × 0.62 fits
      {S::highlight, sixty, 48.6f * box / (60 * 48.6f * 0.62f)},
  };
  EXPECT_NEAR(rows[0].size / 82.62f, 0.66f, 0.005f);
  for (const Row& r : rows) {
    const BuiltCaption b = build(r.style, {{r.word, Time{}}});
    const TextContent& c = text_of(b);
    SCOPED_TRACE(rec::to_text(r.style) + " " + std::to_string(r.word.size()));
    EXPECT_NEAR(c.size, r.size, 1e-3);
    // The padding must be taken from the shrunken size; computed before the fit it would stay too
    // wide for the text.
    if (c.background) {
      EXPECT_FLOAT_EQ(c.background->pad_x, 0.4f * c.size);
    }
    // The line estimate uses the size after the fit, 0.6 of it per character and the whole box
    // width, then is held between 1 and the default cap of 2. 200 letters at 33.05 px come to
    // 2.46, rounded up to 3 and capped at 2.
    const float lines = std::max(1.0f, std::min(2.0f, std::ceil(static_cast<float>(r.word.size()) *
                                                                c.size * 0.6f / 1612.8f)));
    EXPECT_NEAR(b.transform.height, (0.5f * c.size + lines * c.size * 1.35f) / 1080, 1e-6);
  }

  // Every span shrinks with the content; the shadow offset keeps the size before the fit.
  const BuiltCaption stacked = build(S::stacked, {{"a", Time{}}, {forty, Time{}}});
  // The key word is the widest, at 2.1 × 48.6 = 102.06 px, so it sets the scale for both spans:
  // 1532.16 / (40 × 102.06 × 0.62) = 0.605.
  const float f = box / (40 * 2.1f * 48.6f * 0.62f);
  EXPECT_NEAR(text_of(stacked).size, 0.75f * 48.6f * f, 1e-3);
  ASSERT_EQ(text_of(stacked).spans.size(), 2u);
  EXPECT_NEAR(*text_of(stacked).spans[0].size, 0.75f * 48.6f * f, 1e-3);
  EXPECT_NEAR(*text_of(stacked).spans[1].size, 2.1f * 48.6f * f, 1e-3);
  // 20 capitals at 158.4 px are wider than the box, so the text shrinks while its shadow still
  // measures 0.07 × 158.4 = 11.088.
  const BuiltCaption comic = build(S::comic_pop, {{std::string(20, 'a'), Time{}}});
  EXPECT_LT(text_of(comic).size, 158.4f);
  EXPECT_NEAR(text_of(comic).shadow->x, 0.07f * 158.4f, 1e-4);
}

// An empty word list must still give a caption that can be drawn: the height is that of one line,
// not zero, and looking for a key or first word must not read past the end.
TEST(LogicCaptionStyle, NoWords) {
  const std::vector<CaptionWord> none;
  const TextContent highlight = text_of(build(S::highlight, none));
  EXPECT_EQ(highlight.text, "");
  EXPECT_TRUE(highlight.animator->times.empty());
  EXPECT_NEAR(build(S::highlight, none).transform.height, (0.5f + 1.35f) * 48.6f / 1080, 1e-6);

  // With no key word to pick, stacked still writes a span in the accent colour and a single time
  // of zero to go with it.
  const TextContent stacked = text_of(build(S::stacked, none));
  ASSERT_EQ(stacked.spans.size(), 1u);
  EXPECT_EQ(stacked.spans[0].text, "");
  EXPECT_EQ(stacked.spans[0].color, "#FFD60A");
  EXPECT_EQ(stacked.animator->times, std::vector<Time>{Time{}});

  // The delay comes from the first word's start, so it falls back to zero when there is none.
  const TextContent fill = text_of(build(S::karaoke_fill, none));
  EXPECT_EQ(std::get<model::clip::text_effect::Sweep>(*fill.effect).delay, Time{});

  // The composed layouts write no spans here. The size is then the unshrunk key size, 46 × 3 =
  // 138, and the height is one line of it, 1.85 × 138 / 1080 = 0.236.
  const BuiltCaption tucked = build(S::tucked, none);
  EXPECT_TRUE(text_of(tucked).spans.empty());
  EXPECT_FLOAT_EQ(text_of(tucked).size, 46 * 3.0f);
  EXPECT_NEAR(tucked.transform.height, (0.5f + 1.35f) * 138 / 1080, 1e-6);
}

TEST(LogicCaptionStyle, StackedSetsTheLongestWordUnderTheRest) {
  // Among equals the later word is the key.
  const TextContent last = text_of(build(S::stacked, words_of({"one", "two", "six"})));
  ASSERT_EQ(last.spans.size(), 2u);
  // The words around the key are upper-cased and end in a line break, which puts the key on a row
  // of its own. The key keeps the case it was given.
  EXPECT_EQ(last.spans[0].text, "ONE TWO\n");
  EXPECT_EQ(last.spans[0].color, "#FFFFFF");
  EXPECT_NEAR(*last.spans[0].size, 0.75f * 48.6f, 1e-4);
  EXPECT_EQ(last.spans[0].weight, 700);
  EXPECT_EQ(last.spans[1].text, "six");
  EXPECT_EQ(last.spans[1].color, "#FFD60A");
  EXPECT_NEAR(*last.spans[1].size, 2.1f * 48.6f, 1e-4);
  EXPECT_EQ(last.spans[1].weight, 900);
  // The plain text keeps the words in spoken order and in their own case; the reordering and
  // capitals exist in the spans alone.
  EXPECT_EQ(last.text, "one two six");

  const BuiltCaption middle = build(S::stacked);
  EXPECT_EQ(text_of(middle).spans[0].text, "WE IT\n");
  EXPECT_EQ(text_of(middle).spans[1].text, "ship");
  // Times follow the order of the words in the spans, not the order of speech. "WE IT" comes first
  // with 0 and 800 ms, then "ship" with 400 ms. Left in spoken order, "it" and "ship" would appear
  // at each other's moment.
  EXPECT_EQ(text_of(middle).animator->times,
            (std::vector<Time>{Time{}, Time::from_ms(800), Time::from_ms(400)}));
  // At least 3.8 lines: (2.1 B + 0.75 B) / 0.75 B.
  EXPECT_NEAR(middle.transform.height, (0.5f * 36.45f + 3.8f * 36.45f * 1.35f) / 1080, 1e-5);

  const TextContent one = text_of(build(S::stacked, words_of({"solo"})));
  // A lone word is the key, and no empty first row is written above it.
  ASSERT_EQ(one.spans.size(), 1u);
  EXPECT_EQ(one.spans[0].text, "solo");
}

TEST(LogicCaptionStyle, MixedSerifSetsTheKeyWordInSerifItalic) {
  // "ship" and "fast" both have four letters, so this also checks that a tie goes to the later
  // word, as in stacked.
  const TextContent c = text_of(build(S::mixed_serif, words_of({"ship", "fast", "now"})));
  ASSERT_EQ(c.spans.size(), 3u);
  const TextSpan& key = c.spans[1];
  // The space belongs to the end of each span except the last, so the spans run together into the
  // same phrase as the plain text.
  EXPECT_EQ(key.text, "fast ");
  EXPECT_EQ(key.color, "#FFD60A");
  EXPECT_EQ(key.font, "Playfair Display");
  EXPECT_EQ(key.italic, true);
  EXPECT_EQ(key.weight, 400);
  EXPECT_NEAR(*key.size, 3.6f * 44, 1e-4);
  // The other words name no font of their own, which lets them follow the content's font when a
  // look changes it. The italic check accepts both unset and false.
  for (std::size_t i : {0u, 2u}) {
    EXPECT_EQ(c.spans[i].color, "#FFFFFF");
    EXPECT_FALSE(c.spans[i].font);
    EXPECT_NE(c.spans[i].italic, true);
    EXPECT_EQ(c.spans[i].weight, 800);
    EXPECT_NEAR(*c.spans[i].size, 3.6f * 34, 1e-4);
  }
  EXPECT_EQ(c.spans[0].text, "ship ");
  EXPECT_EQ(c.spans[2].text, "now");
  EXPECT_EQ(c.text, "ship fast now");
}

TEST(LogicCaptionStyle, BilingualSplitsAtTheFirstBar) {
  struct Row {
    std::vector<CaptionWord> words;
    std::vector<std::string> spans;
    float min_lines;
  };
  // A word that is just "|" parts the two languages. Later bars stay in the second text, and a bar
  // with nothing after it does not split and stays in the first. The line break starts the second
  // span, so an unsplit caption has none.
  const Row rows[] = {
      {words_of({"hello", "|", "bonjour"}), {"hello", "\nbonjour"}, 1.8f},
      {words_of({"a", "|", "b", "|", "c"}), {"a", "\nb | c"}, 1.8f},
      {words_of({"hello", "there"}), {"hello there"}, 1},
      {words_of({"hello", "|"}), {"hello |"}, 1},
  };
  const float u26 = 3.6f * 26;
  for (const Row& r : rows) {
    const BuiltCaption b = build(S::bilingual, r.words);
    const TextContent& c = text_of(b);
    ASSERT_EQ(c.spans.size(), r.spans.size());
    for (std::size_t i = 0; i < c.spans.size(); ++i) EXPECT_EQ(c.spans[i].text, r.spans[i]);
    EXPECT_NEAR(*c.spans[0].size, u26, 1e-4);
    if (c.spans.size() == 2) {
      EXPECT_EQ(c.spans[1].color, "#FFD60A");
      EXPECT_EQ(c.spans[1].italic, true);
      EXPECT_EQ(c.spans[1].weight, 400);
      // The second language is set at 0.65 × 93.6 = 60.84 px.
      EXPECT_NEAR(*c.spans[1].size, 0.65f * u26, 1e-4);
    }
    // The content size is that of the first language, and a split caption is counted as at least
    // 1.8 lines of it: (46.8 + 1.8 × 93.6 × 1.35) / 1080 = 0.254.
    EXPECT_NEAR(b.transform.height, (0.5f * u26 + r.min_lines * u26 * 1.35f) / 1080, 1e-5);
  }
}

// build_caption reads the emoji from the look's overrides by itself, without the merging step. A
// missing emoji or one that is not a string gives the default.
TEST(LogicCaptionStyle, EmojiReactionTakesTheEmojiOverride) {
  struct Row {
    const char* overrides;
    std::string text;
  };
  const Row rows[] = {
      {nullptr, "we ship it \xF0\x9F\x94\xA5"},
      {R"({"emoji":"🎉"})", "we ship it 🎉"},
      {R"({"emoji":5})", "we ship it \xF0\x9F\x94\xA5"},
  };
  for (const Row& r : rows) {
    const CaptionLook look = r.overrides ? look_with_overrides(r.overrides) : CaptionLook{};
    EXPECT_EQ(text_of(build(S::emoji_reaction, ship_it, look)).text, r.text);
    // The emoji is no content field: the override leaves the rest as built.
    EXPECT_EQ(logic::build_caption_with_overrides(S::emoji_reaction, look, ship_it, two_s, wide_w,
                                                  wide_h),
              build(S::emoji_reaction, ship_it, look));
  }
}

TEST(LogicCaptionStyle, KaraokeFillSweepsOverMostOfTheCaption) {
  struct Row {
    std::vector<CaptionWord> words;
    Time duration, delay, sweep;
  };
  // The sweep lasts 0.9 of the caption, with short and negative durations counted as 0.3 s, hence
  // 270000. The delay is the first word's start and does not shorten the sweep. The last row takes
  // the largest possible duration: 0.9 of it, computed in double, still fits in 64 bits when cast
  // back.
  const Row rows[] = {
      {words_of({"late", "start"}), two_s, Time{}, Time{1800000}},
      {{{"late", Time{250000}}}, two_s, Time{250000}, Time{1800000}},
      {ship_it, Time::from_ms(100), Time{}, Time{270000}},
      {ship_it, Time{-5000000}, Time{}, Time{270000}},
      {ship_it, Time{std::numeric_limits<std::int64_t>::max()}, Time{},
       Time{static_cast<std::int64_t>(std::round(
           static_cast<double>(std::numeric_limits<std::int64_t>::max()) / 1e6 * 0.9 * 1e6))}},
  };
  for (const Row& r : rows) {
    const TextContent c = text_of(build(S::karaoke_fill, r.words, {}, wide_w, wide_h, r.duration));
    const auto& sweep = std::get<model::clip::text_effect::Sweep>(*c.effect);
    EXPECT_EQ(sweep.delay, r.delay);
    EXPECT_EQ(sweep.duration, r.sweep);
    // Whatever duration comes in, the sweep must stay longer than zero, even for the negative one.
    EXPECT_GT(sweep.duration.us, 0);
  }
}

TEST(LogicCaptionStyle, TypewriterSpeedFollowsTheText) {
  struct Row {
    std::vector<CaptionWord> words;
    Time duration;
    float speed;
  };
  std::vector<CaptionWord> long_text(40, CaptionWord{"word", Time{}});  // 199 characters
  // Speed is characters divided by 0.8 of the duration, held between 4 and 80 a second. The typing
  // time is at least 0.2 s, which keeps a zero duration from dividing by zero, and an empty text
  // counts as one character.
  const Row rows[] = {
      {ship_it, two_s, 6.25f},              // 10 / 1.6
      {ship_it, Time{}, 50},                // 10 / 0.2
      {ship_it, Time::from_secs(10), 4},    // 1.25, raised to 4
      {long_text, Time::from_secs(1), 80},  // 248.75, lowered to 80
      {{}, two_s, 4},                       // 1 / 1.6
  };
  for (const Row& r : rows) {
    const TextContent c = text_of(build(S::typewriter, r.words, {}, wide_w, wide_h, r.duration));
    const auto& t = std::get<model::clip::text_effect::Typewriter>(*c.effect);
    EXPECT_FLOAT_EQ(t.speed, r.speed);
    EXPECT_FALSE(t.cursor);
    EXPECT_EQ(t.delay, Time{});
  }
}

// A look's font and colour replace the style's defaults, but a span that names its own font keeps
// it. Where a style paints its text in the accent, the look's accent wins over the look's colour.
TEST(LogicCaptionStyle, LookColoursFontAndCase) {
  CaptionLook look;
  look.accent = "#00FF00";
  look.color = "#123456";
  look.font = "Lora";
  // The accented capitals check that lower-casing works on characters and not on single bytes,
  // which would leave "É" unchanged.
  const TextContent cinematic = text_of(build(S::cinematic, words_of({"ÉTÉ", "Now"}), look));
  EXPECT_EQ(cinematic.text, "été now");
  EXPECT_EQ(cinematic.font, "Lora");
  EXPECT_EQ(cinematic.color, "#123456");

  const TextContent marker = text_of(build(S::marker_hand, ship_it, look));
  EXPECT_EQ(marker.color, "#00FF00");  // the accent replaces the text colour

  const TextContent mixed = text_of(build(S::mixed_serif, ship_it, look));
  EXPECT_EQ(mixed.font, "Lora");
  EXPECT_EQ(mixed.spans[1].font, "Playfair Display");
  EXPECT_EQ(mixed.spans[0].color, "#123456");

  // The gradient runs from the look's text colour at the first stop to its accent at the second,
  // so both settings reach the paint.
  const TextContent gradient = text_of(build(S::gradient_word, ship_it, look));
  EXPECT_EQ(gradient.paint->gradient->stops[0].color, "#123456");
  EXPECT_EQ(gradient.paint->gradient->stops[1].color, "#00FF00");

  const TextContent serif = text_of(build(S::serif_tail, words_of({"we", "never", "ship"}), look));
  EXPECT_EQ(serif.font, "Lora");
  EXPECT_EQ(serif.spans.back().font, "Instrument Serif");
}

// "we never ship late" on 1920 × 1080: D = 3, so K0 = 138, and "never" fits at that size.
TEST(LogicCaptionLayouts, TuckedSetsLeadInKeyAndRestAroundTheKey) {
  const auto words = words_of({"we", "never", "ship", "late"});
  // The last three arguments are the canvas width, the box's share of it and D. The result holds
  // sizes in pixels, and the row offsets scale with the key size, so the checks below are written
  // as multiples of k.
  const logic::ComposedRows rows =
      logic::compose_caption_rows(S::tucked, words, "#FFFFFF", "#FFD60A", {}, 1920, 0.84f, 3);
  const float k = rows.key_size;
  EXPECT_FLOAT_EQ(k, 138);
  ASSERT_EQ(rows.spans.size(), 3u);
  const TextSpan& lead = rows.spans[0];
  EXPECT_EQ(lead.text, "we\n");
  EXPECT_EQ(lead.color, "#FFFFFF");
  EXPECT_NEAR(*lead.size, 0.46f * k, 1e-4);
  EXPECT_EQ(lead.weight, 700);
  ASSERT_TRUE(lead.row);
  EXPECT_NEAR(lead.row->x, 0.03f * k, 1e-4);
  // The offset is 0.05 k plus a quarter of the two neighbouring row sizes added together: 6.9 +
  // (63.48 + 138) / 4 = 57.27 px. The row after the key gets its offset with the opposite sign,
  // −13.8 − (138 + 41.4) / 4 = −58.65 px.
  EXPECT_NEAR(lead.row->y, 0.05f * k + (0.46f * k + k) / 4, 1e-4);
  EXPECT_NEAR(lead.row->blur, 0.15f * k, 1e-4);
  EXPECT_FLOAT_EQ(lead.row->opacity, 0.9f);
  EXPECT_EQ(lead.row->align, RowAlign::left);
  EXPECT_EQ(lead.row->blur_edge, RowEdge::left);

  const TextSpan& key = rows.spans[1];
  EXPECT_EQ(key.text, "never\n");
  EXPECT_EQ(key.color, "#FFD60A");
  EXPECT_FLOAT_EQ(*key.size, k);
  EXPECT_EQ(key.weight, 900);
  // The key carries no offsets; it is the row that the others are placed around.
  EXPECT_FALSE(key.row);
  EXPECT_FALSE(key.font);

  const TextSpan& rest = rows.spans[2];
  EXPECT_EQ(rest.text, "ship late");
  EXPECT_NEAR(*rest.size, 0.3f * k, 1e-4);
  EXPECT_NEAR(rest.row->x, -0.03f * k, 1e-4);
  EXPECT_NEAR(rest.row->y, -0.1f * k - (k + 0.3f * k) / 4, 1e-4);
  EXPECT_FLOAT_EQ(rest.row->opacity, 0.85f);
  EXPECT_EQ(rest.row->align, RowAlign::right);
  EXPECT_EQ(rest.row->blur_edge, RowEdge::all);

  EXPECT_NEAR(rows.size, 0.3f * k, 1e-4);
  // The rows' sizes added up and counted in units of the smallest one: 1.76 / 0.3 = 5.87. This is
  // what lets the builder use its usual height formula with the small content size.
  EXPECT_NEAR(rows.min_lines, (0.46f + 1 + 0.3f) / 0.3f, 1e-4);

  // The builder takes the smallest row as the content's size and the rows' height as lines.
  const BuiltCaption b = build(S::tucked, words);
  const TextContent& c = text_of(b);
  EXPECT_EQ(c.font, "Inter");
  EXPECT_EQ(c.weight, 700);
  EXPECT_EQ(c.line_height, 1.5f);
  EXPECT_NEAR(c.size, 0.3f * k, 1e-4);
  EXPECT_EQ(c.spans, rows.spans);
  EXPECT_EQ(c.animator->duration, Time::from_ms(220));
  EXPECT_FLOAT_EQ(c.animator->y, 15);
  // There is one time for each word, not one for each span, so the two words of the last row keep
  // separate times.
  EXPECT_EQ(c.animator->times.size(), 4u);
  // Height is (20.7 + 5.87 × 41.4 × 1.35) / 1080 = 0.323.
  EXPECT_NEAR(b.transform.height, (0.5f * c.size + rows.min_lines * c.size * 1.35f) / 1080, 1e-5);
}

TEST(LogicCaptionLayouts, KeySizeFitsTheBox) {
  struct Row {
    std::string word;
    float w, fraction, key;
  };
  // Here the width is estimated by letter, 0.86 of the size for "W", times 1.14, against 0.94 of
  // the box. 20 of them at 138 take 2706 px where 1516 fit, giving a key of 77.3. 60 on the narrow
  // canvas would need a scale of 0.095, which is raised to 0.3.
  const Row rows[] = {
      {"never", 1920, 0.84f, 138},
      // 20 W: 20 × 0.86 × 1.14 × 138 px wide; r = 1612.8 × 0.94 / that
      {std::string(20, 'W'), 1920, 0.84f, 1612.8f * 0.94f / (20 * 0.86f * 1.14f)},
      {std::string(60, 'W'), 1080, 0.76f, 0.3f * 138},
  };
  for (const Row& r : rows) {
    const std::vector<CaptionWord> one{{r.word, Time{}}};
    const logic::ComposedRows rows_ =
        logic::compose_caption_rows(S::tucked, one, "#FFFFFF", "#FFD60A", {}, r.w, r.fraction, 3);
    EXPECT_NEAR(rows_.key_size, r.key, 1e-3) << r.word;
    // One word: a single row-less span without a line break.
    ASSERT_EQ(rows_.spans.size(), 1u);
    EXPECT_EQ(rows_.spans[0].text, r.word);
    EXPECT_FALSE(rows_.spans[0].row);
    EXPECT_FLOAT_EQ(rows_.min_lines, 1);
  }
  // No row, so the builder's long-word fit applies: 20 × 138 × 0.62 is over 0.95 × 1612.8.
  const TextContent narrow = text_of(build(S::tucked, {{std::string(20, 'i'), Time{}}}));
  // The letter "i" is narrow enough for the key to stay at 138 in the layout, so the shrinking
  // seen here comes from the builder's flat 0.62 per character: 1532.16 / 1711.2 = 0.895.
  const float f = 0.95f * 1612.8f / (20 * 138 * 0.62f);
  EXPECT_NEAR(narrow.size, 138 * f, 1e-3);
  EXPECT_NEAR(*narrow.spans[0].size, 138 * f, 1e-3);
}

TEST(LogicCaptionLayouts, RecedeRestSize) {
  struct Row {
    std::vector<CaptionWord> words;
    float rest;  // in key sizes
  };
  // A rest of one word with at most six letters is set as large as the key. Seven letters halve
  // it, and so do two words, even when together they are as short as "is now".
  const Row rows[] = {
      {words_of({"everything", "now"}), 1},          {words_of({"everything", "sixsix"}), 1},
      {words_of({"everything", "tomorrow"}), 0.5f},  {words_of({"everything", "sevenss"}), 0.5f},
      {words_of({"everything", "is", "now"}), 0.5f},
  };
  for (const Row& r : rows) {
    const logic::ComposedRows c =
        logic::compose_caption_rows(S::recede, r.words, "#FFFFFF", "#ACCE57", {}, 1920, 0.84f, 3);
    // The key comes first here, so there is no lead-in: one span for the key and one for the rest.
    ASSERT_EQ(c.spans.size(), 2u);
    EXPECT_EQ(c.spans[1].color, "#ACCE57");
    // Checked as a ratio, so the test holds even if the key itself is shrunk to fit.
    EXPECT_NEAR(*c.spans[1].size / c.key_size, r.rest, 1e-6) << c.spans[1].text;
  }
  // Lead-in halves: with three words the second half holds two.
  const logic::ComposedRows halves =
      logic::compose_caption_rows(S::recede, words_of({"a", "b", "c", "everything", "now"}),
                                  "#FFFFFF", "#FFD60A", {}, 1920, 0.84f, 3);
  // Two lead-in rows, the key and the rest. The odd word goes to the second half.
  ASSERT_EQ(halves.spans.size(), 4u);
  EXPECT_EQ(halves.spans[0].text, "a\n");
  EXPECT_EQ(halves.spans[1].text, "b c\n");
  EXPECT_EQ(halves.spans[1].weight, 800);
  EXPECT_EQ(halves.spans[3].text, "now");
}

TEST(LogicCaptionLayouts, LockupRowsSitByTheLeadInHalves) {
  struct Row {
    std::vector<CaptionWord> words;
    std::vector<std::string> texts;
    std::vector<float> ys;  // in key sizes, after tightening
  };
  // A row's offset adds up a quarter of the two sizes at each gap between it and the key. With two
  // lead-in rows, the first crosses two gaps, 0.85 + 0.175 + 0.3375 = 1.3625, and the second one,
  // 0.85 + 0.3375 = 1.1875. The row under the key is upper-cased and gets −0.06 − 1.27 / 4 =
  // −0.3775.
  const Row rows[] = {
      // one lead-in word: the first half is empty; Y = (0.35 + 1) × 0.5
      {words_of({"go", "everywhere", "now"}),
       {"go\n", "everywhere\n", "NOW"},
       {0.675f + (0.35f + 1) / 4, 0, -0.06f - (1 + 0.27f) / 4}},
      // "did" is the first of the longest; Y = (2 × 0.35 + 1) × 0.5
      {words_of({"so", "we", "did", "it"}),
       {"so\n", "we\n", "did\n", "IT"},
       {0.85f + (0.35f + 0.35f) / 4 + (0.35f + 1) / 4, 0.85f + (0.35f + 1) / 4, 0,
        -0.06f - (1 + 0.27f) / 4}},
      // no rest: the key keeps no line break
      {words_of({"so", "everything"}), {"so\n", "everything"}, {0.675f + (0.35f + 1) / 4, 0}},
  };
  for (const Row& r : rows) {
    const logic::ComposedRows c =
        logic::compose_caption_rows(S::lockup, r.words, "#FFFFFF", "#FFD60A", {}, 1920, 0.84f, 3);
    ASSERT_EQ(c.spans.size(), r.texts.size());
    for (std::size_t i = 0; i < c.spans.size(); ++i) {
      EXPECT_EQ(c.spans[i].text, r.texts[i]);
      // The key has no row, which is read as an offset of 0. Dividing by the key size makes the
      // expectations independent of pixels.
      EXPECT_NEAR(c.spans[i].row ? c.spans[i].row->y / c.key_size : 0, r.ys[i], 1e-5) << i;
    }
    EXPECT_FLOAT_EQ(c.key_size, 40 * 3.0f);
    EXPECT_EQ(c.spans.front().row->align, RowAlign::before);
    if (c.spans.back().text == "NOW") {
      EXPECT_EQ(c.spans.back().tracking, 0.4f);
    }
  }
}

TEST(LogicCaptionLayouts, ScribbleAndSerifTailFonts) {
  const auto words = words_of({"we", "never", "ship"});
  // A look font of "Lora" is passed in and must not reach these rows: scribble names its own font
  // for each of them.
  const logic::ComposedRows scribble =
      logic::compose_caption_rows(S::scribble, words, "#FFFFFF", "#FFD60A", "Lora", 1920, 0.84f, 3);
  ASSERT_EQ(scribble.spans.size(), 3u);
  EXPECT_FLOAT_EQ(scribble.key_size, 76 * 3.0f);
  EXPECT_EQ(scribble.spans[0].font, "Caveat");
  EXPECT_EQ(scribble.spans[0].color, "#FFD60A");
  EXPECT_FLOAT_EQ(scribble.spans[0].row->rotation, -6);
  EXPECT_EQ(scribble.spans[1].text, "NEVER\n");
  EXPECT_EQ(scribble.spans[1].font, "Anton");
  EXPECT_EQ(scribble.spans[1].weight, 400);
  EXPECT_EQ(scribble.spans[2].font, "Caveat");
  EXPECT_FLOAT_EQ(scribble.spans[2].row->rotation, -3);

  // The colours are the other way round from tucked: the lead-in takes the accent and the key the
  // text colour.
  const logic::ComposedRows serif =
      logic::compose_caption_rows(S::serif_tail, words, "#FFFFFF", "#FFD60A", {}, 1920, 0.84f, 3);
  ASSERT_EQ(serif.spans.size(), 3u);
  EXPECT_EQ(serif.spans[0].text, "WE\n");
  EXPECT_EQ(serif.spans[0].tracking, 0.28f);
  EXPECT_EQ(serif.spans[0].color, "#FFD60A");
  EXPECT_EQ(serif.spans[1].color, "#FFFFFF");
  EXPECT_EQ(serif.spans[2].font, "Instrument Serif");
  EXPECT_EQ(serif.spans[2].italic, true);
  EXPECT_NEAR(*serif.spans[2].size, 0.78f * serif.key_size, 1e-4);
}

// Both lookups count letters and digits, not bytes, and differ only in ties. The composed layouts
// put the first of the longest words at the centre, while stacked and mixed_serif take the last.
TEST(LogicCaptionLayouts, KeyWordIsTheFirstOfTheLongest) {
  struct Row {
    std::vector<CaptionWord> words;
    std::optional<std::size_t> first, last;
  };
  // In the second row "ship" and "fast" tie at four, so the lookups give 0 and 1. "a.b.c" is five
  // characters long but has three letters, so "abcd" wins both. An empty list gives no word rather
  // than index 0.
  const Row rows[] = {
      {{}, {}, {}},
      {words_of({"ship", "fast", "now"}), 0, 1},
      {words_of({"a.b.c", "abcd"}), 1, 1},         // punctuation is no letter
      {words_of({"日本語", "abc", "١٢٣"}), 0, 2},  // letters and digits of any script
  };
  for (const Row& r : rows) {
    const auto first = logic::longest_word_first(r.words);
    const auto last = logic::longest_word_last(r.words);
    EXPECT_EQ(first ? std::optional(first->index) : std::nullopt, r.first);
    EXPECT_EQ(last ? std::optional(last->index) : std::nullopt, r.last);
  }
}

TEST(LogicCaptionStyle, OverridesLayOverTheBuiltContent) {
  // The same caption with no overrides, the baseline for the transform and for overrides that are
  // dropped.
  const BuiltCaption plain = build(S::highlight);
  const auto with = [](S style, const char* overrides) {
    return logic::build_caption_with_overrides(style, look_with_overrides(overrides), ship_it,
                                               two_s, wide_w, wide_h);
  };
  struct Row {
    const char* overrides;
    json want;  // over the content's JSON; null: absent
  };
  // A null removes the field, and an object merges key by key: the animator takes the new duration
  // but keeps its opacity of 0.35. Fields that come from the words stay as built, so the
  // override's times, text, spans and type have no effect.
  const Row rows[] = {
      {R"({"shadow":null})", json::parse(R"({"shadow":null,"weight":700})")},
      {R"({"animator":{"duration":50000,"times":[1,2]}})",
       json::parse(R"({"animator":{"duration":50000,"times":[0,400000,800000],"opacity":0.35}})")},
      {R"({"stroke":"#FF0000","stroke_width":3,"weight":900})",
       json::parse(R"({"stroke":"#FF0000","stroke_width":3,"weight":900})")},
      {R"({"background":null})", json::parse(R"({"background":null})")},
      {R"({"text":"other","spans":[{"text":"x"}],"type":"shape"})",
       json::parse(R"({"text":"we ship it","spans":null})")},
  };
  for (const Row& r : rows) {
    const BuiltCaption b = with(S::highlight, r.overrides);
    EXPECT_EQ(mismatch(r.want, rec::to_tree(b.content)), "") << r.overrides;
    // Overrides reach the content alone; the caption's place and size on the canvas stay the same.
    EXPECT_EQ(b.transform, plain.transform);
  }
  // Anything unreadable drops every override, and so do overrides that are no object.
  for (const char* dropped :
       {R"({"size":"big","shadow":null})", R"({"weight":-1})", "[1,2]", "{}", "null"})
    EXPECT_EQ(with(S::highlight, dropped), plain) << dropped;
  // A style without an animator takes the override's whole, times and all.
  const BuiltCaption animated = with(S::plain, R"({"animator":{"unit":"word","times":[5]}})");
  // The style built no word times that could take precedence, so the 5 µs from the override stays.
  EXPECT_EQ(text_of(animated).animator->times, std::vector<Time>{Time{5}});
}

}  // namespace logic_caption_style_test
