/*
 * Turns a recipe value into timed layers: camera moves, a parallax scene, words flying at the
 * viewer, charts, a tap ripple or a selection with its cursor. `build_camera_recipe` packs
 * builder, options, title frame and duration into one `Shot` and passes it to a single helper,
 * which appends to the shared builder. Overlapping layers stack in the order they are added, so
 * back elements come first. Key times count from the layer's own start, so layers that begin late
 * still have keys at 0.
 */
#include "commands/recipe/camera_recipes.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commands/recipe/card_recipes.hpp"
#include "commands/recipe/shot.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/model/luma.hpp"
#include "qm/core/model/hex_colour.hpp"

namespace qm_core::commands::recipe {

using build::AnimProp;
using model::clip::GeneratorKind;
using model::clip::ShapeKind;
using namespace model::animation::easing;

// Grows a box about the canvas centre in step with its depth, to make up for the shrinking that
// perspective gives a layer pushed back by z px. The factor is 1 + z / 1944, so z = 0 changes
// nothing and z = 972 gives 1.5: a box at x 0.1 with width 0.2 has its centre moved from 0.2 to
// 0.05 and ends at x -0.1 with width 0.3. Callers must set the same z on the layer itself.
CanvasRect depth_scaled(const CanvasRect& r, float z) {
  const float s = (z / 1080 + 1.8f) / 1.8f;
  const float cx = 0.5f + (r.x + r.width / 2 - 0.5f) * s;
  const float cy = 0.5f + (r.y + r.height / 2 - 0.5f) * s;
  return {cx - r.width * s / 2, cy - r.height * s / 2, r.width * s, r.height * s};
}

// Reads three hex pairs after the first character and ignores what follows them. A pair that is
// cut short or holds a non-hex digit counts as 255, so an unreadable colour leans bright.
// `#E7226C` gives 231, 34 and 108, about 81 by the Rec. 709 weights.
float accent_luminance(std::string_view color) {
  const auto channel = [&](std::size_t at) -> float {
    if (at + 2 > color.size()) return 255;
    int v = 0;
    for (std::size_t k = at; k < at + 2; ++k) {
      const int d = model::hex_digit_value(color[k]);
      if (d < 0) return 255;
      v = v * 16 + d;
    }
    return static_cast<float>(v);
  };
  return model::luma709(channel(1), channel(3), channel(5));
}

namespace {

void camera_move(Shot& s, Recipe recipe) {
  RecipeBuilder& b = s.b;
  const auto cam = build::camera(b, 0, s.D);
  const float D = s.D;
  switch (recipe) {
    case Recipe::crash_zoom:
      build::keys(b, cam, AnimProp::Scale,
                  {{0, 1, ExpoIn{}}, {0.22f, 1.9f, BackOut{}}, {0.5f, 1.7f, Linear{}}});
      break;
    case Recipe::orbit:
      build::keys(b, cam, AnimProp::RotateY, {{0, -18, EaseInOut{}}, {D, 18, Linear{}}});
      build::keys(b, cam, AnimProp::RotateX, {{0, 8, EaseInOut{}}, {D, 4, Linear{}}});
      break;
    case Recipe::dolly_push:
      build::keys(b, cam, AnimProp::Z, {{0, 0, EaseInOut{}}, {D, 700, Linear{}}});
      break;
    // Reached by `crane_rise`. The move settles at 80% of the shot, 3.2 s of 4 s, and the camera
    // rests for the remainder.
    default: {
      const float end = 0.8f * D;
      build::keys(b, cam, AnimProp::Y, {{0, 0.25f, ExpoInOut{}}, {end, 0, Linear{}}});
      build::keys(b, cam, AnimProp::Scale, {{0, 1.8f, ExpoInOut{}}, {end, 1, Linear{}}});
      build::keys(b, cam, AnimProp::RotateX, {{0, 25, ExpoInOut{}}, {end, 0, Linear{}}});
      break;
    }
  }
}

void depth_glow_orb(Shot& s, const std::string& color, float cx, float cy, float size) {
  RecipeBuilder& b = s.b;
  const float ws = size / s.e();
  const CanvasRect r{s.x() + cx * s.w() - ws * s.w() / 2, s.y() + cy * s.h() - size * s.h() / 2,
                     ws * s.w(), size * s.h()};
  const auto i =
      build::shape(b, ShapeKind::ellipse, depth_scaled(r, 2600), std::nullopt, 0, s.D, 0);
  // Cuts off alpha digits the colour may carry, since the gradient's ends append their own:
  // `#E7226C` becomes `#E7226C88` at one end and `#E7226C00` at the other.
  const std::string base = color.substr(0, 7);
  build::set_shape_gradient(b, i, base + "88", base + "00", 0);
  // Has to follow `set_shape_gradient`, which gives the shape the gradient whose kind is changed
  // here.
  if (auto* c = b.clips[i].content ? std::get_if<model::clip::ShapeContent>(&*b.clips[i].content)
                                   : nullptr)
    c->gradient->kind = model::clip::GradientKind::radial;
  b.clips[i].transform.z = 2600;
  build::fade(b, i, 0.6f, 0);
}

// Depth does the work: glows, cards and title sit at different z, so one small camera drift shifts
// near layers more than far ones.
void parallax(Shot& s) {
  RecipeBuilder& b = s.b;
  build::open_group(b, "Glows");
  depth_glow_orb(s, b.accent, 0.22f, 0.3f, 0.9f);
  depth_glow_orb(s, b.color, 0.8f, 0.75f, 0.8f);
  build::close_group(b);
  build::open_group(b, "Cards");
  struct Card {
    float l, t, w, h, z;
    bool accent;
  };
  const Card cards[] = {{0.05f, 0.64f, 0.2f, 0.24f, 1400, false},
                        {0.76f, 0.05f, 0.2f, 0.22f, 900, false},
                        {0.6f, 0.63f, 0.26f, 0.28f, 350, true},
                        {0.1f, 0.04f, 0.16f, 0.18f, 500, false}};
  const std::string glass = opaque_main(b, "26");
  for (std::size_t j = 0; j < 4; ++j) {
    const Card& c = cards[j];
    const auto i =
        build::shape(b, ShapeKind::rectangle, depth_scaled(s.at(c.l, c.t, c.w, c.h), c.z),
                     c.accent ? b.accent : glass, 0, s.D, 24);
    b.clips[i].transform.z = c.z;
    const float t = 0.08f * static_cast<float>(j);
    build::keys(b, i, AnimProp::Opacity, {{t, 0, EaseOut{}}, {t + 0.5f, 1, Linear{}}});
  }
  build::close_group(b);
  const auto text = build::title(b, s.f.text, title_band_rect(s.f, 0.42f, s.f.size), 800, b.color,
                                 0, s.D, s.f.size);
  build::keys(b, text, AnimProp::Opacity, {{0.2f, 0, EaseOut{}}, {0.7f, 1, Linear{}}});
  const auto cam = build::camera(b, 0, s.D);
  build::keys(b, cam, AnimProp::X, {{0, -0.05f, EaseInOut{}}, {s.D, 0.05f, Linear{}}});
  build::keys(b, cam, AnimProp::Y, {{0, 0.02f, EaseInOut{}}, {s.D, -0.02f, Linear{}}});
  build::keys(b, cam, AnimProp::Z, {{0, 0, EaseInOut{}}, {s.D, 160, Linear{}}});
}

void fly_through(Shot& s) {
  RecipeBuilder& b = s.b;
  const std::vector<std::string> words = s.words();
  build::open_group(b, "Words");
  const float n = static_cast<float>(words.size());
  const float slot = std::max(s.D / n, 0.3f);
  for (std::size_t k = 0; k < words.size(); ++k) {
    // Scatters the words without randomness: 37k mod 10 runs 0, 7, 4, 1, 8, giving 0.3, 0.58,
    // 0.46, 0.34, 0.62, and the result stays within 0.3 to 0.66.
    const float centre = static_cast<float>((37 * k) % 10) / 10 * 0.4f + 0.3f;
    // Words overlap: each starts 0.8 slot after the one before and runs up to 1.8 slots. Four
    // words in 4 s start at 0, 0.8, 1.6 and 2.4 s, and the fourth is cut to 1.6 s to end with the
    // shot.
    const float start = 0.8f * static_cast<float>(k) * slot;
    const float l = std::max(std::min(1.8f * slot, s.D - start), 0.3f);
    const auto i = build::title(b, words[k], title_band_rect(s.f, centre, s.f.size), 800, b.color,
                                start, l, s.f.size);
    build::keys(b, i, AnimProp::Z, {{0, 9000, ExpoIn{}}, {l, -900, Linear{}}});
    build::keys(
        b, i, AnimProp::Opacity,
        {{0, 0, EaseOut{}}, {0.3f * l, 1, Linear{}}, {0.85f * l, 1, Linear{}}, {l, 0, Linear{}}});
  }
  build::close_group(b);
}

void chart(Shot& s, GeneratorKind kind) {
  RecipeBuilder& b = s.b;
  // Tests the option itself, not `s.f.text`, so an empty string still counts as a label and gets
  // the smaller chart.
  const bool labelled = s.args.text.has_value();
  const CanvasRect r = labelled ? s.at(0.1f, 0.3f, 0.8f, 0.6f) : s.at(0.1f, 0.15f, 0.8f, 0.7f);
  build::generator(b, kind, r, s.args.values, 0, s.D);
  if (labelled) {
    const auto t = build::title(b, s.f.text, title_band_rect(s.f, 0.15f, 0.5f * s.f.size), 700,
                                b.color, 0, s.D, 0.5f * s.f.size);
    build::fade(b, t, 0.3f, 0);
  }
}

void donut_stat(Shot& s) {
  RecipeBuilder& b = s.b;
  float share = s.args.values.empty() ? 0.72f : s.args.values.front();
  // Values are shares, so 72 is clamped to a full ring rather than read as a percentage. NaN
  // becomes 0 because `std::clamp` would pass it on.
  share = std::isnan(share) ? 0 : std::clamp(share, 0.0f, 1.0f);
  const float e = s.e();
  build::generator(b, GeneratorKind::donut, s.at(0.5f - 0.35f / e, 0.15f, 0.7f / e, 0.7f), {share},
                   0, s.D);
  const auto t = build::title(b, "0%", title_band_rect(s.f, 0.5f, 0.9f * s.f.size), 800, b.color, 0,
                              s.D, 0.9f * s.f.size);
  model::clip::text_effect::Counter counter;
  counter.from = 0;
  counter.to = std::round(static_cast<double>(share) * 100);
  counter.suffix = "%";
  counter.separators = false;
  counter.delay = seconds_to_time(0.1);
  counter.duration = seconds_to_time(1.2);
  counter.easing = ExpoOut{};
  build::text_effect(b, t, counter);
}

void tap(Shot& s) {
  const float e = s.e();
  build::generator(s.b, GeneratorKind::ripple, s.at(0.5f - 0.15f / e, 0.35f, 0.3f / e, 0.3f), {}, 0,
                   s.D);
}

void select_cursor(Shot& s) {
  RecipeBuilder& b = s.b;
  const float W = b.canvas_w(), H = b.canvas_h(), D = s.D;
  build::open_group(b, "Selection");
  // Timed to the cursor, which arrives at 0.55 s and is at its smallest at 0.6 s, when this
  // outline begins. Taking 0.6 from D makes it end with the shot.
  const auto box = build::stroked_shape(b, ShapeKind::rectangle, s.f.r, std::nullopt, b.accent,
                                        0.6f, D - 0.6f, 2, 0);
  build::keys(b, box, AnimProp::Scale, {{0, 0.92f, ExpoOut{}}, {0.3f, 1, Linear{}}});
  build::keys(b, box, AnimProp::Opacity, {{0, 0, ExpoOut{}}, {0.12f, 1, Linear{}}});
  const float corners[][3] = {{0, 0, 0.75f}, {1, 0, 0.8f}, {0, 1, 0.85f}, {1, 1, 0.9f}};
  for (const auto& c : corners) {
    const CanvasRect r{s.x() + c[0] * s.w() - 5 / W, s.y() + c[1] * s.h() - 5 / H, 10 / W, 10 / H};
    const auto i = build::stroked_shape(b, ShapeKind::rectangle, r, std::string("#FFFFFF"),
                                        b.accent, c[2], D - c[2], 1.5f, 1);
    build::keys(b, i, AnimProp::Scale,
                {{0, 0, model::animation::easing::SpringBounce{0.4f}}, {0.35f, 1, Linear{}}});
  }
  build::close_group(b);

  build::open_group(b, "Cursor");
  const float cx = s.x() + 0.94f * s.w(), cy = s.y() + 0.86f * s.h();
  const auto cursor = build::stroked_shape(b, ShapeKind::path, {cx, cy, 40 / W, 40 / H}, b.accent,
                                           std::string("#FFFFFF"), 0, D, 2, 0);
  b.clips[cursor].label = "Cursor";
  if (auto* c = std::get_if<model::clip::ShapeContent>(&*b.clips[cursor].content)) {
    c->path = "M2 1 L2 20 L7.4 15 L10.9 22.6 L14.3 21.1 L10.9 13.6 L18 13.6 Z";
    c->view_box = std::array<float, 4>{0, 0, 24, 24};
  }
  const std::string name = s.args.text.value_or("You");
  const float chars = static_cast<float>(text::utf8::char_count(name));
  // The width is an estimate: 0.62 of the 20 px type size per character plus 48 px, so "You" gets
  // 3 * 12.4 + 48 = 85.2 px. Counting characters, not bytes, keeps accented names from widening
  // it.
  const CanvasRect pill{cx + 24 / W, cy + 34 / H, (chars * 20 * 0.62f + 48) / W, 38 / H};
  const auto tag = build::title(b, name, pill, 600,
                                accent_luminance(b.accent) > 150 ? "#111111" : "#FFFFFF", 0, D, 20);
  if (auto* t = build::text_of(b, tag)) t->box_color = b.accent;
  const model::animation::Easing glide{model::animation::easing::CubicBezier{0.16f, 1, 0.3f, 1}};
  for (const auto i : {cursor, tag}) {
    const auto& t = b.clips[i].transform;
    // The resting place is read first and becomes the last key, so cursor and tag glide by the
    // same offset and keep their distance from each other.
    const float x = t.x, y = t.y;
    build::keys(b, i, AnimProp::X, {{0, x + 0.22f, glide}, {0.55f, x, Linear{}}});
    build::keys(b, i, AnimProp::Y, {{0, y + 0.28f, glide}, {0.55f, y, Linear{}}});
  }
  build::keys(b, cursor, AnimProp::Scale,
              {{0.54f, 1, EaseOut{}},
               {0.6f, 0.8f, model::animation::easing::SpringBounce{0.4f}},
               {0.9f, 1, Linear{}}});
  build::close_group(b);
}

}  // namespace

// Relies on the order of the `Recipe` values: one inserted between these two counts as a camera
// recipe and needs its own case in `build_camera_recipe`, whose default adds nothing.
bool is_camera_recipe(Recipe recipe) {
  return recipe >= Recipe::crash_zoom && recipe <= Recipe::select_cursor;
}

void build_camera_recipe(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args,
                         const TitleFrame& f) {
  Shot s{b, args, f, b.duration};
  switch (recipe) {
    case Recipe::crash_zoom:
    case Recipe::orbit:
    case Recipe::dolly_push:
    case Recipe::crane_rise:
      camera_move(s, recipe);
      break;
    case Recipe::parallax:
      parallax(s);
      break;
    case Recipe::fly_through:
      fly_through(s);
      break;
    case Recipe::bar_chart:
      chart(s, GeneratorKind::bar_chart);
      break;
    case Recipe::line_chart:
      chart(s, GeneratorKind::line_chart);
      break;
    case Recipe::donut_stat:
      donut_stat(s);
      break;
    case Recipe::tap:
      tap(s);
      break;
    case Recipe::select_cursor:
      select_cursor(s);
      break;
    default:
      break;
  }
}

}  // namespace qm_core::commands::recipe
