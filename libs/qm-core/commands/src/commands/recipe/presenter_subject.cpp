// Recipes played on the footage of a person: a giant word behind them, cards circling or
// piling up behind the head, the room going dark, brackets locking onto the face.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "commands/recipe/cards.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/presenter_scenes.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe::presenter {

namespace {

using build::AnimProp;
using model::clip::ShapeKind;
using model::clip::TextContent;
using namespace model::animation::easing;
using R = Recipe;

// Shared by head_orbit and reel_pile, so cards look the same in both.
const CardStyle card_style{"#FFFFFFD9", 0.006f, 0.05f};

// Text made only of white space counts as blank, so callers treat it like no text at all.
bool blank(std::string_view s) { return text::utf8::trim_white_space(s).empty(); }

std::string upper(std::string_view s) {
  return model::clip::apply_case(std::string(s), model::clip::TextCase::upper);
}

// At least 1, because the callers divide by it to find a text size; an empty text is sized like a
// single character.
float chars(std::string_view s) {
  return static_cast<float>(std::max<std::size_t>(char_count(s), 1));
}

// What the recipes here share. subject_recipe fills D with the duration in seconds, a with the
// aspect, and W and H with the canvas size. The arguments are held by reference, so a Frame must
// not outlive the call.
struct Frame {
  const RecipeAdd& args;
  RecipeSubject subject;
  float D = 0, a = 1, W = 0, H = 0;
};

// Dims in over 0.3 s to `level` and back out over the last 0.3 s.
void dim_keys(RecipeBuilder& b, std::size_t layer, float D, float level) {
  // With D = 4 and a level of 0.8, the opacity reaches 0.8 at 0.3 s, holds until 3.7 s and is back
  // at 0 at 4 s.
  build::keys(b, layer, AnimProp::Opacity,
              {{0, 0, EaseInOut{}},
               {0.3f, level, Linear{}},
               {D - 0.3f, level, EaseInOut{}},
               {D, 0, Linear{}}});
}

// The camera leans towards the face: `zoom_at` gives the zoom at a time.
template <class Zoom>
void lean_camera(RecipeBuilder& b, const Frame& f, Zoom zoom_at) {
  const std::size_t cam = build::camera(b, 0, f.D);
  // One step for each 0.2 s begun: 3.1 s gives 16 steps and so 17 keys. The value is checked and
  // clamped before the cast, since converting a non-finite or huge double to int is undefined, and
  // at least 2 steps keep the division by n valid.
  const double steps = std::ceil(f.D / 0.2);
  const int n = static_cast<int>(std::clamp(std::isfinite(steps) ? steps : 2.0, 2.0, 100000.0));
  std::vector<Key> scale, xs, ys;
  for (int j = 0; j <= n; ++j) {
    const float t = static_cast<float>(j) * f.D / static_cast<float>(n);
    const FacePoint p = face_point(f.subject, Time{b.start.us + seconds_to_time(t).us});
    const float z = zoom_at(t);
    scale.push_back({t, z, Linear{}});
    // The shift grows with the zoom and with the face's distance from the centre: a face at 0.7
    // with a zoom of 1.35 gives 0.2 × 0.35 = 0.07. At zoom 1 the shift is 0, so the framing is
    // unchanged.
    xs.push_back({t, (p.x - 0.5f) * (z - 1), Linear{}});
    ys.push_back({t, (p.y - 0.5f) * (z - 1), Linear{}});
  }
  build::keys(b, cam, AnimProp::Scale, scale);
  build::keys(b, cam, AnimProp::X, xs);
  build::keys(b, cam, AnimProp::Y, ys);
}

// Layers go in from back to front: the optional dark backdrop, the word, then the cut-out person
// who covers part of it. The word is placed from the face half way through the recipe and parented
// to the face anchor.
void word_behind(RecipeBuilder& b, const Frame& f) {
  const std::string text = upper(f.args.text.value_or("SHIP"));
  const std::string colour = f.args.color.value_or(b.color);
  const std::string style = option_text(f.args, "style").value_or("solid");
  const bool led = style == "led", serif = style == "serif";
  const std::size_t anchor = face_anchor(b, f.subject, f.D);
  const FacePoint m = face_point(f.subject, Time{b.start.us + seconds_to_time(f.D / 2).us});
  // The word's box is twice the face size, held within 0.14 and 0.5 of the canvas height. A face
  // of size 0.15 at height 0.4 gives h = 0.3 and y0 = 0.4 - 0.108 - 0.186 = 0.106; the floor of
  // 0.012 keeps the box below the top edge.
  const float h = std::min(std::max(2 * m.size, 0.14f), 0.5f);
  const float y0 = std::max(m.y - 0.72f * m.size - 0.62f * h, 0.012f);
  if (led) dim_keys(b, build::backdrop(b, "#05060A", f.D), f.D, 0.8f);
  // The smaller of a height limit and a width limit at 0.92 em per character. For SHIP on 1080 ×
  // 1920 with h = 0.3 these are about 495 and 276, so the width decides.
  const float size = std::min(f.H * h * 0.86f, f.W * 0.94f / (chars(text) * 0.92f));
  const std::size_t word = build::title(b, text, {0.03f, y0, 0.94f, h}, 900, colour, 0, f.D, size);
  if (TextContent* t = build::text_of(b, word)) {
    // A font given in the call wins over the style's own. A style that matches none of the names
    // tested here is drawn like "solid".
    t->font = f.args.font ? *f.args.font
                          : std::string(led     ? "JetBrains Mono"
                                        : serif ? "Playfair Display"
                                                : "Archivo Black");
    t->line_height = 1;
    if (style == "outline") {
      t->fill = false;
      t->stroke = colour;
      t->stroke_width = 6;
    }
    if (style == "gradient") {
      model::clip::TextPaint paint;
      model::clip::TextGradient g;
      g.angle = 90;
      g.stops = {{0, b.accent}, {1, "#FFB457"}};
      paint.gradient = std::move(g);
      t->paint = std::move(paint);
    }
    // The led and serif styles get a wide glow in the word's own colour; the rest get a soft black
    // shadow dropped by 10.
    t->shadow = led || serif ? model::clip::Shadow{colour, 0.9f, 40, 0, 0}
                             : model::clip::Shadow{"#000000", 0.35f, 26, 0, 10};
  }
  if (led) {
    model::clip::text_effect::Typewriter tw;
    tw.delay = seconds_to_time(0.25);
    tw.speed = 14;
    tw.cursor = false;
    build::text_effect(b, word, model::clip::TextEffect{tw});
  }
  // The word falls from above, overshoots its place by 0.018, settles at 0.56 s and leaves upwards
  // in the last 0.28 s. With y0 = 0.106 and h = 0.3 it starts at -0.394, so its whole box is above
  // the canvas.
  build::keys(b, word, AnimProp::Y,
              {{0, y0 - h - 0.2f, ExpoOut{}},
               {0.34f, y0 + 0.018f, EaseInOut{}},
               {0.56f, y0, Linear{}},
               {f.D - 0.28f, y0, ExpoIn{}},
               {f.D, y0 - h - 0.2f, Linear{}}});
  build::keys(b, word, AnimProp::Scale,
              {{0, 1.14f, ExpoOut{}}, {0.5f, 1, Linear{}}, {f.D, 1.03f, Linear{}}});
  set_parent(b, word, anchor);
  person_layer(b, f.subject, f.D);
}

void head_orbit(RecipeBuilder& b, const Frame& f) {
  const std::size_t c = item_count(f.args, 6, 12);
  const float speed = option_number(f.args, "speed", 0.3f);
  const float size = option_number(f.args, "size", 1);
  const std::size_t anchor = face_anchor(b, f.subject, f.D);
  const FacePoint p = face_point(f.subject, b.start);
  // Width is a fixed share of the canvas, 0.12 in landscape or square and 0.2 in portrait, times
  // the size option. Height follows from a pixel ratio of 0.62: at an aspect of 0.5625 and size 1,
  // hc is about 0.181 and wc is 0.2.
  const float hc = size * f.a * (f.a >= 1 ? 0.12f : 0.2f) / 0.62f, wc = 0.62f * hc / f.a;
  const float cx = p.x, cy = p.y + 0.55f * p.size;
  const float rx = f.a >= 1 ? 0.24f : 0.38f, ry = std::max(0.75f * p.size, 0.09f);
  // The speed option is in turns per second: 0.3 over 5 s makes 1.5 turns.
  const float turns = speed * f.D;
  // Each card is built twice, once before the person layer and once after it. The front flag tells
  // recipe_orbit_keys which of the two it is keying, so a card can pass behind the head and come
  // round in front.
  for (const bool front : {false, true}) {
    if (front) person_layer(b, f.subject, f.D);
    for (std::size_t k = 0; k < c; ++k) {
      const float phase =
          static_cast<float>(k) / static_cast<float>(c) * 2 * std::numbers::pi_v<float>;
      // Cards enter 0.05 s apart, and each length is cut by its start so that all of them end with
      // the recipe.
      const float start = 0.05f * static_cast<float>(k);
      build::open_group(b, numbered("Card ", k));
      const auto [edge, picture] =
          recipe_picture_card(b, f.args.media, f.subject.stills, k,
                              {cx - wc / 2, cy - hc / 2, wc, hc}, card_style, start, f.D - start);
      build::close_group(b);
      for (const std::size_t layer : {edge, picture}) {
        recipe_orbit_keys(b, layer, front, phase, turns, cx, cy, rx, ry);
        set_parent(b, layer, anchor);
      }
    }
  }
}

void reel_pile(RecipeBuilder& b, const Frame& f) {
  const std::size_t c = item_count(f.args, 12, 24);
  const bool tidy = option_text(f.args, "style") == "tidy";
  const float size = option_number(f.args, "size", 1);
  const std::size_t anchor = face_anchor(b, f.subject, f.D);
  const FacePoint p = face_point(f.subject, b.start);
  const float hc = size * f.a * (f.a >= 1 ? 0.18f : 0.3f) / 0.62f, wc = 0.62f * hc / f.a;
  const float n = static_cast<float>(c);
  // The time between cards leaves about 0.7 s at the end for the full pile, and is at most 0.22 s.
  // Twelve cards in 2 s come every 1.3 / 12 = 0.108 s; in 4 s the cap applies.
  const float g = std::min(std::max(f.D - 0.7f, 0.5f) / n, 0.22f);
  for (std::size_t i = 0; i < c; ++i) {
    const float fi = static_cast<float>(i);
    float ox = 0, oy = 0;
    if (tidy) {
      // Four columns at -0.36, -0.12, 0.12 and 0.36 from the face, with rows 0.14 apart starting
      // 0.22 above it. Index 5 lands in the second column of the second row, at -0.12 and -0.08.
      ox = (static_cast<float>(i % 4) - 1.5f) * 0.24f;
      oy = static_cast<float>(i / 4) * 0.14f - 0.22f;
    } else {
      // Each card turns 2.399 rad, about 137 degrees, from the one before, so neighbours in the
      // sequence land on different sides. The radius factor grows from 0.45 towards 1, which
      // spreads later cards further out.
      const float r = fi * 0.55f / n + 0.45f;
      ox = std::cos(2.399f * fi) * 0.34f * r;
      oy = std::sin(2.399f * fi) * 0.18f * r - 0.1f;
    }
    // The limit applies to the card's centre, not its top edge, so a tall card may still reach
    // past the top of the canvas.
    const CanvasRect rect{p.x + ox - wc / 2, std::max(p.y + oy, 0.06f) - hc / 2, wc, hc};
    const float t = fi * g, len = f.D - t;
    build::open_group(b, numbered("Card ", i));
    const auto [edge, picture] =
        recipe_picture_card(b, f.args.media, f.subject.stills, i, rect, card_style, t, len);
    build::close_group(b);
    for (const std::size_t layer : {edge, picture}) {
      set_rotation(b, layer, tidy ? 0 : std::sin(3 * 2.399f * fi) * 9);
      // Key times count from the card's own start, so the closing keys use len rather than the
      // recipe's duration.
      build::keys(b, layer, AnimProp::Scale,
                  {{0, 0.55f, BackOut{}},
                   {0.3f, 1, Linear{}},
                   {len - 0.22f, 1, ExpoIn{}},
                   {len, 0.7f, Linear{}}});
      build::keys(b, layer, AnimProp::Opacity,
                  {{0, 0, EaseOut{}},
                   {0.08f, 1, Linear{}},
                   {len - 0.18f, 1, EaseIn{}},
                   {len, 0, Linear{}}});
      set_parent(b, layer, anchor);
    }
  }
  person_layer(b, f.subject, f.D);
}

void lights_down(RecipeBuilder& b, const Frame& f) {
  const bool flat = option_text(f.args, "style") == "flat";
  const float k = option_number(f.args, "strength", 0.92f);
  const float push = option_number(f.args, "push", 1.08f);
  // The flat style dims evenly at full strength. Otherwise the even part is only 0.62 of it, 0.57
  // for the default 0.92, because the radial pool adds its own darkness around the person.
  dim_keys(b, build::backdrop(b, "#05060A", f.D), f.D, flat ? k : 0.62f * k);
  const FacePoint m = face_point(f.subject, Time{b.start.us + seconds_to_time(f.D / 2).us});
  if (!flat) {
    const std::size_t pool = build::shape(b, ShapeKind::rectangle,
                                          {m.x - 0.75f, m.y + 0.9f * m.size - 0.525f, 1.5f, 1.05f},
                                          std::nullopt, 0, f.D, 0);
    build::set_shape_gradient(b, pool, "#05060A00", "#05060AE6", 0);
    // The gradient must already be set by the call above, since this reaches into it to change its
    // kind.
    if (auto* s = std::get_if<model::clip::ShapeContent>(&*b.clips[pool].content))
      s->gradient->kind = model::clip::GradientKind::radial;
    dim_keys(b, pool, f.D, 1);
  }
  if (f.args.text && !blank(*f.args.text)) {
    const std::string text = upper(*f.args.text);
    const float h = std::min(std::max(1.5f * m.size, 0.12f), 0.4f);
    const float top = std::max(m.y - 0.7f * m.size - 0.6f * h, 0.012f);
    const std::string colour = f.args.accent.value_or("#FFD2B0");
    const float size = std::min(f.H * h * 0.86f, f.W * 0.92f / (chars(text) * 0.92f));
    const std::size_t word =
        build::title(b, text, {0.04f, top, 0.92f, h}, 700, colour, 0.25f, f.D - 0.25f, size);
    set_font(b, word, f.args.font.value_or("Playfair Display"));
    set_text_shadow(b, word, colour, 0.95f, 46, 0, 0);
    // The word flickers on like a lamp: up to 0.7, down to 0.2, then full at 0.3 s. The layer
    // starts at 0.25 s, so the key at f.D - 0.25 falls exactly on its end.
    build::keys(b, word, AnimProp::Opacity,
                {{0, 0, Linear{}},
                 {0.08f, 0.7f, Linear{}},
                 {0.14f, 0.2f, Linear{}},
                 {0.3f, 1, Linear{}},
                 {f.D - 0.5f, 1, EaseIn{}},
                 {f.D - 0.25f, 0, Linear{}}});
  }
  person_layer(b, f.subject, f.D);
  // The zoom rises evenly from 1 to the push value, so 1.08 is at 1.04 half way; a zero duration
  // stays at 1 instead of dividing by zero.
  lean_camera(b, f, [&](float t) { return 1 + (f.D > 0 ? t / f.D : 0) * (push - 1); });
}

void face_lock(RecipeBuilder& b, const Frame& f) {
  const std::string bracket = option_text(f.args, "style") == "accent" ? b.accent : "#FFFFFF";
  const float zoom = option_number(f.args, "zoom", 1.35f);
  const std::size_t anchor = face_anchor(b, f.subject, f.D);
  const FacePoint p = face_point(f.subject, b.start);
  const float aw = b.rect.width, ah = b.rect.height;
  // The pixel unit for the tag's text and box: 13% of the area's width or 12% of its height,
  // whichever is smaller, within 24 and 220. A full 1080 × 1920 area gives 140.4.
  const float u = std::clamp(std::min(0.13f * f.W * aw, 0.12f * f.H * ah), 24.0f, 220.0f);
  // Distances from the face centre to the bracket centres. Dividing by the aspect turns a share of
  // the height into a share of the width, so the proportions hold on any canvas.
  const float d = 0.72f * p.size, dx = 0.82f * d / f.a;
  struct Corner {
    float sx, sy;
    const char* path;
  };
  // The signs say which way a corner lies from the face, and each path bends at the outer corner
  // of its box.
  const Corner corners[] = {{-1, -1, "M 0 100 V 0 H 100"},
                            {1, -1, "M 0 0 H 100 V 100"},
                            {-1, 1, "M 0 0 V 100 H 100"},
                            {1, 1, "M 0 100 H 100 V 0"}};
  for (std::size_t i = 0; i < 4; ++i) {
    const Corner& c = corners[i];
    const float start = 0.03f * static_cast<float>(i), len = f.D - start;
    const float x0 = p.x + dx * c.sx - 0.3f * dx, y0 = p.y + d * c.sy - 0.3f * d;
    build::open_group(b, "Brackets");
    const std::size_t l = build::path_shape(b, {x0, y0, 0.6f * dx, 0.6f * d}, c.path,
                                            {0, 0, 100, 100}, std::nullopt, bracket, 5);
    build::close_group(b);
    model::clip::Clip& clip = b.clips[l];
    // path_shape takes no times, so start and duration are set here; the minimum of 0.05 s keeps a
    // very short recipe from giving a zero or negative duration.
    clip.start = Time{b.start.us + seconds_to_time(start).us};
    clip.duration = seconds_to_time(std::max(len, 0.05f));
    // The step carries the corner's sign, so the brackets come in from outside, pass their place
    // slightly towards the face, settle, and move outwards again at the end.
    const auto slide = [&](AnimProp prop, float v, float step) {
      build::keys(b, l, prop,
                  {{0, v + 0.8f * step, ExpoOut{}},
                   {0.24f, v - 0.04f * step, EaseInOut{}},
                   {0.36f, v, Linear{}},
                   {len - 0.2f, v, ExpoIn{}},
                   {len, v + 0.5f * step, Linear{}}});
    };
    slide(AnimProp::X, x0, dx * c.sx);
    slide(AnimProp::Y, y0, d * c.sy);
    build::keys(
        b, l, AnimProp::Opacity,
        {{0, 0, EaseOut{}}, {0.12f, 1, Linear{}}, {len - 0.16f, 1, Linear{}}, {len, 0, Linear{}}});
    set_parent(b, l, anchor);
  }
  const std::string tag = upper(f.args.text && !blank(*f.args.text) ? *f.args.text : "LOCKED ON");
  // The box grows by 0.2 u per character plus 0.5 u of margin, which suits the fixed-width font
  // set below. LOCKED ON has 9 characters and gives 2.3 u.
  const float wt = (0.5f + 0.2f * chars(tag)) * u / (f.W * aw), ht = 0.42f * u / (f.H * ah);
  // The lower brackets end at 1.3 d below the face centre, so 1.34 d puts the tag just under them.
  const float yt = p.y + 1.34f * d;
  build::open_group(b, "Tag");
  const std::size_t pill = build::shape(b, ShapeKind::rectangle, {p.x - wt / 2, yt, wt, ht},
                                        std::string("#0E0F14C4"), 0.2f, f.D - 0.2f, 200);
  const std::size_t label = build::title(b, tag, {p.x - wt / 2, yt + 0.1f * ht, wt, 0.8f * ht}, 600,
                                         "#FFFFFF", 0.2f, f.D - 0.2f, 0.2f * u);
  build::close_group(b);
  if (TextContent* t = build::text_of(b, label)) {
    t->font = "JetBrains Mono";
    t->tracking = 0.08f;
  }
  for (const std::size_t l : {pill, label}) {
    const float len = build::layer_seconds(b, l);
    build::keys(
        b, l, AnimProp::Opacity,
        {{0, 0, EaseOut{}}, {0.14f, 1, Linear{}}, {len - 0.2f, 1, Linear{}}, {len, 0, Linear{}}});
    set_parent(b, l, anchor);
  }
  // The zoom eases in over 0.6 s along a cubic and returns to 1 over the last 0.4 s. At 0.3 s, q
  // is 0.5 and 0.875 of the zoom is applied: 1.306 for the default 1.35.
  lean_camera(b, f, [&](float t) {
    const float pr = std::clamp((f.D - t) / 0.4f, 0.0f, 1.0f);
    const float q = 1 - std::min(t / 0.6f, 1.0f);
    return 1 + pr * (1 - q * q * q) * (zoom - 1);
  });
}

}  // namespace

// Adds nothing without a project or a subject. Ids outside the switch add nothing either, so a new
// recipe needs a case here as well as an entry in subject_recipes.
void subject_recipe(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args) {
  if (!b.project) return;
  auto subject = recipe_subject(*b.project, args, b.start);
  if (!subject) return;
  const Frame f{args, std::move(*subject), b.duration, b.aspect, b.canvas_w(), b.canvas_h()};
  const std::size_t first = b.clips.size();
  switch (recipe) {
    case R::word_behind:
      word_behind(b, f);
      break;
    case R::head_orbit:
      head_orbit(b, f);
      break;
    case R::reel_pile:
      reel_pile(b, f);
      break;
    case R::lights_down:
      lights_down(b, f);
      break;
    case R::face_lock:
      face_lock(b, f);
      break;
    default:
      break;
  }
  // Only layers added by this call are trimmed; fixed key times such as 0.56 s can lie past the
  // end of a short layer.
  for (std::size_t i = first; i < b.clips.size(); ++i) build::fit_keys(b.clips[i]);
}

}  // namespace qm_core::commands::recipe::presenter
