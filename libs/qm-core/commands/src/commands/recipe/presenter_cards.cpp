// Cards of pictures or videos behind, around and beside the person.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "commands/recipe/cards.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/presenter_scenes.hpp"

namespace qm_core::commands::recipe::presenter {

namespace {

using build::AnimProp;
using model::clip::ShapeKind;
using namespace model::animation::easing;
using R = Recipe;

constexpr float two_pi = 2 * std::numbers::pi_v<float>;

// Shared by versus and reel_carousel. phone_fan builds its own darker style, so a change here
// leaves the phones alone.
const CardStyle card_style{"#FFFFFFD9", 0.006f, 0.05f};

// Layers stack in the order they are added, so the pictures go in first, then the video or person,
// then the badge on top. With style "split" the pictures fill the top of the canvas and the video
// moves below them. Otherwise they stand above the head and follow the face anchor.
void versus(RecipeBuilder& b, const Scene& s) {
  const bool split = option_text(s.args, "style") == "split";
  const float L = s.length, a = s.aspect;
  const std::size_t anchor = face_anchor(b, s.subject, L);
  const float w = split ? 0.495f : (s.portrait() ? 0.42f : 0.26f);
  // Positions are fractions of the canvas, so the aspect turns a width into a matching height. At
  // aspect 0.5625, w 0.42 gives h of about 0.295, a 4:5 card in pixels. The split height of 0.48
  // ignores the aspect.
  const float h = split ? 0.48f : a * w / 0.8f;
  // Cards end 0.72 of a face size above the face point, unless that would put their top above
  // 0.02. With face y 0.4, size 0.2 and h 0.295 the sum is -0.039, so 0.02 is used.
  const float y = split ? 0 : std::max(s.face0.y - 0.72f * s.face0.size - h, 0.02f);
  for (std::size_t i = 0; i < 2; ++i) {
    const float x =
        split ? static_cast<float>(i) * 0.505f : (i == 0 ? 0.5f - 0.015f - w : 0.5f + 0.015f);
    // The second side enters 0.14 s later, and its length is cut by the same amount so that both
    // end at L.
    const float start = static_cast<float>(i) * 0.14f, len = L - start;
    const float side = i == 0 ? -1.0f : 1.0f;
    build::open_group(b, numbered("Side ", i));
    const auto [edge, picture] = recipe_picture_card(b, s.args.media, s.subject.stills, i,
                                                     {x, y, w, h}, card_style, start, len);
    build::close_group(b);
    // Edge and picture are separate layers and need the same keys to travel as one card. Each
    // one's stored x is read back as its resting place. Key times count from the layer's own
    // start, so the exit ends at len, not L.
    for (const std::size_t layer : {edge, picture}) {
      const float lx = b.clips[layer].transform.x;
      build::keys(b, layer, AnimProp::X,
                  {{0, lx + 0.6f * side, ExpoOut{}},
                   {0.45f, lx, Linear{}},
                   {len - 0.3f, lx, ExpoIn{}},
                   {len, lx + 0.6f * side, Linear{}}});
      if (!split) set_parent(b, layer, anchor);
    }
    // Sides without a word get no caption. A caption starts 0.3 s after its card and ends 0.2 s
    // before it, with a floor of 0.1 s on its length.
    if (i < s.args.words.size()) {
      const std::size_t label =
          build::title(b, s.args.words[i], {x, y + h - 0.055f, w, 0.05f}, 800, "#FFFFFF",
                       start + 0.3f, std::max(len - 0.5f, 0.1f), 0.3f * s.base);
      set_text_shadow(b, label, "#000000", 0.8f, 14, 0, 2);
      build::fade(b, label, 0.15f, 0.2f);
    }
  }
  // The video starts full frame and shrinks into the lower half. Y and Height use the same times
  // and easing, so their sum stays 1 and the bottom edge never leaves the canvas edge: at y 0.25
  // the height is 0.75.
  if (split) {
    const std::size_t v = video_layer(b, s.subject, L);
    build::keys(b, v, AnimProp::Y, {{0, 0, ExpoOut{}}, {0.5f, 0.5f, Linear{}}});
    build::keys(b, v, AnimProp::Height, {{0, 1, ExpoOut{}}, {0.5f, 0.5f, Linear{}}});
  } else {
    person_layer(b, s.subject, L);
  }
  // The badge sits in the recipe's area.
  const float bh = 0.085f, bw = bh / area_aspect(b);
  // The badge's middle lies on the pictures' lower edge in split style (0.4375 + 0.0425 = 0.48)
  // and at half the cards' height otherwise.
  const float by = split ? 0.4375f : y + h / 2 - 0.0425f;
  const CanvasRect badge_rect = in_area(b, {0.5f - bw / 2, by, bw, bh});
  // Badge and word run from 0.4 for L - 0.7, so they end at L - 0.3, just as both cards begin to
  // slide out.
  const std::size_t badge = build::stroked_shape(b, ShapeKind::ellipse, badge_rect, "#0E0F14",
                                                 std::string("#FFFFFF26"), 0.4f, L - 0.7f, 1, 0);
  recipe_card_shadow(b, badge);
  build::pop_in(b, badge);
  // A missing badge option and an empty one both give "vs".
  const std::string word = option_text(s.args, "badge").value_or("");
  const std::size_t label = build::title(b, word.empty() ? "vs" : word, badge_rect, 400, "#FFFFFF",
                                         0.4f, L - 0.7f, 52.7f);
  set_font(b, label, "Instrument Serif", true);
  build::pop_in(b, label);
  if (!split) {
    set_parent(b, badge, anchor);
    set_parent(b, label, anchor);
  }
}

// Cards round the face on a ring, drawn twice: behind the person on the far side, in front on
// the near side.
void reel_carousel(RecipeBuilder& b, const Scene& s) {
  const std::size_t n = item_count(s.args, 8, 14);
  // The number of turns grows with the shot, which keeps the pace constant: at the default speed a
  // 4 s shot gets 1.4.
  const float turns = option_number(s.args, "speed", 0.35f) * s.length;
  const std::size_t anchor = face_anchor(b, s.subject, s.length);
  const FacePoint& f = s.face0;
  const float h = 1.2f * f.size, w = 0.62f * h / s.aspect;
  // Every card is first placed on the ring's centre, one face size below the face point. The orbit
  // keys then take it out to its own place on the ring.
  const CanvasRect card{f.x - w / 2, f.y + f.size - h / 2, w, h};
  const float cx = f.x, cy = f.y + f.size;
  // The floor of 0.07 keeps the ring from closing to a flat line when the face is small.
  const float rx = s.portrait() ? 0.47f : 0.30f, ry = std::max(0.5f * f.size, 0.07f);
  // Both passes use the same phases, so the two copies of a card follow one path and only the
  // front flag differs. Phases share out the circle evenly: with 8 cards, card 2 starts a quarter
  // turn round.
  const auto ring = [&](bool front) {
    for (std::size_t i = 0; i < n; ++i) {
      build::open_group(b, numbered("Card ", i));
      const auto [edge, picture] =
          recipe_picture_card(b, s.args.media, s.subject.stills, i, card, card_style, 0, s.length);
      build::close_group(b);
      const float phase = static_cast<float>(i) / static_cast<float>(n) * two_pi;
      for (const std::size_t layer : {edge, picture}) {
        recipe_orbit_keys(b, layer, front, phase, turns, cx, cy, rx, ry);
        set_parent(b, layer, anchor);
      }
    }
  };
  ring(false);
  person_layer(b, s.subject, s.length);
  ring(true);
}

// Phones open out like a hand of cards behind the person, who is added last. They are parented to
// the face anchor, so the fan follows the head.
void phone_fan(RecipeBuilder& b, const Scene& s) {
  const std::size_t n = item_count(s.args, 5, 9);
  const std::size_t anchor = face_anchor(b, s.subject, s.length);
  const FacePoint& f = s.face0;
  const float h = std::min(2.1f * f.size, 0.5f), w = 0.5f * h / s.aspect;
  const float spread = s.portrait() ? 0.86f : 0.46f;
  const CardStyle phone{"#0E0F14", 0.016f, 0.1f};
  for (std::size_t i = 0; i < n; ++i) {
    // t runs from -0.5 to 0.5 across the fan; five phones get -0.5, -0.25, 0, 0.25 and 0.5. One
    // phone is handled apart because n - 1 would then divide by zero.
    const float t = n == 1 ? -0.5f : static_cast<float>(i) / static_cast<float>(n - 1) - 0.5f;
    const float x = f.x + spread * t - w / 2;
    // The t * t term bends the row into an arch: the outermost phones sit 0.175 of a face size
    // lower than the middle one.
    const float y = t * t * f.size * 0.7f + f.y - 0.05f * f.size - h / 2;
    const float start = static_cast<float>(i) * 0.06f;
    build::open_group(b, numbered("Phone ", i));
    const auto [edge, picture] = recipe_picture_card(b, s.args.media, s.subject.stills, i,
                                                     {x, y, w, h}, phone, start, s.length - start);
    build::close_group(b);
    for (const std::size_t layer : {edge, picture}) {
      const float lx = b.clips[layer].transform.x;
      build::keys(b, layer, AnimProp::Rotation, {{0, 0, BackOut{}}, {0.6f, 26 * t, Linear{}}});
      // Taking spread * t off the resting x cancels the phone's own offset, so the phones begin
      // stacked at the face and spread from there while they turn to at most 13 degrees.
      build::keys(b, layer, AnimProp::X, {{0, lx - spread * t, BackOut{}}, {0.6f, lx, Linear{}}});
      build::keys(b, layer, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.1f, 1, Linear{}}});
      set_parent(b, layer, anchor);
    }
  }
  person_layer(b, s.subject, s.length);
}

