/*
 * Builds transitions, light and texture overlays and short animated cards as layers on the
 * recipe's builder. build_transition_recipe binds the builder, the arguments, the title frame and
 * the duration into one Shot, then either builds the recipe in its switch or passes the Shot to a
 * helper. Layer starts count from the recipe's start, while key times count from the start of
 * their own layer. Some recipes scale their times with the duration, so the full cover falls at a
 * fixed share of it; others use fixed seconds and simply hold afterwards.
 */
#include "commands/recipe/transition_recipes.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commands/recipe/options.hpp"
#include "commands/recipe/overlay_sweeps.hpp"
#include "commands/recipe/presenter.hpp"
#include "commands/recipe/shot.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

using build::AnimProp;
using model::clip::GeneratorKind;
using model::clip::RevealKind;
using model::clip::ShapeKind;
using namespace model::animation::easing;

namespace {

// A plain rectangle over the shot's rect, the base of the flashes, covers and doors. The index is
// returned so that the caller can add keys or a reveal.
std::size_t panel(Shot& s, const std::string& fill, float start, float length) {
  return build::shape(s.b, ShapeKind::rectangle, s.r(), fill, start, length, 0);
}

// A band 4% in and 92% wide, 1.5 × size tall (at most the rect), centred.
CanvasRect band(const Shot& s, float size) { return title_band_rect(s.f, 0.5f, size); }

// Two panels share the duration. The first grows until it covers everything at the halfway point,
// and the second takes over fully closed and opens. Both run their progress from 0 to 1; the flag
// reverses its meaning, so 1 is covered for the first and uncovered for the second. The second's
// keys start at 0 again because they are timed from its own start.
void cover_uncover(Shot& s, RevealKind kind) {
  const float half = s.D / 2;
  const auto cover = panel(s, s.b.accent, 0, half);
  build::reveal(s.b, cover, kind, false, {{0, 0, ExpoIn{}}, {half, 1, Linear{}}}, 0);
  const auto open = panel(s, s.b.accent, half, half);
  build::reveal(s.b, open, kind, true, {{0, 0, ExpoOut{}}, {half, 1, Linear{}}}, 0);
}

void whip_pan(Shot& s) {
  struct Streak {
    const std::string* color;
    float top, height;
  };
  const Streak streaks[] = {
      {&s.b.color, 0.1f, 0.25f}, {&s.b.accent, 0.42f, 0.18f}, {&s.b.color, 0.68f, 0.3f}};
  // Streaks are 0.6 of the rect wide and travel from 0.7 left of it to 1.1 right of it. They begin
  // and end a tenth of the width outside, so none pops into view. Each sets off 0.04 s after the
  // one before, but all finish at the end.
  const auto& r = s.r();
  for (std::size_t k = 0; k < 3; ++k) {
    const CanvasRect box{r.x, r.y + streaks[k].top * r.height, 0.6f * r.width,
                         streaks[k].height * r.height};
    const auto i = build::shape(s.b, ShapeKind::rectangle, box, *streaks[k].color, 0, s.D, 0);
    const float x = box.x;
    build::keys(s.b, i, AnimProp::X,
                {{0.04f * static_cast<float>(k), x - 0.7f * r.width, ExpoInOut{}},
                 {s.D, x + 1.1f * r.width, Linear{}}});
    build::keys(s.b, i, AnimProp::Blur, {{0, 260, Linear{}}});
    build::keys(s.b, i, AnimProp::Opacity, {{0, 0.85f, Linear{}}});
  }
}

void blinds_slice(Shot& s) {
  build::open_group(s.b, "Slats");
  const auto& r = s.r();
  // Slats turn flat in a quarter of the duration, the last starting 8/9 of a quarter late. It is
  // flat at about 0.472 of the duration and the first starts to leave at 0.5, so the rect is fully
  // covered in between. The last is edge-on again at about 0.972, before the layers end.
  const float H = 0.5f * s.D, q = 0.25f * s.D, step = q / 9;
  for (int k = 0; k < 9; ++k) {
    const float fi = static_cast<float>(k);
    // A ninth of the width would be 0.1111; the extra 0.002 makes neighbours overlap so that no
    // seam shows between them.
    const CanvasRect slat{r.x + fi * r.width / 9, r.y, 0.11311111f * r.width, r.height};
    const auto i = build::shape(s.b, ShapeKind::rectangle, slat, s.b.accent, 0, s.D, 0);
    const float o = fi * step;
    build::keys(s.b, i, AnimProp::RotateY,
                {{0, 90, Linear{}},
                 {o, 90, EaseOut{}},
                 {q + o, 0, Linear{}},
                 {H + o, 0, EaseIn{}},
                 {q + H + o, -90, Linear{}}});
  }
  build::close_group(s.b);
}

void letterform_zoom(Shot& s) {
  const float D = s.D;
  // Shared by the backdrop and the letters so that they vanish together over the last quarter. The
  // zoom and the blur reach their peak just as this fade begins.
  const std::vector<Key> dim = {{0, 1, Linear{}}, {0.75f * D, 1, EaseOut{}}, {D, 0, Linear{}}};
  const auto back = panel(s, "#0E0B0A", 0, D);
  build::keys(s.b, back, AnimProp::Opacity, dim);
  const float S = s.f.size;
  const auto t = build::title(s.b, s.f.text, title_band_rect(s.f, 0.5f, 1.1f * 1.8f * S), 900,
                              s.b.accent, 0, D, 1.8f * S);
  if (auto* text = build::text_of(s.b, t))
    text->shadow = model::clip::Shadow{s.b.accent, 0.8f, 60, 0, 0};
  build::keys(s.b, t, AnimProp::Scale,
              {{0, 1, Linear{}}, {0.3f * D, 1.04f, ExpoIn{}}, {0.75f * D, 34, Linear{}}});
  build::keys(s.b, t, AnimProp::Blur, {{0.45f * D, 0, EaseIn{}}, {0.75f * D, 28, Linear{}}});
  build::keys(s.b, t, AnimProp::Opacity, dim);
}

void spotlight(Shot& s) {
  const auto& r = s.r();
  const float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
  // The shape reaches one whole canvas in each direction from the rect's centre, so it covers the
  // canvas wherever that centre lies on it, and the iris opening is centred on the rect.
  const auto i = build::shape(s.b, ShapeKind::rectangle, {cx - 1, cy - 1, 2, 2},
                              std::string("#000000"), 0, s.D, 0);
  s.b.clips[i].transform.opacity = 0.72f;
  // With the reversed flag, 1 is fully open and 0 closed. The dark closes in from nothing to an
  // opening of 0.18 by 0.6 s and then holds.
  build::reveal(s.b, i, RevealKind::Iris, true, {{0, 1, ExpoOut{}}, {0.6f, 0.18f, Linear{}}}, 0);
  build::fade(s.b, i, 0, 0.3f);
}

void aurora(Shot& s) {
  const auto i = build::generator(s.b, GeneratorKind::glow_orbs, s.grown(), {}, 0, s.D);
  if (auto* g = std::get_if<model::clip::GeneratorContent>(&*s.b.clips[i].content))
    g->color = "#6B4CFF";
  build::fade(s.b, i, 0.6f, 0.6f);
  // The title is added only when the caller gave a text; otherwise the glow stands alone as a
  // background.
  if (s.args.text) {
    const auto t = main_title(s.b, s.f);
    model::clip::TextAnimator a =
        title_animator(model::clip::TextUnit::word, 0.9f, 0.1f, ExpoOut{});
    a.y = 30;
    a.blur = 30;
    build::text_animator(s.b, t, std::move(a));
  }
}

void frame_draw(Shot& s) {
  const auto& r = s.r();
  const float a = 0.9f / s.e();
  const float thick = 0.024f * r.height;
  struct Side {
    float cx, cy, length, rotation, start;
  };
  // Sides run clockwise from the top, each turned another 90 degrees so that the stroke carries on
  // round the corner. Every box is laid flat around its centre before the turn, so even the
  // upright sides state their length in units of width. They start 0.2 s apart and draw for 0.3 s,
  // closing the frame at 0.9 s.
  const Side sides[] = {{r.x + 0.5f * r.width, r.y + 0.05f * r.height, 0.9f * r.width, 0, 0},
                        {r.x + 0.95f * r.width, r.y + 0.5f * r.height, a * r.width, 90, 0.2f},
                        {r.x + 0.5f * r.width, r.y + 0.95f * r.height, 0.9f * r.width, 180, 0.4f},
                        {r.x + 0.05f * r.width, r.y + 0.5f * r.height, a * r.width, 270, 0.6f}};
  for (const Side& side : sides) {
    const CanvasRect box{side.cx - side.length / 2, side.cy - thick / 2, side.length, thick};
    const auto i = build::line(s.b, box, s.b.accent, side.start, s.D - side.start, 6);
    s.b.clips[i].transform.rotation = side.rotation;
    build::keys(s.b, i, AnimProp::Progress, {{0, 0, EaseInOut{}}, {0.3f, 1, Linear{}}});
  }
}

void outro_cta(Shot& s) {
  RecipeBuilder& b = s.b;
  const auto glow = build::generator(b, GeneratorKind::glow_orbs, s.grown(), {}, 0, s.D);
  build::fade(b, glow, 0.6f, 0);
  const auto t = build::title(b, s.f.text, title_band_rect(s.f, 0.38f, s.f.size), 800, b.color, 0,
                              s.D, s.f.size);
  model::clip::TextAnimator a = title_animator(model::clip::TextUnit::word, 0.8f, 0.08f, ExpoOut{});
  a.y = 40;
  a.blur = 20;
  build::text_animator(b, t, std::move(a));
  // A missing subtitle gives the default label, while a blank one means no button at all. The
  // trimming is only for this test; the label is shown as given.
  const std::string label = s.args.subtitle.value_or("Get started");
  if (text::utf8::trim_white_space(label).empty()) return;
  build::open_group(b, "Button \u00B7 " + label);
  const auto& r = s.r();
  const CanvasRect box{r.x + 0.36f * r.width, r.y + 0.6f * r.height, 0.28f * r.width,
                       0.85f * s.f.size / s.f.hpx};
  const auto button = build::shape(b, ShapeKind::rectangle, box, b.accent, 0.6f, s.D - 0.6f, 999);
  const auto text = build::title(b, label, box, 700, b.color, 0.6f, s.D - 0.6f, 0.36f * s.f.size);
  // Button and label share one box, start and set of keys, so they pop in as a single object.
  // Changing one alone would pull them apart.
  for (const auto i : {button, text}) {
    build::keys(b, i, AnimProp::Scale, {{0, 0.6f, BackOut{}}, {0.5f, 1, Linear{}}});
    build::keys(b, i, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.2f, 1, Linear{}}});
  }
  build::close_group(b);
}

