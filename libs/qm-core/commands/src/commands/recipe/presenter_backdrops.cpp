// Things on the wall behind the person: a glowing sign, falling keys, a tunnel, pinned
// headlines, pages cutting one to the next and a printing receipt.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commands/recipe/cards.hpp"
#include "commands/recipe/list_builders.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/presenter_scenes.hpp"

namespace qm_core::commands::recipe::presenter {

namespace {

using build::AnimProp;
using model::clip::ShapeKind;
using namespace model::animation::easing;
using R = Recipe;

// Measures up from the floor, so a negative input wraps as well: -0.25 gives 0.75, where dropping
// the whole part would give -0.25.
float frac(float v) { return v - std::floor(v); }

// Layers go in from back to front: the dimming backdrop, the sign, then the person layer. The
// person has to be added last, or the sign would cover the head instead of glowing behind it.
void led_sign(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  const std::size_t dim = build::backdrop(b, "#05060A", L);
  // The dim holds at 0.8 between the two inner keys and uses 0.3 seconds at either end to come and
  // go.
  build::keys(b, dim, AnimProp::Opacity,
              {{0, 0, EaseInOut{}},
               {0.3f, 0.8f, Linear{}},
               {L - 0.3f, 0.8f, EaseInOut{}},
               {L, 0, Linear{}}});
  // The sign's height follows the face but stays within 0.12 to 0.3 of the frame. A face of size
  // 0.2 at y 0.4 gives h = 0.16 and a top edge of 0.4 - 0.168 = 0.232, so the box ends just above
  // the face point. A face near the top stops the box at 0.01.
  const float h = std::clamp(0.8f * s.face0.size, 0.12f, 0.3f);
  const std::size_t sign = build::title(b, s.text_or("NOW SHIPPING"),
                                        {0.04f, std::max(s.face0.y - 1.05f * h, 0.01f), 0.92f, h},
                                        700, b.accent, 0.25f, L - 0.25f, 1.2f * s.base);
  set_font(b, sign, "JetBrains Mono");
  set_text_shadow(b, sign, b.accent, 1, 34, 0, 0);
  // The delay runs on top of the title's own 0.25 second start, so typing begins at 0.5. At 14
  // characters a second the default text of 12 characters is complete at about 1.36 seconds.
  model::clip::text_effect::Typewriter tw;
  tw.speed = 14;
  tw.cursor = false;
  tw.delay = seconds_to_time(0.25);
  build::text_effect(b, sign, model::clip::TextEffect{tw});
  person_layer(b, s.subject, L);
}

// Scatters keycaps with fixed sine and fraction formulas instead of random numbers, so the same
// arguments give the same layout on each build. A cap and its label are separate clips that share
// a group, a start time and a rotation.
void key_rain(RecipeBuilder& b, const Scene& s) {
  const auto words = words_or(s.args, {"⌘", "K", "⇧", "S", "Z", "⌥", "⏎", "T"});
  const float count = option_number(s.args, "count", 22);
  // The negated test also sends NaN to the minimum of 4, and both limits are checked before the
  // cast, because converting NaN or an out-of-range float to an integer is undefined. A count of
  // 22.9 becomes 22.
  const std::size_t n = !(count >= 4) ? 4 : count >= 32 ? 32 : static_cast<std::size_t>(count);
  for (std::size_t i = 0; i < n; ++i) {
    const float fi = static_cast<float>(i);
    // Stepping by 0.618 keeps neighbouring keys far apart: the first three land at 0.04, 0.609 and
    // 0.257. The scale and offset hold the centres between 0.04 and 0.96.
    const float f = frac(0.618f * fi) * 0.92f + 0.04f;
    // The height varies from 0.075 to 0.115 of the frame. Dividing by the aspect turns it into a
    // width that looks square on screen.
    const float k = std::abs(std::sin(1.7f * fi)) * 0.04f + 0.075f, w = k / s.aspect;
    const CanvasRect rect{f - w / 2, -0.1f - k / 2, w, k};
    const float rotation = std::sin(2.1f * fi) * 14;
    // Starts are spread over the first 70% of the shot, which leaves even the last key time to
    // fall. With 22 keys in 3 seconds the last starts at about 2.0 and has its fall cut from 1.4
    // to about 1.0 seconds.
    const float start = fi / static_cast<float>(n) * 0.7f * s.length;
    const float fall = std::min(s.length - start, 1.4f);
    build::open_group(b, numbered("Key ", i));
    const std::size_t cap =
        build::stroked_shape(b, ShapeKind::rectangle, rect, "#1B1C21", std::string("#FFFFFF26"),
                             start, s.length - start, 1, 240 * k);
    build::set_shape_gradient(b, cap, "#34353C", "#141519", 90);
    recipe_card_shadow(b, cap);
    set_rotation(b, cap, rotation);
    build::keys(b, cap, AnimProp::Y, {{0, -0.1f, EaseIn{}}, {fall, 1.05f, Linear{}}});
    const std::size_t label = build::title(b, words[i % words.size()], rect, 500, "#FFFFFF", start,
                                           s.length - start, 460 * k);
    set_rotation(b, label, rotation);
    build::keys(b, label, AnimProp::Y,
                {{0, rect.y, EaseIn{}}, {fall, rect.y + 0.1f + 1.05f, Linear{}}});
    build::close_group(b);
  }
  person_layer(b, s.subject, s.length);
}

void tunnel_behind(RecipeBuilder& b, const Scene& s) {
  const float count = option_number(s.args, "count", 7);
  // Limits the frames to 3 to 12, with NaN counting as too small.
  const std::size_t n = !(count >= 3) ? 3 : count >= 12 ? 12 : static_cast<std::size_t>(count);
  const std::size_t back = build::backdrop(b, "#07070C", s.length);
  build::keys(b, back, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.3f, 1, Linear{}}});
  // The frames share one rectangle and one lifetime and differ only in the last argument of
  // pulse_keys, i / n. Seven frames get 0, 1/7 and so on up to 6/7, which spaces them evenly
  // through the pulse.
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t frame =
        build::stroked_shape(b, ShapeKind::rectangle, {0.02f, 0.02f, 0.96f, 0.96f}, std::nullopt,
                             b.accent, 0, s.length, 3, 4);
    build::keys(b, frame, AnimProp::Scale,
                pulse_keys(0, 8, s.length, static_cast<float>(i) / static_cast<float>(n)));
  }
  person_layer(b, s.subject, s.length);
}