void tile_arc(RecipeBuilder& b, const Scene& s) {
  const auto words = words_or(s.args, {"Plan", "Track", "Ship", "Review", "Repeat"});
  const std::size_t n = words.size();
  const std::size_t anchor = face_anchor(b, s.subject, s.length);
  const FacePoint& f = s.face0;
  const float T = 0.62f * f.size, tw = T / s.aspect;
  const float spread = s.portrait() ? 0.38f : 0.28f;
  for (std::size_t i = 0; i < n; ++i) {
    // u runs from -1 to 1, and a single tile gets 0, straight above the head.
    const float u = n == 1 ? 0 : 2 * static_cast<float>(i) / static_cast<float>(n - 1) - 1;
    const float sign = u > 0 ? 1.0f : (u < 0 ? -1.0f : 0.0f);
    // The power moves inner tiles outwards, away from the head: u 0.5 becomes about 0.66. The sign
    // is applied separately because a negative base with a fractional exponent gives NaN.
    const float cx = f.x + sign * std::pow(std::abs(u), 0.6f) * spread;
    // Tiles drop towards the ends of the arc, from 1.12 face sizes above the face point to 0.27.
    // The lower bound keeps a tile's top edge at least 0.012 inside the canvas.
    const float cy = std::max(f.y - 1.12f * f.size + 0.85f * u * u * f.size, 0.012f + T / 2);
    const float rotation = u * 10;
    const float start = static_cast<float>(i) * 0.1f;
    const float x = cx - tw / 2;
    build::open_group(b, numbered("Tile ", i));
    const std::size_t tile = glass_panel(b, {x, cy - T / 2, tw, T}, start, s.length - start, 24);
    set_rotation(b, tile, rotation);
    build::keys(b, tile, AnimProp::Scale, {{0, 0.3f, BackOut{}}, {0.35f, 1, Linear{}}});
    build::keys(b, tile, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.1f, 1, Linear{}}});
    const float text_start = start + 0.1f, text_len = s.length - text_start;
    const std::size_t number =
        build::title(b, std::to_string(i + 1), {x, cy - 0.34f * T, tw, 0.38f * T}, 400, "#FFFFFFB8",
                     text_start, text_len, 0.46f * s.base);
    set_font(b, number, "Instrument Serif", true);
    const std::size_t word = build::title(b, words[i], {x, cy + 0.06f * T, tw, 0.3f * T}, 600,
                                          "#FFFFFF", text_start, text_len, 0.22f * s.base);
    for (const std::size_t t : {number, word}) {
      set_line_height(b, t, 1.1f);
      set_rotation(b, t, rotation);
      build::fade(b, t, 0.1f, 0.2f);
    }
    // The tile and its two texts are separate layers, so all three need the anchor or the text
    // would drift off the glass.
    for (const std::size_t layer : {tile, number, word}) set_parent(b, layer, anchor);
    build::close_group(b);
  }
  person_layer(b, s.subject, s.length);
}