void word_punch(Shot& s) {
  const auto words = s.words();
  // Words split the duration evenly: four in 2 s get 0.5 s each and a 0.25 s punch. Ten get 0.2 s,
  // and the punch is cut to that so the scale still reaches 1 before the word ends. An empty list
  // adds nothing.
  const float p = s.D / static_cast<float>(words.size());
  const float punch = std::min(p, 0.25f);
  for (std::size_t k = 0; k < words.size(); ++k) {
    const auto i = build::title(s.b, words[k], band(s, 1.3f * s.f.size), 900,
                                k % 2 == 0 ? s.b.color : s.b.accent, static_cast<float>(k) * p, p,
                                1.3f * s.f.size);
    build::keys(s.b, i, AnimProp::Scale, {{0, 1.7f, BackOut{}}, {punch, 1, Linear{}}});
  }
}

void countdown(Shot& s) {
  // Each digit gets a third of the duration, 1 s for a 3 s recipe. The opacity keys stay in time
  // order as long as that third is longer than 0.1 s, since 0.08 must come before 0.8 of it.
  const float t = s.D / 3;
  const char* digits[] = {"3", "2", "1"};
  for (int k = 0; k < 3; ++k) {
    const auto i = build::title(s.b, digits[k], band(s, 2.2f * s.f.size), 900, s.b.color,
                                static_cast<float>(k) * t, t, 2.2f * s.f.size);
    build::keys(s.b, i, AnimProp::Scale, {{0, 2, ExpoOut{}}, {0.5f * t, 1, Linear{}}});
    build::keys(
        s.b, i, AnimProp::Opacity,
        {{0, 0, Linear{}}, {0.08f, 1, Linear{}}, {0.8f * t, 1, Linear{}}, {t, 0, Linear{}}});
  }
}