// Cards are parented to the face anchor, so they move with the head. The person layer is inserted
// partway through the loop, which puts the first two cards behind the person and the later ones in
// front.
void headline_wall(RecipeBuilder& b, const Scene& s) {
  const auto words = words_or(s.args, {"Ships faster", "Fewer meetings", "Every task on time",
                                       "One board", "Calm launches", "No more spreadsheets"});
  const std::size_t anchor = face_anchor(b, s.subject, s.length);
  const FacePoint& f = s.face0;
  const float w = s.portrait() ? 0.62f : 0.26f;
  std::vector<std::pair<float, float>> slots;
  if (s.portrait()) {
    // This is the centre of a card resting just above the head. Half a card is 0.0375, so the
    // floor of 0.0475 keeps its top edge at 0.01 or lower. With y 0.4 and size 0.2 the result is
    // 0.2035.
    const float e = std::max(f.y - 0.72f * f.size - 0.0525f, 0.0475f);
    slots = {{0.34f, std::max(0.45f * e, 0.0475f)},
             {0.66f, e},
             {0.33f, f.y + f.size},
             {0.67f, f.y + 1.4f * f.size},
             {0.33f, f.y + 1.8f * f.size},
             {0.67f, f.y + 2.2f * f.size}};
  } else {
    // Half a landscape card is 0.13 wide, so the added 0.15 leaves a gap of 0.02 between the card
    // and the side of the head.
    const float d = 0.39f * f.size / s.aspect + 0.15f, l = f.x - d, r = f.x + d;
    slots = {{l, f.y - 0.2f}, {r, f.y - 0.2f}, {l, f.y}, {r, f.y}, {l, f.y + 0.2f}, {r, f.y}};
  }
  const std::size_t n = words.size();
  bool person = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 2) {
      person_layer(b, s.subject, s.length);
      person = true;
    }
    const auto [sx, y] = slots[i % 6];
    // Keeps 0.025 free at both sides of the frame. A portrait card is 0.62 wide, so centres are
    // held to 0.335 to 0.665 and the slots at 0.33 and 0.67 are nudged inwards.
    const float x = std::clamp(sx, 0.025f + w / 2, 0.975f - w / 2);
    // Arrivals are spread over the first 60% of the shot. Six headlines in 5 seconds come half a
    // second apart, the last at 2.5.
    const float start = static_cast<float>(i) * 0.6f * s.length / static_cast<float>(n);
    const float rotation = std::sin(2.399f * static_cast<float>(i)) * 3;
    build::open_group(b, numbered("Headline ", i));
    const std::size_t card =
        paper_panel(b, {x - w / 2, y - 0.0375f, w, 0.075f}, start, s.length - start, 10);
    set_rotation(b, card, rotation);
    build::pop_in(b, card);
    set_parent(b, card, anchor);
    const std::size_t text =
        build::title(b, words[i], {x - 0.46f * w, y - 0.028f, 0.92f * w, 0.056f}, 400, "#0E0F14",
                     start + 0.05f, s.length - start - 0.05f, 0.44f * s.base);
    set_font(b, text, "Instrument Serif");
    set_line_height(b, text, 1.1f);
    set_rotation(b, text, rotation);
    build::fade(b, text, 0.1f, 0.2f);
    set_parent(b, text, anchor);
    build::close_group(b);
  }
  // With fewer than three headlines the loop never reaches index 2, so the person still has to be
  // added here.
  if (!person) person_layer(b, s.subject, s.length);
  // The closing line is added after the person layer and so sits in front. It fills the last 35%
  // of the shot, from 2.6 to 4 seconds in a shot of 4.
  if (!s.text.empty()) {
    const std::size_t t = build::title(b, s.text, {0.1f, 0.72f, 0.8f, 0.14f}, 900, b.accent,
                                       0.65f * s.length, 0.35f * s.length, 1.1f * s.base);
    set_line_height(b, t, 1.1f);
    build::pop_in(b, t);
  }
}