void reel_wall(RecipeBuilder& b, const Scene& s) {
  const std::size_t cols = s.portrait() ? 3 : 6, rows = s.portrait() ? 5 : 3;
  // ch is written out as one over rows, so a change to the row count needs a change here too.
  const float cw = 1.0f / static_cast<float>(cols), ch = s.portrait() ? 0.2f : 1.0f / 3;
  const std::size_t cards = cols * rows;
  for (std::size_t k = 0; k < cards; ++k) {
    const float col = static_cast<float>(k % cols), row = static_cast<float>(k / cols);
    // Cards appear row by row over the first half of the shot. With 15 cards and a length of 6 s
    // the last one starts at 2.8 s.
    const float start = static_cast<float>(k) * (0.5f * s.length / static_cast<float>(cards));
    build::open_group(b, numbered("Card ", k));
    const std::size_t card =
        media_card(b, s, k, {col * cw + 0.04f * cw, row * ch + 0.04f * ch, 0.92f * cw, 0.92f * ch},
                   start, s.length - start, 10);
    build::close_group(b);
    build::keys(b, card, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.2f, 1, Linear{}}});
  }
  person_layer(b, s.subject, s.length);
  // The counter is optional, and this return also guards the read of values[0] below.
  if (s.args.values.empty()) return;
  const std::size_t counter = build::title(b, "", {0.1f, 0.78f, 0.8f, 0.14f}, 900, b.color, 0.2f,
                                           s.length - 0.2f, 1.2f * s.base);
  set_line_height(b, counter, 1.1f);
  model::clip::text_effect::Counter c;
  c.from = 0;
  c.to = s.args.values[0];
  c.decimals = 0;
  c.suffix = " " + s.subtitle;
  c.separators = true;
  c.delay = seconds_to_time(0.2);
  // The floor keeps the count at 0.4 s or longer when the shot is under a second.
  c.duration = seconds_to_time(std::max(s.length - 0.6f, 0.4f));
  c.easing = ExpoOut{};
  build::text_effect(b, counter, model::clip::TextEffect{c});
}

