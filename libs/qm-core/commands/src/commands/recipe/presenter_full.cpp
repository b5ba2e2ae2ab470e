// Whole designed sets round the cut-out person: a red collage, a pastel room with a profile
// card, dotted paper with pinned cards and pills.
#include <algorithm>
#include <string>

#include "commands/recipe/cards.hpp"
#include "commands/recipe/presenter_scenes.hpp"

namespace qm_core::commands::recipe::presenter {

namespace {

using model::clip::ShapeKind;
using R = Recipe;

// The order of layers makes the collage: backdrop, giant word, person, then strips, so the head
// overlaps the word and the strips cross the body.
void red_collage(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  build::fade(b, build::backdrop(b, s.colour_or(b, "#D7261E"), L), 0.1f, 0.2f);
  // The word's box grows with the room above the head, within limits. Face y 0.35 and size 0.2
  // give 0.28. fit_size below must get the same width and height as the box.
  const float h = std::clamp(s.face0.y - 0.35f * s.face0.size, 0.14f, 0.4f);
  const std::string word = s.text_or("SHIP");
  const std::size_t giant = build::title(b, word, {0.02f, 0.012f, 0.96f, h}, 900, "#FFFFFF", 0, L,
                                         fit_size(b, word, 0.96f, h, 0.5f));
  set_font(b, giant, s.font_or("Anton"));
  build::rise_in(b, giant, 0.05f, -0.05f);
  const std::size_t person = person_layer(b, s.subject, L);
  // The grade is set on the person's clip alone, so the backdrop and word keep their colours.
  b.clips[person].grade = look_grade("mono");
  const auto lines = words_or(s.args, {"No meetings.", "No spreadsheets.", "Just ship."});
  const float size = 0.5f * s.base;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const float fi = static_cast<float>(i);
    const float start = 0.4f + 0.3f * fi;
    // Strips alternate in indent and tilt. Rows are 0.085 apart and 0.072 high, which leaves a gap
    // of 0.013 before they are turned.
    const float x = 0.05f + 0.03f * static_cast<float>(i % 2), y = 0.7f + 0.085f * fi;
    const float c = static_cast<float>(char_count(lines[i]));
    // The strip's width is estimated from the character count, not measured. Ten characters at
    // base 100 on a canvas 1080 wide give 0.519 + 0.05 = 0.569. The cap of 0.9 limits long lines.
    const float width = std::min(c * s.base * 0.56f / b.canvas_w() + 0.05f, 0.9f);
    const float rotation = i % 2 == 0 ? -1.5f : 1.5f;
    build::open_group(b, numbered("Strip ", i));
    const std::size_t strip = build::shape(b, ShapeKind::rectangle, {x, y, width, 0.072f},
                                           std::string("#101114"), start, L - start, 0);
    const std::size_t text =
        title_left(b, lines[i], {x + 0.025f, y + 0.008f, width - 0.04f, 0.055f}, 800, "#FFFFFF",
                   start, L - start, size);
    // Strip and text take the same angle and entrance, so the line stays on its strip.
    for (const std::size_t layer : {strip, text}) {
      set_rotation(b, layer, rotation);
      build::pop_in(b, layer);
    }
    build::close_group(b);
  }
}

// The giant word stands behind the person and the profile card in front, low on the canvas. The
// card builds up in steps: panel at 0.4 s, name at 0.5 s, button at 0.7 s.
void pastel_room(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  build::fade(b, build::backdrop(b, s.colour_or(b, "#CDBBF0"), L), 0.2f, 0.2f);
  const std::string word = s.text_or("CALM");
  const std::size_t giant = build::title(b, word, {0.02f, 0.05f, 0.96f, 0.42f}, 900, "#FFFFFF", 0,
                                         L, giant_word_size(word, s.aspect).first);
  set_font(b, giant, s.font_or("Archivo Black"));
  build::fade(b, giant, 0.3f, 0.2f);
  person_layer(b, s.subject, L);
  build::open_group(b, "Profile card");
  const std::size_t card = pill(b, {0.16f, 0.8f, 0.68f, 0.075f}, "#F6F3EC", 0.4f, L - 0.4f);
  recipe_card_shadow(b, card);
  build::rise_in(b, card, 0, 0.03f);
  // The name's box ends at 0.55, short of the button's left edge at 0.59.
  build::fade(b,
              title_left(b, s.subtitle_or("@quillmont"), {0.21f, 0.816f, 0.34f, 0.042f}, 600,
                         "#0E0F14", 0.5f, L - 0.5f, 0.28f * s.base),
              0.15f, 0.2f);
  // The button is centred in the card's height: (0.075 - 0.053) / 2 leaves the 0.011 between 0.8
  // and 0.811. Its label is a layer of its own with the same x, width and start, so move both
  // together.
  build::pop_in(b, pill(b, {0.59f, 0.811f, 0.22f, 0.053f}, "#0E0F14", 0.7f, L - 0.7f));
  build::fade(b,
              build::title(b, "Follow", {0.59f, 0.823f, 0.22f, 0.03f}, 600, "#FFFFFF", 0.7f,
                           L - 0.7f, 0.22f * s.base),
              0.1f, 0.2f);
  build::close_group(b);
}

void pinned_pills(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  build::fade(b, build::backdrop(b, "#F4F2EC", L), 0.2f, 0.2f);
  build::fade(b,
              build::tinted_generator(b, model::clip::GeneratorKind::dot_grid, {0, 0, 1, 1},
                                      "#DEDCD3", {}, 0, L),
              0.2f, 0.2f);
  // centre_x is the middle of a card but top is its upper edge, both as canvas fractions. start is
  // in seconds and rotation is the resting tilt.
  struct Pin {
    float centre_x, top, rotation, start;
  };
  static constexpr Pin pins[] = {{0.17f, 0.07f, -3, 0},
                                 {0.83f, 0.07f, 3, 0.1f},
                                 {0.17f, 0.39f, -3, 0.2f},
                                 {0.83f, 0.39f, 3, 0.3f}};
  // Dividing by the aspect keeps the cards 7:10 in pixels (0.182 to 0.26) on any canvas. At aspect
  // 0.5625 the width is about 0.324, so the left column spans roughly 0.008 to 0.332.
  const float w = 0.182f / s.aspect;
  for (std::size_t k = 0; k < std::size(pins); ++k) {
    const Pin& p = pins[k];
    build::open_group(b, numbered("Card ", k));
    const std::size_t card =
        media_card(b, s, k, {p.centre_x - w / 2, p.top, w, 0.26f}, p.start, L - p.start, 22);
    recipe_card_shadow(b, card);
    set_rotation(b, card, p.rotation);
    build::pop_in(b, card);
    build::close_group(b);
  }
  // Added between cards and pills, so the person overlaps the cards and the pills lie over the
  // person.
  person_layer(b, s.subject, L);
  const auto words = words_or(s.args, {"Plan", "Track", "Ship"});
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The row is laid out for three pills, at 0.1, 0.38 and 0.66, with the last ending at 0.91.
    const float x = 0.1f + 0.28f * static_cast<float>(i);
    const float start = 0.4f + 0.3f * static_cast<float>(i);
    build::pop_in(b, pill(b, {x, 0.84f, 0.25f, 0.05f}, "#0E0F14", start, L - start));
    build::fade(b,
                build::title(b, words[i], {x, 0.851f, 0.25f, 0.03f}, 600, "#FFFFFF", start,
                             L - start, 0.24f * s.base),
                0.1f, 0.2f);
  }
}

}  // namespace

// Pairs each recipe with its builder. The rows are static, so callers may keep the span.
std::span<const SceneBuilder> full_scenes() {
  static constexpr SceneBuilder rows[] = {
      {R::red_collage, red_collage},
      {R::pastel_room, pastel_room},
      {R::pinned_pills, pinned_pills},
  };
  return rows;
}

}  // namespace qm_core::commands::recipe::presenter