// Pages follow one another without a gap or fade while the face stays put, because page and
// headline are parented to the face anchor. The person layer is added after the pages so the head
// stays in front of them.
void page_match_cut(RecipeBuilder& b, const Scene& s) {
  const auto words =
      words_or(s.args, {"Quillmont ships faster", "Teams ship faster", "Launches ship faster"});
  const std::size_t anchor = face_anchor(b, s.subject, s.length);
  const FacePoint& f = s.face0;
  const float T = s.length / static_cast<float>(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    const float start = static_cast<float>(i) * T;
    build::open_group(b, numbered("Page ", i));
    const std::size_t page =
        build::shape(b, ShapeKind::rectangle, {0.05f, 0.03f, 0.9f, 0.75f * f.size + f.y - 0.03f},
                     std::string("#F6F3EC"), start, T, 18);
    recipe_card_shadow(b, page);
    set_parent(b, page, anchor);
    // The headline box ends 0.01 above the line where the head begins, 0.72 of a face size over
    // the face point. A face high in the frame still leaves it a height of 0.08.
    const std::size_t head = build::title(
        b, words[i], {0.09f, 0.05f, 0.82f, std::max(f.y - 0.72f * f.size - 0.06f, 0.08f)}, 400,
        "#0E0F14", start, T, 0.72f * s.base);
    set_font(b, head, "Instrument Serif");
    set_parent(b, head, anchor);
    build::close_group(b);
  }
  person_layer(b, s.subject, s.length);
}

void receipt(RecipeBuilder& b, const Scene& s) {
  const auto lines =
      words_or(s.args, {"Plan sprint", "Review build", "Ship release", "TOTAL  3 tasks"});
  const FacePoint& m = s.faceM;
  // Starts just right of the head but no further than 0.62, so the paper keeps at least 0.365 of
  // the frame's width.
  const float x = std::min(m.x + 0.39f * m.size / s.aspect + 0.015f, 0.62f);
  const float w = std::max(0.985f - x, 0.3f);
  const float height = 0.05f + 0.058f * static_cast<float>(lines.size());
  build::open_group(b, "Receipt");
  const std::size_t paper = paper_panel(b, {x, 0, w, height}, 0, s.length, 2);
  // The paper slides down from fully above the frame in 0.9 seconds. The text lines below use the
  // same offset, times and easing; change one without the other and the print drifts off the
  // paper.
  build::keys(b, paper, AnimProp::Y, {{0, -height, Linear{}}, {0.9f, 0, Linear{}}});
  std::size_t longest = 0;
  for (const auto& l : lines) longest = std::max(longest, char_count(l));
  // A JetBrains Mono character is 0.6 of the type size wide, so this is the longest line's width
  // at size 1. With 14 characters and 340 pixels of room the size is 340 / 8.4, about 40, unless
  // the cap is lower. Counting at least one character avoids dividing by zero when the lines are
  // blank.
  const float divisor =
      lines.empty() ? 0.6f : 0.6f * static_cast<float>(std::max<std::size_t>(longest, 1));
  const float size = std::min(b.canvas_w() * (w - 0.05f) / divisor, 0.36f * s.base);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const float y = 0.03f + 0.058f * static_cast<float>(i);
    const std::size_t t = title_left(b, lines[i], {x + 0.025f, y, w - 0.05f, 0.058f}, 500,
                                     "#0E0F14", 0, s.length, size);
    set_font(b, t, "JetBrains Mono");
    build::keys(b, t, AnimProp::Y, {{0, y - height, Linear{}}, {0.9f, y, Linear{}}});
  }
  build::close_group(b);
  person_layer(b, s.subject, s.length);
}

}  // namespace

// The builders have internal linkage, so a scene can be reached from outside only through its row
// here. The table is static, which keeps the returned span valid after the call.
std::span<const SceneBuilder> backdrop_scenes() {
  static constexpr SceneBuilder rows[] = {
      {R::led_sign, led_sign},
      {R::key_rain, key_rain},
      {R::tunnel_behind, tunnel_behind},
      {R::headline_wall, headline_wall},
      {R::page_match_cut, page_match_cut},
      {R::receipt, receipt},
  };
  return rows;
}

}  // namespace qm_core::commands::recipe::presenter