void grid_inset(RecipeBuilder& b, const Scene& s) {
  // A third of the canvas less a 0.008 margin on both sides. The video's resting place of 0.34133
  // below is 1/3 + 0.008, so the two numbers must change together.
  constexpr float cell = 0.31733f;
  for (std::size_t k = 0; k < 9; ++k) {
    // k still counts the skipped cell, so the item and word at index 4 are passed over and the
    // start times keep a gap there: 0.55 for cell 3, then 0.65 for cell 5.
    if (k == 4) continue;  // the middle cell is the video's
    const float c = static_cast<float>(k % 3), r = static_cast<float>(k / 3);
    const float start = 0.4f + 0.05f * static_cast<float>(k);
    build::open_group(b, numbered("Card ", k));
    const std::size_t card = media_card(b, s, k, {c / 3 + 0.008f, r / 3 + 0.008f, cell, cell},
                                        start, s.length - start, 8);
    build::pop_in(b, card);
    build::close_group(b);
    if (k < s.args.words.size()) {
      const std::size_t label =
          title_left(b, s.args.words[k], {c / 3 + 0.02f, (r + 1) / 3 - 0.06f, 0.28f, 0.04f}, 700,
                     "#FFFFFF", start + 0.2f, s.length - start - 0.2f, 0.22f * s.base);
      build::fade(b, label, 0.15f, 0.2f);
    }
  }
  // Added after the cards, the video covers them at full size and uncovers them as it shrinks into
  // the middle cell. All four properties share times and easing, so the frame closes in evenly.
  const std::size_t v = video_layer(b, s.subject, s.length);
  for (const AnimProp p : {AnimProp::X, AnimProp::Y})
    build::keys(b, v, p, {{0, 0, ExpoInOut{}}, {0.6f, 0.34133f, Linear{}}});
  for (const AnimProp p : {AnimProp::Width, AnimProp::Height})
    build::keys(b, v, p, {{0, 1, ExpoInOut{}}, {0.6f, cell, Linear{}}});
}

}  // namespace

// The scene functions are local to this file, so this table is the way to reach them, and a new
// scene needs a row here. The array is static, which keeps the returned span valid after the call.
std::span<const SceneBuilder> card_scenes() {
  static constexpr SceneBuilder rows[] = {
      {R::versus, versus},     {R::reel_carousel, reel_carousel}, {R::phone_fan, phone_fan},
      {R::tile_arc, tile_arc}, {R::reel_wall, reel_wall},         {R::grid_inset, grid_inset},
  };
  return rows;
}

}  // namespace qm_core::commands::recipe::presenter
