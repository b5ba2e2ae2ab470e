// Overlays that need no footage: a dotted cover dissolving into the shot, a glitching progress
// bar, a punch in with a boxed headline, a stamp slamming down.
#include <algorithm>
#include <string>

#include "commands/recipe/cards.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/presenter_scenes.hpp"

namespace qm_core::commands::recipe::presenter {

namespace {

using build::AnimProp;
using model::clip::GeneratorKind;
using model::clip::ShapeKind;
using namespace model::animation::easing;
using R = Recipe;

// Adds nothing but the cover and its dots, which hide the shot and then clear. With L at 2 s, T is
// 1.3: the cover is solid until 0.78 s and gone at 1.3 s.
void dot_reveal(RecipeBuilder& b, const Scene& s) {
  const float L = s.length, T = std::max(0.65f * L, 0.3f);
  const std::size_t cover = build::backdrop(b, "#05060A", L);
  const std::size_t dots =
      build::tinted_generator(b, GeneratorKind::dot_grid, {0, 0, 1, 1}, "#FFFFFF", {}, 0, L);
  // Both layers share one set of keys, so no dots remain once the cover has cleared.
  keys_all(b, {cover, dots}, AnimProp::Opacity,
           {{0, 1, Linear{}}, {0.6f * T, 1, EaseInOut{}}, {T, 0, Linear{}}});
  // The blur starts at half of T, a little before the fade, so the dots soften first.
  build::keys(b, dots, AnimProp::Blur, {{0.5f * T, 0, EaseIn{}}, {T, 30, Linear{}}});
}

void glitch_bar(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  const std::size_t glitch =
      build::tinted_generator(b, GeneratorKind::glitch_strips, {0, 0, 1, 1}, "#FFFFFF", {}, 0, L);
  // The glitch builds slowly to 0.12 at half time, then climbs to 0.7 by the end of the shot.
  build::keys(b, glitch, AnimProp::Opacity,
              {{0, 0, Linear{}}, {0.5f * L, 0.12f, EaseIn{}}, {L, 0.7f, Linear{}}});
  build::glass_panel(b, {0.1f, 0.72f, 0.8f, 0.14f}, 0, L, 24, 0);
  title_left(b, s.text_or("Removing busywork…"), {0.14f, 0.74f, 0.72f, 0.06f}, 500, "#FFFFFF", 0, L,
             0.34f * s.base);
  // Track and fill start from the same box. The fill's last Width key of 0.72 must equal the
  // track's width, or the bar would stop short or overrun. It is full at 0.85 of the shot: 3.4 s
  // out of 4.
  const CanvasRect track{0.14f, 0.818f, 0.72f, 0.01f};
  build::fade(b, pill(b, track, "#FFFFFF26", 0, L), 0.1f, 0.1f);
  const std::size_t fill = pill(b, track, b.accent, 0, L);
  build::keys(b, fill, AnimProp::Width, {{0, 0.02f, EaseInOut{}}, {0.85f * L, 0.72f, Linear{}}});
}

void headline_box(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  const std::size_t cam = build::camera(b, 0, L);
  // A quick push to 1.12 in 0.3 s, then a slow drift to 1.16 so the frame never quite stops.
  build::keys(b, cam, AnimProp::Scale,
              {{0, 1, ExpoOut{}}, {0.3f, 1.12f, Linear{}}, {L, 1.16f, Linear{}}});
  const float width = s.portrait() ? 0.88f : 0.5f;
  // Keys hold absolute positions, so y must repeat the layer's own top edge: 0.7 for the box, 0.72
  // for the headline. The layer starts lower by rise and moves up.
  const auto slide_in = [&](std::size_t layer, float y, float rise) {
    build::keys(b, layer, AnimProp::Y, {{0, y + rise, ExpoOut{}}, {0.6f, y, Linear{}}});
    build::keys(b, layer, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.3f, 1, Linear{}}});
  };
  const std::size_t box = build::shape(b, ShapeKind::rectangle, {0.06f, 0.7f, width, 0.2f},
                                       s.colour_or(b, "#F6F3EC"), 0.1f, L - 0.1f, 24);
  recipe_card_shadow(b, box);
  slide_in(box, 0.7f, 0.03f);
  // In portrait, two lines at 0.075 of the canvas height take 0.15 before line spacing, against a
  // text box of 0.16.
  const float cap = s.portrait() ? 0.075f * b.canvas_h() : 81;
  const std::size_t head =
      title_left(b, s.text_or("The launch\nthat ran itself"), {0.09f, 0.72f, width - 0.06f, 0.16f},
                 400, "#0E0F14", 0.2f, L - 0.2f, std::min(0.98f * s.base, cap));
  set_font(b, head, s.font_or("Instrument Serif"));
  slide_in(head, 0.72f, 0.02f);
}

void stamp(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  const std::string ink = s.colour_or(b, "#E3342F");
  const float angle = option_number(s.args, "angle", -12);
  const float y = option_number(s.args, "y", 0.5f);
  // y is the stamp's centre: the frame reaches 0.09 and the text box 0.07 to either side of it.
  const std::size_t frame =
      build::stroked_shape(b, ShapeKind::rectangle, {0.14f, y - 0.09f, 0.72f, 0.18f},
                           std::string("#FFFFFFE6"), ink, 0, L, 5, 14);
  const std::string word = s.text_or("REJECTED");
  // Counting at least one character avoids a division by zero when the word is empty.
  const float c = static_cast<float>(std::max<std::size_t>(char_count(word), 1));
  const float cap = s.portrait() ? b.canvas_h() * 0.14f * 0.86f : 130.032f;
  // The size shrinks as the word grows, taking 0.92 of the size as one letter's width. Eight
  // letters on a canvas 1080 wide give 734.4 / 7.36, about 99.8. The cap keeps short words within
  // the box's height.
  const std::size_t text = build::title(b, word, {0.16f, y - 0.07f, 0.68f, 0.14f}, 900, ink, 0, L,
                                        std::min(b.canvas_w() * 0.68f / (0.92f * c), cap));
  set_font(b, text, "Archivo Black");
  // Frame and word get identical angle and keys, so they land as one stamp. They are fully opaque
  // at 0.1 s, before they reach normal size at 0.16 s.
  for (const std::size_t i : {frame, text}) {
    set_rotation(b, i, angle);
    build::keys(b, i, AnimProp::Scale,
                {{0, 2.6f, ExpoIn{}}, {0.16f, 1, BackOut{}}, {0.3f, 1, Linear{}}});
    build::keys(b, i, AnimProp::Opacity, {{0, 0, Linear{}}, {0.1f, 1, Linear{}}});
  }
}

}  // namespace

// Lists the overlay builders by recipe, in static storage so the span outlives the call.
std::span<const SceneBuilder> overlay_scenes() {
  static constexpr SceneBuilder rows[] = {
      {R::dot_reveal, dot_reveal},
      {R::glitch_bar, glitch_bar},
      {R::headline_box, headline_box},
      {R::stamp, stamp},
  };
  return rows;
}

}  // namespace qm_core::commands::recipe::presenter