void logo_reveal(Shot& s) {
  const float S = s.f.size;
  // The logo given goes above the name, square on the canvas, and springs in first.
  if (!s.args.media.empty()) {
    const float h = 0.24f * s.h();
    // Width and height are fractions of different canvas sides, so a square needs the ratio of the
    // two: a height of 0.24 at 1920 by 1080 gives a width of 0.135. The minimum of 1 prevents a
    // division by zero.
    const float w = h * s.f.hpx / std::max(s.f.wpx, 1.0f);
    const CanvasRect box{s.x() + 0.5f * s.w() - w / 2, s.y() + 0.2f * s.h() - h / 2, w, h};
    // The media may yield no layer; the name and the tagline are then built as usual.
    if (const auto logo = presenter::media_layer(s.b, s.args.media.front(), box, 0, s.D, 0)) {
      build::keys(s.b, *logo, AnimProp::Scale, {{0, 0.6f, BackOut{}}, {0.5f, 1, Linear{}}});
      build::keys(s.b, *logo, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.25f, 1, Linear{}}});
    }
  }
  const auto t = build::title(s.b, s.f.text, title_band_rect(s.f, 0.45f, S), 900, s.b.color, 0.3f,
                              s.D - 0.3f, S);
  model::clip::TextAnimator a =
      title_animator(model::clip::TextUnit::character, 0.35f, 0.06f, BackOut{});
  a.scale = 1.8f;
  build::text_animator(s.b, t, std::move(a));
  if (!s.args.subtitle) return;
  // The tagline sits 0.9 of the title size below the name: size 100 in a full frame 1080 high
  // gives 0.45 + 0.083 = 0.533. A zero height makes this infinite or NaN, and the tagline then
  // falls back to the name's own line.
  const float centre = 0.45f + 0.9f * S / (s.f.hpx * s.f.r.height);
  const auto tag =
      build::title(s.b, *s.args.subtitle,
                   title_band_rect(s.f, std::isfinite(centre) ? centre : 0.45f, 0.35f * S), 500,
                   s.b.color, 0.9f, s.D - 0.9f, 0.35f * S);
  model::clip::text_effect::Typewriter typing;
  typing.speed = 28;
  typing.cursor = false;
  build::text_effect(s.b, tag, typing);
}

