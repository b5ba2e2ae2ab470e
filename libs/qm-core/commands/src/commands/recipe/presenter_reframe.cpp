// The footage itself moved, shrunk, stripped or graded: a rounded reel card, a headline over
// the lower half, b-roll above with a sticker, an editing strip, a before/after slider.
#include <algorithm>
#include <string>
#include <vector>

#include "commands/recipe/cards.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/presenter_scenes.hpp"

namespace qm_core::commands::recipe::presenter {

namespace {

using build::AnimProp;
using model::clip::ShapeKind;
using namespace model::animation::easing;
using R = Recipe;

void reel_card(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  build::backdrop(b, s.colour_or(b, "#101114"), L);
  const std::size_t v = video_layer(b, s.subject, L);
  const auto to = [&](AnimProp p, float from, float end) {
    build::keys(b, v, p, {{0, from, ExpoInOut{}}, {0.7f, end, Linear{}}});
  };
  to(AnimProp::X, 0, 0.2f);
  to(AnimProp::Y, 0, 0.08f);
  to(AnimProp::Width, 1, 0.6f);
  to(AnimProp::Height, 1, 0.76f);
  model::clip::FrameStyle frame;
  frame.padding = 0;
  frame.corner_radius = 36;
  frame.mask = model::clip::FrameMask::rounded;
  b.clips[v].frame = frame;
  const std::size_t handle = title_left(b, s.text_or("@quillmont"), {0.2f, 0.86f, 0.6f, 0.05f}, 500,
                                        "#FFFFFFB8", 0.6f, L - 0.6f, 0.3f * s.base);
  build::fade(b, handle, 0.2f, 0.2f);
}

void headline_split(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  const std::size_t v = video_layer(b, s.subject, L);
  // Y plus Height is 1 at both ends (0 + 1, then 0.42 + 0.58) and both use the same easing, so the
  // bottom edge of the footage stays put while its top comes down.
  build::keys(b, v, AnimProp::Y, {{0, 0, ExpoOut{}}, {0.6f, 0.42f, Linear{}}});
  build::keys(b, v, AnimProp::Height, {{0, 1, ExpoOut{}}, {0.6f, 0.58f, Linear{}}});
  const std::size_t card =
      build::shape(b, ShapeKind::rectangle, {0, 0, 1, 0.42f}, s.colour_or(b, "#F6F3EC"), 0, L, 0);
  // The card's lower edge travels from 0 to 0.42 with the same timing as the top of the footage,
  // so no gap opens between them.
  build::keys(b, card, AnimProp::Y, {{0, -0.42f, ExpoOut{}}, {0.6f, 0, Linear{}}});
  const std::size_t head =
      title_left(b, s.text_or("The launch that ran itself"), {0.06f, 0.05f, 0.88f, 0.32f}, 400,
                 "#0E0F14", 0.25f, L - 0.25f, 1.35f * s.base);
  set_font(b, head, s.font_or("Instrument Serif"));
  build::rise_in(b, head, 0.25f, 0.02f);
}

// The b-roll drops from -0.5 to 0 while the top of the footage moves from 0 to 0.5 on the same
// easing, so the two stay edge to edge and end as equal halves.
void split_sticker(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  build::open_group(b, "B-roll");
  const std::size_t broll = media_card(b, s, 0, {0, 0, 1, 0.5f}, 0, L, 0);
  build::close_group(b);
  build::keys(b, broll, AnimProp::Y, {{0, -0.5f, ExpoOut{}}, {0.6f, 0, Linear{}}});
  const std::size_t v = video_layer(b, s.subject, L);
  build::keys(b, v, AnimProp::Y, {{0, 0, ExpoOut{}}, {0.6f, 0.5f, Linear{}}});
  build::keys(b, v, AnimProp::Height, {{0, 1, ExpoOut{}}, {0.6f, 0.5f, Linear{}}});
  // The sticker spans 0.43 to 0.515 and so straddles the seam at 0.5. The price box has the same
  // width and the same centre height, 0.4725, which keeps the pair aligned.
  const std::size_t sticker = paper_panel(b, {0.64f, 0.43f, 0.28f, 0.085f}, 0.5f, L - 0.5f, 20);
  const std::size_t price = build::title(b, s.text_or("$12"), {0.64f, 0.445f, 0.28f, 0.055f}, 700,
                                         "#0E0F14", 0.5f, L - 0.5f, 0.5f * s.base);
  for (const std::size_t i : {sticker, price}) {
    set_rotation(b, i, 4);
    build::pop_in(b, i);
  }
}

void film_timeline(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  // Frames and small marks all move 0.4 to the left at constant speed over the whole scene;
  // sharing this helper keeps them together as one strip.
  const auto slide = [&](std::size_t layer, float x) {
    build::keys(b, layer, AnimProp::X, {{0, x, Linear{}}, {L, x - 0.4f, Linear{}}});
  };
  const std::size_t panel =
      build::shape(b, ShapeKind::rectangle, {0, 0.76f, 1, 0.148f}, std::string("#0B0B0E"), 0, L, 0);
  build::rise_in(b, panel, 0, 0.04f);
  for (std::size_t k = 0; k < 7; ++k) {
    // Frames sit 0.2 apart and are 0.188 wide, leaving gaps of 0.012. The seventh starts at 1.18,
    // beyond the right edge, and slides in to 0.78.
    const float x = 0.2f * static_cast<float>(k) - 0.02f;
    build::open_group(b, numbered("Frame ", k));
    const std::size_t frame = video_layer(b, s.subject, L);
    b.clips[frame].transform.x = x;
    b.clips[frame].transform.y = 0.784f;
    b.clips[frame].transform.width = 0.188f;
    b.clips[frame].transform.height = 0.1f;
    slide(frame, x);
    build::close_group(b);
  }
  for (const float y : {0.767f, 0.891f})
    for (std::size_t k = 0; k < 28; ++k) {
      const float x = 0.05f * static_cast<float>(k);
      slide(build::shape(b, ShapeKind::rectangle, {x, y, 0.026f, 0.01f}, std::string("#3A3A42"), 0,
                         L, 3),
            x);
    }
  // This line does not slide: it stays centred on 0.5 and sticks out 0.012 above and below the
  // panel.
  build::shape(b, ShapeKind::rectangle, {0.498f, 0.748f, 0.004f, 0.172f}, std::string("#FFFFFF"), 0,
               L, 0);
}

void before_after(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  const std::size_t v = video_layer(b, s.subject, L);
  b.clips[v].grade = look_grade(option_text(s.args, "look").value_or("teal-orange"));
  // With L = 10 the graded copy is uncovered to the middle at 3 s, rests there until 5.5 s and is
  // complete at 8.5 s. The divider, knob and label repeat these times and easings, so they must
  // change together.
  build::reveal(b, v, model::clip::RevealKind::Wipe, false,
                {{0, 0, EaseInOut{}},
                 {0.3f * L, 0.5f, Linear{}},
                 {0.55f * L, 0.5f, EaseInOut{}},
                 {0.85f * L, 1, Linear{}}},
                0);
  // The divider's left edge over the sweep; the knob and its label centre on it.
  const auto sweep = [&](float offset) {
    const auto at = [&](float x) { return b.rect.x + (x + offset) * b.rect.width; };
    return std::vector<Key>{{0, at(-0.002f), EaseInOut{}},
                            {0.3f * L, at(0.498f), Linear{}},
                            {0.55f * L, at(0.498f), EaseInOut{}},
                            {0.85f * L, at(0.998f), Linear{}}};
  };
  const float span = 0.92f * L;
  const std::size_t divider =
      build::shape(b, ShapeKind::rectangle, {0, 0, 0.004f, 1}, std::string("#FFFFFF"), 0, span, 0);
  build::keys(b, divider, AnimProp::X,
              {{0, -0.002f, EaseInOut{}},
               {0.3f * L, 0.498f, Linear{}},
               {0.55f * L, 0.498f, EaseInOut{}},
               {0.85f * L, 0.998f, Linear{}}});
  // The knob sits in the recipe's area: its keys are the divider's centre less half its width.
  const float kw = 0.055f / area_aspect(b);
  // Dividing by the area's aspect makes the knob round: on a full 1080 × 1920 canvas kw is about
  // 0.098, or 106 px, and 0.055 of the height is also 106 px.
  const CanvasRect knob_rect = in_area(b, {0.5f - kw / 2, 0.4725f, kw, 0.055f});
  const CanvasRect label_rect = in_area(b, {0.5f - kw / 2, 0.484f, kw, 0.032f});
  const std::size_t knob =
      build::shape(b, ShapeKind::ellipse, knob_rect, std::string("#FFFFFF"), 0, span, 0);
  recipe_card_shadow(b, knob);
  const std::size_t label =
      build::title(b, "‹ ›", label_rect, 600, "#0E0F14", 0, span, 0.3f * s.base);
  // Adding 0.002 goes from the divider's left edge to its centre, and taking off kw / 2 gives the
  // knob's left edge. During the hold that is 0.5 - kw / 2, the x of knob_rect.
  const auto keys = sweep(0.002f - kw / 2);
  for (const std::size_t i : {knob, label}) build::keys(b, i, AnimProp::X, keys);

  const auto words = words_or(s.args, {"Before", "After"});
  // The first word goes on the right, which the sweep reaches last, and the second on the left,
  // where the grade appears first.
  const float tag_x[] = {0.72f, 0.05f};
  // A single word gives one tag; words after the second are ignored.
  for (std::size_t i = 0; i < std::min<std::size_t>(words.size(), 2); ++i) {
    const std::size_t tag = glass_panel(b, {tag_x[i], 0.88f, 0.23f, 0.046f}, 0.2f, 0.55f * L, 200);
    const std::size_t word = build::title(b, words[i], {tag_x[i], 0.889f, 0.23f, 0.028f}, 500,
                                          "#FFFFFF", 0.2f, 0.55f * L, 0.22f * s.base);
    for (const std::size_t t : {tag, word}) build::fade(b, t, 0.15f, 0.2f);
  }
}

}  // namespace

std::span<const SceneBuilder> reframe_scenes() {
  // Static storage, because the returned span points into this table.
  static constexpr SceneBuilder rows[] = {
      {R::reel_card, reel_card},         {R::headline_split, headline_split},
      {R::split_sticker, split_sticker}, {R::film_timeline, film_timeline},
      {R::before_after, before_after},
  };
  return rows;
}

}  // namespace qm_core::commands::recipe::presenter