void brand_frame(Shot& s) {
  const auto i = build::stroked_shape(s.b, ShapeKind::rectangle, s.r(), std::nullopt, s.b.accent, 0,
                                      s.D, 36, 0);
  // The border starts 15% too large and settles inwards onto the rect while it fades in.
  build::keys(s.b, i, AnimProp::Scale, {{0, 1.15f, ExpoOut{}}, {0.6f, 1, Linear{}}});
  build::keys(s.b, i, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.3f, 1, Linear{}}});
}

// A null colour leaves the generator's own value in place, as grain does for its main colour.
// Content of another kind is left untouched.
std::size_t tinted(Shot& s, GeneratorKind kind, const CanvasRect& r, const char* color,
                   const char* accent) {
  const auto i = build::generator(s.b, kind, r, {}, 0, s.D);
  if (auto* g = std::get_if<model::clip::GeneratorContent>(&*s.b.clips[i].content)) {
    if (color) g->color = color;
    if (accent) g->accent = std::string(accent);
  }
  return i;
}

}  // namespace

// Relies on the transitions standing together in the Recipe enum from flash_cut to brand_frame. A
// recipe added there also needs a case in the switch below, or it builds nothing.
bool is_transition_recipe(Recipe recipe) {
  return recipe >= Recipe::flash_cut && recipe <= Recipe::brand_frame;
}

void build_transition_recipe(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args,
                             const TitleFrame& f) {
  Shot s{b, args, f, b.duration};
  const float D = s.D;
  switch (recipe) {
    case Recipe::flash_cut: {
      const auto i = panel(s, b.color, 0, D);
      build::keys(b, i, AnimProp::Opacity,
                  {{0, 0, ExpoIn{}}, {0.35f * D, 1, ExpoOut{}}, {D, 0, Linear{}}});
      break;
    }
    case Recipe::wipe:
      // The "style" option may choose an overlay sweep; only when none is built does the plain
      // two-panel wipe run.
      if (!build_overlay_sweep(s, option_text_or(args, "style", "")))
        cover_uncover(s, RevealKind::Wipe);
      break;
    case Recipe::iris:
      cover_uncover(s, RevealKind::Iris);
      break;
    case Recipe::blinds:
      cover_uncover(s, RevealKind::Blinds);
      break;
    case Recipe::doors: {
      const auto i = panel(s, b.accent, 0, D);
      // One panel serves both halves. With the reversed flag 1 is open, so the doors start open,
      // are shut at half the duration and open again.
      build::reveal(b, i, RevealKind::Split, true,
                    {{0, 1, ExpoIn{}}, {0.5f * D, 0, ExpoOut{}}, {D, 1, Linear{}}}, 0);
      break;
    }
    case Recipe::push_up: {
      const auto i = panel(s, b.accent, 0, D);
      const float y = f.r.y, h = f.r.height;
      // The panel enters from one height below the rect, covers it exactly at half the duration
      // and leaves one height above.
      build::keys(b, i, AnimProp::Y,
                  {{0, y + h, ExpoInOut{}}, {0.5f * D, y, ExpoInOut{}}, {D, y - h, Linear{}}});
      break;
    }
    case Recipe::glitch_cut: {
      const auto g = build::generator(b, GeneratorKind::glitch_strips, f.r, {}, 0, D);
      build::keys(b, g, AnimProp::Progress,
                  {{0, 0.3f, Linear{}}, {0.5f * D, 1, Linear{}}, {D, 0.2f, Linear{}}});
      // The flash is a separate layer from 0.4 to 0.65 of the duration, around the strips' peak at
      // 0.5. Its keys therefore run from 0 to 0.25 of the duration.
      const auto flash = panel(s, b.color, 0.4f * D, 0.25f * D);
      build::keys(b, flash, AnimProp::Opacity, {{0, 0.8f, Linear{}}, {0.25f * D, 0, Linear{}}});
      break;
    }
    case Recipe::whip_pan:
      whip_pan(s);
      break;
    case Recipe::blinds_slice:
      blinds_slice(s);
      break;
    case Recipe::letterform_zoom:
      letterform_zoom(s);
      break;
    case Recipe::light_leak: {
      const auto i = tinted(s, GeneratorKind::light_leak, f.r, "#FF7A3D", "#FFD36E");
      build::fade(b, i, 0.3f * D, 0.3f * D);
      break;
    }
    case Recipe::spotlight:
      spotlight(s);
      break;
    case Recipe::sheen:
      build::generator(b, GeneratorKind::light_sweep, f.r, {}, 0, D);
      break;
    case Recipe::aurora:
      aurora(s);
      break;
    case Recipe::frame_draw:
      frame_draw(s);
      break;
    case Recipe::grain: {
      const auto i = tinted(s, GeneratorKind::grain, f.r, nullptr, "#000000");
      b.clips[i].transform.opacity = 0.35f;
      break;
    }
    case Recipe::scanline:
      build::generator(b, GeneratorKind::scanline, f.r, {}, 0, D);
      break;
    case Recipe::theme_sweep: {
      const auto i = build::shape(b, ShapeKind::rectangle, s.grown(), b.accent, 0, D, 0);
      // The wipe takes a fixed 0.7 s, and the colour then covers the area until the recipe ends;
      // unlike the other wipe, nothing uncovers it.
      build::reveal(b, i, RevealKind::Wipe, false, {{0, 0, ExpoInOut{}}, {0.7f, 1, Linear{}}}, 20);
      break;
    }
    case Recipe::word_punch:
      word_punch(s);
      break;
    case Recipe::countdown:
      countdown(s);
      break;
    case Recipe::logo_reveal:
      logo_reveal(s);
      break;
    case Recipe::outro_cta:
      outro_cta(s);
      break;
    case Recipe::brand_frame:
      brand_frame(s);
      break;
    default:
      break;
  }
}

}  // namespace qm_core::commands::recipe
